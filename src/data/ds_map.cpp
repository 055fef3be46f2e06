// CDS_Map: see ds_map.h. One node and one entry per key; deleting an entry keeps
// the order of the others. Reading a text form clears the map first, whatever the
// text turns out to be; a text refused part way (a count it cannot supply) leaves
// the map empty.
#include "data/ds_map.h"

#include <cstring>
#include <utility>

#include "core/checksums.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/ds_gc_proxy.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "data/stream.h"
#include "data/ds_values.h"
#include "data/value_stream.h"
#include "script/code_error.h"

// Stores key and value pairs in a chained hash table, where a node's id is the key's hash and its
// object is the entry. HashKey picks the bucket and FindNode confirms the key by comparison;
// adding, setting, replacing and deleting start from that pair, and Append does the inserting.
// Walks go bucket by bucket, so their order follows the hashes and the table size, not the order
// of insertion. Text is read into a second map with the same number of buckets and swapped in only
// once it has been read whole.
int32_t g_HTTP_AsyncLoad = -1;
int32_t g_EventDataMap = -1;

namespace {

Hash<MapStore>* NewTable(uint32_t buckets) { return new Hash<MapStore>(int32_t(buckets)); }

using Node = Hash<MapStore>::Node;

// A script's number sizes the table: past 2^24 buckets (256 MiB of empty bucket
// records per map, and 2^31 no longer fits the table's signed count) it is capped.
constexpr int kMaxBuckets = 1 << 24;

// Sizes below 1 give a single bucket, and 100 gives 128. The cap is tested before rounding, so
// rounding never sees a number above 2^24.
uint32_t BucketCount(int size)
{
    if (size < 1) return 1;
    if (size > kMaxBuckets) return uint32_t(kMaxBuckets);
    return NextPowerOfTwo(uint32_t(size));
}

// Only Set asks this; Add and Replace take a key of any kind.
bool KeyKindAllowed(uint32_t k)
{
    switch (k) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_ARRAY: case VALUE_PTR: case VALUE_UNDEFINED:
    case VALUE_OBJECT: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
        return true;
    default:
        return false;
    }
}

} // namespace

CDS_Map::CDS_Map() : m_pTable(NewTable(256)) { InitFastCRC(); }

CDS_Map::CDS_Map(int size) : m_pTable(NewTable(BucketCount(size))) { InitFastCRC(); }

CDS_Map::~CDS_Map()
{
    Clear();
    delete m_pTable;
    m_pTable = nullptr;
    DSDetachProxy(m_pProxy);
}

// Keys that compare equal must hash equal, or FindNode looks in the wrong bucket. Numeric kinds
// are therefore hashed as the eight bytes of a double, so int32 5, int64 5 and real 5.0 share a
// hash. Strings hash by their text, while arrays, pointers and objects hash by the eight bytes of
// their payload, which means by identity and not by contents.
uint32_t CDS_Map::HashKey(const RValue* key)
{
    switch (key->Kind()) {
    case VALUE_STRING:
        return CalcCRC_string(key->pRefString != nullptr ? key->pRefString->get() : nullptr);
    case VALUE_ARRAY: case VALUE_PTR: case VALUE_VEC3: case VALUE_OBJECT:
    case VALUE_VEC4: case VALUE_VEC44: case VALUE_ACCESSOR:
        return CalcCRC(static_cast<const void*>(&key->v64), 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    default: {
        double d = key->Kind() == VALUE_REAL ? key->val : REAL_RValue_Ex(key);
        return CalcCRC(static_cast<const void*>(&d), 8);
    }
    }
}

// Different hashes can share a bucket, so the full hash is tested before the costlier comparison.
// It also limits the tolerance of theprec: two reals that differ in their last bits normally hash
// apart and count as different keys.
Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const
{
    for (Node* n = m_pTable->BucketOf(int32_t(hash)).m_pFirst; n != nullptr; n = n->m_pNext)
        if (uint32_t(n->m_ID) == hash && QFCompareVal(&n->m_pObj->k, key, theprec, false) == 0) return n;
    return nullptr;
}

MapStore* CDS_Map::Find(const RValue* key) const
{
    Node* n = FindNode(key, HashKey(key));
    return n != nullptr ? n->m_pObj : nullptr;
}

// Does not look for an existing key; callers that need unique keys search first. The proxy is
// settled for both key and value before the context is opened, because the context takes the
// pointer as it is at that moment.
void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash)
{
    DSEnsureProxy(m_pProxy, *key, DS_KIND_MAP, this);
    DSEnsureProxy(m_pProxy, *value, DS_KIND_MAP, this);
    auto* entry = new MapStore;
    SetUndefined(&entry->k);
    SetUndefined(&entry->v);
    {
        DSProxyContext context(m_pProxy);
        COPY_RValue(&entry->k, key);
        COPY_RValue(&entry->v, value);
    }
    m_pTable->Insert(int32_t(hash), entry);
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    uint32_t hash = HashKey(key);
    if (FindNode(key, hash) != nullptr) return false;
    Append(key, value, hash);
    return true;
}

