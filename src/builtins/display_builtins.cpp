// Display, frame timing and vector-sprite built-ins. They store what the main loop,
// the graphics device and the vector-sprite renderer read; none raises a message of
// its own.
#include "builtins/display_builtins.h"

#include <algorithm>

#include "core/timing.h"
#include "draw/sprite.h"
#include "draw/vector_cache.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/os/display_size.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

namespace {

// Limits a script's value to the range 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. The two
// anti-aliasing scales and the cache prune fraction go through it before they are stored.
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Argument 0 of a one-argument setter, the list padded so that a short call reads no further.
template <typename T, T (*Get)(RValue*, int)>
T Arg0(int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    return Get(p.get(), 0);
}
// The getter is a template argument of Arg0, so these three differ only in the conversion applied.
// A setter that takes more than one argument pads its own list instead.
bool BoolArg(int argc, RValue* args) { return Arg0<bool, QFGetBool>(argc, args); }
int32_t IntArg(int argc, RValue* args) { return Arg0<int32_t, QFGetInt32>(argc, args); }
float FloatArg(int argc, RValue* args) { return Arg0<float, QFGetFloat>(argc, args); }

void F_DisplayGetFrequency(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(GetCurrentDisplayFrequency()));
}

}  // namespace

// A desktop display has no orientation to report.
int GetOrientation() { return 0; }

namespace {

// The unnamed namespace is closed around GetOrientation and opened again here because the header
// declares that function for other files.
void F_DisplayGetOrientation(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GetOrientation()); }

// Registered with one argument but reads two, so the list is padded to two and a call with one
// argument still reads inside the array.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    QFGetInt32(p.get(), 0);                       // the anti-aliasing level: read, not used
    Graphics::SetVSync(QFGetBool(p.get(), 1));
    // This just raises a flag. Nothing is reset during the call, so the script goes on running
    // with the display as it was until the flag is acted on.
    g_DoReset = 1;
}

void F_DisplayMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, DisplayGetMouseX()); }
void F_DisplayMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, DisplayGetMouseY()); }

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    // Both coordinates are converted, x first, before the cursor is touched.
    const int x = QFGetInt32(p.get(), 0), y = QFGetInt32(p.get(), 1);
    DisplaySetMouse(x, y);
}

void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Draw_Automatic = BoolArg(argc, args); }

void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The margin is kept unsigned, so a negative argument wraps: -1 is stored as 4294967295.
    g_SleepMargin = uint32_t(IntArg(argc, args));
}

void F_DisplayGetSleepMargin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Goes back through int32_t to undo the wrap made by the setter, so a margin set to -1 reads
    // as -1 and not as 4294967295.
    SetResultReal(result, double(int32_t(g_SleepMargin)));
}

// SWF and SVG sprites have separate switches and separate scales; setting one format leaves the
// other as it was. The switch and the scale of a format are independent too, so turning
// anti-aliasing off keeps the level for later.
void F_DrawEnableSWFAA(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_SWF_AA = BoolArg(argc, args); }
void F_DrawEnableSVGAA(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_SVG_AA = BoolArg(argc, args); }
// Stored after clamping, so a script that sets 2.5 reads back 1 from the matching getter.
void F_DrawSetSWFAAlevel(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_SWF_AA_extrascale = Clamp01(FloatArg(argc, args)); }
void F_DrawSetSVGAAlevel(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_SVG_AA_extrascale = Clamp01(FloatArg(argc, args)); }
void F_DrawGetSWFAAlevel(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_SWF_AA_extrascale); }
void F_DrawGetSVGAAlevel(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_SVG_AA_extrascale); }

// The limit goes through a function of the vector cache, while the prune fraction and prune age
// below are plain stores. Keep the call rather than writing g_VectorShapeLRUSizeLimit directly, so
// that the cache handles its own change of size.
void F_VectorSpriteCacheLimit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetVectorShapeLRUSize(IntArg(argc, args));
}

void F_VectorSpriteCachePruneFraction(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_VectorShapeLRUPruneFraction = Clamp01(FloatArg(argc, args));
}

void F_VectorSpriteCachePruneAge(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored as given, with no clamping, unlike the fraction above; the getter returns the same
    // whole number.
    g_VectorShapeLRUPruneAge = IntArg(argc, args);
}

