// The instance record and value encoding of the rollback game state (rollback_serial.h).
#include "rollback/rollback_serial.h"

#include <algorithm>
#include <cstring>

#include "builtins/methods.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "rollback/rollback_runtime.h"
#include "runner/collision_tree.h"
#include "runner/object_main.h"
#include "script/code_error.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "sequence/anim_curve.h"

namespace Rollback {

namespace {

// Instance flags the record does not carry: they say which runtime lists hold the
// instance, and whether it is managed is its object's business, so they stay the
// instance's own when a record is read.
constexpr uint32_t kSavedFlagsCleared = INSTFLAG_IN_COLLISION_TREE | INSTFLAG_ON_LAYER;
// On load a bit inside this mask comes from the live instance and a bit outside it from the
// record. With a mask of 0b0011, own flags 0b0101 and saved flags 0b1010 give 0b1001.
constexpr uint32_t kFlagsKeptOnLoad = INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ON_LAYER |
                                      INSTFLAG_IN_COLLISION_TREE | INSTFLAG_OBJECT_CHANGED |
                                      INSTFLAG_IN_DEACTIVE_LIST | INSTFLAG_MANAGED;
// Writer and reader both pick a static_cast by these numbers, so each must equal the m_kind that
// its curve class carries.
constexpr int32_t kObjectKindCurve = 11, kObjectKindChannel = 12, kObjectKindPoint = 13;
// The last index of the table in KindText; the two have to change together, since this is the
// bound checked before indexing.
constexpr int kMaxReportedKind = 15;

// A warning made while a state is saved or loaded. Where the game makes warnings
// errors it is an error that returns: raised, it would leave the session's save or
// load half done.
void StateWarning(const std::string& text)
{
    if (g_ForceErrorOnWarning) ReportAndGoOn(text);
    else QFWarning("%s", text.c_str());
}

// ---------------------------------------------------------------- writing

template <typename T>
void Put(IBuffer* b, T v)
{
    // The value goes out as its raw bytes in the machine's own order, and its width is sizeof T.
    // Callers therefore name T explicitly where the width matters, and StateReader must read the
    // same width back.
    b->Write(&v, sizeof v, 1);
}

// A missing text is written the way a buffer writes one.
void PutString(IBuffer* b, const char* text)
{
    if (text == nullptr) text = "\x04";
    // The closing zero is written too, because StateReader::String finds the end of a text by it.
    // No length is stored.
    b->Write(text, std::strlen(text) + 1, 1);
}

// Reserves four bytes for a count that is known only once the entries are written. The result is
// an offset and not a pointer, so PatchCount works through whatever m_pData is by then.
int32_t BeginCount(IBuffer* b)
{
    const int32_t at = b->m_Tell;
    Put<int32_t>(b, 0);
    return at;
}

void PatchCount(IBuffer* b, int32_t at, int32_t count)
{
    // Writes straight into the buffer's memory and leaves m_Tell alone, so writing goes on after
    // the entries. An offset whose four bytes do not lie inside the buffer is ignored.
    if (at >= 0 && uint32_t(at) + 4 <= b->m_Size) std::memcpy(b->m_pData + at, &count, 4);
}

// A method's function as the state writes it. A method of an extension function has no
// id of its own (MethodGetIndex gives -1), and -1 loads back as no method at all: every
// save and load would turn it into a null object. Its id for `method`, the offset of
// extension ids plus its tag, makes the same method again.
int32_t StateFunctionIndex(const RValue& method)
{
    const int32_t index = MethodGetIndex(method);
    const auto* ref = static_cast<const CScriptRef*>(method.pObj);
    // The extension id is used only when the method has no script, compiled or C++ function and
    // its tag is not negative. With a tag of 7 the result is EXTENSION_ID_OFFSET + 7, which
    // DeserializeRef hands to F_Method as the function. Otherwise -1 is returned as it is.
    if (index == -1 && ref->m_callScript == nullptr && ref->m_callCompiled == nullptr && ref->m_callCpp == nullptr &&
        ref->m_tagIndex >= 0)
        return EXTENSION_ID_OFFSET + ref->m_tagIndex;
    return index;
}

const char* KindText(uint32_t kind)
{
    static const char* const names[] = {"real",  "string",    "array", "ptr",  "vec3",  "undefined", "object", "int32",
                                        "vec4",  "vec44",     "int64", "accessor", "null", "bool", "iterator", "ref"};
    // The flag bits outside the kind mask are dropped first; left in, they would push a known kind
    // past the end of the table and report it as unknown.
    const uint32_t k = kind & MASK_KIND_RVALUE;
    return k <= uint32_t(kMaxReportedKind) ? names[k] : "unknown";
}

bool IsInstanceReference(const RValue& v) { return RefType(v) == REF_INSTANCE; }

// The curve of a channel's points as the record stores them, null points as zeros.
void PutPoint(IBuffer* b, const CCurvePoint* p)
{
    const float zero[6] = {};
    // Six floats, 24 bytes a point, in the order Deserialize reads them. The curve channel reader
    // relies on that size when it checks its point count.
    const float v[6] = {p ? p->m_x : 0.0f, p ? p->m_value : 0.0f, p ? p->m_inX : 0.0f,
                        p ? p->m_inValue : 0.0f, p ? p->m_outX : 0.0f, p ? p->m_outValue : 0.0f};
    b->Write(p != nullptr ? v : zero, sizeof(float), 6);
}

}  // namespace

// Peers write a state's variables in the same order whatever their maps' bucket order.
bool HashMapComparator(const std::pair<int32_t, RValue*>& a, const std::pair<int32_t, RValue*>& b)
{
    // Compares slot numbers only and never the values, whose addresses differ from one machine to
    // the next.
    return a.first < b.first;
}

// ---------------------------------------------------------------- StateReader

void StateReader::Fail(const std::string& why)
{
    // Only the first reason is kept. Reads that come after a failure also fail, and their messages
    // would hide the field that was really at fault.
    if (m_ok) m_why = why;
    m_ok = false;
}

bool StateReader::Need(size_t n)
{
    if (!m_ok) return false;
    // Written as a subtraction because m_pos never passes m_size, so it cannot wrap, while m_pos +
    // n could for a huge n. With 10 bytes and a position of 8, asking for 4 compares 2 with 4 and
    // fails.
    if (m_size - m_pos < n) {
        Fail("the state ends inside a field at byte " + std::to_string(m_pos));
        return false;
    }
    return true;
}

// Copies the next count bytes out and moves on, or fails without moving. The reader stays failed
// after that, which lets callers read a long run of fields and test Ok() once at the end.
bool StateReader::Bytes(void* out, size_t count)
{
    if (!Need(count)) {
        // A failed read still gives a defined result, all zeros, so locals filled before the next
        // Ok() test never hold stray memory.
        if (count > 0 && out != nullptr) std::memset(out, 0, count);
        return false;
    }
    if (count > 0 && out != nullptr) std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
}

uint8_t StateReader::U8()
{
    uint8_t v = 0;
    // Like the wider readers below, this goes through Bytes, so the field needs no alignment in
    // the state and reads as 0 once the reader has failed.
    Bytes(&v, 1);
    return v;
}

int16_t StateReader::S16()
{
    int16_t v = 0;
    Bytes(&v, 2);
    return v;
}

uint32_t StateReader::U32()
{
    uint32_t v = 0;
    Bytes(&v, 4);
    return v;
}

uint64_t StateReader::U64()
{
    uint64_t v = 0;
    Bytes(&v, 8);
    return v;
}

float StateReader::F32()
{
    float v = 0.0f;
    Bytes(&v, 4);
    return v;
}

double StateReader::F64()
{
    double v = 0.0;
    Bytes(&v, 8);
    return v;
}

std::string StateReader::String()
{
    if (!m_ok) return {};
    // The search stops at the end of the state, so a text without its zero is a failure and not a
    // read past the data.
    const void* end = std::memchr(m_data + m_pos, 0, m_size - m_pos);
    if (end == nullptr) {
        Fail("a text at byte " + std::to_string(m_pos) + " has no end");
        return {};
    }
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (m_data + m_pos));
    std::string text(reinterpret_cast<const char*>(m_data + m_pos), length);
    // Steps over the closing zero as well, to the first byte of the next field.
    m_pos += length + 1;
    return text;
}