bool CDS_Map::Add(const char* key, double number, const char* text)
{
    RValue k, v;
    SetUndefined(&k);
    QFSetString(&k, key);
    // A non-null text wins and number is then ignored.
    if (text != nullptr) {
        SetUndefined(&v);
        QFSetString(&v, text);
    } else {
        SetReal(&v, number);
    }
    bool added = Add(&k, &v);
    FREE_RValue(&k);
    FREE_RValue(&v);
    return added;
}

// For a known key, out receives the value being replaced; for a new key it receives the new value.
// The key is stored again too: if the entry was made with int32 1 and is now set with real 1.0,
// its key becomes the real. Replace leaves the stored key alone.
void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    if (!KeyKindAllowed(key->Kind())) QFError("Illegal key type for ds_map");
    uint32_t hash = HashKey(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        if (out != nullptr) COPY_RValue(out, value);
        Append(key, value, hash);
        return;
    }
    if (out != nullptr) COPY_RValue(out, &n->m_pObj->v);
    DSEnsureProxy(m_pProxy, *key, DS_KIND_MAP, this);
    RValue k, v;                                  // key or value may be the stored ones
    SetUndefined(&k);
    SetUndefined(&v);
    COPY_RValue(&k, key);
    COPY_RValue(&v, value);
    DSStore(&n->m_pObj->k, &k, m_pProxy, DS_KIND_MAP, this);
    DSStore(&n->m_pObj->v, &v, m_pProxy, DS_KIND_MAP, this);
    FREE_RValue(&k);
    FREE_RValue(&v);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    uint32_t hash = HashKey(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        Append(key, value, hash);
        return false;
    }
    RValue v;
    SetUndefined(&v);
    COPY_RValue(&v, value);
    DSStore(&n->m_pObj->v, &v, m_pProxy, DS_KIND_MAP, this);
    FREE_RValue(&v);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    uint32_t hash = HashKey(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) return;
    MapStore* entry = n->m_pObj;
    // The entry pointer was saved above because the node that held it is gone after this call.
    m_pTable->DeleteNode(n);
    FREE_RValue(&entry->k);
    FREE_RValue(&entry->v);
    delete entry;
}

// Releases keys and values but does not destroy nested structures; Clear does that in its own pass
// before calling this.
void CDS_Map::FreeEntries()
{
    ForEach([](MapStore* entry) {
        FREE_RValue(&entry->k);
        FREE_RValue(&entry->v);
    });
    m_pTable->Destroy();
}

void CDS_Map::Clear()
{
    if (m_clearing) return;
    DS_AutoMutex lock;
    // A nested map or list may hold the id of this map, so destroying it can call Clear again; the
    // flag ends that inner call.
    m_clearing = true;
    ForEach([](MapStore* entry) {
        DSDestroyMarked(entry->v);
        // The marks are stripped once the nested structure is dealt with, so the release sees a
        // plain kind.
        entry->v.kind &= MASK_KIND_RVALUE;
        FREE_RValue(&entry->k);
        FREE_RValue(&entry->v);
    });
    FreeEntries();
    DSDetachProxy(m_pProxy);
    m_clearing = false;
}

