// Collector control, debug output, alarms and game speed, native libraries and
// extension package queries.
//
// Relies on the collector's control variables and records (core/gc.h), the debug
// console, the debugger's tag list and the overlay settings (src/debug), the text
// expansion of the string templates, instance timers and the game timer.
#include "builtins/misc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_sounds.h"
#include "builtins/native_hooks.h"
#include "builtins/strings.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/gc.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_buffers.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/vm_exec.h"
#include "sequence/time_source.h"
#include "world/motion_grid.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/path.h"

namespace {

// Self can be null or an object of another kind. The kind field sits in the common base, so it can
// be read before anything treats self as an instance.
bool SelfIsInstance(CInstance* self)
{
    return self != nullptr && reinterpret_cast<QFObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE;
}

}  // namespace

// ---------------------------------------------------------------- collector

void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Only records the request; nothing is collected inside this call, so objects a script has
    // just let go may still be counted right afterwards.
    g_fForceSingleGC = true;
    g_GenToCollect = 3;
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    g_fDoGC = QFGetBool(a.get(), 0) ? 1 : 0;
}

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_fDoGC ? 1.0 : 0.0); }

void F_GCGetStats(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    // One total for each of the generations 0 to 4.
    double counts[5] = {0, 0, 0, 0, 0};
    int seen = 0;
    // Used slots can lie anywhere in the table, so the scan ends early once as many objects were
    // met as the table says are in use.
    for (int slot = 0; slot < g_slotObjects.m_capacity && seen < g_slotObjects.m_used; ++slot) {
        if (!g_slotObjects.isUsed(slot) || g_slotObjects.m_slots[slot] == nullptr) continue;
        ++seen;
        const int gen = g_slotObjects.m_slots[slot]->m_gcgen;
        // An object whose generation lies outside 0 to 4 counts as seen but is added to no total.
        if (gen >= 0 && gen <= 4) counts[gen] += 1.0;
    }
    FREE_RValue(&result);
    // The struct is made after the count, so it does not appear in its own figures.
    QFSetInstance(&result);
    JS_GenericObjectConstructor(result, self, other, 0, nullptr);
    QFObjectBase* stats = result.pObj;
    // The per-generation record is read only if a collection has taken place and its number is a
    // valid index; otherwise the three figures taken from it are reported as 0.
    const bool recorded = g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected <= 4;
    const CGCGeneration* gen = recorded ? &g_GCGens[g_LastGenCollected] : nullptr;
    stats->Add("objects_touched", gen != nullptr ? double(gen->m_touched) : 0.0, 0);
    stats->Add("objects_collected", gen != nullptr ? double(gen->m_freed) : 0.0, 0);
    stats->Add("traversal_time", gen != nullptr ? double(gen->m_executionTime) : 0.0, 0);
    stats->Add("collection_time", double(g_GCThreadExecutionTime), 0);
    stats->Add("gc_frame", double(g_GCframe), 0);
    // Reported as stored, even when the range test above rejected it as an index.
    stats->Add("generation_collected", double(g_LastGenCollected), 0);
    stats->Add("num_generations", 5.0, 0);
    RValue array;
    SetUndefined(&array);
    // The stats struct is passed as the owner of the array, here and with each store below.
    MakeArrayValue(&array, stats);
    // From generation 4 down to 0, so the first store names the last index of the five.
    for (int g = 4; g >= 0; --g) {
        RValue count;
        SetReal(&count, counts[g]);
        SET_RValue_Array(&array, &count, stats, g);
    }
    stats->Add("num_objects_in_generation", array, 0);
    FREE_RValue(&array);
}

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    g_GC_opt_targetframeexectime = QFGetInt64(a.get(), 0);
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The fields below are written directly, so whatever the result held has to be released first.
    FREE_RValue(&result);
    // Returned as a 64-bit integer, not as a real, so large values are not rounded on the way to
    // the script.
    result.v64 = g_GC_opt_targetframeexectime;
    result.flags = 0;
    result.kind = VALUE_INT64;
}

// ---------------------------------------------------------------- debug output

