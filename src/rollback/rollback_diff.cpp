// The comparison of two rollback game states and the dead-reference check
// (rollback_diff.h).
#include "rollback/rollback_diff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "rollback/rollback_managed.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_serial.h"
#include "runner/object_main.h"
#include "sequence/anim_curve.h"

namespace Rollback {

namespace {

// The frame takes 8 bytes and the room 4, so a state needs at least 12 bytes before its instances
// begin. This must follow the first two reads in ReadState.
constexpr int kStateHead = 8 + 4;

// One state unpacked for comparison. It owns the instances it builds, which live exactly as long
// as this object, so no pointer into them may be kept past the end of Show.
struct ReadState {
    uint64_t frame = 0;
    int32_t room = 0;
    std::vector<CInstance*> instances;
    bool ok = false;

    ReadState(const unsigned char* state, int size)
    {
        // A negative size becomes 0 here; converted directly to size_t, -1 would turn into an
        // enormous length.
        StateReader in(state, size_t(size > 0 ? size : 0));
        frame = in.U64();
        room = in.S32();
        DeserializeInstances(in, instances);
        // Taken after the last read, so it covers the head and the instances together. The fields
        // read up to a failure stay in place and are still compared.
        ok = in.Ok();
    }
    ~ReadState() { FreeDetachedInstances(instances); }
};

const char* NameOf(const CInstance* i) { return Object_Name(i->i_objectindex); }

// A missing map and an empty one count as the same, so an instance whose map was created but never
// filled does not differ from one without a map.
bool HasVars(const QFObjectBase* o) { return o != nullptr && o->m_qfvarsMap != nullptr && o->m_qfvarsMap->m_numUsed > 0; }

}  // namespace

// ---------------------------------------------------------------- scalars

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const char* label, unsigned a, unsigned b)
{
    // With m_showAll set, equal values are printed too; ShowAllValues uses this to turn the diff
    // into a full listing. The other overloads follow the same rule.
    if (a != b || m_showAll) dbg_csol->Output("Instance %d (%s) diff in %s: %u %u\n", pos, name, label, a, b);
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const char* label, int a, int b)
{
    if (a != b || m_showAll) dbg_csol->Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, label, a, b);
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const char* label, float a, float b)
{
    // Floats are compared by their bits. 0.0 and -0.0 therefore count as different, and two NaNs
    // with the same bits as equal, where == would say the opposite both times. As %f prints six
    // decimals, a reported pair can look alike: 1.0 and the next float above it both print as
    // 1.000000.
    if (std::memcmp(&a, &b, sizeof a) != 0 || m_showAll)
        dbg_csol->Output("Instance %d (%s) diff in %s: %f %f\n", pos, name, label, double(a), double(b));
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const char* label, unsigned long long a,
                                 unsigned long long b)
{
    if (a != b || m_showAll) dbg_csol->Output("Instance %d (%s) diff in %s: %llu %llu\n", pos, name, label, a, b);
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const char* label, const char* a, const char* b)
{
    // strcmp may not be given null, so a missing text is replaced before the comparison.
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    if (std::strcmp(a, b) != 0 || m_showAll) dbg_csol->Output("Instance %d (%s) diff in %s: %s %s\n", pos, name, label, a, b);
}

