// The thin layer the game's code stands on: values, variables, calls, struct and array
// literals, each a few lines over the compiled-code interface (builtins/compiled.h). It
// never goes around the runtime: every operation is the runtime's own, so comparisons,
// conversions, errors and the collector's bookkeeping are as for any script.
//
// A game function reads like the script it stands for:
//     QFRValue& tws_Script_lang_cache(CInstance* self, CInstance* other, QFRValue& result, int, QFRValue**)
//     {
//         SQFStackTrace frame("tws_Script_lang_cache", 1);
//         SetGlobal(v_lang_now, Index(Global(v_lang_tbl), Global(v_lang)));
//         return result;
//     }
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "builtins/compiled.h"
#include "script/script_main.h"
#include "support/game_link.h"

// The parameters of every script function and event handler, as the runtime calls them.
#define SCRIPT_PARAMS                                                                                        \
    [[maybe_unused]] CInstance *self, [[maybe_unused]] CInstance *other, [[maybe_unused]] QFRValue &result, \
        [[maybe_unused]] int argc, [[maybe_unused]] QFRValue **args
#define EVENT_PARAMS [[maybe_unused]] CInstance *self, [[maybe_unused]] CInstance *other
// Declares one of the game's script functions for the units that call it.
#define DECLARE_SCRIPT(name) QFRValue& name(SCRIPT_PARAMS)

// ---------------------------------------------------------------- values

// A constant text: shares the text, never copied or freed (for literals only).
inline QFRValue Str(const char* constantText) { return QFRValue(constantText, true); }

// Asset types of a packed asset reference (the type in bits 24-31).
enum GameAssetType {
    kAssetObject = 0,
    kAssetSprite = 1,
    kAssetSound = 2,
    kAssetRoom = 3,
    kAssetScript = 5,
    kAssetFont = 6,
    kAssetShader = 8,
};
inline QFRValue AssetRef(GameAssetType type, int index) { return QFRValue(int(uint32_t(type) << 24 | uint32_t(index)), true); }

inline QFRValue Undefined()
{
    QFRValue value;
    SetUndefined(&value);
    return value;
}

inline QFRValue ToValue(const QFRValue& value) { return value; }
inline QFRValue ToValue(double x) { return QFRValue(x); }
inline QFRValue ToValue(int n) { return QFRValue(n); }
inline QFRValue ToValue(bool b) { return QFRValue(b); }
inline QFRValue ToValue(const char* constantText) { return Str(constantText); }

// Argument i of a call, undefined when the caller left it out.
inline QFRValue Arg(int argc, QFRValue** args, int i) { return i < argc ? *args[i] : Undefined(); }
inline bool IsUndefined(const QFRValue& value) { return value.kind == VALUE_UNDEFINED || value.kind == VALUE_UNSET; }
// An optional argument: absent or undefined takes the default.
inline QFRValue ArgOr(int argc, QFRValue** args, int i, const QFRValue& fallback)
{
    return i < argc && !IsUndefined(*args[i]) ? *args[i] : fallback;
}

// The arguments of a script that declares Declared of them and only reads them, those
// the caller left out read as undefined. Nothing is copied: a script that never writes
// its arguments has no use for a block of its own.
template <int Declared>
class ScriptArgs {
public:
    ScriptArgs(int argc, QFRValue** args) : m_args(args)
    {
        if (argc >= Declared) return;
        static const QFRValue undefined = Undefined();
        for (int i = 0; i < Declared; ++i) m_padded[i] = i < argc ? args[i] : &undefined;
        m_args = m_padded;
    }
    const QFRValue& operator[](int i) const { return *m_args[i]; }

private:
    const QFRValue* m_padded[Declared];
    const QFRValue* const* m_args;
};

// ---------------------------------------------------------------- variables

// A global variable, created undefined when absent. Store structs, arrays and methods
// with SetGlobal, which names the global struct as the store's owner for the collector.
QFRValue& GlobalSlow(const GameVar& var);
[[gnu::always_inline]] inline QFRValue& Global(const GameVar& var)
{
    // The global struct's own variable where the last read found it, while the struct's
    // map has let no value slot go since (its token the same): a plain value there is
    // what the prototype walk would give. GlobalSlow finds it again.
    const StructVarsMap* map = g_pGlobal->m_qfvarsMap;
    if (map != nullptr && map->m_token == var.globalToken()) [[likely]] {
        RValue* value = var.globalValue();
        if (!IsPropertyValue(*value)) [[likely]] return *static_cast<QFRValue*>(value);
    }
    return GlobalSlow(var);
}
void SetGlobal(const GameVar& var, const QFRValue& value);

// A member of a struct or instance value (along its prototype chain); reading one of
// anything else reports the runtime's error. Always inline: the game reads struct
// fields in its inner loops, and the read's own fast path is inline. A struct's own
// field holding a plain value or a struct is the whole read; every other goes the
// whole way out of line, and its result comes back as contents, so the member read
// stays in registers either way.
RValue MemberSlow(const QFRValue& holder, const GameVar& var);
[[gnu::always_inline]] inline QFRValue Member(const QFRValue& holder, const GameVar& var)
{
    RValue contents;
    if (!QFTWS_ReadPlainField(holder, var.slot(), contents, var.hint())) [[unlikely]] contents = MemberSlow(holder, var);
    return QFRValue::Adopt(contents);
}
// Members of one struct or instance value read one after another, each as Member
// reads it: what is checked of the holder (a struct, its variable map) is checked once
// for all of them, and a field holding a plain value is copied from its place on the
// map's shape. Every other read, and every read of anything but a struct, is Member's.
class FieldReader {
public:
    [[gnu::always_inline]] explicit FieldReader(const QFRValue& holder) : m_holder(holder)
    {
        const QFObjectBase* obj = holder.Kind() == VALUE_OBJECT ? holder.pObj : nullptr;
        m_struct = obj != nullptr && obj->m_kind == OBJECT_KIND_STRUCT ? obj : nullptr;
    }
    [[gnu::always_inline]] QFRValue operator[](const GameVar& var) const
    {
        // The map is looked at on every read: only a read of it is certain not to move it.
        const StructVarsMap* map = m_struct != nullptr ? m_struct->m_qfvarsMap : nullptr;
        const RValue* field = map != nullptr && var.slot() >= 0 ? map->FindHinted(var.slot(), *var.hint()) : nullptr;
        RValue contents;
        contents.v64 = 0;
        SetTag(contents, Tag(VALUE_REAL));
        if (field != nullptr && CopyPlainValue(&contents, field)) [[likely]] {
            ClearReadFlags();
            return QFRValue::Adopt(contents);
        }
        return Member(m_holder, var);
    }
private:
    const QFRValue& m_holder;
    const QFObjectBase* m_struct;
};

