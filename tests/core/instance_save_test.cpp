// The instance save record: its bytes against records packed independently with
// Python's struct (tests/data/make_instance_record.py), reading them back, the
// round trip, binding to the object type, damaged records (which must change
// nothing) and the text dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"
#include "draw/sprite.h"
#include "runner/object_main.h"
#include "support/gc_support.h"
#include "support/heap_pattern.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// One variable of a packed record: its slot id and bytes (slot id, then value).
struct SavedVariableBytes {
    // Slot id as an int32 at the front of bytes. It is repeated here as a number, so a test can
    // key a map by it without unpacking the bytes.
    int32_t slot;
    // Points at the packed bytes of the included data and is not owned. PackedVariable copies from
    // it.
    const uint8_t* bytes;
    size_t size;
};

#include "data/instance_records.inc"

using Bytes = std::vector<uint8_t>;

// 188 bytes. By index from 0, the tests below use fields 0 (id), 1 (flags), 26 to 29 (box), 30
// (persistent), 31 (visible), 32 to 43 (alarms), 44 (path flag) and 46 (variable count).
constexpr size_t kFixedSize = 47 * 4;           // a record without path and variables
// A path record adds 13 four-byte fields right after the path flag and pushes the fields behind it
// back by 52 bytes, so a head with a path is 188 + 52 = 240 bytes.
constexpr size_t kPathSize = 13 * 4;
// Byte 176. A path record does not move it, because the path fields come after the flag:
// i_pathindex at 180, i_pathposition at 184, the previous position at 188.
constexpr size_t kPathFlagOffset = 44 * 4;
constexpr size_t kCountOffset = 46 * 4;         // without a path record

// ---------------------------------------------------------------- the two packed states

// Each field with its value in the plain record and in the path record.
struct FloatField {
    const char* name;
    // A pointer to member lets one row serve both writing in Apply and checking in ExpectState, so
    // the two cannot drift apart.
    float CInstance::*member;
    float plain, path;
};
// Each value has an exact float representation, which is why ExpectState can compare with
// EXPECT_EQ and no tolerance.
const FloatField kFloatFields[] = {
    {"i_imageindex", &CInstance::i_imageindex, 2.5f, 0.0f},
    {"i_imagespeed", &CInstance::i_imagespeed, 0.25f, 1.0f},
    {"i_imagescalex", &CInstance::i_imagescalex, -1.5f, 1.0f},
    {"i_imagescaley", &CInstance::i_imagescaley, 2.0f, 1.0f},
    {"i_imageangle", &CInstance::i_imageangle, 90.5f, 0.0f},
    {"i_imagealpha", &CInstance::i_imagealpha, 0.75f, 1.0f},
    {"i_depth", &CInstance::i_depth, -100.0f, 5.0f},
    {"i_x", &CInstance::i_x, 320.25f, -8.0f},
    {"i_y", &CInstance::i_y, -48.5f, 12.0f},
    {"i_xstart", &CInstance::i_xstart, 16.0f, -8.0f},
    {"i_ystart", &CInstance::i_ystart, 32.0f, 12.0f},
    {"i_xprevious", &CInstance::i_xprevious, 319.25f, -9.0f},
    {"i_yprevious", &CInstance::i_yprevious, -47.5f, 11.0f},
    {"i_direction", &CInstance::i_direction, 135.0f, 0.0f},
    {"i_speed", &CInstance::i_speed, 3.5f, 0.0f},
    {"i_friction", &CInstance::i_friction, 0.125f, 0.0f},
    {"i_gravitydir", &CInstance::i_gravitydir, 270.0f, 270.0f},
    {"i_gravity", &CInstance::i_gravity, 0.5f, 0.0f},
    {"i_hspeed", &CInstance::i_hspeed, -2.5f, 0.0f},
    {"i_vspeed", &CInstance::i_vspeed, 2.5f, 0.0f},
};
struct IntField {
    const char* name;
    int32_t CInstance::*member;
    int32_t plain, path;
};
// The object indices 0 and 1 are the ids of the two object types made in SetUp, and sprite 0 is
// the one added there. If SetUp created them in another order, reading the records would bind to
// the wrong type.
const IntField kIntFields[] = {
    {"i_id", &CInstance::i_id, 100123, 100124},
    {"i_objectindex", &CInstance::i_objectindex, 0, 1},
    {"i_spriteindex", &CInstance::i_spriteindex, 0, -1},
    {"i_maskindex", &CInstance::i_maskindex, -1, 2},
    {"m_nLayerID", &CInstance::m_nLayerID, 7, 12},
};
struct State {
    uint32_t flags;
    uint32_t blend;
    // In memory the order is left, top, right, bottom, while the record stores left, right, top,
    // bottom. The two middle values of the initialisers below therefore swap places in the bytes.
    tagQFRECT bbox;
    int32_t timers[12];
};
const State kPlain = {0x01000054, 0x00FF8040, {300.0f, -60.0f, 340.0f, -30.0f},
                      {-1, 0, 5, 30, -1, -1, 7, -1, -1, 100, -1, 1000000}};