// ---------------------------------------------------------------- curves

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CCurvePoint* a,
                                 const CCurvePoint* b)
{
    const CCurvePoint zero;
    if (a == nullptr) a = &zero;
    if (b == nullptr) b = &zero;
    CheckAndPrintDiff(pos, name, (path + ".x").c_str(), a->m_x, b->m_x);
    CheckAndPrintDiff(pos, name, (path + ".value").c_str(), a->m_value, b->m_value);
    CheckAndPrintDiff(pos, name, (path + ".inX").c_str(), a->m_inX, b->m_inX);
    CheckAndPrintDiff(pos, name, (path + ".inValue").c_str(), a->m_inValue, b->m_inValue);
    CheckAndPrintDiff(pos, name, (path + ".outX").c_str(), a->m_outX, b->m_outX);
    CheckAndPrintDiff(pos, name, (path + ".outValue").c_str(), a->m_outValue, b->m_outValue);
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CAnimCurveChannel* a,
                                 const CAnimCurveChannel* b)
{
    // A channel present on one side only is reported as 1 against 0. Two missing channels agree
    // and print nothing, except in a full listing.
    if (a == nullptr || b == nullptr) {
        CheckAndPrintDiff(pos, name, path.c_str(), a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
        return;
    }
    CheckAndPrintDiff(pos, name, (path + ".name").c_str(), a->m_name, b->m_name);
    CheckAndPrintDiff(pos, name, (path + ".type").c_str(), a->m_type, b->m_type);
    CheckAndPrintDiff(pos, name, (path + ".iterations").c_str(), a->m_iterations, b->m_iterations);
    CheckAndPrintDiff(pos, name, (path + ".numPoints").c_str(), a->m_numPoints, b->m_numPoints);
    // Points are paired by index, so the loop may run only when both counts agree; with 3 and 5
    // points it would read past the shorter array.
    if (a->m_numPoints != b->m_numPoints) return;
    for (int32_t i = 0; i < a->m_numPoints; ++i)
        CheckAndPrintDiff(pos, name, path + ".points[" + std::to_string(i) + "]", a->m_points[i], b->m_points[i]);
}

void DumpDiff::CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CAnimCurve* a,
                                 const CAnimCurve* b)
{
    // Neither curve may be null here. CheckAndPrintDiffInObj, which calls this, has ruled that out
    // before.
    CheckAndPrintDiff(pos, name, (path + ".name").c_str(), a->m_name, b->m_name);
    CheckAndPrintDiff(pos, name, (path + ".numChannels").c_str(), a->m_numChannels, b->m_numChannels);
    CheckAndPrintDiff(pos, name, (path + ".asset").c_str(), a->m_createdInIDE ? 1 : 0, b->m_createdInIDE ? 1 : 0);
    // The same guard as for points: channels are compared only when both curves have equally many.
    // A null entry is dealt with by the channel overload.
    if (a->m_numChannels != b->m_numChannels) return;
    for (int32_t i = 0; i < a->m_numChannels; ++i)
        CheckAndPrintDiff(pos, name, path + ".channels[" + std::to_string(i) + "]", a->m_channels[i], b->m_channels[i]);
}

// ---------------------------------------------------------------- variables and values

void DumpDiff::CheckAndPrintDiffInVariables(int pos, const char* name, CInstance* a, CInstance* b)
{
    const bool ha = HasVars(a), hb = HasVars(b);
    // The maps are walked only when both have entries. If just one side has some, a single line
    // says so and its variables are not listed.
    if (ha && hb) CheckAndPrintDiffInHashMap(pos, name, "varMap", a->m_qfvarsMap, b->m_qfvarsMap);
    else if (ha != hb)
        dbg_csol->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", pos, ha ? 1u : 0u,
                         hb ? 1u : 0u);
}

void DumpDiff::CheckAndPrintDiffInHashMap(int pos, const char* name, const std::string& label, const StructVarsMap* a,
                                          const StructVarsMap* b)
{
    // Both maps are copied out into lists so that their entries can be paired by position. If the
    // walks yield slots 1, 2, 3 and 1, 3, slot 1 is compared by value, 2 against 3 is reported as
    // differing ids, and the last entry has no partner.
    std::vector<std::pair<int32_t, RValue*>> ea, eb;
    a->ForEach([&](int32_t k, RValue* v) { ea.emplace_back(k, v); });
    b->ForEach([&](int32_t k, RValue* v) { eb.emplace_back(k, v); });
    const size_t n = std::min(ea.size(), eb.size());
    for (size_t i = 0; i < n; ++i)
        CheckAndPrintDiffInVariable(pos, name, label, ea[i].first, ea[i].second, eb[i].first, eb[i].second);
    // Prints which side had entries left over and not the counts: three entries against two give 1
    // and 0.
    if (ea.size() != eb.size())
        dbg_csol->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", pos,
                         unsigned(ea.size() > n), unsigned(eb.size() > n));
}