// A field as a scan's plain test reads it: a flagless real, or, where a truth is read,
// a real or a bool (its 0 or 1). The kind is the caller's, fixed where the test is
// written, so that a read is one test of the tag. A field of any other kind reads
// nothing and gives false: the caller then reads the record the whole way.
[[gnu::always_inline]] inline bool ReadPlainReal(const RValue& field, double& out)
{
    if (TagOf(field) != Tag(VALUE_REAL)) [[unlikely]] return false;
    out = field.val;
    return true;
}
[[gnu::always_inline]] inline bool ReadPlainTruth(const RValue& field, double& out)
{
    const uint64_t tag = TagOf(field);
    if (tag != Tag(VALUE_REAL) && tag != Tag(VALUE_BOOL)) [[unlikely]] return false;
    out = field.val;
    return true;
}

// N fields of the records a scan reads, the names fixed where the scan is written: a
// record on the shape its site knows is opened with one check of the shape, and each
// field is read at its offset on it (ShapedFieldSite), in the order the test needs
// them. A record the site cannot read so reads nothing: the caller then reads it the
// whole way.
template <size_t N>
class PlainRecordFields {
public:
    template <class... Fields>
    explicit PlainRecordFields(ShapedFieldSite<N>& site, const Fields&... fields)
        : m_site(site), m_known(site), m_slots{fields.slot()...}
    {
        static_assert(sizeof...(Fields) == N);
    }
    [[gnu::always_inline]] bool Open(const QFRValue& record)
    {
        m_base = m_site.BaseThrough(m_known, record, m_slots);
        if (m_base == 0) [[unlikely]] return false;
        ClearReadFlags();
        return true;
    }
    // Field k of the record opened last, as ReadPlainReal reads it.
    [[gnu::always_inline]] bool Real(size_t k, double& out) const { return ReadPlainReal(m_known.Field(m_base, k), out); }

    // For a scan (ScanRecords): the site's shape and offsets, and what the site learns
    // of a record on another shape, with the record's base on it (0 when it has none).
    const ShapedFieldSite<N>& Known() const { return m_known; }
    struct Taught {
        uintptr_t base;
        ShapedFieldSite<N> known;
    };
    [[gnu::noinline]] Taught Teach(const RValue& record) const
    {
        const uintptr_t base = m_site.Base(record, m_slots);
        return {base, m_site};
    }

private:
    ShapedFieldSite<N>& m_site;
    ShapedFieldSite<N> m_known;                  // the site's copy the loop reads through
    const int m_slots[N];
    uintptr_t m_base = 0;
};

// The members of one record read and written one after another, as Member and
// SetMember read and write them, with the record's shape checked once for all of them
// (ShapedFieldSite): a field holding a plain value is copied from its place on the
// shape, and a plain value written over one is stored there. Every other access, and
// every access to a record the site cannot open, goes the whole way, after which the
// record is opened again. Code that runs a script or a built-in between two accesses
// opens it again too (Reopen): that code could give the record a name, and so a new
// shape.
template <size_t N>
class ShapedRecord {
public:
    ShapedRecord(ShapedFieldSite<N>& site, const GameVar* const (&vars)[N]) : m_site(site), m_known(site), m_vars(vars)
    {
        for (size_t k = 0; k < N; ++k) m_slots[k] = vars[k]->slot();
    }
    ShapedRecord(const ShapedRecord&) = delete;
    ShapedRecord& operator=(const ShapedRecord&) = delete;

    // The record stays the caller's: it outlives every access until the next Open.
    [[gnu::always_inline]] void Open(const QFRValue& record)
    {
        m_record = &record;
        Reopen();
    }
    // A read in place can fail in no way and so sets no flag: the reads of an open
    // record start without them, as Member's do, cleared once at the opening.
    [[gnu::always_inline]] void Reopen()
    {
        m_base = m_site.BaseThrough(m_known, *m_record, m_slots);
        ClearReadFlags();
    }
    // Whether the record is on the shape the site knows, its fields at their places.
    [[gnu::always_inline]] bool Opened() const { return m_base != 0; }
    // Field k in place, for a record Opened: what a plain test looks at before it reads,
    // and where a typed loop stores a real over a field that StoresInPlace.
    [[gnu::always_inline]] const RValue& Peek(size_t k) const { return m_known.Field(m_base, k); }
    [[gnu::always_inline]] RValue& PeekToWrite(size_t k) { return m_known.FieldToWrite(m_base, k); }

    [[gnu::always_inline]] QFRValue operator[](size_t k)
    {
        if (m_base != 0) [[likely]] {
            RValue contents;
            contents.v64 = 0;
            SetTag(contents, Tag(VALUE_REAL));
            if (CopyPlainValue(&contents, &m_known.Field(m_base, k))) [[likely]] return QFRValue::Adopt(contents);
        }
        // A record the site cannot open (a struct whose map left its shape, as a palette
        // given its stage's water does): Member's own read in place runs nothing, so
        // the record needs no opening again after it.
        RValue contents;
        const GameVar& var = *m_vars[k];
        if (QFTWS_ReadPlainField(*m_record, var.slot(), contents, var.hint())) return QFRValue::Adopt(contents);
        QFRValue value = QFRValue::Adopt(MemberSlow(*m_record, var));
        Reopen();
        return value;
    }
    [[gnu::always_inline]] void Set(size_t k, const QFRValue& value)
    {
        // A plain value over a plain field: no copy to make and no owner to name for
        // the collector, which a plain value never concerns (SetMember's rule).
        if (m_base != 0 && CopyPlainValue(&m_known.FieldToWrite(m_base, k), &value)) [[likely]] return;
        SetMember(*m_record, *m_vars[k], value);
        Reopen();
    }