void QFTWS_show_debug_message(const RValue& value)
{
    const ValueText converted(value);
    // A string is taken as it is; other kinds use the text form that ValueText makes of them.
    const std::string text = value.Kind() == VALUE_STRING ? std::string(RValueText(value)) : std::string(converted.c_str());
    // Up to 1024 characters go out in one call. Longer text is sent in pieces of 1023 with the
    // newline on the last one only: 2500 characters become 1023, 1023 and 454. The text is passed
    // as an argument to %s, so percent signs in it are printed and not read as a format.
    if (text.size() <= 1024) {
        dbg_csol->Output("%s\n", text.c_str());
    } else {
        size_t at = 0;
        for (; text.size() - at > 1023; at += 1023) dbg_csol->Output("%s", text.substr(at, 1023).c_str());
        dbg_csol->Output("%s\n", text.substr(at).c_str());
    }
    // The tag list gets the whole text in one entry, and only while g_DebugBuild is 0.
    if (g_DebugBuild == 0) Debug_AddTag(1, "%s", text.c_str());
}

namespace {

void PrintExpanded(const char* format, const std::vector<std::string>& items)
{
    // The expanded text is wrapped in a script value so that it takes the same route as a plain
    // message, long-text splitting and tag included. The string made for this is freed after
    // printing.
    const std::string text = StringExpandPlaceholders(format, items, true);
    RValue value;
    SetUndefined(&value);
    QFCreateString(&value, text.c_str());
    QFTWS_show_debug_message(value);
    FREE_RValue(&value);
}

// Treats one element as an argument list of length one, so array items get the same text
// conversion as directly passed arguments.
std::string ItemText(RValue* value) { return QFGetString(value, 0); }

}  // namespace

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Placeholders are expanded only for a string followed by further arguments. In the other
    // cases just the first value is shown, and extra arguments after a non-string are ignored.
    if (argc < 2 || a.get()[0].Kind() != VALUE_STRING) {
        QFTWS_show_debug_message(a.get()[0]);
        return;
    }
    std::vector<std::string> items;
    // The items start at the second argument, so item 0 is args[1].
    for (int i = 1; i < argc; ++i) items.push_back(QFGetString(args, i));
    PrintExpanded(RValueText(args[0]), items);
}

void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Stricter than show_debug_message: a first argument that is no string is an error here, not
    // something to convert.
    if (a.get()[0].Kind() != VALUE_STRING) {
        QFError("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    if (a.get()[1].Kind() != VALUE_ARRAY) {
        QFError("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    std::vector<std::string> items;
    const RefDynamicArrayOfRValue* array = a.get()[1].pArray;
    // An array value without storage counts as an empty list; the format is still expanded and
    // printed.
    for (int i = 0; array != nullptr && i < array->length; ++i) items.push_back(ItemText(&array->m_Array[i]));
    PrintExpanded(RValueText(a.get()[0]), items);
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, (GraphicsPerf::ms_DisplayFlags & GraphicsPerf::kOverlayOpen) != 0);
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    using namespace GraphicsPerf;
    // An argument that is missing or undefined leaves its setting alone, so a script can skip to a
    // later one. The gamepad pair is the exception, because it is reset by each call.
    auto given = [&](int i) { return argc > i && args[i].Kind() != VALUE_UNDEFINED; };
    // Shared exit for calls with fewer than four arguments: gamepad control returns to enabled
    // with index -1, whatever an earlier call chose.
    auto done = [&] {
        ms_debugGamepadEnable = true;
        ms_debugGamepadIndex = -1;
    };
    if (given(0)) {
        // Opening also turns on the frame-rate window and marks both as minimised. Closing clears
        // only the overlay bit, so the window bits survive until it is opened again.
        if (QFGetBool(args, 0)) {
            ms_DisplayFlags |= kOverlayOpen | kFpsWindow;
            ms_MinimisedFlags |= kOverlayOpen | kFpsWindow;
        } else {
            ms_DisplayFlags &= ~kOverlayOpen;
        }
    }
    if (argc <= 1) return done();
    if (given(1)) {
        // Not symmetrical: true minimises the overlay and the frame-rate window, false restores
        // only the window.
        if (QFGetBool(args, 1)) ms_MinimisedFlags |= kOverlayOpen | kFpsWindow;
        else ms_MinimisedFlags &= ~kFpsWindow;
    }
    if (argc == 2) return done();
    if (given(2)) {
        const double s = QFGetReal(args, 2);
        // Kept within 0.5 to 4: 5 becomes 4 and 0.2 becomes 0.5. The order of the tests also sends
        // a NaN to 0.5.
        ms_frameScale = s >= 4.0 ? 4.0f : (s > 0.5 ? float(s) : 0.5f);
    }
    if (argc == 3) return done();
    if (given(3)) {
        const double alpha = QFGetReal(args, 3);
        // Kept within 0 to 1 in the same manner, with a NaN ending as 0.
        ms_debugAlpha = alpha >= 1.0 ? 1.0f : (alpha > 0.0 ? float(alpha) : 0.0f);
    }
    // From four arguments on, the defaults set by the shared exit are applied here, and a fifth
    // and sixth argument may then override them.
    ms_debugGamepadEnable = true;
    if (argc == 4) {
        ms_debugGamepadIndex = -1;
        return;
    }
    if (given(4)) ms_debugGamepadEnable = QFGetBool(args, 4);
    ms_debugGamepadIndex = -1;
    // An undefined sixth argument keeps the -1 just stored.
    if (argc >= 6 && given(5)) ms_debugGamepadIndex = RealToInt32(QFGetReal(args, 5));
}

void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    using namespace GraphicsPerf;
    PaddedArgs<1> a(argc, args);
    const bool open = QFGetBool(a.get(), 0);
    // The overlay and log bits are replaced together and the others kept. Closing the log
    // therefore closes the overlay as well, even if show_debug_overlay had opened it.
    ms_DisplayFlags = (ms_DisplayFlags & ~(kOverlayOpen | kLogWindow)) | (open ? kOverlayOpen | kLogWindow : 0u);
}