const State kPath = {0x01000410, 0xFFFFFFFF, {-8.0f, 4.0f, 8.0f, 20.0f},
                     {3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
// Thirteen values in the order of the path record. The second and third are the position and the
// previous position. Both lie between 0 and 1, so the clamping done on reading leaves them as they
// are and a byte comparison can succeed.
const InstancePathData kPathData = {4, 0.5f, 0.25f, 2.0f, 1.5f, 45.0f, 3, 100.0f, 200.0f, 2, 10.0f, 11.0f, 0.5f};

// Writes the members directly and does not go through setters, so nothing is rebound:
// i_objectindex changes, but the instance keeps the type and lists it was made with.
void Apply(CInstance* inst, bool path)
{
    for (const FloatField& f : kFloatFields) inst->*f.member = path ? f.path : f.plain;
    for (const IntField& f : kIntFields) inst->*f.member = path ? f.path : f.plain;
    const State& s = path ? kPath : kPlain;
    // Replaces the whole flag word, so bits the constructor or a setter had turned on are lost,
    // the layer bit among them.
    inst->m_Instflags = s.flags;
    inst->i_imageblend = s.blend;
    inst->i_bbox = s.bbox;
    std::copy(std::begin(s.timers), std::end(s.timers), std::begin(inst->i_timer));
    if (path) {
        // An instance may have no path data yet. The new block is left with the instance, and an
        // existing one is reused. With path false, path data already present stays.
        if (inst->pPath == nullptr) inst->pPath = new InstancePathData();
        *inst->pPath = kPathData;
    }
}

// Every field the record sets, except the flags (binding to an object type changes some).
void ExpectState(const CInstance* inst, bool path)
{
    for (const FloatField& f : kFloatFields) EXPECT_EQ(inst->*f.member, path ? f.path : f.plain) << f.name;
    for (const IntField& f : kIntFields) EXPECT_EQ(inst->*f.member, path ? f.path : f.plain) << f.name;
    const State& s = path ? kPath : kPlain;
    EXPECT_EQ(inst->i_imageblend, s.blend);
    EXPECT_EQ(inst->i_bbox.left, s.bbox.left);
    EXPECT_EQ(inst->i_bbox.top, s.bbox.top);
    EXPECT_EQ(inst->i_bbox.right, s.bbox.right);
    EXPECT_EQ(inst->i_bbox.bottom, s.bbox.bottom);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(inst->i_timer[k], s.timers[k]) << "alarm " << k;
    // Not taken from the packed values: after either record is read this member must be -1,
    // whatever image index came with it.
    EXPECT_EQ(inst->i_lastImageNumber, -1.0f);
}

// The variables of the path record, made from values rather than bytes.
void SetPathVariables(CInstance* inst)
{
    // Takes over the caller's reference: the value is copied into the variable and then freed.
    // That is why text and outer are not freed again after being passed in.
    auto set = [inst](int slot, RValue value) {
        COPY_RValue(inst->InternalGetQFVar(slot), &value);
        FREE_RValue(&value);
    };
    set(100000, Real(1.5));
    RValue text;
    SetUndefined(&text);
    // Six bytes for five letters, since the accented one takes two in UTF-8. With its closing zero
    // the text fills 7 bytes of the record.
    QFCreateString(&text, "h\xc3\xa9llo");
    set(100001, text);
    set(100002, Int32(-5));
    RValue inner, ab, outer;
    SetUndefined(&inner);
    SetUndefined(&ab);
    SetUndefined(&outer);
    // Needs more than 32 bits and has both halves non-zero, so losing either half would show.
    RValue big = Int64((int64_t(1) << 40) + 3);
    // inner starts as undefined and becomes an array by having its element 0 set. The same happens
    // to outer below.
    SET_RValue(&inner, &big, nullptr, 0);
    QFCreateString(&ab, "ab");
    RValue half = Real(1.5);
    SET_RValue(&outer, &half, nullptr, 0);
    SET_RValue(&outer, &ab, nullptr, 1);
    SET_RValue(&outer, &inner, nullptr, 2);
    // outer holds its own references to the text and the nested array by now, so the local ones
    // are given up here. Without this they would leak.
    FREE_RValue(&ab);
    FREE_RValue(&inner);
    set(100003, outer);
    set(100004, Int64(int64_t(0xFEDCBA9876543210ull)));
    set(100005, Bool(true));
    RValue undefined;
    SetUndefined(&undefined);
    set(100006, undefined);
    // A reference carries a 64-bit payload in the same member as an int64, so it is made as one
    // and only its kind is changed.
    RValue ref = Int64(0x0100000100000007ll);
    ref.kind = VALUE_REF;
    set(100007, ref);
}

// Kinds are checked as well as payloads, because a real and an int64 both take 8 bytes and a
// mixed-up kind could otherwise go unseen. An ASSERT that fails here leaves this helper, not the
// test that called it.
void ExpectPathVariables(CInstance* inst)
{
    auto var = [inst](int slot) { return inst->InternalReadQFVar(slot); };
    // Comes first because the lines below dereference what the lookup returns, and a missing
    // variable gives a null pointer.
    ASSERT_NE(var(100007), nullptr);
    EXPECT_EQ(var(100000)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(var(100000)->val, 1.5);
    ASSERT_EQ(var(100001)->Kind(), uint32_t(VALUE_STRING));
    EXPECT_STREQ(RValueText(*var(100001)), "h\xc3\xa9llo");
    EXPECT_EQ(var(100002)->Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(var(100002)->v32, -5);
    const RValue* outer = var(100003);
    ASSERT_EQ(outer->Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(outer->pArray->length, 3);
    EXPECT_EQ(outer->pArray->m_Array[0].val, 1.5);
    EXPECT_STREQ(RValueText(outer->pArray->m_Array[1]), "ab");
    const RValue& inner = outer->pArray->m_Array[2];
    ASSERT_EQ(inner.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(inner.pArray->length, 1);
    EXPECT_EQ(inner.pArray->m_Array[0].Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(inner.pArray->m_Array[0].v64, (int64_t(1) << 40) + 3);
    EXPECT_EQ(var(100004)->Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(var(100004)->v64, int64_t(0xFEDCBA9876543210ull));
    EXPECT_EQ(var(100005)->Kind(), uint32_t(VALUE_BOOL));
    // A bool keeps its payload as a double, so true reads as 1.0 in val.
    EXPECT_EQ(var(100005)->val, 1.0);
    EXPECT_EQ(var(100006)->Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(var(100007)->Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(var(100007)->v64, 0x0100000100000007ll);
}

// ---------------------------------------------------------------- bytes

Bytes Serialised(CInstance* inst)
{
    // Starts at 16 bytes, far less than a record, so writing also makes the buffer grow. The
    // result is cut at m_UsedSize because the allocated block may be longer.
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    inst->Serialise(&buffer);
    return Bytes(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The four bytes as they lie in memory, used to put together damaged records by hand.
Bytes S32(int32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

void Put32(Bytes& bytes, size_t offset, int32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// The packed head with its last field, the variable count, replaced. With count 0 it is a complete
// record that has a path and no variables.
Bytes PathHead(int32_t count)
{
    Bytes head(kPathRecordHead, kPathRecordHead + sizeof(kPathRecordHead));
    Put32(head, head.size() - 4, count);
    return head;
}

Bytes PackedVariable(size_t k)
{
    const SavedVariableBytes& v = kPathRecordVariables[k];
    return Bytes(v.bytes, v.bytes + v.size);
}

// The whole path record, variables in the packed order.
Bytes PathRecord()
{
    Bytes out = PathHead(int32_t(std::size(kPathRecordVariables)));
    for (size_t k = 0; k < std::size(kPathRecordVariables); ++k) {
        Bytes v = PackedVariable(k);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// Bytes of one serialised value starting at pos; 0 when it runs past the end.
size_t ValueSize(const Bytes& b, size_t pos)
{
    if (pos + 4 > b.size()) return 0;
    uint32_t kind;
    std::memcpy(&kind, b.data() + pos, 4);
    size_t size = 4;
    switch (kind) {
    case VALUE_REAL: case VALUE_BOOL: case VALUE_INT64: case VALUE_PTR: case VALUE_REF: size += 8; break;
    case VALUE_INT32: size += 4; break;
    case VALUE_STRING: {
        auto zero = std::find(b.begin() + long(pos + 4), b.end(), 0);
        if (zero == b.end()) return 0;
        // Text has no stored length and ends at its zero byte. For "ab" at pos 0 the zero is at
        // index 6, so the size is 6 + 1 - 0 = 7, kind and closing zero included. This replaces the
        // 4 set above and does not add to it.
        size = size_t(zero - b.begin()) + 1 - pos;
        break;
    }
    case VALUE_ARRAY: {
        if (pos + 8 > b.size()) return 0;
        int32_t n;
        std::memcpy(&n, b.data() + pos + 4, 4);
        size += 4;
        for (int32_t i = 0; i < n; ++i) {
            const size_t element = ValueSize(b, pos + size);
            // Passes the failure up. Adding 0 instead would measure the next element at the same
            // place again.
            if (element == 0) return 0;
            size += element;
        }
        break;
    }
    // Undefined has no payload, so its kind is the whole value.
    default: break;
    }
    // The one bounds check for the fixed-size payloads, which were added above without looking at
    // the end of the data.
    return pos + size <= b.size() ? size : 0;
}

// The variable section of a record (from offset): slot id -> its bytes (slot and value).
// The order of variables follows the variable map's storage, so they are compared by slot.
std::map<int32_t, Bytes> VariablesBySlot(const Bytes& record, size_t offset)
{
    std::map<int32_t, Bytes> out;
    while (offset < record.size()) {
        int32_t slot;
        std::memcpy(&slot, record.data() + offset, 4);
        const size_t value = ValueSize(record, offset + 4);
        EXPECT_NE(value, 0u) << "value of slot " << slot << " runs past the record";
        // Without a size the start of the next variable is unknown, so the walk ends and what was
        // found so far is returned.
        if (value == 0) break;
        out[slot] = Bytes(record.begin() + long(offset), record.begin() + long(offset + 4 + value));
        offset += 4 + value;
    }
    return out;
}

// Which 4-byte field first differs, for readable failures.
::testing::AssertionResult SameFields(const Bytes& got, const uint8_t* want, size_t size)
{
    if (got.size() < size) return ::testing::AssertionFailure() << "record has " << got.size() << " bytes, want " << size;
    for (size_t i = 0; i < size; ++i)
        if (got[i] != want[i]) return ::testing::AssertionFailure() << "field " << i / 4 + 1 << " differs";
    return ::testing::AssertionSuccess();
}

bool ReadRecord(CInstance* inst, const Bytes& bytes, bool addToObject)
{
    // The buffer works on writable memory, and the packed arrays and the cases are const. The copy
    // has to live until DeSerialise returns.
    Bytes copy = bytes;
    // Exactly as long as the record, so the end of the buffer is the end of the record. The
    // damaged cases depend on this to be noticed.
    IBuffer buffer(copy.data(), int(copy.size()), eBuffer_Format_Fixed, 1, false);
    return inst->DeSerialise(&buffer, addToObject);
}

// ---------------------------------------------------------------- fixture

class InstanceSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values are read before anything is set up, because TearDown uses them to restore
        // what was there.
        m_hadNames = Code_Variable_InstanceTableExists();
        m_option = g_subFunctionsOption;
        MakeGlobalRoot();
        Object_Init();
        m_ship = g_ObjectHash->FindObject(Object_Add());
        m_door = g_ObjectHash->FindObject(Object_Add());
        // The packed records refer to these types by number, so the ids are asserted and not just
        // assumed.
        ASSERT_EQ(m_ship->m_ID, 0);
        ASSERT_EQ(m_door->m_ID, 1);
        m_ship->SetName("obj_ship");
        m_door->SetName("obj_door");
        // The packed plain record has sprite index 0, and the dump prints this name beside it.
        ASSERT_EQ(Sprite_AddEmpty("spr_ship"), 0);
    }

    void TearDown() override
    {
        // Instances go before the object types and sprites they refer to.
        FINALIZE_Instance_Class();
        FINALIZE_Object_Main();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        g_ActiveListDirty = false;
        g_DeactiveListDirty = false;
        g_subFunctionsOption = m_option;
        // Variable names are shared with other tests of the process, so they are freed only if no
        // table existed before this one started.
        if (!m_hadNames) Code_Variable_Free();
    }

    CInstance* Make(CObjectTW* type = nullptr, bool addToObject = true)
    {
        // Type 50 is never registered here, so an instance made without a type has none to bind
        // to. Ids start at 100001 and differ within a test. Tests do not delete what they get;
        // clearing up is left to TearDown.
        return new CInstance(0.0f, 0.0f, 100000 + m_nextId++, type != nullptr ? type->m_ID : 50, addToObject);
    }

    CObjectTW* m_ship = nullptr;
    CObjectTW* m_door = nullptr;
    bool m_hadNames = false;
    int32_t m_option = 0;
    int m_nextId = 1;
};

// ---------------------------------------------------------------- writing

TEST_F(InstanceSave, PlainRecordIsTheFixedFieldsInTableOrder)
{
    CInstance* inst = Make(m_ship);
    Apply(inst, false);
    const Bytes record = Serialised(inst);
    // Checked apart from the bytes, since SameFields would accept a record with extra data at its
    // end.
    EXPECT_EQ(record.size(), kFixedSize);
    EXPECT_TRUE(SameFields(record, kPlainRecord, sizeof(kPlainRecord)));
}

TEST_F(InstanceSave, PathRecordFollowsItsFlagAndEveryVariableFollowsTheCount)
{
    CInstance* inst = Make(m_door);
    Apply(inst, true);
    SetPathVariables(inst);
    const Bytes record = Serialised(inst);
    ASSERT_TRUE(SameFields(record, kPathRecordHead, sizeof(kPathRecordHead)));
    EXPECT_EQ(sizeof(kPathRecordHead), kFixedSize + kPathSize);

    std::map<int32_t, Bytes> want;
    for (size_t k = 0; k < std::size(kPathRecordVariables); ++k) want[kPathRecordVariables[k].slot] = PackedVariable(k);
    // The head is compared byte by byte, the variables by slot, because their order in the record
    // is not fixed.
    EXPECT_EQ(VariablesBySlot(record, sizeof(kPathRecordHead)), want);
}

TEST_F(InstanceSave, AnOutOfDateBoxIsRecomputedBeforeItIsWritten)
{
    const int sprite = Sprite_AddEmpty("spr_box");
    CSprite* data = Sprite_Data(sprite);
    data->i_numb = 1;
    data->i_bbox = {0.0f, 0.0f, 15.0f, 7.0f};
    data->i_colkind = COLKIND_BOX;
    CInstance* inst = Make(m_ship);
    inst->SetSpriteIndex(sprite);
    inst->SetPosition(100.0f, 50.0f);
    // A box that cannot be mistaken for the right answer. It is written straight to the member, so
    // the out-of-date flag left by the setters stays on, as the next line makes sure.
    inst->i_bbox = {-1.0f, -1.0f, -1.0f, -1.0f};
    ASSERT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);

    const Bytes record = Serialised(inst);
    uint32_t flags;
    std::memcpy(&flags, record.data() + 4, 4);
    EXPECT_EQ(flags & INSTFLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(flags, inst->m_Instflags);
    float box[4];
    std::memcpy(box, record.data() + 26 * 4, sizeof(box));
    // The sprite's box starts at 0, 0 and the instance stands at 100, 50, so left is 0 + 100 and
    // top is 0 + 50. Right and bottom are held against the instance's own box and not against
    // fixed numbers.
    EXPECT_EQ(box[0], 100.0f);   // left, right, top, bottom
    EXPECT_EQ(box[1], inst->i_bbox.right);
    EXPECT_EQ(box[2], 50.0f);
    EXPECT_EQ(box[3], inst->i_bbox.bottom);
    EXPECT_GT(box[1], box[0]);
}

// ---------------------------------------------------------------- reading

TEST_F(InstanceSave, ReadingThePackedRecordsSetsEveryField)
{
    // Made with the other type on purpose: the record names type 0, so the check of m_pObject
    // shows that reading rebinds the instance.
    CInstance* plain = Make(m_door);
    ASSERT_TRUE(ReadRecord(plain, Bytes(kPlainRecord, kPlainRecord + sizeof(kPlainRecord)), true));
    ExpectState(plain, false);
    EXPECT_EQ(plain->m_pObject, m_ship);
    EXPECT_EQ(plain->pPath, nullptr);
    // Binding the object type leaves the box to be brought up to date.
    EXPECT_EQ(plain->m_Instflags, kPlain.flags | INSTFLAG_BBOX_DIRTY);

    CInstance* path = Make(m_ship);
    // The layer bit is not taken from a record. The expected flags contain it, so the instance has
    // to have it beforehand.
    path->m_Instflags |= INSTFLAG_ON_LAYER;
    // A recorded variable replaces the instance's; one the record lacks stays.
    RValue old;
    SetUndefined(&old);
    QFCreateString(&old, "old");
    COPY_RValue(path->InternalGetQFVar(100001), &old);
    FREE_RValue(&old);
    RValue kept = Real(9);
    COPY_RValue(path->InternalGetQFVar(100050), &kept);

    ASSERT_TRUE(ReadRecord(path, PathRecord(), true));
    ExpectState(path, true);
    EXPECT_EQ(path->m_pObject, m_door);
    EXPECT_EQ(path->m_Instflags, kPath.flags | INSTFLAG_BBOX_DIRTY);
    ASSERT_NE(path->pPath, nullptr);
    EXPECT_EQ(std::memcmp(path->pPath, &kPathData, sizeof(kPathData)), 0);
    ExpectPathVariables(path);
    EXPECT_EQ(path->InternalReadQFVar(100050)->val, 9.0);
    // Eight variables from the record plus slot 100050. Slot 100001 was in both and counts once.
    EXPECT_EQ(path->m_qfvarsMap->m_numUsed, 9);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(InstanceSave, RoundTripGivesTheSameRecord)
{
    // An object index that names no object type: binding changes nothing the record holds.
    CInstance* from = Make();
    Apply(from, true);
    // Apply has just set the index to 1, which would bind to the door type and mark the box out of
    // date, changing the flags field of the second record.
    from->i_objectindex = 50;
    // NaN and negative zero defeat ordinary comparison: NaN is unequal to itself and -0.0 equals
    // 0.0. They are therefore checked with isnan and signbit below, and again as raw bytes.
    from->i_xstart = std::nanf("");
    from->i_imageangle = -0.0f;
    SetPathVariables(from);
    const Bytes first = Serialised(from);

    CInstance* to = Make(m_ship);
    to->m_Instflags |= INSTFLAG_ON_LAYER;   // the one bit the record does not bring
    Bytes copy = first;
    IBuffer buffer(copy.data(), int(copy.size()), eBuffer_Format_Fixed, 1, false);
    ASSERT_TRUE(to->DeSerialise(&buffer, true));
    // The reader must stop exactly behind the record, so that whatever follows it in a longer
    // buffer is read from the right place.
    EXPECT_EQ(buffer.m_Tell, int32_t(first.size()));
    EXPECT_EQ(to->m_pObject, nullptr);
    EXPECT_FALSE(m_ship->m_Instances.Contains(to));
    EXPECT_TRUE(std::isnan(to->i_xstart));
    EXPECT_TRUE(std::signbit(to->i_imageangle));

    const Bytes second = Serialised(to);
    const size_t head = kFixedSize + kPathSize;
    ASSERT_GE(second.size(), head);
    EXPECT_TRUE(SameFields(second, first.data(), head));
    EXPECT_EQ(VariablesBySlot(second, head), VariablesBySlot(first, head));
}

// Made again and read back on a heap full of a pattern, the record's bytes are the
// same: no field of it is left unwritten.
TEST_F(InstanceSave, SavedBytesDoNotDependOnWhatTheHeapHeld)
{
    // As in the round trip: an object index that names no object type, so binding
    // leaves the box as the record has it.
    const auto made = [&] {
        CInstance* inst = Make();
        Apply(inst, true);
        inst->i_objectindex = 50;
        SetPathVariables(inst);
        return inst;
    };
    const Bytes first = Serialised(made());
    const size_t head = kFixedSize + kPathSize;
    // Done before the instance is made, so its memory comes from blocks holding the pattern. A
    // member that nobody sets would then carry pattern bytes into the record and differ from the
    // first one.
    FillFreedHeapWithPattern();
    const Bytes again = Serialised(made());
    // Here even the variables are compared in place, as both instances had them set in the same
    // order. The loaded instance below is compared by slot instead.
    EXPECT_TRUE(SameFields(again, first.data(), first.size())) << "made again";
    EXPECT_EQ(again.size(), first.size());
    FillFreedHeapWithPattern();
    CInstance* to = Make(m_ship);
    to->m_Instflags |= INSTFLAG_ON_LAYER;   // the one bit the record does not bring
    Bytes copy = first;
    IBuffer buffer(copy.data(), int(copy.size()), eBuffer_Format_Fixed, 1, false);
    ASSERT_TRUE(to->DeSerialise(&buffer, true));
    const Bytes loaded = Serialised(to);
    ASSERT_GE(loaded.size(), head);
    EXPECT_TRUE(SameFields(loaded, first.data(), head)) << "loaded";
    EXPECT_EQ(VariablesBySlot(loaded, head), VariablesBySlot(first, head)) << "loaded";
}

TEST_F(InstanceSave, ObjectListsTakeTheInstanceOnlyWhenAskedAndActive)
{
    struct Case {
        bool addToObject;
        bool deactivated;
        bool listed;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "addToObject " << c.addToObject << ", deactivated " << c.deactivated);
        Bytes record(kPlainRecord, kPlainRecord + sizeof(kPlainRecord));
        // The bit is put into the record and not into the instance, so it is the recorded state
        // that decides about the lists.
        if (c.deactivated) Put32(record, 4, int32_t(kPlain.flags | INSTFLAG_DEACTIVATED));
        CInstance* inst = Make(m_door);
        ASSERT_TRUE(ReadRecord(inst, record, c.addToObject));
        EXPECT_EQ(inst->m_pObject, m_ship);
        EXPECT_EQ(m_ship->m_Instances.Contains(inst), c.listed);
        EXPECT_EQ(m_ship->m_Instances_Recursive.Contains(inst), c.listed);
        // The instance was made with the door type and has to leave its list in each case, even
        // where it does not enter the other one.
        EXPECT_FALSE(m_door->m_Instances.Contains(inst));
        EXPECT_EQ((inst->m_Instflags & INSTFLAG_DEACTIVATED) != 0, c.deactivated);
    }
}

TEST_F(InstanceSave, TheLayerBitStaysTheInstancesOwn)
{
    // The four combinations show that the result follows the instance's bit and ignores the
    // recorded one.
    for (bool instanceOnLayer : {false, true}) {
        for (bool recordOnLayer : {false, true}) {
            SCOPED_TRACE(testing::Message() << "instance " << instanceOnLayer << ", record " << recordOnLayer);
            Bytes record(kPlainRecord, kPlainRecord + sizeof(kPlainRecord));
            Put32(record, 4, int32_t(recordOnLayer ? kPlain.flags | INSTFLAG_ON_LAYER : kPlain.flags));
            CInstance* inst = Make();
            if (instanceOnLayer) inst->m_Instflags |= INSTFLAG_ON_LAYER;
            ASSERT_TRUE(ReadRecord(inst, record, true));
            EXPECT_EQ((inst->m_Instflags & INSTFLAG_ON_LAYER) != 0, instanceOnLayer);
        }
    }
}

TEST_F(InstanceSave, VisibleAndPersistentComeFromTheirOwnFields)
{
    // The fields, not the recorded flags (nor the object type), decide.
    Bytes record(kPlainRecord, kPlainRecord + sizeof(kPlainRecord));
    Put32(record, 30 * 4, 0);   // persistent
    Put32(record, 31 * 4, 5);   // visible: any non-zero
    Put32(record, 4, int32_t(kPlain.flags & ~uint32_t(INSTFLAG_VISIBLE)));
    CInstance* inst = Make();
    ASSERT_TRUE(ReadRecord(inst, record, true));
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_PERSISTENT, 0u);
    EXPECT_NE(inst->m_Instflags & INSTFLAG_VISIBLE, 0u);
}

TEST_F(InstanceSave, PathPositionsAreClampedAndAMissingPathRecordKeepsTheInstances)
{
    struct Case {
        float position, previous;
        float wantPosition, wantPrevious;
    };
    const Case cases[] = {{1.5f, -0.5f, 1.0f, 0.0f}, {0.75f, 0.5f, 0.75f, 0.5f}, {-3.0f, 7.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ", " << c.previous);
        Bytes record = PathHead(0);
        float f[2] = {c.position, c.previous};
        // Skips the flag and i_pathindex, 4 bytes each, and overwrites the two positions that
        // follow. In the first case 1.5 becomes 1 and -0.5 becomes 0.
        std::memcpy(record.data() + kPathFlagOffset + 8, f, sizeof(f));
        CInstance* inst = Make();
        ASSERT_TRUE(ReadRecord(inst, record, true));
        ASSERT_NE(inst->pPath, nullptr);
        EXPECT_EQ(inst->pPath->i_pathposition, c.wantPosition);
        EXPECT_EQ(inst->pPath->i_pathpositionprevious, c.wantPrevious);
    }

    // Any flag but 0 says a path record follows.
    CInstance* flagOne = Make();
    ASSERT_TRUE(ReadRecord(flagOne, PathHead(0), true));
    ASSERT_NE(flagOne->pPath, nullptr);
    for (int32_t flag : {2, -1}) {
        SCOPED_TRACE(flag);
        Bytes record = PathHead(0);
        Put32(record, kPathFlagOffset, flag);
        CInstance* inst = Make();
        ASSERT_TRUE(ReadRecord(inst, record, true));
        ASSERT_NE(inst->pPath, nullptr);
        EXPECT_EQ(inst->pPath->i_pathindex, flagOne->pPath->i_pathindex);
        EXPECT_EQ(inst->pPath->i_pathspeed, flagOne->pPath->i_pathspeed);
    }

    CInstance* inst = Make();
    // Gives the instance path data of its own. The plain record has none, and reading it must
    // leave index 9 and position 0.5 alone.
    inst->SetPathIndex(9);
    inst->SetPathPosition(0.5f);
    ASSERT_TRUE(ReadRecord(inst, Bytes(kPlainRecord, kPlainRecord + sizeof(kPlainRecord)), true));
    ASSERT_NE(inst->pPath, nullptr);
    EXPECT_EQ(inst->pPath->i_pathindex, 9);
    EXPECT_EQ(inst->pPath->i_pathposition, 0.5f);
}

// ---------------------------------------------------------------- damaged records

TEST_F(InstanceSave, DamagedRecordsAreReportedAndChangeNothing)
{
    const Bytes good = PathRecord();
    const size_t head = sizeof(kPathRecordHead);
    auto cut = [&good](size_t size) { return Bytes(good.begin(), good.begin() + long(size)); };
    // The packed variables, by their position in the record.
    size_t starts[std::size(kPathRecordVariables) + 1] = {head};
    for (size_t k = 0; k < std::size(kPathRecordVariables); ++k) starts[k + 1] = starts[k] + kPathRecordVariables[k].size;
    auto withSlot = [&good, &starts](size_t k, int32_t slot) {
        Bytes b = good;
        Put32(b, starts[k], slot);
        return b;
    };
    auto withKind = [&good, &starts](size_t k, uint32_t kind) {
        Bytes b = good;
        // The kind comes right after the 4-byte slot id.
        Put32(b, starts[k] + 4, int32_t(kind));
        return b;
    };
    // A record with a single variable, for values that the packed data does not contain. The slot
    // is valid, so the report must be about the value.
    auto oneVariable = [](Bytes value) { return Join({PathHead(1), S32(100000), value}); };

    struct Case {
        const char* what;
        Bytes record;
        const char* report;
    };
    // Cuts are placed on field borders and inside fields, and each must name the field that could
    // not be read in full. "Into an array" cuts 30 bytes into variable 3: slot, kind and length
    // (12), a real (12), the kind of the text (4) and "ab" (2), which leaves out just the closing
    // zero. The eight packed variables make up the 150 bytes in the count reports.
    const Case cases[] = {
        {"empty", {}, "Saved instance is damaged: the record ends in i_id"},
        {"half an id", cut(2), "Saved instance is damaged: the record ends in i_id"},
        {"id only", cut(4), "Saved instance 100124 is damaged: the record ends in m_Instflags"},
        {"up to x", cut(14 * 4), "Saved instance 100124 is damaged: the record ends in i_y"},
        {"into the alarms", cut(35 * 4 + 1), "Saved instance 100124 is damaged: the record ends in i_timer[3]"},
        {"no path flag", cut(kPathFlagOffset), "Saved instance 100124 is damaged: the record ends in the path flag"},
        {"path flag only", cut(kPathFlagOffset + 4), "Saved instance 100124 is damaged: the record ends in i_pathindex"},
        {"into the path", cut(kPathFlagOffset + 4 + 5 * 4), "Saved instance 100124 is damaged: the record ends in i_pathorientation"},
        {"no variable count", cut(head - 2), "Saved instance 100124 is damaged: the record ends in the variable count"},
        {"count without variables", cut(head + 2), "Saved instance 100124 is damaged: 8 variables in 2 bytes"},
        {"into a slot id", cut(starts[6] + 2), "Saved instance 100124 is damaged: the record ends in variable 6 of 8"},
        {"into an array", cut(starts[3] + 30), "Saved instance 100124 is damaged: the value of variable 3 (slot 100003) is damaged"},
        {"into the last payload", cut(good.size() - 3), "Saved instance 100124 is damaged: the value of variable 7 (slot 100007) is damaged"},
        {"huge count", Join({PathHead(INT32_MAX), Bytes(good.begin() + long(head), good.end())}),
         "Saved instance 100124 is damaged: 2147483647 variables in 150 bytes"},
        {"negative count", Join({PathHead(-1), Bytes(good.begin() + long(head), good.end())}),
         "Saved instance 100124 is damaged: -1 variables in 150 bytes"},
        {"negative slot", withSlot(0, -1), "Saved instance 100124 is damaged: variable 0 has slot id -1"},
        {"slot the map cannot key", withSlot(2, INT32_MAX), "Saved instance 100124 is damaged: variable 2 has slot id 2147483647"},
        {"unknown kind", withKind(2, 99), "Saved instance 100124 is damaged: the value of variable 2 (slot 100002) is of no known kind"},
        {"kind whose low bits say string", withKind(6, 0x21), "Saved instance 100124 is damaged: the value of variable 6 (slot 100006) is of no known kind"},
        {"unknown kind in an array", oneVariable(Join({S32(VALUE_ARRAY), S32(1), S32(99)})),
         "Saved instance 100124 is damaged: the value of variable 0 (slot 100000) is of no known kind"},
        {"array longer than the data", oneVariable(Join({S32(VALUE_ARRAY), S32(1 << 28)})),
         "Saved instance 100124 is damaged: the value of variable 0 (slot 100000) is damaged"},
        {"text without its end", oneVariable(Join({S32(VALUE_STRING), Bytes{'a', 'b', 'c', 'd'}})),
         "Saved instance 100124 is damaged: the value of variable 0 (slot 100000) is damaged"},
    };

    // Given path data and a variable in slot 100001, which the damaged records also contain, so a
    // reader that stored values before finding the damage would be caught by the byte comparison.
    CInstance* inst = Make(m_ship);
    Apply(inst, false);
    inst->SetPathIndex(9);
    RValue keep;
    SetUndefined(&keep);
    QFCreateString(&keep, "keep");
    COPY_RValue(inst->InternalGetQFVar(100001), &keep);
    FREE_RValue(&keep);
    // One snapshot serves all cases, so a change made by one record also fails the cases after it.
    const Bytes before = Serialised(inst);
    const int32_t listed = m_ship->m_Instances.m_Count;

    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each record is read twice, as the first call may not return from its report and then
        // leaves read at true. The second call, with errors suppressed, supplies the result that
        // is checked.
        bool read = true;
        const std::string report = errors.During([&] { read = ReadRecord(inst, c.record, true); });
        // Where the report returns (errors suppressed), the reader says it failed.
        ErrorCapture::Suppressed([&] { read = ReadRecord(inst, c.record, true); });
        EXPECT_FALSE(read);
        // Searched for and not compared as a whole, so the message may have other text around it.
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_EQ(Serialised(inst), before);
        EXPECT_EQ(inst->m_pObject, m_ship);
        EXPECT_EQ(m_ship->m_Instances.m_Count, listed);
        EXPECT_FALSE(m_door->m_Instances.Contains(inst));
    }
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// ---------------------------------------------------------------- dump

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text ends without a line break";
    return lines;
}

TEST_F(InstanceSave, DumpWritesTheFieldsThenEverySetVariable)
{
    // TearDown puts back the value that SetUp stored.
    g_subFunctionsOption = 1;
    CInstance* inst = Make(m_ship);
    Apply(inst, false);
    // Truncation and rounding down differ for negative edges: -60.5 has to give -60, not -61.
    inst->i_bbox = {300.75f, -60.5f, 340.25f, std::nanf("")};   // edges cut toward zero; NaN as 0
    // Slots are allocated by name here, because the dump shows names and not slot ids. As in
    // SetPathVariables, the value passed in is freed.
    auto set = [inst](const char* name, RValue value) {
        COPY_RValue(inst->InternalGetQFVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name)), &value);
        FREE_RValue(&value);
    };
    set("score", Real(12));
    set("ratio", Real(0.5));
    RValue label;
    SetUndefined(&label);
    QFCreateString(&label, "go");
    set("label", label);
    inst->InternalGetQFVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "never_set"));   // unset: not shown

    TErrStreamConsole console;
    inst->Dump(console);
    // Has to stop the test, since a std::string cannot be made from a null pointer.
    ASSERT_NE(console.Text(), nullptr);
    std::vector<std::string> lines = Lines(console.Text());

    const std::vector<std::string> fields = {
        "i_id                   = 100123",
        "i_spriteindex          = 0(spr_ship)",
        "i_imageindex           = 2.500000",
        "i_imagespeed           = 0.250000",
        "i_imagescalex          = -1.500000",
        "i_imagescaley          = 2.000000",
        "i_imageangle           = 90.500000",
        "i_imagealpha           = 0.750000",
        "i_imageblend           = 16744512",
        "i_maskindex            = -1",
        "i_depth                = -100.000000",
        "i_x                    = 320.250000",
        "i_y                    = -48.500000",
        "i_xstart               = 16.000000",
        "i_ystart               = 32.000000",
        "i_xprevious            = 319.250000",
        "i_yprevious            = -47.500000",
        "i_direction            = 135.000000",
        "i_speed                = 3.500000",
        "i_friction             = 0.125000",
        "i_gravitydir           = 270.000000",
        "i_gravity              = 0.500000",
        "i_hspeed               = -2.500000",
        "i_vspeed               = 2.500000",
        "i_bbox.left            = 300",
        "i_bbox.right           = 340",
        "i_bbox.top             = -60",
        "i_bbox.bottom          = 0",
        "i_objindex             = 0",
        "i_timer[0]           = -1",
        "i_timer[1]           = 0",
        "i_timer[2]           = 5",
        "i_timer[3]           = 30",
        "i_timer[4]           = -1",
        "i_timer[5]           = -1",
        "i_timer[6]           = 7",
        "i_timer[7]           = -1",
        "i_timer[8]           = -1",
        "i_timer[9]           = 100",
        "i_timer[10]           = -1",
        "i_timer[11]           = 1000000",
    };
    // The 41 field lines and three variables. It is an ASSERT because the loop below indexes lines
    // by the length of fields.
    ASSERT_EQ(lines.size(), fields.size() + 3);
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(lines[i], fields[i]);
    // Variables follow in the map's storage order.
    std::vector<std::string> variables(lines.begin() + long(fields.size()), lines.end());
    std::sort(variables.begin(), variables.end());
    // Sorted to be independent of the storage order. Text appears in quotes, a whole real without
    // decimals and a fractional one with six, unlike the float fields above, which show six in
    // either case.
    EXPECT_EQ(variables, (std::vector<std::string>{"label = \"go\"", "ratio = 0.500000", "score = 12"}));
}

}  // namespace