MapStore* CDS_Map::FindFirst() const
{
    for (int32_t b = 0; b <= m_pTable->m_HashingMask; ++b)
        if (m_pTable->m_pHashingTable[b].m_pFirst != nullptr) return m_pTable->m_pHashingTable[b].m_pFirst->m_pObj;
    return nullptr;
}

MapStore* CDS_Map::FindLast() const
{
    for (int32_t b = m_pTable->m_HashingMask; b >= 0; --b)
        if (m_pTable->m_pHashingTable[b].m_pLast != nullptr) return m_pTable->m_pHashingTable[b].m_pLast->m_pObj;
    return nullptr;
}

// Walks from the first bucket to the key, then returns the entry the walk meets next. The matched
// flag outlives the bucket: if bucket 3 holds A and B and bucket 7 holds C, the entry after B is
// C, and after C comes null. An absent key also gives null. Each call costs a walk, so stepping
// through a whole map is quadratic.
MapStore* CDS_Map::FindNext(const RValue* key) const
{
    const uint32_t hash = HashKey(key);
    bool matched = false;
    MapStore* result = nullptr;
    for (int32_t b = 0; b <= m_pTable->m_HashingMask && result == nullptr; ++b) {
        for (Node* n = m_pTable->m_pHashingTable[b].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (matched) {
                result = n->m_pObj;
                break;
            }
            // A bit copy, made so the marks can be masked without touching the entry; it takes no
            // reference and must not be freed.
            RValue stored = n->m_pObj->k;
            stored.kind &= MASK_KIND_RVALUE;
            if (uint32_t(n->m_ID) == hash && QFCompareVal(key, &stored, theprec, false) == 0) matched = true;
        }
    }
    return result;
}

// Carries the last entry passed, so the first key gives null, just as an absent key does.
MapStore* CDS_Map::FindPrevious(const RValue* key) const
{
    MapStore* previous = nullptr;
    for (int32_t b = 0; b <= m_pTable->m_HashingMask; ++b) {
        for (Node* n = m_pTable->m_pHashingTable[b].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (QFCompareVal(key, &n->m_pObj->k, theprec, false) == 0) return previous;
            previous = n->m_pObj;
        }
    }
    return nullptr;
}

void CDS_Map::Assign(const CDS_Map* other)
{
    // A copy onto itself keeps the contents: clearing this map first would lose the
    // entries about to be copied.
    if (other == this || other == nullptr) return;
    FreeEntries();
    if (other->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
    // Entries are hashed into this map's own table, so with a different bucket count the copy may
    // be walked in another order than the source.
    other->ForEach([this](MapStore* entry) { Append(&entry->k, &entry->v, HashKey(&entry->k)); });
}

char* CDS_Map::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(403);
    stream.WriteInteger(Size());
    ForEach([&stream](MapStore* entry) {
        WriteValue(&stream, &entry->k);
        WriteValue(&stream, &entry->v);
    });
    return DSStreamText(stream);
}

namespace {

// One field of the older form: hexadecimal digits up to a terminator ("," ":" or
// the end). A string field is its bytes; a number field the eight bytes of a double,
// most significant first. Returns the position of the terminator.
const char* OldField(const char* p, bool isString, RValue* out)
{
    const char* start = p;
    while (*p != '\0' && *p != ',' && *p != ':') ++p;
    const size_t digits = size_t(p - start);
    if (isString) {
        // Two digits make one byte, so 4869 becomes "Hi". An odd last digit is dropped, and the
        // text ends at the first pair that is not hexadecimal.
        size_t n = digits / 2;
        char* text = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
        size_t i = 0;
        for (; i < n && isHexdigit(start[2 * i]) && isHexdigit(start[2 * i + 1]); ++i)
            text[i] = char(Hex2Int(start[2 * i]) * 16 + Hex2Int(start[2 * i + 1]));
        text[i] = '\0';
        SetUndefined(out);
        QFAdoptString(out, text, uint32_t(i));
    } else {
        uint8_t bytes[8] = {};
        // Filling from bytes[7] down puts the most significant byte last, as a little-endian
        // double needs. Missing low bytes stay 0, so the short field 3FF0 still reads as 1.0.
        for (size_t i = 0; i < 8 && 2 * i + 1 < digits; ++i) {
            if (!isHexdigit(start[2 * i]) || !isHexdigit(start[2 * i + 1])) break;
            bytes[7 - i] = uint8_t(Hex2Int(start[2 * i]) * 16 + Hex2Int(start[2 * i + 1]));
        }
        double d;
        std::memcpy(&d, bytes, 8);
        SetReal(out, d);
    }
    return p;
}

} // namespace