void DumpDiff::CheckAndPrintDiffInVariable(int pos, const char* name, const std::string& label, int32_t a_id,
                                           RValue* a, int32_t b_id, RValue* b)
{
    const std::string path = label + "." + Code_Variable_Find_Name(0, a_id);
    // Values are compared only under the same id, since otherwise they belong to different
    // variables. The path carries the name from the first state in both cases.
    if (a_id == b_id) CheckAndPrintDiffInRVar(pos, name, path, a, b);
    else
        dbg_csol->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", pos, name, path.c_str(), a_id, b_id);
}

void DumpDiff::CheckAndPrintDiffInRVar(int pos, const char* name, const std::string& path, RValue* a, RValue* b)
{
    const uint32_t ka = a->Kind(), kb = b->Kind();
    // Two values of different kinds are not read as one kind.
    if (ka != kb) {
        dbg_csol->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", pos, name, path.c_str(), int(ka),
                         int(kb));
        return;
    }
    // The visited set holds the addresses of values, not of the objects they point to. A struct
    // that holds itself in a field is entered again through that field, and the second arrival at
    // the same field value ends the recursion.
    const bool seenA = m_visited.count(a) != 0, seenB = m_visited.count(b) != 0;
    if (seenA && seenB) return;
    // One side has been here before and the other has not: the first shares a value or loops back
    // where the second has a separate one. This is reported as a difference of shape, and both are
    // marked so that neither is entered again.
    if (seenA != seenB) {
        m_visited.insert(a);
        m_visited.insert(b);
        dbg_csol->Output("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
                         pos, name, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    // Marked before the descent below; marking afterwards would let a cycle recurse without end.
    m_visited.insert(a);
    m_visited.insert(b);
    const char* p = path.c_str();
    switch (ka) {
    case VALUE_REAL: CheckAndPrintDiff(pos, name, p, float(a->val), float(b->val)); break;
    // Strings are compared by their text, so the same text held in two separate buffers counts as
    // equal.
    case VALUE_STRING: CheckAndPrintDiff(pos, name, p, RValueText(*a), RValueText(*b)); break;
    case VALUE_ARRAY: CheckAndPrintDiffInArray(pos, name, path, a, b); break;
    // These three kinds are compared by the raw 64 bits they carry. A reference is not followed,
    // so what it names plays no part here.
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        if (a->v64 != b->v64 || m_showAll)
            dbg_csol->Output("Instance %d (%s) diff in %s: %lu %lu\n", pos, name, p, (unsigned long)(a->v64),
                             (unsigned long)(b->v64));
        break;
    case VALUE_OBJECT: CheckAndPrintDiffInObj(pos, name, path, a, b); break;
    case VALUE_INT32: CheckAndPrintDiff(pos, name, p, a->v32, b->v32); break;
    // A boolean is kept as a real in val, so it is read from there and shown as 0 or 1.
    case VALUE_BOOL: CheckAndPrintDiff(pos, name, p, int(a->val), int(b->val)); break;
    case VALUE_UNDEFINED:
    // These kinds carry no value, so agreeing on the kind is enough.
    case VALUE_NULL: break;
    default: dbg_csol->Output("Type unknown\n"); break;
    }
}

void DumpDiff::CheckAndPrintDiffInArray(int pos, const char* name, const std::string& path, RValue* a, RValue* b)
{
    RefDynamicArrayOfRValue* x = a->pArray;
    RefDynamicArrayOfRValue* y = b->pArray;
    if (x != nullptr && y != nullptr) {
        // Arrays of different lengths are reported once and their elements skipped, as an index
        // valid in one could lie beyond the end of the other.
        if (x->length != y->length) {
            dbg_csol->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", pos, name, path.c_str(), x->length,
                             y->length);
            return;
        }
        // Elements go back through CheckAndPrintDiffInRVar, so nested arrays and structs get the
        // same kind check and cycle guard, and the path grows into names such as varMap.list[2].
        for (int32_t i = 0; i < x->length; ++i)
            CheckAndPrintDiffInRVar(pos, name, path + "[" + std::to_string(i) + "]", &x->m_Array[i], &y->m_Array[i]);
    } else if (x != nullptr || y != nullptr) {
        dbg_csol->Output("Instance %d (%s) diff in %s arrays: %d %d\n", pos, name, path.c_str(), x != nullptr ? 1 : 0,
                         y != nullptr ? 1 : 0);
    }
}