// ---------------------------------------------------------------- debug event

namespace {

void AddEntryToStruct(void* context, const char* name, int64_t value)
{
    // Callback handed to MemoryManager::DumpMemory, with the report struct as its context. The
    // cast fixes which Add overload is chosen, as int64_t is plain long on some platforms.
    if (context != nullptr) static_cast<QFObjectBase*>(context)->Add(name, static_cast<long long>(value), 0);
}

void DumpInstances()
{
    if (Run_Room == nullptr) return;
    int n = 0;
    // The printed number is the position in the room's active list, not the instance's id.
    // Instances without a named object type get the second wording.
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext, ++n) {
        const CObjectTW* type = inst->m_pObject;
        if (type != nullptr && type->m_pName != nullptr) dbg_csol->Output("Instance %d of type %s\n", n, type->m_pName);
        else dbg_csol->Output("Instance %d of unknown type \n", n);
    }
}

// The resource counters of "ResourceCounts". The two index figures are shared: a
// counter that has no table leaves them as the one before set them.
struct ResourceReport {
    QFObjectBase* report;
    bool quiet;
    // Each counter overwrites these two figures; -1 and 0 stand until the first one has run.
    int highest = -1;
    int capacity = 0;

    void Add(const char* member, double value) { report->Add(member, value, 0); }
    // One call writes three members and one console line. The prefix "list" gives listCount,
    // listMaxIndex and listArrayAllocatedSize. The line must hold three %d, taking count, highest
    // index and allocated size in that order; quiet drops the line but not the members.
    void Table(const char* prefix, const char* line, int count)
    {
        Add((std::string(prefix) + "Count").c_str(), count);
        Add((std::string(prefix) + "MaxIndex").c_str(), highest);
        Add((std::string(prefix) + "ArrayAllocatedSize").c_str(), capacity);
        if (!quiet) dbg_csol->Output(line, count, highest, capacity);
    }
};

