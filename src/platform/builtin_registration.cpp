// InitTWSFunctions: the area order of the built-in registration.
//
// The order fixes the built-ins' function ids, and a name registered twice is taken by
// the later area. Each area's registration function lives with its area.
#include "platform/builtin_registration.h"

#include "builtins/activation.h"
#include "builtins/buffers.h"
#include "builtins/collision.h"
#include "builtins/digests.h"
#include "builtins/display_builtins.h"
#include "builtins/draw_builtins.h"
#include "builtins/files.h"
#include "builtins/game_control.h"
#include "builtins/geometry.h"
#include "builtins/http.h"
#include "builtins/instances.h"
#include "builtins/gpu_builtins.h"
#include "builtins/interaction.h"
#include "builtins/maths.h"
#include "builtins/misc.h"
#include "builtins/movement.h"
#include "builtins/resources.h"
#include "builtins/screen_capture.h"
#include "builtins/shaders.h"
#include "builtins/skeleton_builtins.h"
#include "builtins/sound.h"
#include "builtins/sprite_convex_hull.h"
#include "builtins/surface_builtins.h"
#include "builtins/vertex_buffer_builtins.h"
#include "builtins/vertex_format_builtins.h"
#include "builtins/window_functions.h"
#include "core/console.h"
#include "data/ds_tables.h"
#include "debug/debug_view_builtins.h"
#include "layers/layer_manager.h"
#include "net/sockets.h"
#include "net/wallpaper.h"
#include "platform/input/gamepad.h"
#include "platform/platform_functions.h"
#include "rollback/rollback_runtime.h"
#include "sequence/time_source.h"
#include "world/particle_builtins.h"
#include "world/physics_builtins.h"

// The game and graphics areas are filled from several files of built-ins.
void InitGameFunctions()
{
    InitGameControlFunctions();
    InitGeometryFunctions();
    InitCollisionFunctions();
    InitInstanceFunctions();
    InitActivationFunctions();
    InitMovementFunctions();
}

void InitGraphicFunctions()
{
    InitDrawingFunctions();
    InitDisplayFunctions();
    InitWindowFunctions();
    InitScreenCaptureFunctions();
    InitSurfaceFunctions();
    InitSpriteInfoFunctions();
    InitSkeletonFunctions();
    InitDebugOverlayFunctions();
}

namespace {

using RegisterFn = void (*)();

struct RegistrationArea {
    const char* log_text;                         // announced on the start-up console
    const RegisterFn* fns;                        // null-terminated, in call order
};

constexpr RegisterFn kGame[] = {InitGameFunctions, nullptr};
constexpr RegisterFn kMath[] = {InitMathFunctions, nullptr};
constexpr RegisterFn kGraphic[] = {InitGraphicFunctions, nullptr};
constexpr RegisterFn kFile[] = {InitFileFunctions, nullptr};
constexpr RegisterFn kResource[] = {InitResourceFunctions, nullptr};
constexpr RegisterFn kInteraction[] = {InitInteractionFunctions, nullptr};
constexpr RegisterFn k3D[] = {Init3DFunctions, nullptr};
constexpr RegisterFn kParticle[] = {InitParticlesFunctions, nullptr};
constexpr RegisterFn kMisc[] = {InitMiscFunctions, nullptr};
constexpr RegisterFn kTime[] = {InitTimeFunctions, nullptr};
constexpr RegisterFn kDS[] = {InitDataStructuresFunctions, nullptr};
constexpr RegisterFn kSound[] = {InitSoundFunctions, nullptr};
constexpr RegisterFn kPhysics[] = {InitPhysicsFunctions, nullptr};
constexpr RegisterFn kGamepad[] = {InitGamepadFunctions, nullptr};
constexpr RegisterFn kBuffers[] = {InitBufferFunctions, InitBufferVertexFunctions, nullptr};
constexpr RegisterFn kNetworking[] = {InitNetworkingFunctions, nullptr};
constexpr RegisterFn kShaders[] = {InitShaderFunctions, InitVertexFormats, nullptr};
constexpr RegisterFn kQuenfor[] = {InitQuenforFunctions, InitMetroFunctions, CLayerManager::InitLayerFunctions, nullptr};
// The rollback rows come ahead of the wallpaper rows.
constexpr RegisterFn kMultiplayer[] = {Rollback::InitMultiplayerFunctions, Wallpaper::InitWallpaperFunctions, nullptr};

constexpr RegistrationArea kAreas[] = {
    {"Game..", kGame},           {"Math..", kMath},
    {"Graphic..", kGraphic},     {"File..", kFile},
    {"Resource..", kResource},   {"Interaction..", kInteraction},
    {"3D..", k3D},               {"Particle..", kParticle},
    {"Misc..", kMisc},           {"Time..", kTime},
    {"DS..", kDS},               {"Sound..", kSound},
    {"Physics..", kPhysics},     {"Gamepad..", kGamepad},
    {"Buffers..", kBuffers},     {"Networking..", kNetworking},
    {"Shaders..", kShaders},     {"Quenfor..", kQuenfor},
    {"Multiplayer..", kMultiplayer},
};

}  // namespace

void InitTWSFunctions()
{
    for (const RegistrationArea& area : kAreas) {
        init_csol->Output("%s", area.log_text);
        for (const RegisterFn* fn = area.fns; *fn != nullptr; ++fn) (*fn)();
    }
    init_csol->Output("Fini\n");
}