void DumpDiff::CheckAndPrintDiffInObj(int pos, const char* name, const std::string& path, RValue* a, RValue* b)
{
    QFObjectBase* x = a->pObj;
    QFObjectBase* y = b->pObj;
    if (x == nullptr || y == nullptr) {
        // Two null objects agree. One null against an object is printed as 0 and 1, and there is
        // nothing further to compare.
        if (x != y)
            dbg_csol->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", pos, name, path.c_str(), x != nullptr ? 1 : 0,
                             y != nullptr ? 1 : 0);
        return;
    }
    // The casts in the switch below trust x's kind for y as well, so objects of different kinds
    // must not get past this point.
    if (x->m_kind != y->m_kind) {
        dbg_csol->Output("Instance %d (%s) diff in %s kind: %u %u\n", pos, name, path.c_str(), unsigned(x->m_kind),
                         unsigned(y->m_kind));
        return;
    }
    switch (x->m_kind) {
    case OBJECT_KIND_INSTANCE:
        // The ids first: two instances whose variables agree would otherwise pass as one,
        // while the states hold different instances. Their variables follow below.
        CheckAndPrintDiff(pos, name, path.c_str(), static_cast<CInstance*>(x)->i_id, static_cast<CInstance*>(y)->i_id);
        break;
    case OBJECT_KIND_SCRIPTREF:
        // For a script reference the bound self is compared, as a value in its own right and under
        // the same path.
        CheckAndPrintDiffInRVar(pos, name, path, &static_cast<CScriptRef*>(x)->m_boundThis,
                                &static_cast<CScriptRef*>(y)->m_boundThis);
        break;
    // The kinds 11, 12 and 13 are the curve, the channel and the point, as the casts show. The
    // casts are unchecked, so these numbers have to stay in step with the m_kind those classes
    // set.
    case 11: CheckAndPrintDiff(pos, name, path, static_cast<CAnimCurve*>(x), static_cast<CAnimCurve*>(y)); break;
    case 12:
        CheckAndPrintDiff(pos, name, path, static_cast<CAnimCurveChannel*>(x), static_cast<CAnimCurveChannel*>(y));
        break;
    case 13: CheckAndPrintDiff(pos, name, path, static_cast<CCurvePoint*>(x), static_cast<CCurvePoint*>(y)); break;
    default: break;
    }
    // Runs for every kind the switch handled, including those it passes over. Plain structs are
    // compared by this alone, and an instance reached through a variable has its own variables
    // compared here.
    const bool hx = HasVars(x), hy = HasVars(y);
    if (hx && hy) CheckAndPrintDiffInHashMap(pos, name, path + ".varMap", x->m_qfvarsMap, y->m_qfvarsMap);
    else if (hx != hy)
        dbg_csol->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", pos, name, path.c_str(), hx ? 1u : 0u,
                         hy ? 1u : 0u);
}

// ---------------------------------------------------------------- instances and states