// Reads a count and refuses it if the rest of the state could not hold that many entries of at
// least minBytes each. Callers size allocations by the result, so a damaged count is stopped
// before any memory is asked for.
int32_t StateReader::Count(size_t minBytes, const char* what)
{
    const int32_t n = S32();
    if (!m_ok) return 0;
    // The product is taken in 64 bits so that a large count cannot wrap. Five points of 24 bytes
    // need 120, so with 100 bytes left the count fails. A minBytes of 0 leaves only the test for a
    // negative count.
    if (n < 0 || (minBytes > 0 && uint64_t(n) * minBytes > Left())) {
        // The four bytes of the count are already consumed, so m_pos - 4 is where it began.
        Fail(std::string("the ") + what + " count " + std::to_string(n) + " at byte " + std::to_string(m_pos - 4) +
             " does not fit the state");
        return 0;
    }
    return n;
}

// ---------------------------------------------------------------- InstanceSerializingContext

InstanceSerializingContext::InstanceSerializingContext(const std::vector<CInstance*>& instances)
{
    // An instance's index is its place among the distinct ids, and a repeated id uses up no
    // number: ids 100, 105, 100, 107 get 0, 1, none and 2. A mapping given to the reader has to
    // follow the same numbering.
    int32_t next = 0;
    for (CInstance* i : instances)
        if (m_instanceIndex.emplace(i->i_id, next).second) ++next;
}