    // Field k as a plain number, for code that computes on it as one: a flagless real
    // (Real) or, where a truth is read, a real or a bool (Truth), read as operator[]
    // reads it. False, with nothing read and no flag touched, for a field of any other
    // kind or a record that is not open: the caller then reads it through operator[].
    [[gnu::always_inline]] bool Real(size_t k, double& out)
    {
        return m_base != 0 && ReadPlainReal(m_known.Field(m_base, k), out);
    }
    [[gnu::always_inline]] bool Truth(size_t k, double& out)
    {
        return m_base != 0 && ReadPlainTruth(m_known.Field(m_base, k), out);
    }
    // Set(k, x) of a plain real.
    [[gnu::always_inline]] void SetReal(size_t k, double x)
    {
        if (m_base != 0) [[likely]] {
            RValue& field = m_known.FieldToWrite(m_base, k);
            const RValue value = RealValue(x);
            if (CopyPlainValue(&field, &value)) [[likely]] return;
        }
        Set(k, QFRValue(x));
    }

private:
    static RValue RealValue(double x)
    {
        RValue value;
        value.val = x;
        SetTag(value, Tag(VALUE_REAL));
        return value;
    }

    ShapedFieldSite<N>& m_site;
    ShapedFieldSite<N> m_known;                  // the site's copy the accesses go through
    const GameVar* const (&m_vars)[N];
    int m_slots[N];
    const QFRValue* m_record = nullptr;
    uintptr_t m_base = 0;
};

// The value slots N names of a struct lie in, as a SlotRecord last found them, and
// the token of that map's state (StructVarsMap::Token): while a map has the token,
// each name holds the slot it held then. 0: none kept.
template <size_t N>
struct SlotSite {
    uint32_t token = 0;
    RValue* values[N] = {};
};

// The members of one struct read one after another, as Member reads them, through the
// value slots its names hold: for a record whose map keeps no shape (one given a name
// its constructor did not give it, as a palette given its stage's water), which
// ShapedRecord never opens, so that each of its reads went through the map. A struct
// whose map has the token the site keeps is opened with one compare; any other
// struct holding all N names as its own is learnt. A field holding anything but a
// plain value, a record that cannot be opened, and any value but a struct, are read
// as Member reads them; after a read that could run code the record is opened again.
// Code that runs a script or a built-in between two reads opens it again too (Reopen).
template <size_t N>
class SlotRecord {
public:
    SlotRecord(SlotSite<N>& site, const GameVar* const (&vars)[N]) : m_site(site), m_vars(vars) {}
    SlotRecord(const SlotRecord&) = delete;
    SlotRecord& operator=(const SlotRecord&) = delete;

    // The record stays the caller's: it outlives every read until the next Open.
    [[gnu::always_inline]] void Open(const QFRValue& record)
    {
        m_record = &record;
        Reopen();
    }
    [[gnu::always_inline]] void Reopen()
    {
        StructVarsMap* map = OwnMap(*m_record);
        m_open = map != nullptr && map->m_token == m_site.token && m_site.token != 0;
        if (map != nullptr && !m_open) [[unlikely]] m_open = Learn(*map);
    }
    [[gnu::always_inline]] QFRValue operator[](size_t k)
    {
        if (m_open) [[likely]] {
            RValue contents;
            contents.v64 = 0;
            SetTag(contents, Tag(VALUE_REAL));
            if (CopyPlainValue(&contents, m_site.values[k])) [[likely]] {
                ClearReadFlags();
                return QFRValue::Adopt(contents);
            }
        }
        RValue contents;
        const GameVar& var = *m_vars[k];
        if (QFTWS_ReadPlainField(*m_record, var.slot(), contents, var.hint())) return QFRValue::Adopt(contents);
        QFRValue value = QFRValue::Adopt(MemberSlow(*m_record, var));
        Reopen();
        return value;
    }

private:
    // A struct's own map, where its own fields are; null for any other value.
    [[gnu::always_inline]] static StructVarsMap* OwnMap(const RValue& record)
    {
        if (record.Kind() != VALUE_OBJECT || record.pObj == nullptr || record.pObj->m_kind != OBJECT_KIND_STRUCT)
            return nullptr;
        return record.pObj->m_qfvarsMap;
    }
    [[gnu::noinline]] bool Learn(StructVarsMap& map)
    {
        RValue* values[N];
        for (size_t k = 0; k < N; ++k) {
            const int slot = m_vars[k]->slot();
            values[k] = slot >= 0 ? map.FindNearHome(slot) : nullptr;
            if (values[k] == nullptr) return false;
        }
        const uint32_t token = map.Token();
        if (token == 0) return false;
        m_site.token = token;
        for (size_t k = 0; k < N; ++k) m_site.values[k] = values[k];
        return true;
    }

    SlotSite<N>& m_site;
    const GameVar* const (&m_vars)[N];
    const QFRValue* m_record = nullptr;
    bool m_open = false;
};

// The base of a record read once through its site, where a copy of the site is not
// worth making (ShapedRecord's): a record on the shape the site knows with one check,
// any other learnt by the site, 0 for one it cannot read so.
template <size_t N>
[[gnu::noinline]] uintptr_t LearnSiteBase(ShapedFieldSite<N>& site, const RValue& record,
                                          const GameVar* const (&vars)[N])
{
    int slots[N];
    for (size_t k = 0; k < N; ++k) slots[k] = vars[k]->slot();
    return site.Base(record, slots);
}
template <size_t N>
[[gnu::always_inline]] inline uintptr_t SiteBase(ShapedFieldSite<N>& site, const RValue& record,
                                                 const GameVar* const (&vars)[N])
{
    uintptr_t base;
    if (site.KnownBase(record, base)) [[likely]] return base;
    return LearnSiteBase(site, record, vars);
}