void ResourceCounts(QFObjectBase* report, bool quiet)
{
    ResourceReport r{report, quiet};
    if (!quiet) dbg_csol->Output("Resource Counts\n");
    using DsCounter = int (*)(int*, int*);
    // The order of the entries is the order of both the members and the console lines. A new
    // structure type needs a row with a counter of the same signature.
    const struct {
        DsCounter count;
        const char* prefix;
        const char* line;
    } ds[] = {
        {CountDsListEntries, "list", "DS Lists: %d (Max Index %d Allocated Size %d)\n"},
        {CountDsMapEntries, "map", "DS Maps: %d (Max Index %d Allocated Size %d)\n"},
        {CountDsQueueEntries, "queue", "DS Queues: %d (Max Index %d Allocated Size %d)\n"},
        {CountDsGridEntries, "grid", "DS Grids: %d (Max Index %d Allocated Size %d)\n"},
        {CountDsPrioEntries, "priority", "DS Priority: %d (Max Index %d Allocated Size %d)\n"},
        {CountDsStackEntries, "stack", "DS Stacks: %d (Max Index %d Allocated Size %d)\n"},
    };
    for (const auto& d : ds) {
        // The counter has to run before Table, which reads the highest index and capacity the
        // counter has just stored.
        const int count = d.count(&r.highest, &r.capacity);
        r.Table(d.prefix, d.line, count);
    }
    const int grids = CountMpGridEntries(r.highest, r.capacity);
    r.Table("mpGrid", "MPGrids : %d (Max Index %d Allocated Size %d)\n", grids);
    const int buffers = CountBuffers(r.highest, r.capacity);
    r.Table("buffer", "Buffers : %d (Max Index %d Allocated Size %d)\n", buffers);
    const int vertexBuffers = CountVertexBuffers(r.highest, r.capacity);
    r.Table("vertexBuffer", "VertexBuffers : %d (Max Index %d Allocated Size %d)\n", vertexBuffers);
    const int surfaces = SurfaceTable().m_Count;
    // Only the member is added now; the surface line is printed with the other plain counts at the
    // end.
    r.Add("surfaceCount", surfaces);
    // With the audio engine off this is 0, and the index figures stay the vertex buffers'.
    const int emitters = Audio_EngineGetNumEmitters(r.highest, r.capacity);
    r.Table("audioEmitter", "Audio Emitters : %d (Max Index %d Allocated Size %d)\n", emitters);
    const int systems = CountParticleSystems(&r.highest, &r.capacity);
    r.Table("partSystem", "Particle Systems : %d (Max Index %d Allocated Size %d)\n", systems);
    r.Add("partEmitterCount", activeParticleEmitters);
    const int types = CountParticleTypes(&r.highest, &r.capacity);
    r.Table("partType", "Particle Types : %d (Max Index %d Allocated Size %d)\n", types);
    // Counts without index figures. This array, the member names and the lines below are matched
    // by position, so all three must keep the same eight entries in the same order.
    const int later[] = {surfaces, activeParticleEmitters, CountTimeSources(), CountSprites(), CountPaths(), CountFonts(), CountRooms(),
                         CountTimelines()};
    // The first two names are null because surfaceCount and partEmitterCount were added above;
    // that is why the loop over the members begins at 2.
    const char* members[] = {nullptr, nullptr, "timeSourceCount", "spriteCount", "pathCount", "fontCount",
                             "roomCount", "timelineCount"};
    const char* lines[] = {"Surfaces: %d\n", "Particle Emitters: %d\n", "Time Sources: %d\n", "Sprites: %d\n",
                           "Paths: %d\n", "Fonts: %d\n", "Rooms: %d\n", "Timelines: %d\n"};
    for (int i = 2; i < 8; ++i) r.Add(members[i], later[i]);
    // Without a running room the member is left out altogether, so a script has to check that it
    // exists.
    if (Run_Room != nullptr) r.Add("instanceCount", Run_Room->m_Active.m_Count);
    // Quiet affects the console only; by this point the struct is complete.
    if (quiet) return;
    for (int i = 0; i < 8; ++i) dbg_csol->Output(lines[i], later[i]);
    if (Run_Room != nullptr) dbg_csol->Output("Instances: %d\n", Run_Room->m_Active.m_Count);
}

}  // namespace