// Writes the fixed fields and then the variables. There are no tags or lengths between fields, so
// any change of order, width or number here must be made in DeserializeInstance as well.
bool InstanceSerializingContext::SerializeInstance(IBuffer* b, CInstance* inst)
{
    // The box is part of the record, so a stale one is recomputed before anything is written.
    // Otherwise the saved box could disagree with the saved position and scale.
    if ((inst->m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
    Put<uint32_t>(b, inst->m_Instflags & ~kSavedFlagsCleared);
    Put<int32_t>(b, inst->i_objectindex);
    Put<int32_t>(b, inst->i_spriteindex);
    const float image[] = {inst->i_sequencePos, inst->i_lastSequencePos, inst->i_sequenceDir, inst->i_imageindex,
                           inst->i_imagespeed,  inst->i_imagescalex,      inst->i_imagescaley, inst->i_imageangle,
                           inst->i_imagealpha};
    b->Write(image, sizeof(float), 9);
    Put<uint32_t>(b, inst->i_imageblend);
    Put<int32_t>(b, inst->i_maskindex);
    const float motion[] = {inst->i_depth,     inst->i_x,         inst->i_y,          inst->i_xstart,
                            inst->i_ystart,    inst->i_xprevious, inst->i_yprevious,  inst->i_direction,
                            inst->i_speed,     inst->i_friction,  inst->i_gravitydir, inst->i_gravity,
                            inst->i_hspeed,    inst->i_vspeed,    inst->i_bbox.left,  inst->i_bbox.right,
                            inst->i_bbox.top,  inst->i_bbox.bottom};
    b->Write(motion, sizeof(float), 18);
    // Persistence is also a bit of the flags word, but the reader applies this separate value
    // last, so this one decides.
    Put<int32_t>(b, (inst->m_Instflags & INSTFLAG_PERSISTENT) != 0 ? 1 : 0);
    b->Write(inst->i_timer, sizeof(int32_t), 12);
    const InstancePathData* p = inst->pPath;
    // Says whether the path block follows. The reader accepts only 0 and 1, and on 0 it deletes
    // path data the instance has gained since.
    Put<int32_t>(b, p != nullptr ? 1 : 0);
    if (p != nullptr) {
        Put<int32_t>(b, p->i_pathindex);
        const float path[] = {p->i_pathposition, p->i_pathpositionprevious, p->i_pathspeed, p->i_pathscale,
                              p->i_pathorientation};
        b->Write(path, sizeof(float), 5);
        Put<int32_t>(b, p->i_pathend);
        Put<float>(b, p->i_pathxstart);
        Put<float>(b, p->i_pathystart);
        Put<int32_t>(b, p->i_timelineindex);
        const float timeline[] = {p->i_timelineprevposition, p->i_timelineposition, p->i_timelinespeed};
        b->Write(timeline, sizeof(float), 3);
    }
    Put<int16_t>(b, int16_t(inst->m_nMouseOver));
    Put<float>(b, inst->i_lastImageNumber);
    // The left out variable applies only to instances of one object, and -1 as the object turns it
    // off. It is passed down as a slot number, with -1 meaning that nothing is left out.
    const bool leaveOut = m_leaveOutObject != -1 && inst->i_objectindex == m_leaveOutObject;
    return SerializeVariables(b, inst, inst, leaveOut ? m_leaveOutSlot : -1);
}

// Writes a count followed by name and value pairs. owner is the instance whose record this is and
// object the holder of the variables; the two differ for structs and methods nested in the
// instance.
bool InstanceSerializingContext::SerializeVariables(IBuffer* b, QFObjectBase* owner, QFObjectBase* object,
                                                    int leftOut)
{
    const int32_t at = BeginCount(b);
    int count = 0;
    const bool ok =
        object->m_qfvarsMap == nullptr || SerializeHashMap(b, owner, object->m_qfvarsMap, count, leftOut);
    // Patched after the walk because skipped entries are not known beforehand. An object without a
    // variable map ends up with a count of 0.
    PatchCount(b, at, count);
    return ok;
}

bool InstanceSerializingContext::SerializeHashMap(IBuffer* b, QFObjectBase* owner, const StructVarsMap* map,
                                                  int& count, int leftOut)
{
    // The entries are gathered before writing because the map hands them out in its own order. The
    // list holds pointers to the live values, so the map must not change until the loop below is
    // done.
    std::vector<std::pair<int32_t, RValue*>> entries;
    entries.reserve(size_t(map->m_numUsed));
    map->ForEach([&](int32_t slot, RValue* v) { entries.emplace_back(slot, v); });
    std::stable_sort(entries.begin(), entries.end(), HashMapComparator);
    for (const auto& [slot, value] : entries) {
        // Skipped entries are not counted either. A map of five with one unset and one left out is
        // written as a count of 3, which is what the reader will loop over.
        if (value == nullptr || (value->kind & MASK_KIND_RVALUE) == VALUE_UNSET || slot == leftOut) continue;
        if (!SerializeVariable(b, owner, slot, value)) return false;
        ++count;
    }
    return true;
}

bool InstanceSerializingContext::SerializeVariable(IBuffer* b, QFObjectBase* owner, int slot, const RValue* value)
{
    // Refused before the name goes out, so no name is left in the buffer without its value.
    // SerializeHashMap filters unset values already, so this matters to other callers.
    if ((value->kind & MASK_KIND_RVALUE) == VALUE_UNSET) return false;
    // Variables are stored by name and not by slot number, and the reader puts them back through
    // Add, which takes the name.
    PutString(b, Code_Variable_Find_Name(0, slot));
    return SerializeRValue(b, owner, value);
}

// Writes a kind word and then a payload whose size depends on the kind. A false result means the
// value could not be saved, and it travels up through arrays, objects and variables to
// SerializeInstance.
bool InstanceSerializingContext::SerializeRValue(IBuffer* b, QFObjectBase* owner, const RValue* v)
{
    const uint32_t kind = v->kind & MASK_KIND_RVALUE;
    if (kind == VALUE_REF) {
        if (!IsInstanceReference(*v)) {
            // A reference to something other than an instance keeps its 64 bits unchanged. The
            // extra bit in the kind word tells the reader to expect eight bytes here, where an
            // instance reference has four.
            Put<uint32_t>(b, v->kind | kKindWordWholeReference);
            Put<uint64_t>(b, uint64_t(v->v64));
            return true;
        }
        const int32_t id = RefIndex(*v);
        // Without an index table the real instance id is written, and the reader must then have an
        // empty mapping. With a table the position is written: for instances 100005 and 100007 a
        // reference to the second becomes 1.
        if (m_instanceIndex.empty()) {
            Put<uint32_t>(b, v->kind);
            Put<int32_t>(b, id);
        } else if (auto it = m_instanceIndex.find(id); it != m_instanceIndex.end()) {
            Put<uint32_t>(b, v->kind);
            Put<int32_t>(b, it->second);
        } else {
            // A reference to an instance outside the saved set is stored as undefined. It is a
            // kind word with no payload, so the reader needs nothing further.
            Put<int32_t>(b, VALUE_UNDEFINED);
        }
        return true;
    }
    // m_depth counts the arrays and objects around this value. The limit here stops values of
    // other kinds too, not just containers, so whatever is written stays within the nesting the
    // reader accepts. It also bounds the recursion.
    if (m_depth >= kMaxValueNesting) {
        StateWarning("Rollback state: values nested deeper than " + std::to_string(kMaxValueNesting) +
                     " levels cannot be saved.");
        return false;
    }
    // The whole word goes out, with the bits beyond the kind mask, because the reader puts it back
    // as it stands for most kinds.
    Put<uint32_t>(b, v->kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        Put<double>(b, v->val);
        return true;
    case VALUE_STRING:
        PutString(b, v->pRefString != nullptr ? v->pRefString->get() : nullptr);
        return true;
    case VALUE_ARRAY: {
        ++m_depth;
        const bool ok = SerializeQFArray(b, owner, v->pArray);
        --m_depth;
        return ok;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        Put<uint64_t>(b, uint64_t(v->v64));
        return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT: {
        ++m_depth;
        const bool ok = SerializeQFObject(b, owner, v);
        --m_depth;
        return ok;
    }
    case VALUE_INT32:
        Put<int32_t>(b, v->v32);
        return true;
    // The kind word is already in the buffer and no payload follows. The reader consumes vectors,
    // accessors and iterators the same way, so the fields after this one stay lined up.
    default:
        ReportAndGoOn("Can't serialize RValue with kind=" + std::to_string(int(v->kind)) + " (" + KindText(v->kind) +
                      ").");
        return true;
    }
}

// Gives an object its identity in the state. True means the reference is complete as written;
// false means this is the first meeting and the caller must write the body next.
bool InstanceSerializingContext::SerializeRef(IBuffer* b, QFObjectBase* owner, QFObjectBase* object)
{
    if (object == owner) {
        Put<uint8_t>(b, kRefOwner);
        return true;
    }
    // The table lives as long as the context, so an object reached from two instances is written
    // with the first only. The reader must therefore take the records in the same order through
    // one context of its own.
    if (auto it = m_identity.find(object); it != m_identity.end()) {
        Put<uint8_t>(b, kRefSeen);
        Put<int32_t>(b, it->second);
        return true;
    }
    const int32_t id = m_nextRef++;
    // Entered before the caller writes the body, which is what ends a cycle. If struct A holds B
    // and B holds A, the state has A first as 0, B first as 1, then A seen as 0.
    m_identity.emplace(object, id);
    Put<uint8_t>(b, kRefFirst);
    Put<int32_t>(b, id);
    return false;
}

bool InstanceSerializingContext::SerializeQFArray(IBuffer* b, QFObjectBase* owner, RefDynamicArrayOfRValue* array)
{
    // A missing array is written as an unshared one of length 0, so it comes back as an empty
    // array.
    if (array == nullptr) {
        Put<uint8_t>(b, kRefFresh);
        Put<int32_t>(b, 0);
        return true;
    }
    if (SerializeRef(b, owner, array->m_pOwner)) return true;
    Put<int32_t>(b, array->length);
    for (int32_t i = 0; i < array->length; ++i)
        if (!SerializeRValue(b, owner, &array->m_Array[i])) return false;
    return true;
}

bool InstanceSerializingContext::SerializeQFObject(IBuffer* b, QFObjectBase* owner, const RValue* v)
{
    QFObjectBase* obj = v->pObj;
    // 1 stands for a null object and ends the value; the reader rejects anything but 0 and 1.
    Put<int32_t>(b, obj == nullptr ? 1 : 0);
    if (obj == nullptr) return true;
    Put<int32_t>(b, obj->m_kind);
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        const auto* inst = static_cast<CInstance*>(obj);
        // An instance inside a value is only named, never written out, since it has a record of
        // its own. -1 stands for the instance being saved, so the reader can use its owner without
        // a lookup by id.
        Put<int32_t>(b, obj == owner ? -1 : inst->i_id);
        // The reader uses the object index only in the message PerformPostfix gives when the
        // instance cannot be found.
        Put<int32_t>(b, inst->i_objectindex);
        return true;
    }
    if (SerializeRef(b, owner, obj)) return true;
    switch (obj->m_kind) {
    case OBJECT_KIND_SCRIPTREF: {
        const auto* method = static_cast<const CScriptRef*>(obj);
        Put<int32_t>(b, StateFunctionIndex(*v));
        // An unset self means the method is not bound. The flag keeps that apart from a method
        // bound to undefined, which is written as a value.
        const bool bound = (method->m_boundThis.kind & MASK_KIND_RVALUE) != VALUE_UNSET;
        Put<int32_t>(b, bound ? 1 : 0);
        if (bound && !SerializeRValue(b, owner, &method->m_boundThis)) return false;
        break;
    }
    case kObjectKindCurve: Serialize(b, static_cast<const CAnimCurve*>(obj)); break;
    case kObjectKindChannel: Serialize(b, static_cast<const CAnimCurveChannel*>(obj)); break;
    case kObjectKindPoint: Serialize(b, static_cast<const CCurvePoint*>(obj)); break;
    // Structs and the remaining kinds have no fields of their own here; their variables, written
    // below, are all there is.
    default: break;
    }
    // Methods and curves can carry variables too, so every first-met object ends with this block.
    // The owner stays the instance, which keeps references back to it recognisable at any depth.
    return SerializeVariables(b, owner, obj);
}

void InstanceSerializingContext::Serialize(IBuffer* b, const CAnimCurve* curve)
{
    PutString(b, curve->m_name);
    Put<int32_t>(b, curve->m_numChannels);
    Put<int32_t>(b, curve->m_createdInIDE ? 1 : 0);
    for (int32_t i = 0; i < curve->m_numChannels; ++i) Serialize(b, curve->m_channels[i]);
}

void InstanceSerializingContext::Serialize(IBuffer* b, const CAnimCurveChannel* channel)
{
    // It reads back as a real channel of type linear with 16 iterations and no points, not as a
    // null one. Skipping it would leave the curve with fewer channels than its count says.
    if (channel == nullptr) {                    // written as an empty channel
        PutString(b, nullptr);
        Put<int32_t>(b, eAnimCurveType_Linear);
        Put<int32_t>(b, 16);
        Put<int32_t>(b, 0);
        return;
    }
    PutString(b, channel->m_name);
    Put<int32_t>(b, channel->m_type);
    Put<int32_t>(b, channel->m_iterations);
    Put<int32_t>(b, channel->m_numPoints);
    for (int32_t i = 0; i < channel->m_numPoints; ++i) PutPoint(b, channel->m_points[i]);
}

void InstanceSerializingContext::Serialize(IBuffer* b, const CCurvePoint* point) { PutPoint(b, point); }

// ---------------------------------------------------------------- InstanceDeserializingContext

InstanceDeserializingContext::InstanceDeserializingContext(std::vector<int32_t> mapping, bool checkOnly)
    : m_mapping(std::move(mapping)), m_checkOnly(checkOnly)
{
}

InstanceDeserializingContext::~InstanceDeserializingContext()
{
    // Register holds a copy of each shared array for later references to it, and those copies are
    // given up here. Entries for other objects have an undefined value in this field, and their
    // object pointers are not owned.
    for (auto& [id, r] : m_identity) FREE_RValue(&r.array);
}

bool InstanceDeserializingContext::DeserializeInstance(IBuffer* buffer, CInstance* inst, bool applyObjectIndex)
{
    // A negative position counts as 0, and the end is never before the start, so the size cannot
    // go negative. With m_Tell at 40 and m_UsedSize at 100 the reader gets 60 bytes.
    const int32_t at = std::max(buffer->m_Tell, 0);
    const int32_t end = std::max(buffer->m_UsedSize, at);
    StateReader in(buffer->m_pData + at, size_t(end - at));
    const bool ok = DeserializeInstance(in, inst, applyObjectIndex);
    // The position moves by what was consumed, also after a failure, and so the next record is
    // read from the right place.
    buffer->m_Tell = at + int32_t(in.Position());
    return ok;
}

// Reads the whole fixed part into locals and touches the instance only when all of it was there.
// The variables are read after that, so a failure among them returns with the fixed fields already
// replaced. With inst null the record is only parsed.
bool InstanceDeserializingContext::DeserializeInstance(StateReader& in, CInstance* inst, bool applyObjectIndex,
                                                       bool addToObject)
{
    const uint32_t flags = in.U32();
    const int32_t objectIndex = in.S32();
    if (!in.Ok()) return false;
    // Tested only if the index is going to be applied. The dummy object is let through although it
    // need not exist as an object.
    if (applyObjectIndex && !Object_Exists(objectIndex) && objectIndex != g_DummyObjectIndex) {
        in.Fail("an instance record names object " + std::to_string(objectIndex) + ", which does not exist");
        return false;
    }
    int32_t sprite = in.S32();
    float image[9];
    for (float& f : image) f = in.F32();
    const uint32_t blend = in.U32();
    const int32_t mask = in.S32();
    float motion[18];
    for (float& f : motion) f = in.F32();
    const int32_t persistent = in.S32();
    int32_t timers[12];
    for (int32_t& t : timers) t = in.S32();
    const int32_t hasPath = in.S32();
    InstancePathData path;
    if (hasPath == 1) {
        path.i_pathindex = in.S32();
        path.i_pathposition = in.F32();
        path.i_pathpositionprevious = in.F32();
        path.i_pathspeed = in.F32();
        path.i_pathscale = in.F32();
        path.i_pathorientation = in.F32();
        path.i_pathend = in.S32();
        path.i_pathxstart = in.F32();
        path.i_pathystart = in.F32();
        path.i_timelineindex = in.S32();
        path.i_timelineprevposition = in.F32();
        path.i_timelineposition = in.F32();
        path.i_timelinespeed = in.F32();
    } else if (hasPath != 0 && in.Ok()) {
        in.Fail("an instance record's path flag is " + std::to_string(hasPath));
    }
    const int16_t mouseOver = in.S16();
    const float lastImageNumber = in.F32();
    // One test covers the reads since the last one, because a failed reader stays failed and gives
    // zeros.
    if (!in.Ok()) return false;

    if (inst != nullptr) {
        // Comes before the other fields so that anything it sets from the object is overwritten by
        // the saved values below. A deactivated instance is not added to its object's instances,
        // whatever the caller asks.
        if (applyObjectIndex) inst->SetObjectIndex(objectIndex, addToObject && (inst->m_Instflags & INSTFLAG_DEACTIVATED) == 0);
        // The flags after the object's own: a visibility or solidity the game changed
        // belongs to the state, not to the object.
        inst->m_Instflags = (inst->m_Instflags & kFlagsKeptOnLoad) | (flags & ~kFlagsKeptOnLoad);
        inst->i_spriteindex = sprite;
        inst->i_sequencePos = image[0];
        inst->i_lastSequencePos = image[1];
        inst->i_sequenceDir = image[2];
        inst->i_imageindex = image[3];
        inst->i_imagespeed = image[4];
        inst->i_imagescalex = image[5];
        inst->i_imagescaley = image[6];
        inst->i_imageangle = image[7];
        inst->i_imagealpha = image[8];
        inst->i_imageblend = blend;
        inst->i_maskindex = mask;
        // Taken before the loop below overwrites the box, because the collision tree update needs
        // the box the instance is still filed under.
        const tagQFRECT previousBox = inst->i_bbox;
        // The order must match the motion array in SerializeInstance entry by entry. A swap would
        // go unnoticed, as all eighteen are floats.
        float* fields[] = {&inst->i_depth,     &inst->i_x,          &inst->i_y,         &inst->i_xstart,
                           &inst->i_ystart,    &inst->i_xprevious,  &inst->i_yprevious, &inst->i_direction,
                           &inst->i_speed,     &inst->i_friction,   &inst->i_gravitydir, &inst->i_gravity,
                           &inst->i_hspeed,    &inst->i_vspeed,     &inst->i_bbox.left, &inst->i_bbox.right,
                           &inst->i_bbox.top,  &inst->i_bbox.bottom};
        for (int k = 0; k < 18; ++k) *fields[k] = motion[k];
        if (persistent != 0) inst->m_Instflags |= INSTFLAG_PERSISTENT;
        else inst->m_Instflags &= ~INSTFLAG_PERSISTENT;
        std::memcpy(inst->i_timer, timers, sizeof timers);
        if (hasPath == 1) {
            // An instance that had no path data when the record is applied gets some; existing
            // data is reused.
            if (inst->pPath == nullptr) inst->pPath = new InstancePathData();
            InstancePathData* p = inst->pPath;
            p->i_pathindex = path.i_pathindex;
            p->i_pathspeed = path.i_pathspeed;
            p->i_pathscale = path.i_pathscale;
            p->i_pathorientation = path.i_pathorientation;
            p->i_pathend = path.i_pathend;
            p->i_pathxstart = path.i_pathxstart;
            p->i_pathystart = path.i_pathystart;
            p->i_timelineindex = path.i_timelineindex;
            p->i_timelineprevposition = path.i_timelineprevposition;
            p->i_timelineposition = path.i_timelineposition;
            p->i_timelinespeed = path.i_timelinespeed;
            inst->SetPathPosition(path.i_pathposition);
            inst->SetPathPositionPrevious(path.i_pathpositionprevious);
        } else if (inst->pPath != nullptr) {
            // The saved frame had no path state: one made since would go on steering
            // the instance through the frames that are run again.
            delete inst->pPath;
            inst->pPath = nullptr;
        }
        inst->m_nMouseOver = uint16_t(mouseOver);
        inst->i_lastImageNumber = lastImageNumber;
        // The collision tree follows the restored box.
        if ((inst->m_Instflags & INSTFLAG_IN_COLLISION_TREE) != 0) CollisionUpdate(inst, previousBox);
        // Variables made after the save are not part of the saved frame: a reused
        // instance keeping them would differ from its peers' after a rollback.
        if (inst->m_qfvarsMap != nullptr)
            inst->m_qfvarsMap->ForEach([](int32_t, RValue* v) {
                if (v == nullptr) return;
                FREE_RValue(v);
                // The entry stays in the map as an unset value, so the map is not altered while it
                // is being walked. Names the record holds are filled again below, and
                // SerializeHashMap passes over those left unset.
                v->kind = VALUE_UNSET;
            });
    }
    // In a check there may be no instance to look at, so the kind is noted here for the owner
    // references that DeserializeRef and DeserializeQFObject have to judge.
    if (m_checkOnly) m_ownerKind = OBJECT_KIND_INSTANCE;
    return DeserializeVariables(in, inst, inst);
}

bool InstanceDeserializingContext::DeserializeVariables(StateReader& in, QFObjectBase* owner, QFObjectBase* target)
{
    // An entry is a name (at least its zero) and a kind word.
    const int32_t count = in.Count(5, "variable");
    for (int32_t i = 0; i < count && in.Ok(); ++i) DeserializeVariable(in, owner, target);
    return in.Ok();
}

bool InstanceDeserializingContext::DeserializeVariable(StateReader& in, QFObjectBase* owner, QFObjectBase* target)
{
    const std::string name = in.String();
    if (!in.Ok()) return false;
    // With nothing to store into, the value is still read to its end, because the next variable
    // starts right after it.
    if (m_checkOnly || target == nullptr) return DeserializeRValue(in, owner, target, nullptr);
    RValue value;
    SetUndefined(&value);
    const bool ok = DeserializeRValue(in, owner, target, &value);
    RValue* slot = target->Add(name.c_str(), value, 0);
    // If the value is an instance not found yet, the pending entry points at the local value,
    // which is gone after this call. It is moved to the variable's real place, where
    // PerformPostfix will write.
    if (slot != nullptr) RedirectPostfix(&value, slot);
    FREE_RValue(&value);
    return ok;
}

// Reads one value into out, or only parses it when out is null. container is the object that will
// hold the value, while owner is the instance whose record is being read. Whatever out held before
// is released first, so it must be initialised.
bool InstanceDeserializingContext::DeserializeRValue(StateReader& in, QFObjectBase* owner, QFObjectBase* container,
                                                     RValue* out)
{
    if (out != nullptr) FREE_RValue(out);
    const uint32_t kindWord = in.U32();
    if (!in.Ok()) return false;
    const uint32_t kind = kindWord & MASK_KIND_RVALUE;
    if (kind == VALUE_REF && (kindWord & kKindWordWholeReference) != 0) {
        const uint64_t payload = in.U64();
        if (out != nullptr && in.Ok()) {
            out->v64 = int64_t(payload);
            out->flags = 0;
            // The marker exists only in the state, so it is removed and the value gets back the
            // kind word it was saved with.
            out->kind = kindWord & ~kKindWordWholeReference;
        }
        return in.Ok();
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        const double d = in.F64();
        if (out != nullptr) {
            out->val = d;
            out->kind = kindWord;
        }
        return in.Ok();
    }
    case VALUE_STRING: {
        const std::string text = in.String();
        if (out != nullptr && in.Ok()) {
            QFCreateString(out, text.c_str());
            // Set after the string is made, so that the saved word with its extra bits is the one
            // that remains.
            out->kind = kindWord;
        }
        return in.Ok();
    }
    case VALUE_ARRAY:
        if (m_depth >= kMaxValueNesting) {
            in.Fail("values nest deeper than " + std::to_string(kMaxValueNesting) + " levels");
            return false;
        }
        ++m_depth;
        DeserializeQFArray(in, owner, container, out);
        --m_depth;
        // The test is needed because a failed read may leave out undefined, and the kind of an
        // array must not be put on a value without one.
        if (out != nullptr && out->Kind() == VALUE_ARRAY) out->kind = kindWord;
        return in.Ok();
    case VALUE_PTR:
    case VALUE_INT64: {
        const uint64_t bits = in.U64();
        if (out != nullptr) {
            out->v64 = int64_t(bits);
            out->kind = kindWord;
        }
        return in.Ok();
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        if (out != nullptr) out->kind = kindWord;
        return true;
    case VALUE_OBJECT:
        if (m_depth >= kMaxValueNesting) {
            in.Fail("values nest deeper than " + std::to_string(kMaxValueNesting) + " levels");
            return false;
        }
        ++m_depth;
        DeserializeQFObject(in, owner, container, out);
        --m_depth;
        return in.Ok();
    case VALUE_INT32: {
        const int32_t n = in.S32();
        if (out != nullptr) {
            out->v32 = n;
            out->kind = kindWord;
        }
        return in.Ok();
    }
    case VALUE_REF: {
        const int32_t n = in.S32();
        if (!in.Ok()) return false;
        int32_t id = n;
        // A mapping must be supplied exactly when the writer used an index table. With a mapping
        // of 100020 and 100031 the number 1 gives 100031 and 2 fails; with none the number is the
        // id itself.
        if (!m_mapping.empty()) {
            if (n < 0 || size_t(n) >= m_mapping.size()) {
                in.Fail("Instance mapping is enabled but we tried to deserialise an out of range index. " +
                        std::to_string(n) + " is not in [0, " + std::to_string(m_mapping.size()) + "].");
                return false;
            }
            id = m_mapping[size_t(n)];
        }
        if (out != nullptr) *out = MakeRef(REF_INSTANCE, id);
        return true;
    }
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR:
        // Written as the kind word alone: reported, and the value stays undefined rather
        // than take that kind with no payload behind it.
        if (out != nullptr) ReportAndGoOn("Invalid RValue in deserialisation.");
        return true;
    default:
        // The payload size of an unknown kind cannot be known, so there is no way to find the next
        // value and the whole read ends.
        in.Fail("Invalid RValue in deserialisation.");
        return false;
    }
}

// Remembers what an id stands for so that later references can find it. The kind is stored as
// well, because in a check there is no object to ask. An id that comes twice fails and the first
// entry stays.
bool InstanceDeserializingContext::Register(StateReader& in, int32_t id, int32_t objectKind, QFObjectBase* object,
                                            const RValue* array)
{
    Registered r{objectKind, object, {}};
    SetUndefined(&r.array);
    if (!m_identity.emplace(id, r).second) {
        in.Fail("reference id " + std::to_string(id) + " is announced twice");
        return false;
    }
    // Copied into the table's own entry after the insertion, so the temporary entry above never
    // holds an array that would have to be released.
    if (array != nullptr) COPY_RValue(&m_identity[id].array, array);
    return true;
}

bool InstanceDeserializingContext::DeserializeQFArray(StateReader& in, QFObjectBase* owner, QFObjectBase* container,
                                                      RValue* out)
{
    const uint8_t ref = in.U8();
    if (!in.Ok()) return false;
    if (ref == kRefSeen) {
        const int32_t id = in.S32();
        if (!in.Ok()) return false;
        auto it = m_identity.find(id);
        if (it == m_identity.end() || it->second.objectKind != OBJECT_KIND_ARRAY) {
            // An id of an object that is no array is as malformed as an unknown one.
            in.Fail("RefID " + std::to_string(id) + " has no object (malformed input?).");
            return false;
        }
        if (out != nullptr) {
            // The copy is made with the container as the current owner, as it is the container
            // that will hold it.
            ContextOwner scope(container);
            COPY_RValue(out, &it->second.array);
        }
        return true;
    }
    if (ref != kRefFirst && ref != kRefFresh) {
        in.Fail("Invalid ReferenceKind " + std::to_string(ref) + " (malformed input?).");
        return false;
    }
    // An unshared array has no id in the state and is not registered; -1 is only a filler.
    int32_t id = -1;
    if (ref == kRefFirst) id = in.S32();
    // Every element is at least its kind word.
    const int32_t length = in.Count(4, "array length");
    if (!in.Ok()) return false;
    RValue made;
    SetUndefined(&made);
    // The elements need an array to go into even if the caller wants no value, so a local one
    // stands in and is released at the end.
    RValue* value = out != nullptr ? out : &made;
    if (!m_checkOnly) {
        MakeArrayValue(value, container);
        RefDynamicArrayOfRValue* array = value->pArray;
        if (length > 0) {
            // The block gets its full length at once and does not grow while elements are read.
            // Pending instance entries point at single elements, and moving the block would leave
            // them dangling.
            array->m_Array = static_cast<RValue*>(
                MemoryManager::ReAlloc(array->m_Array, sizeof(RValue) * size_t(length), __FILE__, __LINE__, true));
            std::memset(static_cast<void*>(array->m_Array), 0, sizeof(RValue) * size_t(length));
            // Each element has to be a proper value before reading starts, because
            // DeserializeRValue releases its target first. If the read stops halfway, the rest
            // stay undefined.
            for (int32_t i = 0; i < length; ++i) SetUndefined(&array->m_Array[i]);
        }
        array->length = length;
        array->m_capacity = length;
    }
    // Registered before the elements are read, since an element may refer back to the array that
    // contains it.
    if (ref == kRefFirst && !Register(in, id, OBJECT_KIND_ARRAY, nullptr, m_checkOnly ? nullptr : value)) {
        FREE_RValue(&made);
        return false;
    }
    for (int32_t i = 0; i < length && in.Ok(); ++i) {
        if (m_checkOnly) {
            DeserializeRValue(in, owner, nullptr, nullptr);
            continue;
        }
        RefDynamicArrayOfRValue* array = value->pArray;
        ContextOwner scope(array->m_pOwner);
        DeserializeRValue(in, owner, array->m_pOwner, &array->m_Array[i]);
    }
    // Holds an array only if the caller passed no out; otherwise it is still undefined.
    FREE_RValue(&made);
    return in.Ok();
}

// Makes an empty object of a kind the state may announce. Any other kind is reported and gives
// null, and the caller then goes on to parse the body without storing it.
QFObjectBase* InstanceDeserializingContext::CreateObjectBase(int32_t objectKind, QFObjectBase* container)
{
    QFObjectBase* obj = nullptr;
    switch (objectKind) {
    case OBJECT_KIND_STRUCT: {
        RValue v;
        obj = NewParsedStruct(&v);
        break;
    }
    // A restored curve is not entered in the curve registry: every rollback would
    // otherwise add one that nothing could free.
    case kObjectKindCurve: obj = new CAnimCurve(); break;
    case kObjectKindChannel: obj = new CAnimCurveChannel(); break;
    case kObjectKindPoint: obj = new CCurvePoint(); break;
    default:
        ReportAndGoOn("No idea how to create OBJECT_KIND=" + std::to_string(objectKind) + ".");
        return nullptr;
    }
    if (container != nullptr) DeterminePotentialRoot(container, obj);
    return obj;
}

namespace {

// The value takes obj (null too) on behalf of container.
void SetObject(RValue* out, QFObjectBase* obj, QFObjectBase* container)
{
    // The old content is overwritten, not released, so callers pass a value that was just freed or
    // set to undefined.
    out->pObj = obj;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    if (obj != nullptr && container != nullptr) DeterminePotentialRoot(container, obj);
}

}  // namespace

// Both lookups of instances named in values, the one while reading and the later one in
// PerformPostfix, go through here.
CInstance* InstanceDeserializingContext::findInstance(int32_t id) { return CInstance::Find(id); }

// Reads the reference that SerializeRef wrote. True means there is nothing more to read, either
// because the value is complete or because the reader failed, so the caller returns Ok(). False
// means the object's fields and variables follow.
bool InstanceDeserializingContext::DeserializeRef(StateReader& in, QFObjectBase* owner, QFObjectBase* container,
                                                  RValue* out, int32_t objectKind)
{
    const uint8_t ref = in.U8();
    if (!in.Ok()) return true;
    QFObjectBase* obj = nullptr;
    switch (ref) {
    case kRefFirst: {
        const int32_t id = in.S32();
        if (!in.Ok()) return true;
        // A method can only be made once its function is known, so these two fields are read
        // before it is created and registered. Other objects start out empty and are filled by the
        // caller.
        if (objectKind == OBJECT_KIND_SCRIPTREF) {
            const int32_t function = in.S32();
            const int32_t bound = in.S32();
            if (!in.Ok()) return true;
            if (bound != 0 && bound != 1) {
                in.Fail("a method's bound flag is " + std::to_string(bound));
                return true;
            }
            if (!m_checkOnly) {
                // Always bound to something, so that a built-in's shared unbound method
                // is never the one whose bound self is overwritten below.
                RValue made, args[2];
                SetUndefined(&made);
                args[0].pObj = container != nullptr ? container
                                                    : QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
                args[0].flags = 0;
                args[0].kind = VALUE_OBJECT;
                SetReal(&args[1], double(function));
                F_Method(made, nullptr, nullptr, 2, args);
                obj = made.Kind() == VALUE_OBJECT ? made.pObj : nullptr;
                if (obj == nullptr)
                    StateWarning("Rollback state: a method of function " + std::to_string(function) + " cannot be made.");
            }
            // Registered even when the method could not be made, so that a later reference to the
            // id is not taken for malformed input. It comes before the bound self is read, which
            // may itself refer to the method.
            if (!Register(in, id, objectKind, obj, nullptr)) return true;
            // A method that could not be made is no value at all: undefined, not an
            // object value that points at nothing.
            if (obj != nullptr || m_checkOnly) SetObject(out, obj, container);
            else SetUndefined(out);
            if (bound == 1) {
                auto* method = static_cast<CScriptRef*>(obj);
                RValue self;
                SetUndefined(&self);
                // Read also when there is no method to take it, to keep the reader in step with
                // the state.
                DeserializeRValue(in, owner, obj, m_checkOnly ? nullptr : &self);
                if (method != nullptr) {
                    ContextOwner scope(method);
                    COPY_RValue(&method->m_boundThis, &self);
                    // The bound self may be an instance that does not exist yet. Its pending entry
                    // is moved from the local value to the method's field before the local goes
                    // away.
                    RedirectPostfix(&self, &method->m_boundThis);
                }
                FREE_RValue(&self);
            } else if (obj != nullptr) {
                auto* method = static_cast<CScriptRef*>(obj);
                // F_Method was given the container or a fresh struct as self. The saved method had
                // none, so that one is dropped and the field goes back to unset, the state
                // SerializeQFObject recognises as unbound.
                FREE_RValue(&method->m_boundThis);
                method->m_boundThis.kind = VALUE_UNSET;
            }
            // False on success, because the method's variables come next and the caller reads
            // them.
            return !in.Ok();
        }
        if (!m_checkOnly) obj = CreateObjectBase(objectKind, container);
        // Comes before the body is read, so members that refer back to this object find its id. In
        // a check the object is null and the entry serves to verify ids and kinds.
        if (!Register(in, id, objectKind, obj, nullptr)) return true;
        SetObject(out, obj, container);
        return false;
    }
    case kRefSeen: {
        const int32_t id = in.S32();
        if (!in.Ok()) return true;
        auto it = m_identity.find(id);
        if (it == m_identity.end() || it->second.objectKind != objectKind) {
            // An id of an object of another kind is as malformed as an unknown one.
            in.Fail("RefID " + std::to_string(id) + " has no object (malformed input?).");
            return true;
        }
        SetObject(out, it->second.object, container);
        return true;
    }
    case kRefOwner:
        // In a check the kind noted for the record stands in for the owner, whose pointer may be
        // null. The comparison keeps the caller from casting the owner to a class it is not.
        if (m_checkOnly ? m_ownerKind != objectKind : (owner == nullptr || owner->m_kind != objectKind)) {
            in.Fail("an object value names an owner of another kind");
            return true;
        }
        SetObject(out, owner, container);
        return true;
    case kRefFresh:
        // An unshared reference is followed directly by the body and so carries no function to
        // make a method from. SerializeQFObject itself never writes this form.
        if (objectKind == OBJECT_KIND_SCRIPTREF) {
            in.Fail("an unshared method has no function");
            return true;
        }
        if (!m_checkOnly) obj = CreateObjectBase(objectKind, container);
        SetObject(out, obj, container);
        return false;
    default:
        in.Fail("Invalid ReferenceKind " + std::to_string(ref) + " (malformed input?).");
        return true;
    }
}

bool InstanceDeserializingContext::DeserializeQFObject(StateReader& in, QFObjectBase* owner, QFObjectBase* container,
                                                       RValue* out)
{
    // Read into a value of its own where the caller keeps none: the body needs the object.
    RValue spare;
    SetUndefined(&spare);
    RValue* value = out != nullptr ? out : &spare;
    const int32_t isNull = in.S32();
    if (!in.Ok()) return false;
    if (isNull == 1) {
        SetObject(value, nullptr, container);
        return true;
    }
    if (isNull != 0) {
        in.Fail("an object value's null flag is " + std::to_string(isNull));
        return false;
    }
    const int32_t objectKind = in.S32();
    if (!in.Ok()) return false;
    if (objectKind == OBJECT_KIND_INSTANCE) {
        const int32_t id = in.S32();
        const int32_t objectIndex = in.S32();
        if (!in.Ok()) return false;
        // The owner reference is resolved without its id, so it holds even if the instance being
        // filled has another id than the saved one.
        if (id == -1) {
            if (m_checkOnly ? m_ownerKind != OBJECT_KIND_INSTANCE : owner == nullptr) {
                in.Fail("an instance value names an owner where there is none");
                return false;
            }
            SetObject(value, owner, container);
            return true;
        }
        if (out == nullptr) return true;
        CInstance* inst = findInstance(id);
        SetObject(out, inst, container);
        // The instance may belong to a record not read yet. The value stays an object pointing at
        // null and its address is kept, so code that moves the value must call RedirectPostfix.
        if (inst == nullptr) m_postfix.push_back({out, id, objectIndex});
        return true;
    }
    if (objectKind < 0 || objectKind >= OBJECT_KIND_MAX) {
        in.Fail("an object value has kind " + std::to_string(objectKind));
        return false;
    }
    if (DeserializeRef(in, owner, container, value, objectKind)) return in.Ok();
    // Null in a check or when the object could not be made. The readers below accept that and only
    // consume their bytes.
    QFObjectBase* obj = value->pObj;
    switch (objectKind) {
    case kObjectKindCurve: Deserialize(in, static_cast<CAnimCurve*>(obj)); break;
    case kObjectKindChannel: Deserialize(in, static_cast<CAnimCurveChannel*>(obj)); break;
    case kObjectKindPoint: Deserialize(in, static_cast<CCurvePoint*>(obj)); break;
    default: break;
    }
    if (!in.Ok()) return false;
    // The variables go to the new object, while the owner remains the instance of the record,
    // matching how SerializeQFObject wrote them.
    return DeserializeVariables(in, owner, obj);
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CCurvePoint* point)
{
    float v[6];
    for (float& f : v) f = in.F32();
    // The point is changed only if all six numbers were there.
    if (point != nullptr && in.Ok()) {
        point->m_x = v[0];
        point->m_value = v[1];
        point->m_inX = v[2];
        point->m_inValue = v[3];
        point->m_outX = v[4];
        point->m_outValue = v[5];
        point->SignalChange();
    }
    return in.Ok();
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CAnimCurveChannel* channel)
{
    const std::string name = in.String();
    const int32_t type = in.S32();
    const int32_t iterations = in.S32();
    // A point is six floats of four bytes. With 100 bytes left at most 4 points are accepted, so
    // SetPointCount is never given a size the state cannot back.
    const int32_t points = in.Count(24, "curve point");
    if (!in.Ok()) return false;
    if (channel != nullptr) {
        // The channel owns its name, so the old one is freed and a copy stored; the local text
        // ends with this call.
        MemoryManager::Free(channel->m_name);
        channel->m_name = QFStrDup(name.c_str());
        channel->m_type = type;
        channel->m_iterations = iterations;
        channel->SetPointCount(points);
        channel->SignalChange();
    }
    for (int32_t i = 0; i < points && in.Ok(); ++i) {
        CCurvePoint* point = channel != nullptr ? new CCurvePoint() : nullptr;
        // Attached before it is filled, so a point whose read fails is still held by the channel
        // and not lost.
        if (channel != nullptr) channel->SetPoint(i, point);
        Deserialize(in, point);
    }
    return in.Ok();
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CAnimCurve* curve)
{
    const std::string name = in.String();
    // A channel is at least its name's zero and three counts.
    const int32_t channels = in.Count(13, "curve channel");
    const int32_t asset = in.S32();
    if (!in.Ok()) return false;
    if (curve != nullptr) {
        MemoryManager::Free(curve->m_name);
        curve->m_name = QFStrDup(name.c_str());
        curve->m_createdInIDE = asset != 0;
        // The slots must exist before SetChannel fills them one by one below.
        curve->SetChannelCount(channels);
        curve->SignalChange();
    }
    for (int32_t i = 0; i < channels && in.Ok(); ++i) {
        CAnimCurveChannel* channel = curve != nullptr ? new CAnimCurveChannel() : nullptr;
        // As with points, the channel is handed to the curve before its content is read.
        if (curve != nullptr) curve->SetChannel(i, channel);
        Deserialize(in, channel);
    }
    return in.Ok();
}

// Called when a value just read is copied elsewhere. The search runs from the newest entry, where
// that value's entry would be, and moves one at most. Without a match the value was not waiting
// for an instance.
void InstanceDeserializingContext::RedirectPostfix(RValue* from, RValue* to)
{
    for (auto it = m_postfix.rbegin(); it != m_postfix.rend(); ++it)
        if (it->slot == from) {
            it->slot = to;
            return;
        }
}

// Fills in the instances that did not exist when their references were read. It has to run after
// the state's instances have been created, and while the objects holding the recorded slots are
// still alive.
void InstanceDeserializingContext::PerformPostfix()
{
    for (const LoadPostfix& fix : m_postfix) {
        CInstance* inst = findInstance(fix.id);
        if (inst != nullptr) {
            fix.slot->pObj = inst;
            fix.slot->kind = VALUE_OBJECT;
            continue;
        }
        // Reported as an error that returns: a script exception here would leave the load
        // half done, and the reader goes on past what it reports.
        ReportAndGoOn("Couldn't find instance " + std::to_string(fix.id) + " of object " +
                      std::to_string(fix.objectIndex) + " (" + Object_Name(fix.objectIndex) +
                      ") referenced in rollback data.");
    }
    // The slots are raw addresses that mean nothing after this pass, so a second call must not
    // find them again.
    m_postfix.clear();
}

}  // namespace Rollback