// A value that holds a real with no flags: one that computes as a plain number.
inline bool IsPlainReal(const RValue& value) { return TagOf(value) == Tag(VALUE_REAL); }

// The first K fields of the record a field holds, where the record is on the shape the
// site knows and all K are plain reals (reading them runs nothing, so nothing need be
// copied out); false, with the read flags as they were, for anything else, which the
// caller then reads the whole way.
template <size_t N, size_t K>
[[gnu::always_inline]] inline bool PlainFieldsAt(const ShapedFieldSite<N>& site, const RValue& field,
                                                 double (&out)[K])
{
    static_assert(K <= N);
    uintptr_t base;
    if (!site.KnownBase(field, base)) return false;
    for (size_t k = 0; k < K; ++k)
        if (!ReadPlainReal(site.Field(base, k), out[k])) return false;
    ClearReadFlags();
    return true;
}

// Two reals compared as QFRValue's operators compare them (QFCompareReals with the
// maths epsilon), each test written out for its own answer (qf_value.h's QFReals*).
[[gnu::always_inline]] inline bool RealLess(double a, double b) { return QFRealsLess(a, b); }
[[gnu::always_inline]] inline bool RealGreater(double a, double b) { return QFRealsGreater(a, b); }
[[gnu::always_inline]] inline bool RealLessEq(double a, double b) { return QFRealsLessEq(a, b); }
[[gnu::always_inline]] inline bool RealGreaterEq(double a, double b) { return QFRealsGreaterEq(a, b); }
[[gnu::always_inline]] inline bool RealEqual(double a, double b) { return QFRealsEqual(a, b); }

void SetMemberSlow(const QFRValue& holder, const GameVar& var, const QFRValue& value);
[[gnu::always_inline]] inline void SetMember(const QFRValue& holder, const GameVar& var, const QFRValue& value)
{
    // A plain value over a struct's own plain field is the whole write: no copy to
    // make and no owner to name for the collector, which a plain value never concerns.
    RValue* field = OwnStructVariable(holder, var.slot(), var.hint());
    if (field != nullptr && CopyPlainValue(field, &value)) [[likely]] return;
    SetMemberSlow(holder, var, value);
}

// A variable of self itself: an instance's own variable, or a field of the struct a
// constructor is building.
QFRValue& Own(CInstance* self, const GameVar& var);
void SetOwn(CInstance* self, const GameVar& var, const QFRValue& value);

// A built-in variable's value, read through its getter.
QFRValue BuiltinValue(CInstance* self, const BuiltinVar& var);
// Writes a built-in variable through its setter (keyboard_string = "").
void SetBuiltinValue(CInstance* self, const BuiltinVar& var, const QFRValue& value);

// Element i of an array value (the index truncated), with the runtime's range errors.
// An element in range is read in place: a copy of the array value would take and drop
// a reference, and run the collector's barrier, for every element read.
QFRValue IndexSlow(const QFRValue& array, int i);
// Element i where it lies in the array; null where a read would report (a value that
// is no array, an index out of range).
[[gnu::always_inline]] inline const QFRValue* ElementInPlace(const QFRValue& array, int i)
{
    const RefDynamicArrayOfRValue* items = array.Kind() == VALUE_ARRAY ? array.pArray : nullptr;
    if (items == nullptr || i < 0 || i >= items->length) [[unlikely]] return nullptr;
    return static_cast<const QFRValue*>(&items->m_Array[i]);
}
[[gnu::always_inline]] inline QFRValue Index(const QFRValue& array, const QFRValue& i)
{
    const int at = int(i);
    if (const QFRValue* element = ElementInPlace(array, at)) [[likely]] return *element;
    return IndexSlow(array, at);
}

// Element i of an array read in place, where nothing the code does while it holds
// the element can change the array (a scan that only reads its records' fields): no
// copy of the element, so no barrier and no release. Outside the array's range, or
// of a value that is no array, it is read as Index reads it, into a value of its own.
class ElementRef {
public:
    [[gnu::always_inline]] ElementRef(const QFRValue& array, int i) : m_at(ElementInPlace(array, i))
    {
        if (m_at == nullptr) [[unlikely]] m_at = &m_spare.emplace(IndexSlow(array, i));
    }
    ElementRef(const ElementRef&) = delete;
    ElementRef& operator=(const ElementRef&) = delete;
    operator const QFRValue&() const { return *m_at; }

private:
    std::optional<QFRValue> m_spare;              // made only off the fast path
    const QFRValue* m_at;
};

// Calls f out of line: a scan's rare whole way, kept out of the loop whose plain test
// then has the registers to itself.
template <class F, class... Args>
[[gnu::noinline]] auto OutOfLine(F& f, Args... args)
{
    return f(args...);
}

// The fields of one record as a scan's plain test reads them (ScanRecords): at their
// offsets on the shape of the scan's own copy of its site, each read as the test's
// kind for it (ReadPlainReal, ReadPlainTruth).
template <size_t N>
class PlainRecordView {
public:
    [[gnu::always_inline]] PlainRecordView(const ShapedFieldSite<N>& known, uintptr_t base)
        : m_known(known), m_base(base)
    {
    }
    [[gnu::always_inline]] bool Real(size_t k, double& out) const { return ReadPlainReal(m_known.Field(m_base, k), out); }
    [[gnu::always_inline]] bool Truth(size_t k, double& out) const
    {
        return ReadPlainTruth(m_known.Field(m_base, k), out);
    }

private:
    const ShapedFieldSite<N>& m_known;
    uintptr_t m_base;
};

