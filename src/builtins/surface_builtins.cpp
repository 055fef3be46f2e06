// Surface built-ins. Surfaces are taken as surface references or plain ids; whether
// the id names a surface is each built-in's own test. Reads and saves are clipped to
// the surface: GL leaves pixels outside a framebuffer undefined.
#include "builtins/surface_builtins.h"

#include <algorithm>

#include "builtins/screen_capture.h"
#include "core/debug_tags.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "draw/draw_state.h"
#include "draw/surfaces.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_writing.h"
#include "gfx/pixel_readback.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// The format a surface gets when the script names none, and the one format Save accepts.
constexpr int kFormatRGBA8 = 6;
constexpr int kSurfaceTag = 4;
constexpr uint32_t kSurfaceWhite = 0xFFFFFF;
// Inclusive limit for F_SurfaceResize: a side of 8192 passes, 8193 is refused.
constexpr int kMaxSurfaceSide = 8192;

int32_t SurfaceArg(RValue* args, int i) { return QFGetRef(args, i, REF_SURFACE, nullptr, false, false); }

// Tags go to the debugger only for games not built for debugging.
bool Tagging() { return g_DebugBuild == 0; }

// Reports and answers in one step, so a caller can leave with a plain return. The false result
// matters as well as the error: it keeps callers from going on with an id that has no surface
// behind it.
bool ExistsOrReport(int32_t id)
{
    if (GR_Surface_Exists(id)) return true;
    QFError("Trying to use non-existing surface.");
    return false;
}

// Two lookups: the id gives the surface record, and the record's m_texture gives the texture. An
// id without a record gives null, so callers here test the id with ExistsOrReport before they use
// the result.
Texture* ColourTexture(int32_t id)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? GR_Texture_Get_Surface(s->m_texture) : nullptr;
}

// The rectangle clipped to the surface; false when nothing is left. A read-back outside
// the surface's frame buffer gives pixels the device leaves undefined, and a rectangle
// past its texture would read outside it.
bool ClipToSurface(int32_t id, int* x, int* y, int* w, int* h)
{
    // The far edges are added in 64 bits because script values can be near the int limit: x =
    // 2147483647 with w = 10 would overflow as int. For x = -5 and w = 20 on a surface 64 wide,
    // the edges are -5 and 15, then 0 and 15 after the clip, so the result is x = 0, w = 15.
    int64_t x0 = *x, y0 = *y, x1 = int64_t(*x) + *w, y1 = int64_t(*y) + *h;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, GR_Surface_Get_Width(id));
    y1 = std::min<int64_t>(y1, GR_Surface_Get_Height(id));
    // Also catches a zero or negative size, since w = -3 puts x1 left of x0. The four values are
    // written back only past this line, so on false the caller's rectangle is unchanged. By now
    // the edges lie between 0 and the surface's size, so the casts back to int lose nothing.
    if (x1 <= x0 || y1 <= y0) return false;
    *x = int(x0);
    *y = int(y0);
    *w = int(x1 - x0);
    *h = int(y1 - y0);
    return true;
}

// Copies by drawing into the destination as render target. F_SurfaceCopy passes the whole source
// and F_SurfaceCopyPart a rectangle it has already clipped; the source rectangle is not clipped
// here, so a new caller must do that first.
void Copy(int32_t destination, int x, int y, int32_t source, int sx, int sy, int w, int h)
{
    if (!ExistsOrReport(destination) || !ExistsOrReport(source)) return;
    // The target is set before the states are saved, so a refusal returns with nothing to undo.
    // The -1 for depth goes through as it is, whereas QFTWS_surface_set_target would replace it
    // with the surface's own id.
    if (!QFTWS_surface_set_target_ext(0, destination, -1)) return;
    g_States.SaveStates();
    // With blending on, translucent source pixels would mix with what the destination holds
    // instead of replacing it; with the depth test on, pixels could be rejected.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ZEnable, 0);
    Graphics::SurfaceCopy(ColourTexture(destination), x, y, ColourTexture(source), sx, sy, w, h);
    // Undone in the reverse order of the setup. Any early return added between the set and this
    // point must do both steps, or later drawing would go on into the destination with the changed
    // states.
    g_States.RestoreStates(false);
    QFTWS_surface_reset_target();
}