void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const std::string command = QFGetString(a.get(), 0);
    // Quiet is honoured only with exactly two arguments.
    const bool quiet = argc == 2 && QFGetBool(args, 1);
    // Each command returns a struct, including an unknown one. Those that merely switch a flag
    // leave it empty.
    FREE_RValue(&result);
    QFSetInstance(&result);
    JS_GenericObjectConstructor(result, self, other, 0, nullptr);
    QFObjectBase* report = result.pObj;
    // Compares only the first n characters, with case. A longer command still matches, and n may
    // be shorter than the word: for DumpMemory it is 6, so "DumpMe" is enough. A new word must
    // differ from the earlier ones within their n, because the first match ends the chain.
    auto is = [&](const char* word, size_t n) { return command.compare(0, n, word, n) == 0; };
    if (is("DumpMemory", 6)) MemoryManager::DumpMemory(AddEntryToStruct, report, quiet);
    else if (is("CheckGLError", 12)) {
        // Asking GL needs its context: without a device there is nothing to read, and a
        // GL call without a context is undefined (libepoxy aborts where no GL library loads).
        if (g_GraphicsInitialised) GLErrorCheck(command.c_str());
    }
    else if (is("gg_callback", 11) || is("glDebug", 7)) {}
    else if (is("VMTraceOn", 9)) g_fVMDebug = true;
    else if (is("VMTraceOff", 10)) g_fVMDebug = false;
    else if (is("VMBadRefsIgnore", 15)) g_fJSIgnoreBadRefs = true;
    else if (is("VMBadRefsCrash", 14)) g_fJSIgnoreBadRefs = false;
    else if (is("MultithreadGCOn", 15)) g_TargetMultithreadedGC = 1;
    else if (is("MultithreadGCOff", 15)) g_TargetMultithreadedGC = 0;
    else if (is("OutputDebugOn", 13)) g_OutputDebugOutput = true;
    else if (is("OutputDebugOff", 14)) g_OutputDebugOutput = false;
    else if (is("BreakOnError", 12)) g_ForceBreakOnError = true;
    else if (is("ErrorOnWarning", 12)) g_ForceErrorOnWarning = true;
    else if (is("DebugActivation", 15)) {}
    else if (is("ResourceCounts", 14)) ResourceCounts(report, quiet);
    else if (is("DumpInstances", 10)) DumpInstances();
    else if (is("GetUsedMem", 10)) report->Add("usedMem", -1.0, 0);
    // The command is tagged whether or not it was recognised.
    if (g_DebugBuild == 0) Debug_AddTag(1, "%s", command.c_str());
}