void DumpDiff::CompareInstances(int pos, CInstance* a, CInstance* b)
{
    // The name comes from the first state for all lines of this pair. If the second holds an
    // instance of another object in this place, the i_objectindex line shows it.
    const char* n = NameOf(a);
    CheckAndPrintDiff(pos, n, "m_Instflags", unsigned(a->m_Instflags), unsigned(b->m_Instflags));
    CheckAndPrintDiff(pos, n, "i_objectindex", a->i_objectindex, b->i_objectindex);
    CheckAndPrintDiff(pos, n, "i_spriteindex", a->i_spriteindex, b->i_spriteindex);
    // Each label sits next to the member it names, and the loop reads that member from both
    // instances. The tables take float members only; integer fields get calls of their own so that
    // the integer overloads print them.
    const std::pair<const char*, float CInstance::*> image[] = {
        {"i_sequencePos", &CInstance::i_sequencePos}, {"i_lastSequencePos", &CInstance::i_lastSequencePos},
        {"i_sequenceDir", &CInstance::i_sequenceDir}, {"i_imageindex", &CInstance::i_imageindex},
        {"i_imagespeed", &CInstance::i_imagespeed},   {"i_imagescalex", &CInstance::i_imagescalex},
        {"i_imagescaley", &CInstance::i_imagescaley}, {"i_imageangle", &CInstance::i_imageangle},
        {"i_imagealpha", &CInstance::i_imagealpha}};
    for (const auto& [label, field] : image) CheckAndPrintDiff(pos, n, label, a->*field, b->*field);
    CheckAndPrintDiff(pos, n, "i_imageblend", unsigned(a->i_imageblend), unsigned(b->i_imageblend));
    CheckAndPrintDiff(pos, n, "i_maskindex", a->i_maskindex, b->i_maskindex);
    const std::pair<const char*, float CInstance::*> motion[] = {
        {"i_depth", &CInstance::i_depth},         {"i_x", &CInstance::i_x},
        {"i_y", &CInstance::i_y},                 {"i_xstart", &CInstance::i_xstart},
        {"i_ystart", &CInstance::i_ystart},       {"i_xprevious", &CInstance::i_xprevious},
        {"i_yprevious", &CInstance::i_yprevious}, {"i_direction", &CInstance::i_direction},
        {"i_speed", &CInstance::i_speed},         {"i_friction", &CInstance::i_friction},
        {"i_gravitydir", &CInstance::i_gravitydir}, {"i_gravity", &CInstance::i_gravity},
        {"i_hspeed", &CInstance::i_hspeed},       {"i_vspeed", &CInstance::i_vspeed}};
    for (const auto& [label, field] : motion) CheckAndPrintDiff(pos, n, label, a->*field, b->*field);
    CheckAndPrintDiff(pos, n, "i_bbox.left", a->i_bbox.left, b->i_bbox.left);
    CheckAndPrintDiff(pos, n, "i_bbox.right", a->i_bbox.right, b->i_bbox.right);
    CheckAndPrintDiff(pos, n, "i_bbox.top", a->i_bbox.top, b->i_bbox.top);
    CheckAndPrintDiff(pos, n, "i_bbox.bottom", a->i_bbox.bottom, b->i_bbox.bottom);
    // The persistent bit is already part of m_Instflags above. It is printed again by itself so
    // that a change in it can be seen without taking the flags apart.
    CheckAndPrintDiff(pos, n, "persistent", (a->m_Instflags & INSTFLAG_PERSISTENT) != 0 ? 1 : 0,
                      (b->m_Instflags & INSTFLAG_PERSISTENT) != 0 ? 1 : 0);
    for (int t = 0; t < 12; ++t) CheckAndPrintDiff(pos, n, "timer[]", a->i_timer[t], b->i_timer[t]);
    const InstancePathData* pa = a->pPath;
    const InstancePathData* pb = b->pPath;
    // Path data is optional, so its fields are read only when both instances have it. If just one
    // does, only its presence is reported.
    if (pa != nullptr && pb != nullptr) {
        CheckAndPrintDiff(pos, n, "pPath->i_pathindex", pa->i_pathindex, pb->i_pathindex);
        CheckAndPrintDiff(pos, n, "pPath->i_pathposition", pa->i_pathposition, pb->i_pathposition);
        CheckAndPrintDiff(pos, n, "pPath->i_pathpositionprevious", pa->i_pathpositionprevious, pb->i_pathpositionprevious);
        CheckAndPrintDiff(pos, n, "pPath->i_pathspeed", pa->i_pathspeed, pb->i_pathspeed);
        CheckAndPrintDiff(pos, n, "pPath->i_pathscale", pa->i_pathscale, pb->i_pathscale);
        CheckAndPrintDiff(pos, n, "pPath->i_pathorientation", pa->i_pathorientation, pb->i_pathorientation);
        CheckAndPrintDiff(pos, n, "pPath->i_pathend", pa->i_pathend, pb->i_pathend);
        CheckAndPrintDiff(pos, n, "pPath->i_pathxstart", pa->i_pathxstart, pb->i_pathxstart);
        CheckAndPrintDiff(pos, n, "pPath->i_pathystart", pa->i_pathystart, pb->i_pathystart);
        CheckAndPrintDiff(pos, n, "pPath->i_timelineindex", pa->i_timelineindex, pb->i_timelineindex);
        CheckAndPrintDiff(pos, n, "pPath->i_timelineprevposition", pa->i_timelineprevposition, pb->i_timelineprevposition);
        CheckAndPrintDiff(pos, n, "pPath->i_timelineposition", pa->i_timelineposition, pb->i_timelineposition);
        CheckAndPrintDiff(pos, n, "pPath->i_timelinespeed", pa->i_timelinespeed, pb->i_timelinespeed);
    } else if (pa != nullptr || pb != nullptr) {
        dbg_csol->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", pos, pa != nullptr ? 1 : 0,
                         pb != nullptr ? 1 : 0);
    }
    CheckAndPrintDiff(pos, n, "m_nMouseOver", int(a->m_nMouseOver), int(b->m_nMouseOver));
    CheckAndPrintDiff(pos, n, "i_lastImageNumber", a->i_lastImageNumber, b->i_lastImageNumber);
    // Comes last because it can descend through arrays and structs, and its output may run far
    // beyond the fixed fields above.
    CheckAndPrintDiffInVariables(pos, n, a, b);
}