// Shared by surface_getpixel_ext and surface_getpixel. Expects three arguments: the surface, x and
// y.
void GetPixelExt(RValue& result, RValue* args)
{
    // Set first, so a missing surface, a position off the surface and a failed read-back all leave
    // 0.
    SetResultReal(result, 0.0);
    const int32_t id = SurfaceArg(args, 0);
    int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (!ExistsOrReport(id)) return;
    const int format = GR_Surface_Get_Format(id);
    int w = 1, h = 1;
    // The position is tested as a 1 by 1 rectangle. For x = -1 the edges become 0 and 0, nothing
    // is left, and the call ends with 0 and no error.
    if (!ClipToSurface(id, &x, &y, &w, &h)) return;
    unsigned char* pixel = Graphics::Surface_GrabRect(ColourTexture(id), x, y, 1, 1);
    if (pixel == nullptr) return;
    // The pixel must be converted before its buffer is freed. The format tells the converter how
    // to read the bytes.
    const int converted = ConvertSurfColToRValue(&result, pixel, format);
    MemoryManager::Free(pixel);
    // Formats 7 and 8 are reported even when the converter returned no failure. The report comes
    // after the free, so the pixel buffer is released on this path too.
    if (converted < 0 || format == 7 || format == 8)
        QFError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                GetSurfaceFormatName(format));
}

// Writes the surface, or with part the rectangle in arguments 2 to 5, as a PNG. The name is only
// the label for the format error, so that it shows which built-in was called.
void Save(const char* name, RValue* args, bool part)
{
    const char* fileName = nullptr;
    int32_t bufferId = -1;
    // The kind of the second argument picks the destination: a string is a file name, anything
    // else is read as a buffer reference. Just one of the two variables is filled; the other keeps
    // its null or -1, and both go to WritePNG32.
    if (args[1].Kind() == VALUE_STRING) fileName = QFGetString(args, 1);
    else bufferId = QFGetRef(args, 1, REF_BUFFER, g_BufferCount, nullptr, false, false);
    const int32_t id = SurfaceArg(args, 0);
    // The default rectangle is the whole surface. These sizes are read before the id is tested,
    // but are used only after the test below has passed.
    int x = 0, y = 0, w = GR_Surface_Get_Width(id), h = GR_Surface_Get_Height(id);
    if (part) {
        x = QFGetInt32(args, 2);
        y = QFGetInt32(args, 3);
        w = QFGetInt32(args, 4);
        h = QFGetInt32(args, 5);
    }
    if (!ExistsOrReport(id)) return;
    const int format = GR_Surface_Get_Format(id);
    // WritePNG32 gets no format, only the pixels and their size, so any other layout has to be
    // turned away here.
    if (format != kFormatRGBA8) {
        QFError("%s: surface format is %s but must be %s", name, GetSurfaceFormatName(format), "surface_rgba8unorm");
        return;
    }
    // The image can be smaller than the one asked for: on a surface 100 wide, x = 80 and w = 50
    // give a picture 20 wide. A rectangle wholly off the surface writes nothing and reports
    // nothing.
    if (!ClipToSurface(id, &x, &y, &w, &h)) return;
    // The grabbed pixels belong to this function and must be freed once they are written.
    unsigned char* pixels = Graphics::Surface_GrabRect(ColourTexture(id), x, y, w, h);
    if (pixels == nullptr) return;
    WritePNG32(fileName, pixels, w, h, bufferId);
    MemoryManager::Free(pixels);
}

// ---------------------------------------------------------------- the smaller rows