// The base of record on the shape site knows, else of what fields teach the site of
// it (site then takes what it learnt); 0 when the record cannot be read so.
template <size_t N>
[[gnu::always_inline]] inline uintptr_t OpenPlainRecord(const RValue& record, ShapedFieldSite<N>& site,
                                                       const PlainRecordFields<N>& fields)
{
    uintptr_t base;
    if (site.KnownBase(record, base)) [[likely]] return base;
    const auto taught = fields.Teach(record);
    site = taught.known;
    return taught.base;
}

// The plain part of a scan (ScanRecords): records from i on, up to end, that the plain
// test can open and tell (skip(view) gives true) are passed over; the index of the first
// that it cannot, or end, comes back. A function of its own, so that its loop has the
// registers to itself: the shape and offsets are read through known, copied in and out,
// and the read flags are cleared where it opens a record ahead of the inner loop.
// The inner loop runs while the records are on the shape the site knows and calls
// nothing, so that what the test reads of its own (the epsilon, its bounds) is loaded
// once ahead of it, not again for every record after a call that could have stored it;
// a record on another shape leaves it for the outer loop, which teaches the site.
template <size_t N, class Skip>
[[gnu::noinline]] int SkipPlainRecords(const RValue* elements, int i, int end, ShapedFieldSite<N>& known,
                                       const PlainRecordFields<N>& fields, const Skip skip)
{
    // skip by value: what it holds is then its own, kept in registers across the loop.
    ShapedFieldSite<N> site = known;
    while (i < end) {
        uintptr_t base = OpenPlainRecord(elements[i], site, fields);
        if (base == 0) break;
        ClearReadFlags();
        // The inner loop steps a pointer alone; the index is worked out where it ends.
        const RValue* record = elements + i;
        const RValue* const last = elements + end;
        for (;;) {
            if (!skip(PlainRecordView<N>(site, base))) {
                known = site;
                return int(record - elements);
            }
            if (++record == last) break;
            // A record on the shape the site knows has a base that is never 0.
            if (!site.KnownBase(*record, base)) [[unlikely]] break;
        }
        i = int(record - elements);
    }
    known = site;
    return i;
}

// A scan over records from..n-1 of an array, as the game's queries make it: while plain
// holds, a record the plain test can open and tell (skip(view) gives true, the view a
// PlainRecordView of fields) is passed over in place; every other record goes to
// whole(i), the scan's whole way, which gives true to end the scan.
// The elements are read in place through copies of the array's length and block: only
// the whole way can change the array, and they are taken again after it.
template <size_t N, class Skip, class Whole>
[[gnu::always_inline]] inline void ScanRecords(const QFRValue& array, int from, int n, const bool& plain,
                                               PlainRecordFields<N>& fields, const Skip& skip, Whole& whole)
{
    ShapedFieldSite<N> known = fields.Known();
    for (int i = from; i < n; ++i) {
        const RefDynamicArrayOfRValue* items = array.Kind() == VALUE_ARRAY ? array.pArray : nullptr;
        const int length = items != nullptr && items->m_Array != nullptr ? items->length : 0;
        if (plain && i < length) [[likely]] {
            i = SkipPlainRecords(items->m_Array, i, std::min(n, length), known, fields, skip);
            if (i >= n) return;
        }
        if (OutOfLine(whole, i)) return;
    }
}

// Writes element i of the array a variable holds (array[i] = value), growing it as
// the runtime's element writes do.
void SetIndex(QFRValue& array, const QFRValue& i, const QFRValue& value);

// Index with a loop counter kept as a plain number.
[[gnu::always_inline]] inline QFRValue Index(const QFRValue& array, int i)
{
    if (const QFRValue* element = ElementInPlace(array, i)) [[likely]] return *element;
    return IndexSlow(array, i);
}

// ---------------------------------------------------------------- calls

// Calls a built-in through the built-in table. The arguments are made side by side
// here, where the call is written: the built-ins the game calls most (abs, max,
// array_length, a vertex) do less than one more call level around them would cost.
// Always inline: in the game's longest scans GCC made it a function of its own again,
// and an abs then took a frame and two copies through memory besides the built-in's.
template <class... Args>
[[gnu::always_inline]] inline QFRValue Call(CInstance* self, CInstance* other, const GameFunc& func, const Args&... args)
{
    QFRValue result;
    if constexpr (sizeof...(Args) == 0) {
        CallBuiltinValues(self, other, result, 0, func.id(), nullptr);
    } else {
        const QFRValue values[] = {ToValue(args)...};
        CallBuiltinValues(self, other, result, int(sizeof...(Args)), func.id(), values);
    }
    return result;
}

// Whether func's entry in the built-in table still holds routine, the built-in's own:
// a direct entry stands for the built-in only while it does. A built-in another part
// has replaced (Function_Replace) is called through the table, as a script calls it.
inline bool TableHolds(const GameFunc& func, TRoutine routine)
{
    const int id = func.id();
    return id >= 0 && id < the_numb && the_functions[id].f_routine == routine;
}

// Whether each of a set of built-ins still holds its own routine, as TableHolds asks it
// of each, the answer kept until the table next changes (as PureMathsHeld keeps its
// own): compiled code that goes to several direct entries at every draw asks once a
// table, with one compare. A name the game file has not linked yet answers no, and is
// asked again.
template <size_t N>
class BuiltinsHeld {
public:
    struct Entry {
        const GameFunc& func;
        TRoutine routine;
    };
    explicit BuiltinsHeld(const Entry (&entries)[N]) : m_entries(entries) {}
    [[gnu::always_inline]] bool operator()()
    {
        if (m_heldAt == g_functionTableEdits) [[likely]] return true;
        return Recheck();
    }

private:
    [[gnu::noinline]] bool Recheck()
    {
        bool held = true, linked = true;
        for (const Entry& entry : m_entries) {
            held = held && TableHolds(entry.func, entry.routine);
            linked = linked && entry.func.id() >= 0;
        }
        // The table's count starts at 1 and only grows: 0 is never an answer kept.
        m_heldAt = held && linked ? g_functionTableEdits : 0;
        return held;
    }
    const Entry (&m_entries)[N];
    uint32_t m_heldAt = 0;
};

// ---------------------------------------------------------------- pure built-ins, direct

