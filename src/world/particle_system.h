// Particle systems, their emitters and the particles in them.
//
// A system holds emitter slots; each emitter holds the particles it made, living ones
// first in creation order, dead records kept behind them for reuse. Systems sit on a
// room layer as particle elements, which room layers manage for them (ParticleLayerHooks);
// ids below PARTICLE_ID_ROOM_MIN are handed out here, ids from it up come from room
// data. Local-space systems keep particles relative to themselves; global-space systems
// create them in room coordinates.
//
// Unknown system ids and emitter indices are ignored by every operation (the few that
// report say so).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t PARTICLE_ID_ROOM_MIN = 0x800000;

struct RParticle {
    bool alive;
    int32_t type;
    int32_t age, life;                            // steps
    float x, y;                                   // system coordinates (room ones in global space)
    float xprev, yprev;
    float speed, direction, angle;                // pixels per step; degrees, 0 right, 90 up
    int32_t colourMode;
    uint32_t params[6];                           // the type's colour parameters at creation
    uint32_t colour;
    float alpha;
    float sizeX, sizeY;
    int32_t startFrame;
    float frame;
    int32_t seed;                                 // 0..99,999: the phase of every wiggle
};

struct SEmitter {
    std::vector<RParticle> particles;             // size is the capacity; [0, count) live
    int32_t count = 0;
    bool live = false;
    bool dying = false;                           // destroyed, still has particles
    std::string name;
    bool enabled = true;
    int32_t mode = -1;                            // 0 stream, 1 burst, -1 none (streams)
    float number = 0.0f;                          // per emission; -n: one with a chance of 1 in n
    bool relative = false;                        // number scaled by the region's area
    double delayMin = 0, delayMax = 0, delay = 0;
    int32_t delayUnit = 1;                        // 0 seconds, 1 steps
    double intervalMin = 0, intervalMax = 0, interval = 0;
    int32_t intervalUnit = 1;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0; // region, system coordinates
    int32_t distribution = 0;                     // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape = 0;                            // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type = 0;
};

struct RParticleSystem {
    int32_t id = -1;
    int32_t asset = -1;                           // resource it was made from
    std::vector<std::unique_ptr<SEmitter>> emitters;   // index = emitter id
    bool oldToNew = true;
    float depth = 0.0f;
    float xorigin = 0.0f, yorigin = 0.0f;
    float x = 0.0f, y = 0.0f;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
    float angle = 0.0f;                           // degrees
    bool globalSpace = false;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // row vectors
    int32_t element = -1;                         // its particle layer element, -1 none
    bool roomLocal = false;                       // destroyed when the room ends
};

class CParticleSystem;
class CLayer;
class CLayerParticleElement;

extern int32_t activeParticleEmitters;

// ---- room layers, which hold the systems' elements
// What a system's element in the current room gives it: its placement and its layer.
struct ParticleElementView {
    float scaleX, scaleY, angle, x, y;
    bool onLayer;                                 // false: the element's layer is unknown
    int32_t layerId, layerDepth;
};

// What particle systems ask of room layers. Layers sit above this library, so they fill
// it as the program starts (layers/layer_manager.cpp); unset, no system has an
// element and no layer is found.
struct ParticleLayerHooks {
    // An element for a new system on the layer of the target room (on the current room's
    // depth 0 when the target is another room), or at depth 0 of the current room for
    // layer -1. Null: none; *refused: the system is not made.
    CLayerParticleElement* (*newElement)(int32_t layer, bool* refused);
    // Ties the element and the system; the system takes its layer's depth unless layer is -1.
    void (*bindElement)(RParticleSystem& system, CLayerParticleElement* element, int32_t layer);
    void (*placeAtDepth)(RParticleSystem& system, int32_t depth);   // a new element at a depth of the current room
    void (*moveToLayer)(RParticleSystem& system, int32_t layer);    // a new element on a layer of the target room
    void (*removeElement)(RParticleSystem& system);                 // the system keeps none
    bool (*findElement)(const RParticleSystem& system, ParticleElementView* view);   // false: none
    // Layers the built-ins name, in the target room; null when there is none.
    bool (*targetRoom)();                         // false: there is no target room
    CLayer* (*layerNamed)(const char* name);
    CLayer* (*layerWithId)(int32_t id);
    CLayer* (*layerAtDepth)(int32_t depth);       // a dynamic one made when none is there
    int32_t (*layerId)(const CLayer* layer);
    int32_t (*effectSystem)(CLayer* layer);       // the layer's own effect system, made when missing
};
extern ParticleLayerHooks g_ParticleLayerHooks;

// ---- the table
namespace RParticleSystemManager {
RParticleSystem* Get(int32_t id);
RParticleSystem* GetNext();                       // a new dense id; null when they are used up
RParticleSystem* Insert(int32_t id);              // a room id; null below the range or when present
bool Find(int32_t id, RParticleSystem** record, int32_t* position);   // room ids only
int32_t Count();                                  // positions: dense slots, then room ids
RParticleSystem* At(int32_t position);            // null for a free dense slot
void Remove(int32_t id);
void RemoveAll();
}  // namespace RParticleSystemManager
bool ParticleSystem_Exists(int32_t id);
int32_t ParticleSystem_Number();
int32_t CountParticleSystems(int32_t* highest, int32_t* total);