// A text that is refused leaves the map as it was, as the other structures are left:
// cleared first, a damaged text lost every entry the map held.
bool CDS_Map::ReadFromString(const char* text, bool)
{
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    CDS_Map read(Buckets());
    // A colon in second place marks the older form. Bit 0 of the leading digit says the key is a
    // string and bit 1 says the value is: 1:6162:3FF0 gives key "ab" with value 1.0.
    if (text[1] == ':') {
        // Older form: F ':' key term value term ...; a repeated key is stored twice.
        const char* p = text;
        RValue k, v;
        SetUndefined(&k);
        SetUndefined(&v);
        while (*p != '\0') {
            const int flags = *p - '0';
            // Keeps the step of two below from passing the end of the text.
            if (p[1] == '\0') break;
            p += 2;
            p = OldField(p, (flags & 1) != 0, &k);
            if (*p != '\0') ++p;
            p = OldField(p, (flags & 2) != 0, &v);
            read.Append(&k, &v, HashKey(&k));
            FREE_RValue(&k);
            FREE_RValue(&v);
            if (*p == '\0' || p[1] == '\0') break;
            ++p;
        }
    } else {
        CStream stream;
        int version;
        if (!DSReadHeader(stream, text, 400, false, &version)) return false;
        int32_t n;
        if (!DSReadCount(stream, &n)) return false;
        RValue k, v;
        SetUndefined(&k);
        SetUndefined(&v);
        for (int32_t i = 0; i < n; ++i) {
            if (!ReadValue(&k, &stream, version) || !ReadValue(&v, &stream, version)) {
                FREE_RValue(&k);
                FREE_RValue(&v);
                return false;
            }
            // Add refuses a key already present, so of repeated keys in this form the first is
            // kept.
            read.Add(&k, &v);
        }
        FREE_RValue(&k);
        FREE_RValue(&v);
    }
    // Reached only after a complete read. Clear destroys the old nested structures, then the swap
    // leaves the emptied table to the destructor of read.
    Clear();
    TakeOver(read);
    return true;
}

void CDS_Map::TakeOver(CDS_Map& other)
{
    std::swap(m_pTable, other.m_pTable);
    std::swap(m_pProxy, other.m_pProxy);
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    if (other.m_pProxy != nullptr) other.m_pProxy->m_pOwner = &other;
}

// Keys are reported as well as values, since an array or object can serve as a key and must stay
// alive with the map.
void CDS_Map::Mark4GC(uint32_t*, int)
{
    ForEach([this](MapStore* entry) {
        AddGCRefRValue(&entry->k, m_pProxy);
        AddGCRefRValue(&entry->v, m_pProxy);
    });
}

void CDS_Map::Add4GC(CGCGeneration* generation)
{
    ForEach([generation](MapStore* entry) {
        RVALUE_GC_ADDROOT(&entry->k, generation->m_index);
        RVALUE_GC_ADDROOT(&entry->v, generation->m_index);
    });
}

void CDS_Map::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    ForEach([map, count](MapStore* entry) {
        RVALUE_GC_THISONLY(&entry->k, map, count);
        RVALUE_GC_THISONLY(&entry->v, map, count);
    });
}