// The pure built-ins the game calls most, as compiled code calls them: an argument of
// the kind the built-in reads at once (a real; an array for array_length) goes to the
// runtime's own function for it, with the built-in's very result, while the table holds
// the built-in's own routine (PureMathsHeld for the maths, TableHolds for the arrays);
// any other kind, or a replaced built-in, goes through the built-in table, where its
// conversions and errors are.
namespace direct_builtins {
extern GameFunc f_abs, f_sign, f_floor, f_round, f_clamp, f_lerp, f_min, f_max, f_array_length, f_array_push,
    f_array_delete;
// g_functionTableEdits when every pure maths built-in was last found its own, 0 while
// one is not (the count starts at 1): the one word the inline test compares.
extern uint32_t g_pureMathsHeldAt;
// The answer for any other count: asked of the table again once it has changed.
bool RecheckPureMaths();
// The table's way of the built-ins below, out of line: the arguments go in, and the
// result comes back, as contents in registers (the result's references the caller's,
// to adopt), so that a caller's values never need a place in its frame for the call.
[[gnu::cold]] RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue x);
[[gnu::cold]] RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue a, RValue b);
[[gnu::cold]] RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue a, RValue b,
                                  RValue c);
}  // namespace direct_builtins
// Whether every pure maths built-in compiled code computes in place (abs, sign, floor,
// round, clamp, lerp, min, max) holds its own routine. Compiled code does its arithmetic
// on plain reals only while this holds, and goes the values' way, through the table,
// otherwise. The answer is kept until the table next changes.
[[gnu::always_inline]] inline bool PureMathsHeld()
{
    if (direct_builtins::g_pureMathsHeldAt == g_functionTableEdits) [[likely]] return true;
    return direct_builtins::RecheckPureMaths();
}

[[gnu::always_inline]] inline QFRValue Abs(CInstance* self, CInstance* other, const QFRValue& x)
{
    if (x.kind == VALUE_REAL && PureMathsHeld()) [[likely]] return QFRValue(QFTWS_abs(x.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_abs, x));
}
[[gnu::always_inline]] inline QFRValue Sign(CInstance* self, CInstance* other, const QFRValue& x)
{
    if (x.kind == VALUE_REAL && PureMathsHeld()) [[likely]] return QFRValue(QFTWS_sign(x.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_sign, x));
}
[[gnu::always_inline]] inline QFRValue Floor(CInstance* self, CInstance* other, const QFRValue& x)
{
    if (x.kind == VALUE_REAL && PureMathsHeld()) [[likely]] return QFRValue(std::floor(x.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_floor, x));
}
[[gnu::always_inline]] inline QFRValue Round(CInstance* self, CInstance* other, const QFRValue& x)
{
    if (x.kind == VALUE_REAL && PureMathsHeld()) [[likely]] return QFRValue(RoundTiesEven(x.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_round, x));
}
[[gnu::always_inline]] inline QFRValue Clamp(CInstance* self, CInstance* other, const QFRValue& x, const QFRValue& lo,
                                             const QFRValue& hi)
{
    if (x.kind == VALUE_REAL && lo.kind == VALUE_REAL && hi.kind == VALUE_REAL && PureMathsHeld()) [[likely]]
        return QFRValue(QFTWS_clamp(x.val, lo.val, hi.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_clamp, x, lo, hi));
}
[[gnu::always_inline]] inline QFRValue Lerp(CInstance* self, CInstance* other, const QFRValue& from, const QFRValue& to,
                                            const QFRValue& t)
{
    if (from.kind == VALUE_REAL && to.kind == VALUE_REAL && t.kind == VALUE_REAL && PureMathsHeld()) [[likely]]
        return QFRValue(QFTWS_lerp(from.val, to.val, t.val));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_lerp, from, to, t));
}
// min and max of two plain reals, by the built-ins' rule for them: the second only
// where it is strictly smaller (greater), so a NaN first stays and a NaN second is passed over.
[[gnu::always_inline]] inline double MinOfReals(double a, double b) { return b < a ? b : a; }
[[gnu::always_inline]] inline double MaxOfReals(double a, double b) { return b > a ? b : a; }
[[gnu::always_inline]] inline QFRValue ArrayLength(CInstance* self, CInstance* other, const QFRValue& array)
{
    if (array.kind == VALUE_ARRAY && array.pArray != nullptr &&
        TableHolds(direct_builtins::f_array_length, F_ArrayLength1D)) [[likely]]
        return QFRValue(double(array.pArray->length));
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_array_length, array));
}

// array_push of one value: into a writable array, its direct entry while the table holds
// the built-in's own routine, with no argument array; anything else through the table,
// as a script calls it (its errors name the built-in).
[[gnu::always_inline]] inline void ArrayPush(CInstance* self, CInstance* other, const QFRValue& array,
                                             const QFRValue& value)
{
    const RefDynamicArrayOfRValue* items = array.kind == VALUE_ARRAY ? array.pArray : nullptr;
    if (items != nullptr && (items->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) == 0 &&
        TableHolds(direct_builtins::f_array_push, F_ArrayPush)) [[likely]] {
        QFTWS_array_push(const_cast<QFRValue&>(array), value);
        return;
    }
    Call(self, other, direct_builtins::f_array_push, array, value);
}

// array_delete of number elements from index: from a writable array, its direct entry
// while the table holds the built-in's own routine, with no argument array; anything
// else through the table, as a script calls it.
[[gnu::always_inline]] inline void ArrayDelete(CInstance* self, CInstance* other, const QFRValue& array, double index,
                                               double number)
{
    const RefDynamicArrayOfRValue* items = array.kind == VALUE_ARRAY ? array.pArray : nullptr;
    if (items != nullptr && (items->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) == 0 &&
        TableHolds(direct_builtins::f_array_delete, F_ArrayDelete)) [[likely]] {
        QFTWS_array_delete(const_cast<QFRValue&>(array), index, number);
        return;
    }
    Call(self, other, direct_builtins::f_array_delete, array, index, number);
}