// ---------------------------------------------------------------- alarms and game speed

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Timers belong to instances, so the check comes before the member call; a struct or a null
    // self stops here.
    if (!SelfIsInstance(self)) {
        QFError("alarm_set() can only be called from an instance\n");
        return;
    }
    PaddedArgs<2> a(argc, args);
    const int index = QFGetInt32(a.get(), 0);
    self->SetTimer(index, QFGetInt32(a.get(), 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The same guard as in alarm_set. After the error the result slot is left as it was.
    if (!SelfIsInstance(self)) {
        QFError("alarm_get() can only be called from an instance\n");
        return;
    }
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, self->GetTimer(QFGetInt32(a.get(), 0)));
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double speed = QFGetReal(a.get(), 0);
    const int kind = QFGetInt32(a.get(), 1);
    // Tested for both units, since a negative frame duration has no more meaning than a negative
    // rate.
    if (speed < 0.0) {
        QFError("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is handled first because the microsecond branch divides by the speed. There 16666.67
    // microseconds give about 60 frames per second, and a kind other than 0 or 1 changes nothing.
    if (speed == 0.0) g_GameTimer.SetFrameRate(0.0);
    else if (kind == 1) g_GameTimer.SetFrameRate(1000000.0 / speed);
    else if (kind == 0) g_GameTimer.SetFrameRate(speed);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int kind = QFGetInt32(a.get(), 0);
    const double fps = g_GameTimer.GetFPS();
    // Kind 0 returns frames per second, any other kind the microseconds per frame: 60 gives about
    // 16666.67.
    SetResultReal(result, kind == 0 ? fps : 1000000.0 / fps);
}

// Accepts any arguments, does nothing and leaves the result slot untouched.
void F_WindowPostMessage(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---------------------------------------------------------------- native libraries

constinit NativeHooks g_NativeHooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr};

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored first, so each of the refusals below returns -1 without setting it again.
    SetResultReal(result, -1.0);
    // The first five arguments are library, name, call type, result type and the declared argument
    // count, followed by one type per argument. A function of two arguments needs 7 values in all
    // with args[4] equal to 2. Testing argc first ensures that args[4] exists.
    if (argc < 5 || QFGetInt32(args, 4) != argc - 5) {
        QFError("Wrong number of arguments to external_define()");
        return;
    }
    const int count = argc - 5;
    // Must come before the loop, which writes one entry per argument into a fixed-size array.
    if (count > DLL_MAX_ARGUMENTS) {
        QFError("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t types[DLL_MAX_ARGUMENTS + 1] = {};
    for (int i = 0; i < count; ++i) {
        const int32_t type = QFGetInt32(args, 5 + i);
        // Past the limit for text arguments each type has to be 0: five arguments with one string
        // among them are refused. Below it, 1 means string and any other number a real.
        if (count > DLL_MAX_TEXT_ARGUMENTS && type != 0) {
            QFError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        types[i] = type == 1 ? DLL_TYPE_STRING : DLL_TYPE_REAL;
    }
    const std::string library = QFGetString(args, 0);
    const std::string name = QFGetString(args, 1);
    const int32_t callType = QFGetInt32(args, 2);
    const int32_t resultType = QFGetInt32(args, 3) == 1 ? DLL_TYPE_STRING : DLL_TYPE_REAL;
    // Without an installed hook the id stays -1, so the script sees the same error as for a failed
    // definition.
    const int id = g_NativeHooks.define != nullptr
                       ? g_NativeHooks.define(library.c_str(), name.c_str(), callType, count, types, resultType)
                       : -1;
    if (id == -1) {
        QFError("Error defining an external function.");
        return;
    }
    SetResultReal(result, double(id));
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // With no argument the id becomes -1 and the call ends below, so the hook is reached only when
    // argc is at least 1 and argc - 1 can't go negative.
    const int id = argc >= 1 ? QFGetInt32(a.get(), 0) : -1;
    // A failed external_define returned -1; calling that id gives -1 again without an error.
    if (id < 0) {
        SetResultReal(result, -1.0);
        return;
    }
    // The id is stripped, so the native function sees only its own arguments. The hook writes the
    // result itself; with no hook installed the slot stays as it was.
    if (g_NativeHooks.call != nullptr) g_NativeHooks.call(self, other, id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Takes text, not the id that external_define returned.
    if (g_NativeHooks.free != nullptr) g_NativeHooks.free(QFGetString(a.get(), 0));
}

// ---------------------------------------------------------------- extension packages

namespace {

// The package an extension query names, or -1 after the argument-count message.
int QueriedPackage(int argc, RValue* args, int wanted, const char* name)
{
    // A wrong count is reported here and marked by -2, while -1 stands for no lookup hook. The
    // check must precede the lookup, which reads args[0].
    if (argc != wanted) {
        QFError("%s() - requires %s to be passed in", name, wanted == 1 ? "one argument" : "two arguments");
        return -2;
    }
    return g_NativeHooks.findPackage != nullptr ? g_NativeHooks.findPackage(QFGetString(args, 0)) : -1;
}

}  // namespace

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 1, "extension_exists");
    // Only this query has to tell the two negative values apart: after a count error the result is
    // left alone, whereas a package that was not found is a plain 0.
    if (index == -2) return;
    SetResultReal(result, index >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 1, "extension_get_version");
    // The remaining queries treat the negative values alike: no package or no hook means that the
    // result slot is not written.
    if (index >= 0 && g_NativeHooks.version != nullptr) g_NativeHooks.version(index, &result);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 1, "extension_get_options");
    // The hook fills the result directly, so the form of the options is decided there.
    if (index >= 0 && g_NativeHooks.options != nullptr) g_NativeHooks.options(index, &result);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 1, "extension_get_option_count");
    if (index >= 0 && g_NativeHooks.optionCount != nullptr) g_NativeHooks.optionCount(index, &result);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 1, "extension_get_option_names");
    if (index >= 0 && g_NativeHooks.optionNames != nullptr) g_NativeHooks.optionNames(index, &result);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = QueriedPackage(argc, args, 2, "extension_get_option_value");
    // The option name is read only for a non-negative index, which also proves that two arguments
    // were passed.
    if (index >= 0 && g_NativeHooks.optionValue != nullptr)
        g_NativeHooks.optionValue(index, QFGetString(args, 1), &result);
}