void F_VectorSpriteGetCacheLimit(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultInt32(result, g_VectorShapeLRUSizeLimit);
}

// The one cache getter that answers with a real, because the fraction lies between 0 and 1 and an
// integer result would lose it.
void F_VectorSpriteCacheGetPruneFraction(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_VectorShapeLRUPruneFraction);
}

void F_VectorSpriteCacheGetPruneAge(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultInt32(result, g_VectorShapeLRUPruneAge);
}

void F_VectorSpriteCacheGetUsed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The counter is narrowed to the 32-bit integer that the script receives, as is the maximum
    // below.
    SetResultInt32(result, int32_t(g_VectorShapeLRUCurrSize));
}

void F_VectorSpriteCacheGetMaxUsed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultInt32(result, int32_t(g_VectorShapeLRUMaxSize));
}

void F_VectorSpriteCacheGetOldestEntryAge(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The age is handed over as a 64-bit integer, so a value above 2147483647 is not cut as it
    // would be by SetResultInt32.
    SetResultInt64(result, GetVectorShapeLRUOldestEntryAge());
}

// Switches with no effect on this platform: the result 0.
void F_DisplaySetUIVisibility(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_StubFuncReal(r, s, o, c, a); }
// The whole argument list is passed on untouched, so nothing is read or stored here. The script
// name starts with display_set although the handler's name says Draw; search for the row when
// looking for the script name.
void F_DrawSetWindowsAlternateSync(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_StubFuncReal(r, s, o, c, a); }

// Each row gives the script name, the handler and the declared argument count. The width, height
// and timing handlers are defined after the table and can be listed because the header declares
// them. The other handlers are private to this file, so the table is how scripts reach them.
const BuiltinRow kDisplayRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_set_ui_visibility", F_DisplaySetUIVisibility, 1},
    {"display_set_windows_alternate_sync", F_DrawSetWindowsAlternateSync, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"draw_enable_swf_aa", F_DrawEnableSWFAA, 1},
    {"draw_enable_svg_aa", F_DrawEnableSVGAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSWFAAlevel, 1},
    {"draw_set_svg_aa_level", F_DrawSetSVGAAlevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSWFAAlevel, 0},
    {"draw_get_svg_aa_level", F_DrawGetSVGAAlevel, 0},
    {"vector_sprite_cache_limit", F_VectorSpriteCacheLimit, 1},
    {"vector_sprite_cache_prune_fraction", F_VectorSpriteCachePruneFraction, 1},
    {"vector_sprite_cache_prune_age", F_VectorSpriteCachePruneAge, 1},
    {"vector_sprite_cache_get_limit", F_VectorSpriteGetCacheLimit, 0},
    {"vector_sprite_cache_get_prune_fraction", F_VectorSpriteCacheGetPruneFraction, 0},
    {"vector_sprite_cache_get_prune_age", F_VectorSpriteCacheGetPruneAge, 0},
    {"vector_sprite_cache_get_used", F_VectorSpriteCacheGetUsed, 0},
    {"vector_sprite_cache_get_max_used", F_VectorSpriteCacheGetMaxUsed, 0},
    {"vector_sprite_cache_get_oldest_entry_age", F_VectorSpriteCacheGetOldestEntryAge, 0},
};

}  // namespace

// The table is passed as a whole array, so a new built-in needs a handler and a row and no change
// here.
void InitDisplayFunctions() { RegisterRows(kDisplayRows); }

void F_DisplayGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, Graphics_DisplayWidth()); }
void F_DisplayGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, Graphics_DisplayHeight()); }

void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t method = IntArg(argc, args);
    // A method outside 0 to 2 is dropped without a message, before anything is stored, so the
    // previous method stays in force.
    if (method < 0 || method > 2) return;
    g_FrameTimingMethod = method;
    // The timer is switched together with the stored method, and the two must stay in step:
    // methods 0 and 1 make it fixed, method 2 does not.
    g_GameTimer.SetFixed(method != 2);
}

void F_DisplayGetTimingMethod(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // This is the last accepted method. After setting 1 and then 7, it still answers 1.
    SetResultReal(result, g_FrameTimingMethod);
}