void DumpDiff::Show(const unsigned char* a, int a_size, const unsigned char* b, int b_size)
{
    // Emptied before use as well as after: the set holds addresses, and memory freed after one
    // diff can be handed out again in the next, where a stale entry would make a new value look
    // visited.
    m_visited.clear();
    dbg_csol->Output("============= Diff =============\n");
    const int shorter = std::min(a_size, b_size);
    // Finds the first differing byte. If one state is the beginning of the other, the result is
    // the shorter length: 100 and 120 bytes that agree throughout the first 100 give 100. Two
    // identical states give their own size.
    int at = 0;
    while (at < shorter && a[at] == b[at]) ++at;
    dbg_csol->Output("Diff at byte position %d\n", at);
    // A state too short to hold its frame and room has nothing to compare: read as zeros
    // they would show differences that are not there.
    if (a_size < kStateHead || b_size < kStateHead) {
        dbg_csol->Output("A state is shorter than its head\n=========== End Diff ===========\n");
        return;
    }
    // Both states are unpacked into separate instances, so the walks never meet at the same
    // address even when a and b are the same buffer.
    ReadState x(a, a_size), y(b, b_size);
    if (x.frame != y.frame)
        dbg_csol->Output("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)x.frame,
                         (unsigned long long)y.frame);
    if (a_size != b_size) dbg_csol->Output("Diff in state len: base: %d rollback: %d\n", a_size, b_size);
    // Instances are paired by position. With different counts one missing instance would shift all
    // that follow it and report each as changed, so only the counts are printed.
    if (x.instances.size() != y.instances.size()) {
        dbg_csol->Output("Diff in number of instances: %d != %d\n", int(x.instances.size()), int(y.instances.size()));
    } else {
        for (size_t i = 0; i < x.instances.size(); ++i) CompareInstances(int(i), x.instances[i], y.instances[i]);
    }
    // A damaged state is compared only as far as it could be read; without this line the
    // diff would look complete.
    if (!x.ok || !y.ok) dbg_csol->Output("A state could not be read whole\n");
    m_visited.clear();
    dbg_csol->Output("=========== End Diff ===========\n");
}

void DumpDiff::ShowAllValues(const unsigned char* state, int size)
{
    // The same bytes are passed as both states, so each line shows its value twice. The flag is
    // lowered again afterwards, or the next Show would list everything.
    m_showAll = true;
    Show(state, size, state, size);
    m_showAll = false;
}