void F_SurfaceCreateEmpty(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The row exists so that the name resolves, but the call only reports an error and gives -1.
    SetResultReal(result, -1.0);
    QFError("surface_create_ext() not supported");
}

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int format = QFGetInt32(a.get(), 0);
    // Both the surface side and the texture side must accept the format. F_SurfaceCreate makes the
    // same two tests, so a format that gives 1 here is not refused there.
    SetResultReal(result, GR_Surface_Is_Format_Supported(format) && GR_Texture_Is_Format_Supported(format) ? 1.0 : 0.0);
}

// The rows that give one fact of the surface argument: as a real, or as a 64-bit integer value.
template <int (*Get)(int32_t)>
void SurfaceReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No existence test is made: for an id without a surface the result is whatever Get returns
    // for it.
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Get(SurfaceArg(a.get(), 0)));
}

template <int (*Get)(int32_t)>
void SurfaceInt64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultInt64(result, Get(SurfaceArg(a.get(), 0)));
}

// Each of these wrappers binds one getter to the template, which gives the table below an ordinary
// named function with the built-in signature.
void F_SurfaceGetFormat(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SurfaceReal<GR_Surface_Get_Format>(r, s, o, c, a); }
void F_SurfaceGetWidth(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SurfaceReal<GR_Surface_Get_Width>(r, s, o, c, a); }
void F_SurfaceGetHeight(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SurfaceReal<GR_Surface_Get_Height>(r, s, o, c, a); }
void F_SurfaceGetTexture(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SurfaceInt64<GR_Surface_Get_Texture>(r, s, o, c, a); }
void F_SurfaceGetTextureDepth(RValue& r, CInstance* s, CInstance* o, int c, RValue* a)
{
    SurfaceInt64<GR_Surface_Get_Texture_Depth>(r, s, o, c, a);
}

void F_SurfaceHasDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t id = SurfaceArg(a.get(), 0);
    // False is stored first, so the error path for a missing surface still returns a boolean.
    SetBoolResult(result, false);
    if (!GR_Surface_Exists(id)) {
        QFError("surface_has_depth() - surface does not exist!");
        return;
    }
    SetBoolResult(result, GR_Surface_Has_Depth(id));
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The script's flag says "disable" while the global says "create", so the value is inverted:
    // true stores false. F_SurfaceGetDepthDisable inverts it again, and the two must change
    // together.
    g_createsurfacedepthbuffers = !QFGetBool(a.get(), 0);
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_createsurfacedepthbuffers ? 0.0 : 1.0);
}

void F_DrawEnableCornerID(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    g_MarkVerts = QFGetBool(a.get(), 0) ? 1 : 0;
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int slot = QFGetInt32(a.get(), 0);
    const int32_t id = SurfaceArg(a.get(), 1);
    // Takes no depth argument and passes -1, unlike F_SurfaceSetTarget, which uses the surface's
    // own id when no depth surface is given.
    SetResultReal(result, QFTWS_surface_set_target_ext(slot, id, -1) ? 1.0 : 0.0);
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, QFTWS_surface_get_target());
}

void F_SurfaceGetTargetDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, QFTWS_surface_get_target_depth());
}

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, QFTWS_surface_get_target_ext(QFGetInt32(a.get(), 0)));
}

// ---------------------------------------------------------------- drawing

void F_DrawSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> p(argc, args);
    RValue* a = p.get();
    const int32_t id = SurfaceArg(a, 0);
    const float x = QFGetFloat(a, 1), y = QFGetFloat(a, 2);
    if (ExistsOrReport(id)) GR_Surface_DrawSimple(id, x, y);
}

void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> p(argc, args);
    RValue* a = p.get();
    const int32_t id = SurfaceArg(a, 0);
    const float x = QFGetFloat(a, 1), y = QFGetFloat(a, 2), xs = QFGetFloat(a, 3), ys = QFGetFloat(a, 4);
    const float angle = QFGetFloat(a, 5);
    const uint32_t colour = uint32_t(QFGetInt32(a, 6));
    const float alpha = QFGetFloat(a, 7);
    if (ExistsOrReport(id)) GR_Surface_Draw(id, x, y, xs, ys, angle, colour, alpha);
}