// Calls one of the game's script functions directly, as compiled code does, with
// pointers to its arguments made here.
template <class... Args>
QFRValue Run(CInstance* self, CInstance* other, PFUNC_TWS_SCRIPT script, const Args&... args)
{
    QFRValue result;
    if constexpr (sizeof...(Args) == 0) {
        script(self, other, result, 0, nullptr);
    } else {
        QFRValue values[] = {ToValue(args)...};
        QFRValue* pointers[sizeof...(Args)];
        for (size_t i = 0; i < sizeof...(Args); ++i) pointers[i] = &values[i];
        script(self, other, result, int(sizeof...(Args)), pointers);
    }
    return result;
}

// ---------------------------------------------------------------- literals

// A struct literal: "@@NewTWSObject@@" with the constructor held by a global (a record
// whose constructor the unit's global script binds by name) and the members that are
// not constants. A literal of a constructor no global names takes a LiteralConstructor.
// "@@NewTWSObject@@", the built-in every struct literal calls.
inline GameFunc f_new_object{"@@NewTWSObject@@"};
// "@@NewTWSObject@@" with constructor and the members. Members that are values already
// are passed where the caller holds them, with the pointers laid out at the call: the
// call copies its arguments as it is, and a copy here would take and drop a reference,
// and run the collector's barrier, for every struct or array among them.
template <class... Args>
[[gnu::always_inline]] inline QFRValue NewThrough(CInstance* self, CInstance* other, QFRValue& constructor,
                                                  const Args&... args)
{
    QFRValue result;
    if constexpr ((std::is_same_v<Args, QFRValue> && ...)) {
        QFRValue* pointers[] = {&constructor, const_cast<QFRValue*>(&args)...};
        QFTWS_NewTWSObject(self, other, result, f_new_object.id(), int(sizeof...(Args)) + 1, pointers);
    } else {
        QFRValue values[] = {ToValue(args)...};
        QFRValue* pointers[sizeof...(Args) + 1] = {&constructor};
        for (size_t i = 0; i < sizeof...(Args); ++i) pointers[i + 1] = &values[i];
        QFTWS_NewTWSObject(self, other, result, f_new_object.id(), int(sizeof...(Args)) + 1, pointers);
    }
    return result;
}
// The constructor's global is read at the call, so a script that replaces it is honoured.
template <class... Args>
[[gnu::always_inline]] inline QFRValue New(CInstance* self, CInstance* other, const GameVar& constructor,
                                           const Args&... args)
{
    return NewThrough(self, other, Global(constructor), args...);
}
// A struct literal's own constructor, named by no global: the method value of the
// unit's constructor function, made by the first literal after a game is loaded and
// kept alive by the runtime's object container, which the collector holds as a root.
// A new game (a new link record, or the collector's objects all freed) makes it anew.
class LiteralConstructor {
public:
    explicit LiteralConstructor(PFUNC_TWS_SCRIPT function) : m_function(function) {}
    LiteralConstructor(const LiteralConstructor&) = delete;
    LiteralConstructor& operator=(const LiteralConstructor&) = delete;

    [[gnu::always_inline]] QFRValue& Value() const
    {
        if (m_linkedAt != g_gameLinkCount || m_world != g_GCObjectWorld) [[unlikely]] Make();
        return *static_cast<QFRValue*>(&m_method);
    }

private:
    void Make() const;
    PFUNC_TWS_SCRIPT m_function;
    mutable RValue m_method{};                    // the method value; the container owns it
    mutable uint32_t m_linkedAt = kNone;          // g_gameLinkCount it was made under
    static constexpr uint32_t kNone = 0xFFFFFFFFu;  // no link count reaches it
    mutable uint32_t m_world = 0;                 // g_GCObjectWorld then
};
// A struct literal of a constructor of its own, as New.
template <class... Args>
[[gnu::always_inline]] inline QFRValue New(CInstance* self, CInstance* other, const LiteralConstructor& constructor,
                                           const Args&... args)
{
    return NewThrough(self, other, constructor.Value(), args...);
}
// An empty struct literal ("@@NewTWSObject@@" with no constructor).
QFRValue NewEmptyStruct(CInstance* self, CInstance* other);
// An array literal of computed items ("@@NewTWSArray@@"); with no items a new empty array.
QFRValue NewArray(CInstance* self, CInstance* other, std::initializer_list<QFRValue> items);
template <class... Args>
QFRValue Array(CInstance* self, CInstance* other, const Args&... items)
{
    return NewArray(self, other, {ToValue(items)...});
}

// Inside a constructor: makes the constructor's static struct self's prototype, and
// takes the count new gave the call. new has most often linked them already: then, with
// the statics' answer in the front, there is only the count to take, here.
void LinkStaticSlow(CInstance* self, GameScriptId script);
[[gnu::always_inline]] inline void LinkStatic(CInstance* self, GameScriptId script)
{
    const int id = script.id();
    const StaticFrontEntry* front = id >= SCRIPT_ID_BASE ? StaticFrontHit(id - SCRIPT_ID_BASE) : nullptr;
    if (front != nullptr && self != nullptr && g_QFCConstructorCalledFromNew > 0 &&
        reinterpret_cast<const QFObjectBase*>(self)->m_pPrototype == front->statics) [[likely]] {
        --g_QFCConstructorCalledFromNew;
        return;
    }
    LinkStaticSlow(self, script);
}

// A script unit's global script stores each of its functions, unbound, in the global
// of the same name.
void BindGlobal(const GameVar& name, PFUNC_TWS_SCRIPT function);

// ---------------------------------------------------------------- calls within a unit