// ---- systems
int32_t ParticleSystem_Create(int32_t layer, bool persistent, int32_t id);   // -1: failed
int32_t ParticleSystem_CreateInElement(int32_t layer, bool persistent, CLayerParticleElement* element, int32_t id);
void ParticleSystem_Clear(int32_t id, bool resetPlacement);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_Layer(int32_t id, int32_t layer);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_Depth(int32_t id, float depth);   // applied when the main loop empties the queue
void ParticleSystem_ChangeDepth(int32_t id);
extern std::vector<int32_t> g_ParticleDepthChanges;   // systems whose depth changed, for the main loop
void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_Angle(int32_t id, float degrees);
void ParticleSystem_Color(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_DrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_GlobalSpace(int32_t id, bool on);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);
void ParticleSystem_SetMatrix(int32_t id, const float* matrix);   // 16 floats, until the next update
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();                  // the step's particle stage
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// The layer drawing of a particle element: with automatic draw, under the system's matrix.
void ParticleSystem_DrawElement(int32_t id, uint32_t colour, float alpha);
void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();

// A running system of the resource (CParticleSystem::MakeInstance), kept for sequences.
int32_t ParticleSystem_MakeInstance(CParticleSystem* asset, int32_t layer, bool persistent,
                                    CLayerParticleElement* element, int32_t id);
int32_t ParticleSystem_EmitterCount(int32_t id);
// Draws the emitter's next delay; true when it is live, enabled, bursts and is due now.
bool ParticleSystem_Emitter_RedrawDelay(int32_t id, int32_t emitter);
void ParticleSystem_Emitter_Burst(int32_t id, int32_t emitter);   // its own type and number

// ---- emitters
SEmitter* ParticleSystem_GetEmitter(int32_t id, int32_t emitter);   // any slot state; null outside
int32_t ParticleSystem_Emitter_Create(int32_t id);                  // -1 for an unknown system
void ParticleSystem_Emitter_Destroy(int32_t id, int32_t emitter);
void ParticleSystem_Emitter_DestroyAll(int32_t id);
bool ParticleSystem_Emitter_Exists(int32_t id, int32_t emitter);
void ParticleSystem_Emitter_Clear(int32_t id, int32_t emitter);
void ParticleSystem_Emitter_Enable(int32_t id, int32_t emitter, bool on);
void ParticleSystem_Emitter_Relative(int32_t id, int32_t emitter, bool on);
void ParticleSystem_Emitter_Region(int32_t id, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution);
void ParticleSystem_Emitter_Stream(int32_t id, int32_t emitter, int32_t type, float number);
void ParticleSystem_Emitter_Burst(int32_t id, int32_t emitter, int32_t type, float number);
void ParticleSystem_Emitter_Delay(int32_t id, int32_t emitter, int32_t unit, double min, double max);
void ParticleSystem_Emitter_Interval(int32_t id, int32_t emitter, int32_t unit, double min, double max);
void EmitterRandomizeDelay(SEmitter& emitter);
void EmitterRandomizeInterval(SEmitter& emitter);

// ---- particles (particle_motion.cpp)
// An emitter holds at most this many particles; what is asked for beyond it is not made.
// Without a bound, one call asking for billions (part_particles_create, a burst or
// stream number from a script or a file) would exhaust memory, and a type of life 1
// whose death spawns its own type would never end an update: each spawn is aged, dies
// and spawns again in the same pass.
constexpr int32_t kMaxParticlesPerEmitter = 1 << 21;
void CreateParticle(RParticleSystem& system, float x, float y, int32_t type, RParticle& particle);
void Compute_Color(RParticle& particle);
void HandleLife(RParticleSystem& system, SEmitter& emitter);
void HandleMotion(RParticleSystem& system, SEmitter& emitter);
void HandleShape(RParticleSystem& system, SEmitter& emitter);
// Makes room for n more particles (grows to count + n + 100 when count + n reaches the capacity).
void ReserveParticles(SEmitter& emitter, int32_t n);
void EmitParticlesFromRegion(RParticleSystem& system, SEmitter& emitter, int32_t shape, int32_t distribution,
                             int32_t type, float xmin, float ymin, float width, float height, float number);
void ParticleSystem_Particles_Create(int32_t id, float x, float y, int32_t type, int32_t count);
void ParticleSystem_Particles_Create_Color(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t count);
void ParticleSystem_Particles_Burst(int32_t id, float x, float y, int32_t asset);
void ParticleSystem_Particles_Clear(int32_t id);
int32_t ParticleSystem_Particles_Count(int32_t id);
void DrawParticles(RParticleSystem& system, SEmitter& emitter, int32_t first, int32_t end, int32_t step,
                   uint32_t colour, float alpha);