// Shared by the plain and the extended row. It reads arguments 0 to 4 itself; colour and alpha
// come from the caller, because only the extended row has them as arguments.
void DrawStretched(RValue* a, uint32_t colour, float alpha)
{
    const int32_t id = SurfaceArg(a, 0);
    const float x = QFGetFloat(a, 1), y = QFGetFloat(a, 2), w = QFGetFloat(a, 3), h = QFGetFloat(a, 4);
    if (ExistsOrReport(id)) GR_Surface_DrawStretched(id, x, y, w, h, colour, alpha);
}

void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> p(argc, args);
    RValue* a = p.get();
    DrawStretched(a, uint32_t(QFGetInt32(a, 5)), QFGetFloat(a, 6));
}

// Reads arguments 0 to 6, which both part rows have in the same places. The plain row supplies
// scale 1, white and the current draw alpha; the extended row takes these from arguments 7 to 10.
void DrawPart(RValue* a, float xs, float ys, uint32_t colour, float alpha)
{
    const int32_t id = SurfaceArg(a, 0);
    const float left = QFGetFloat(a, 1), top = QFGetFloat(a, 2), w = QFGetFloat(a, 3), h = QFGetFloat(a, 4);
    const float x = QFGetFloat(a, 5), y = QFGetFloat(a, 6);
    // The part draw reports a missing surface itself.
    QFTWS_draw_surface_part_ext(id, left, top, w, h, x, y, xs, ys, colour, alpha);
}

void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> p(argc, args);
    DrawPart(p.get(), 1.0f, 1.0f, kSurfaceWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<11> p(argc, args);
    RValue* a = p.get();
    const float xs = QFGetFloat(a, 7), ys = QFGetFloat(a, 8);
    const uint32_t colour = uint32_t(QFGetInt32(a, 9));
    DrawPart(a, xs, ys, colour, QFGetFloat(a, 10));
}

void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<15> p(argc, args);
    RValue* a = p.get();
    const int32_t id = SurfaceArg(a, 0);
    float f[9];
    // The arguments lie in a fixed order: the surface at 0, nine floats at 1 to 9, four colours at
    // 10 to 13 and alpha at 14. Both loops depend on it, and the values are passed on in that same
    // order.
    for (int i = 0; i < 9; ++i) f[i] = QFGetFloat(a, 1 + i);
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = uint32_t(QFGetInt32(a, 10 + i));
    const float alpha = QFGetFloat(a, 14);
    if (ExistsOrReport(id))
        GR_Surface_DrawGeneral(id, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3], alpha);
}

void DrawTiled(RValue* a, bool ext)
{
    // The tiling is given the room's width and height, so without a current room the call does
    // nothing, before it reads an argument or tests the surface.
    if (Run_Room == nullptr) return;
    const int32_t id = SurfaceArg(a, 0);
    const float x = QFGetFloat(a, 1), y = QFGetFloat(a, 2);
    // The 0 for alpha is never drawn with: both branches below set it. The scales and the colour
    // keep these defaults for the plain row.
    float xs = 1.0f, ys = 1.0f, alpha = 0;
    uint32_t colour = kSurfaceWhite;
    if (ext) {
        xs = QFGetFloat(a, 3);
        ys = QFGetFloat(a, 4);
        colour = uint32_t(QFGetInt32(a, 5));
        alpha = QFGetFloat(a, 6);
    } else {
        alpha = GR_Draw_Get_Alpha();
    }
    if (ExistsOrReport(id))
        GR_Surface_DrawTiled(id, x, y, xs, ys, true, true, 0, 0, float(Run_Room->m_width), float(Run_Room->m_height),
                             colour, alpha);
}

void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> p(argc, args);
    DrawTiled(p.get(), false);
}