// ---------------------------------------------------------------- dead references

bool DeadRefsCheckContext::IsChecked(const void* thing) { return !m_checked.insert(thing).second; }

void DeadRefsCheckContext::CheckInstance(CInstance* instance)
{
    // m_ids has to be complete by now, because references found on the way down are tested against
    // it.
    if (instance->m_qfvarsMap != nullptr) CheckHashMap(instance, instance->m_qfvarsMap);
}

void DeadRefsCheckContext::CheckHashMap(QFObjectBase* owner, const StructVarsMap* map)
{
    std::vector<std::pair<int32_t, RValue*>> entries;
    map->ForEach([&](int32_t k, RValue* v) { entries.emplace_back(k, v); });
    // The name of each entry is looked up from its slot, so a reference inside a struct is
    // reported under its field there and not under the variable that holds the struct.
    for (const auto& [slot, value] : entries) CheckVariable(owner, Code_Variable_Find_Name(0, slot), value);
}

void DeadRefsCheckContext::CheckVariable(QFObjectBase* owner, const char* name, const RValue* value)
{
    // Slots without a value are passed over here, before CheckRValue reads the kind through the
    // pointer.
    if (value == nullptr || value->Kind() == VALUE_UNSET) return;
    CheckRValue(owner, name, value);
}

void DeadRefsCheckContext::CheckRValue(QFObjectBase* owner, const char* name, const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REF:
        // Only instance references name managed ids: a sprite's or a buffer's index is no
        // instance id, and would warn whenever no managed instance has that number.
        if (RefType(*value) == REF_INSTANCE && m_ids.count(RefIndex(*value)) == 0)
            dbg_csol->Output("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                             "caused by creating the object in a different room. This reference will be replaced with "
                             "'undefined' in Rollback state.\n",
                             name);
        break;
    // Elements of an array are reported under the name of the variable holding it, without an
    // index.
    case VALUE_ARRAY: CheckQFArray(owner, name, value); break;
    case VALUE_OBJECT: CheckQFObject(owner, name, value); break;
    default: break;
    }
}

void DeadRefsCheckContext::CheckQFArray(QFObjectBase* owner, const char* name, const RValue* value)
{
    const RefDynamicArrayOfRValue* array = value->pArray;
    // IsChecked marks the array in the same step as it asks, so an array that contains itself ends
    // here on the second visit. An array shared by several variables is searched once and reported
    // under the first.
    if (array == nullptr || IsChecked(array)) return;
    for (int32_t i = 0; i < array->length; ++i) CheckRValue(owner, name, &array->m_Array[i]);
}

void DeadRefsCheckContext::CheckQFObject(QFObjectBase* owner, const char* name, const RValue* value)
{
    QFObjectBase* obj = value->pObj;
    // Instances are not entered from a variable; Check_Dead_Refs visits the persistent ones
    // itself. IsChecked stands last because it also records the object, which should happen only
    // for objects that are really searched.
    if (obj == nullptr || obj == owner || obj->m_kind == OBJECT_KIND_INSTANCE || IsChecked(obj)) return;
    // The owner stays the instance where the search began, however deep the structs are nested.
    if (obj->m_qfvarsMap != nullptr) CheckHashMap(owner, obj->m_qfvarsMap);
    (void)name;
}

void Check_Dead_Refs()
{
    DeadRefsCheckContext context;
    // The list is collected once, so the ids and the instances checked against them come from the
    // same moment.
    const std::vector<CInstance*> managed = CollectManagedInstances();
    // All ids go in before the first check; filled during the second loop, a reference to an
    // instance later in the list would be reported as dead. With ids 100001 and 100002, a
    // persistent instance that refers to 100003 brings the warning.
    for (CInstance* i : managed) context.m_ids.insert(i->i_id);
    // Only persistent instances are searched, though references are tested against the ids of all
    // managed ones. They share one context, so a struct held by two of them is searched once.
    for (CInstance* i : managed)
        if ((i->m_Instflags & INSTFLAG_PERSISTENT) != 0) context.CheckInstance(i);
}

}  // namespace Rollback