// Whether a global still holds function, unbound, as its unit's global script bound it
// (BindGlobal); HoldsScript asks it of a value. A unit calls one of its own functions
// there through the function's typed body only while it does: a script that has put
// another function in the global is called through it (RunGlobal), as a script's call
// of the global calls it.
[[gnu::always_inline]] inline bool HoldsScript(const QFRValue& value, PFUNC_TWS_SCRIPT function)
{
    const QFObjectBase* obj = value.Kind() == VALUE_OBJECT ? value.pObj : nullptr;
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_SCRIPTREF) return false;
    const CScriptRef* ref = static_cast<const CScriptRef*>(obj);
    const bool bound = ref->m_boundThis.Kind() == VALUE_OBJECT && ref->m_boundThis.pObj != nullptr;
    return ref->m_callCompiled == function && !bound;
}
[[gnu::always_inline]] inline bool GlobalHoldsScript(const GameVar& name, PFUNC_TWS_SCRIPT function)
{
    return HoldsScript(Global(name), function);
}
// Calls the function a global holds, as a script's call of it does.
template <class... Args>
QFRValue RunGlobal(CInstance* self, CInstance* other, const GameVar& name, const Args&... args)
{
    // A copy: the call may store another function in the global while it runs.
    const QFRValue function = Global(name);
    QFRValue result;
    if constexpr (sizeof...(Args) == 0) {
        QFTWS_CallMethod(self, other, result, 0, function, nullptr);
    } else {
        QFRValue values[] = {ToValue(args)...};
        QFRValue* pointers[sizeof...(Args)];
        for (size_t i = 0; i < sizeof...(Args); ++i) pointers[i] = &values[i];
        QFTWS_CallMethod(self, other, result, int(sizeof...(Args)), function, pointers);
    }
    return result;
}
// Whether a struct literal of a LiteralConstructor runs that constructor and nothing
// else: the table holds "@@NewTWSObject@@"'s own routine. A caller that only reads a
// few fields of the struct such a literal makes may keep the fields as values instead,
// the struct never made, while this holds.
[[gnu::always_inline]] inline bool LiteralsRunOwnConstructors() { return TableHolds(f_new_object, F_JSNewTWSObject); }

// ---------------------------------------------------------------- typed loops

// Whether a plain value written over field is stored in place, with nothing to
// release and no owner to name (CopyPlainValue's case): a typed loop checks this of
// each field it will write before the iteration's first effect.
[[gnu::always_inline]] inline bool StoresInPlace(const RValue& field) { return OverwritesNothing(field); }
// A real stored over a field that StoresInPlace: the whole of CopyPlainValue's copy there.
[[gnu::always_inline]] inline void StoreReal(RValue& field, double x)
{
    field.val = x;
    SetTag(field, Tag(VALUE_REAL));
}
// A plain real holding a whole number well inside an int: a loop counter that can be
// kept as one.
[[gnu::always_inline]] inline bool IsWholeReal(const QFRValue& value)
{
    return IsPlainReal(value) && std::fabs(value.val) < 1e9 && value.val == std::trunc(value.val);
}

// array_length(holder.var): the length read in place where the field is the struct's
// own array, with no copy of the array to take and drop; anything else as the values
// make it (the member read, then the built-in).
[[gnu::always_inline]] inline QFRValue MemberArrayLength(CInstance* self, CInstance* other, const QFRValue& holder,
                                                        const GameVar& var)
{
    const RValue* field = OwnStructVariable(holder, var.slot(), var.hint());
    if (field != nullptr && field->kind == VALUE_ARRAY && field->pArray != nullptr) [[likely]] {
        ClearReadFlags();
        return QFRValue(double(field->pArray->length));
    }
    return ArrayLength(self, other, Member(holder, var));
}

// Whether every value is a plain real: the guard of code that computes in reals.
inline bool AllPlainReals(std::initializer_list<const QFRValue*> values)
{
    for (const QFRValue* value : values)
        if (!IsPlainReal(*value)) return false;
    return true;
}

// i mod n for a whole real counted up from 0 (a loop counter, an array's length): on
// such a real the remainder by a positive whole n is the integers' one (what fmod
// gives it), taken without the general operator. Any other value goes through the
// operator.
[[gnu::always_inline]] inline QFRValue WholeMod(const QFRValue& i, int n)
{
    if (IsPlainReal(i) && n > 0 && i.val >= 0 && i.val < 2147483648.0) [[likely]] {
        const int whole = int(i.val);
        if (double(whole) == i.val) return QFRValue(double(whole % n));
    }
    return i % n;
}

// The own field var of a struct held in place, at its place on the shape the site
// knows (a struct on another shape teaches the site its own): one shape check and no
// copy of the struct, so a chain of fields (a.b.c) is read with one check a step.
// Null for anything the site cannot read so; the caller then reads it the whole way.
[[gnu::always_inline]] inline const RValue* ShapedField(ShapedFieldSite<1>& site, const RValue& record, const GameVar& var)
{
    const int slots[] = {var.slot()};
    const uintptr_t base = site.Base(record, slots);
    return base != 0 ? &site.Field(base, 0) : nullptr;
}

// min and max of two values as a script's call of them: two reals, while the table
// holds the built-ins' own routines, are picked here by their rule; anything else goes
// through the table, so a wrong kind's error names the built-in, as a script's does.
[[gnu::always_inline]] inline QFRValue CallMin(CInstance* self, CInstance* other, const QFRValue& a, const QFRValue& b)
{
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL && PureMathsHeld()) [[likely]]
        return b.val < a.val ? b : a;
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_min, a, b));
}
[[gnu::always_inline]] inline QFRValue CallMax(CInstance* self, CInstance* other, const QFRValue& a, const QFRValue& b)
{
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL && PureMathsHeld()) [[likely]]
        return b.val > a.val ? b : a;
    return QFRValue::Adopt(direct_builtins::ThroughTable(self, other, direct_builtins::f_max, a, b));
}

// Calls one of the unit's own functions as a script's call of its global does: the
// function itself, directly, while the global holds it (GlobalHoldsScript); else the
// function the global holds (RunGlobal).
template <class... Args>
QFRValue RunOwn(CInstance* self, CInstance* other, const GameVar& name, PFUNC_TWS_SCRIPT script, const Args&... args)
{
    if (GlobalHoldsScript(name, script)) [[likely]] return Run(self, other, script, args...);
    return RunGlobal(self, other, name, args...);
}