void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> p(argc, args);
    DrawTiled(p.get(), true);
}

// ---------------------------------------------------------------- copies, pixels, saving

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> p(argc, args);
    RValue* a = p.get();
    const int32_t destination = SurfaceArg(a, 0);
    const int x = QFGetInt32(a, 1), y = QFGetInt32(a, 2);
    const int32_t source = SurfaceArg(a, 3);
    // The source's size is read before either surface is tested; Copy makes those tests before it
    // uses the size. The rectangle is the whole source from 0,0, so it needs no clip.
    Copy(destination, x, y, source, 0, 0, GR_Surface_Get_Width(source), GR_Surface_Get_Height(source));
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> p(argc, args);
    RValue* a = p.get();
    const int32_t destination = SurfaceArg(a, 0);
    const int x = QFGetInt32(a, 1), y = QFGetInt32(a, 2);
    const int32_t source = SurfaceArg(a, 3);
    int sx = QFGetInt32(a, 4), sy = QFGetInt32(a, 5), w = QFGetInt32(a, 6), h = QFGetInt32(a, 7);
    // Both surfaces are checked before the clip: a rectangle wholly off the source
    // still reports a missing destination.
    if (!ExistsOrReport(destination) || !ExistsOrReport(source)) return;
    // A source rectangle past the surface would read undefined pixels: only the part on
    // the surface is copied, to where that part would have landed.
    const int fromX = sx, fromY = sy;
    // ClipToSurface changes sx and sy in place, which is why the original corner is kept above.
    // For a source 64 wide with sx = -10, w = 30 and x = 100, the clip gives sx = 0 and w = 20,
    // and the destination becomes 100 + 0 + 10 = 110. The destination moves by as much as was cut
    // from the left or top; a cut on the right or bottom only shortens the copy.
    if (!ClipToSurface(source, &sx, &sy, &w, &h)) return;
    Copy(destination, int(int64_t(x) + sx - fromX), int(int64_t(y) + sy - fromY), source, sx, sy, w, h);
}

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> p(argc, args);
    GetPixelExt(result, p.get());
    // Takes the value GetPixelExt left in the result, so it also runs over the 0 of a failed read.
    DropPixelAlpha(&result);
}

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> p(argc, args);
    Save("F_SurfaceSavePart", p.get(), true);
}

// Each row holds the script name, the function and its argument count. A count of -1 marks the two
// functions that take an optional argument and look at argc themselves. Elsewhere the count equals
// the function's PaddedArgs size where it has one, so a changed signature needs both edited.
const BuiltinRow kSurfaceRows[] = {
    {"surface_create", F_SurfaceCreate, -1},
    {"surface_create_ext", F_SurfaceCreateEmpty, 3},
    {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
    {"surface_get_format", F_SurfaceGetFormat, 1},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_texture_depth", F_SurfaceGetTextureDepth, 1},
    {"surface_has_depth", F_SurfaceHasDepth, 1},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"shader_enable_corner_id", F_DrawEnableCornerID, 1},
    {"surface_set_target", F_SurfaceSetTarget, -1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_depth", F_SurfaceGetTargetDepth, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
};

}  // namespace

// The table is local to this file, so this call is what hands its rows over for registration.
void InitSurfaceFunctions() { RegisterRows(kSurfaceRows); }

// Sets the target in slot 0. A depth id of -1 means the surface's own: (7, -1) becomes slot 0,
// surface 7, depth 7, while (7, 9) keeps 9.
bool QFTWS_surface_set_target(int32_t id, int32_t depthId)
{
    return QFTWS_surface_set_target_ext(0, id, depthId == -1 ? id : depthId);
}

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    RValue* a = p.get();
    // What the script gets when the size or format is refused; success replaces it with a surface
    // reference.
    SetResultReal(result, 0.0);
    const int w = QFGetInt32(a, 0), h = QFGetInt32(a, 1);
    if (w < 1 || h < 1) {
        QFError("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    int format = kFormatRGBA8;
    // The optional format is read from args, since the padded copy is made for two arguments only.
    // The support tests apply just to a format the script chose; the default skips them.
    if (argc >= 3) {
        format = QFGetInt32(args, 2);
        if (!GR_Surface_Is_Format_Supported(format)) {
            QFError("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_Texture_Is_Format_Supported(format)) {
            QFError("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int32_t id = GR_Surface_Create(w, h, -1, format);
    // Whatever the result holds is released before the reference overwrites it. The script gets a
    // typed surface reference here, not a plain number.
    FREE_RValue(&result);
    result = MakeRef(REF_SURFACE, id);
    if (Tagging()) Debug_AddTag(kSurfaceTag, "Create %ix%i surface (id %i)", w, h, id);
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> p(argc, args);
    RValue* a = p.get();
    const int32_t id = SurfaceArg(a, 0);
    const int w = QFGetInt32(a, 1), h = QFGetInt32(a, 2);
    // A refused size, a missing surface and a failed resize all return without writing the result;
    // 1 is stored only on success.
    if (w < 1 || w > kMaxSurfaceSide || h < 1 || h > kMaxSurfaceSide) {
        QFError("Invalid surface dimensions");
        return;
    }
    // The application surface is not resized here: the new size is only noted in the globals and
    // the call gives 1 at once. Code that reads the surface's size straight afterwards must not
    // count on the new one. This comes before the existence test, so the request is taken even
    // when that surface does not exist.
    if (id == g_ApplicationSurface) {
        g_NewApplicationSize = true;
        g_NewApplicationWidth = w;
        g_NewApplicationHeight = h;
        SetResultReal(result, 1.0);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        QFError("Surface does not exist");
        return;
    }
    if (!GR_Surface_Resize(id, w, h)) return;
    SetResultReal(result, 1.0);
    if (Tagging()) Debug_AddTag(kSurfaceTag, "Resize surface to %ix%i (id %i)", w, h, id);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    RValue* a = p.get();
    // Undefined must be caught before SurfaceArg tries to read it as a reference. Like a negative
    // id below, it is ignored without an error.
    if (a[0].Kind() == VALUE_UNDEFINED) return;
    const int32_t id = SurfaceArg(a, 0);
    if (id < 0) return;
    // A surface still on the target stack must stay alive, because drawing would otherwise go on
    // into a freed target. The script has to reset the target first.
    if (FindActiveSurface(id)) {
        QFError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                "surface stack.");
        return;
    }
    GR_Surface_Free(id, false);                   // leaves the application surface alone
    if (Tagging()) Debug_AddTag(kSurfaceTag, "Free surface (id %i)", id);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    // SurfaceArg is not used because the last flag differs: true here, false there.
    const int32_t id = QFGetRef(p.get(), 0, REF_SURFACE, nullptr, false, true);
    SetResultReal(result, GR_Surface_Exists(id) ? 1.0 : 0.0);
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const int32_t id = SurfaceArg(p.get(), 0);
    // Without a second argument the surface supplies its own depth. The optional one is read from
    // args, as the padded copy covers one argument. An explicit -1 is passed on unchanged, not
    // turned into the surface's id.
    const int32_t depth = argc >= 2 ? SurfaceArg(args, 1) : id;
    SetResultReal(result, QFTWS_surface_set_target_ext(0, id, depth) ? 1.0 : 0.0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, QFTWS_surface_reset_target() ? 1.0 : 0.0);
}

void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> p(argc, args);
    // The plain form draws in white, with the alpha currently set for drawing.
    DrawStretched(p.get(), kSurfaceWhite, GR_Draw_Get_Alpha());
}

void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> p(argc, args);
    GetPixelExt(result, p.get());
}

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    // With part false, Save reads only the surface and the destination, so two arguments are
    // enough.
    Save("F_SurfaceSave", p.get(), false);
}
