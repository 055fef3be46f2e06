// The vector shape cache: groups, entries, the global least-recently-used list, the
// budget, eviction and the per-frame pruning.
#include "draw/vector_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/memory_manager.h"
#include "draw/vector_data.h"
#include "gfx/vertex_batch.h"

// Keeps finished vertex buffers in two structures at once: a group inside the owning shape's map,
// used for lookup, and a global list ordered by last use, used for eviction. A draw finds or makes
// a group, asks it for an entry of a close pixel size, then touches that entry or adds a new one.
// Adding may evict from the old end of the list, which also takes entries off their groups and may
// delete emptied groups. A shape that drops its map only detaches its entries, so buffers are
// freed later by eviction. The byte total must change in step with the list.
int32_t g_VectorShapeLRUSizeLimit = 33554432;
// Share of the budget that one frame's pruning aims to free: 0.01 of 33554432 is 335544 bytes.
float g_VectorShapeLRUPruneFraction = 0.01f;
// Frames an entry must go undrawn before the per-frame pruning may take it; no pruning by age
// happens while the frame counter is still below this.
int32_t g_VectorShapeLRUPruneAge = 1800;
VectorShapeCacheEntry* g_VectorShapeLRUHead = nullptr;
VectorShapeCacheEntry* g_VectorShapeLRUTail = nullptr;
// Sum of the vertex bytes plus the fixed charge of each entry in the list, including entries that
// no longer belong to a group.
int64_t g_VectorShapeLRUCurrSize = 0;
int64_t g_VectorShapeLRUMaxSize = 0;
int32_t g_VectorShapeLRUNumEntries = 0;
// Carry of the pruning from frame to frame; negative after a frame that freed more than its share.
int64_t g_VectorShapeLRUPruneAmountError = 0;

namespace {

uint64_t Pack(const int16_t v[4])
{
    // The cast to 16 unsigned bits comes first, so a negative value such as -1 gives 0xFFFF in its
    // own field and does not spread sign bits over its neighbours.
    return uint64_t(uint16_t(v[0])) << 48 | uint64_t(uint16_t(v[1])) << 32 | uint64_t(uint16_t(v[2])) << 16 |
           uint64_t(uint16_t(v[3]));
}

// The only entry in the list has neither neighbour, so the head has to be compared as well.
bool Linked(const VectorShapeCacheEntry* e) { return e->older != nullptr || e->newer != nullptr || g_VectorShapeLRUHead == e; }

// Takes the entry off its group; an emptied group other than keep leaves its map.
void DetachFromGroup(VectorShapeCacheEntry* e, VectorShapeCacheGroup* keep)
{
    VectorShapeCacheGroup* g = e->group;
    // Already detached, as happens when the shape dropped its cache before the entry was evicted.
    if (g == nullptr) return;
    if (g->shape != nullptr) {
        g->shape->RemoveCacheEntry(e, g != keep);
        return;
    }
    g->RemoveEntry(e);
    e->group = nullptr;
}

}  // namespace

VectorShapeCacheGroupKey VectorShapeCacheGroupKey::Make(const int32_t mul[4], const int32_t add[4], bool withUV)
{
    VectorShapeCacheGroupKey k;
    for (int i = 0; i < 4; ++i) {
        k.mul[i] = int16_t(mul[i]);
        k.add[i] = int16_t(add[i]);
    }
    k.withUV = withUV ? 1 : 0;
    const uint64_t a = Pack(k.add);
    // The addends are rotated by one byte before the XOR, so they do not line up with the
    // multipliers and cancel them when both hold the same values, as with 255 in all eight.
    k.hashSource = Pack(k.mul) ^ uint64_t(k.withUV) ^ (a << 8 | a >> 56);
    return k;
}

uint32_t CHashMapCalculateHash(VectorShapeCacheGroupKey* key)
{
    return (uint32_t(key->hashSource) + uint32_t(key->hashSource >> 32)) & 0x7FFFFFFFu;
}

bool CHashMapCompareKeys(VectorShapeCacheGroupKey* a, VectorShapeCacheGroupKey* b)
{
    return std::equal(a->mul, a->mul + 4, b->mul) && std::equal(a->add, a->add + 4, b->add);
}

int64_t VectorShapeLRUFrame() { return int64_t(g_FrameCounter); }

// ---------------------------------------------------------------- groups

VectorShapeCacheGroup::VectorShapeCacheGroup(const Vector_Shape* owner, const VectorShapeCacheGroupKey* copied)
    : key(*copied), shape(owner)
{
}

VectorShapeCacheEntry* VectorShapeCacheGroup::FindMatchingEntry(float pixelSize, float tolerance, bool moveToFront)
{
    for (VectorShapeCacheEntry* e = first; e != nullptr; e = e->groupNext) {
        // With a tolerance of 2, an entry made for 1.0 serves sizes from 0.5 to 2.0. An entry of
        // size 0 matches only a request for 0, so buffers without fringe stay apart from those
        // with one.
        if (!(e->pixelSize / tolerance <= pixelSize && pixelSize <= e->pixelSize * tolerance)) continue;
        if (e->buffer != nullptr && !e->buffer->IsValid()) continue;
        if (moveToFront && e != first) {
            // Relinking in the middle of the walk is fine because the loop returns straight after
            // it.
            RemoveEntry(e);
            AddEntry(e);
        }
        return e;
    }
    return nullptr;
}

int VectorShapeCacheGroup::AddEntry(VectorShapeCacheEntry* entry)
{
    entry->groupPrev = nullptr;
    entry->groupNext = first;
    if (first != nullptr) first->groupPrev = entry;
    first = entry;
    entry->group = this;
    ++count;
    return 1;
}

bool VectorShapeCacheGroup::RemoveEntry(VectorShapeCacheEntry* entry)
{
    // The entry's group pointer is left set here; callers that detach for good clear it
    // themselves, while a move to the front sets it again through AddEntry.
    if (entry == nullptr || entry->group != this) return false;
    if (entry->groupPrev != nullptr) entry->groupPrev->groupNext = entry->groupNext;
    else first = entry->groupNext;
    if (entry->groupNext != nullptr) entry->groupNext->groupPrev = entry->groupPrev;
    entry->groupNext = entry->groupPrev = nullptr;
    --count;
    return true;
}

void VectorShapeCacheGroup::RemoveAllEntries()
{
    // Frees nothing: the entries stay in the global list with a null group, still charged, until
    // eviction reaches them. The next pointer is saved before the links are cleared.
    for (VectorShapeCacheEntry* e = first; e != nullptr;) {
        VectorShapeCacheEntry* next = e->groupNext;
        e->groupNext = e->groupPrev = nullptr;
        e->group = nullptr;
        e = next;
    }
    first = nullptr;
    count = 0;
}

// ---------------------------------------------------------------- the list

int FreeVectorShapeCacheEntry(VectorShapeCacheEntry* entry)
{
    // The caller must already have unlinked the entry from its group and from the list.
    delete entry->buffer;
    delete entry;
    return 1;
}

int AddVectorShapeToLRU(VectorShapeCacheEntry* entry)
{
    if (Linked(entry)) return 0;
    // The charge is worked out from the entry's size, so that field must be set before this call
    // and stay unchanged while linked, or the later subtraction would not balance.
    g_VectorShapeLRUCurrSize += entry->size + kVectorShapeEntryCharge;
    g_VectorShapeLRUMaxSize = std::max(g_VectorShapeLRUMaxSize, g_VectorShapeLRUCurrSize);
    entry->older = g_VectorShapeLRUHead;
    entry->newer = nullptr;
    if (g_VectorShapeLRUHead != nullptr) g_VectorShapeLRUHead->newer = entry;
    g_VectorShapeLRUHead = entry;
    if (g_VectorShapeLRUTail == nullptr) g_VectorShapeLRUTail = entry;
    ++g_VectorShapeLRUNumEntries;
    return 1;
}

int RemoveVectorShapeFromLRU(VectorShapeCacheEntry* entry)
{
    if (!Linked(entry)) return 0;
    g_VectorShapeLRUCurrSize -= entry->size + kVectorShapeEntryCharge;
    if (entry->newer != nullptr) entry->newer->older = entry->older;
    else g_VectorShapeLRUHead = entry->older;
    if (entry->older != nullptr) entry->older->newer = entry->newer;
    else g_VectorShapeLRUTail = entry->newer;
    entry->older = entry->newer = nullptr;
    --g_VectorShapeLRUNumEntries;
    return 1;
}

// The list order changes but the byte total and entry count do not, since the entry was charged
// when it was added.
void MoveVectorShapeToFrontOfLRU(VectorShapeCacheEntry* entry)
{
    if (entry == g_VectorShapeLRUHead) return;
    if (entry->newer != nullptr) entry->newer->older = entry->older;
    if (entry->older != nullptr) entry->older->newer = entry->newer;
    else if (g_VectorShapeLRUTail == entry) g_VectorShapeLRUTail = entry->newer;
    entry->older = g_VectorShapeLRUHead;
    entry->newer = nullptr;
    if (g_VectorShapeLRUHead != nullptr) g_VectorShapeLRUHead->newer = entry;
    g_VectorShapeLRUHead = entry;
    if (g_VectorShapeLRUTail == nullptr) g_VectorShapeLRUTail = entry;
}

bool FreeSpaceFromVectorShapeLRU(int64_t bytes, VectorShapeCacheGroup* keep, bool respectAge, int64_t frame,
                                 int32_t maxEntries)
{
    // Bytes to free so that the request fits. With a limit of 100, 90 in use and 30 asked for,
    // that is 20. A negative request stands for the whole limit, which makes the need equal to
    // everything in use.
    const int64_t need = g_VectorShapeLRUCurrSize + (bytes >= 0 ? bytes : g_VectorShapeLRUSizeLimit) - g_VectorShapeLRUSizeLimit;
    if (need <= 0) return true;
    const int64_t recent = VectorShapeLRUFrame() - 3;
    // A caller's frame can only make the test stricter. At frame 100 the threshold is at most 97,
    // so an entry last drawn at 98 stays.
    const int64_t threshold = frame >= 0 && frame <= recent ? frame : recent;
    int64_t freed = 0;
    int32_t walked = 0;
    while (g_VectorShapeLRUTail != nullptr && (maxEntries < 0 || walked < maxEntries)) {
        VectorShapeCacheEntry* e = g_VectorShapeLRUTail;
        // The list is ordered by last use, so the first entry that is too recent ends the walk:
        // all those ahead of it are at least as recent.
        if (respectAge && e->lastUsed > threshold) break;
        ++walked;
        // The group is detached while the entry is still alive; keep protects the group an entry
        // is about to be added to, even if this empties it.
        DetachFromGroup(e, keep);
        g_VectorShapeLRUTail = e->newer;
        if (g_VectorShapeLRUTail != nullptr) g_VectorShapeLRUTail->older = nullptr;
        else g_VectorShapeLRUHead = nullptr;
        --g_VectorShapeLRUNumEntries;
        freed += e->size + kVectorShapeEntryCharge;
        FreeVectorShapeCacheEntry(e);
        if (freed >= need) break;
    }
    // The total is corrected once after the loop, so need and freed are both measured against the
    // starting size.
    g_VectorShapeLRUCurrSize -= freed;
    return freed >= need;
}

bool HasVectorShapeLRUEnoughSpace(int64_t bytes) { return g_VectorShapeLRUSizeLimit >= bytes + g_VectorShapeLRUCurrSize; }

int32_t SetVectorShapeLRUSize(int32_t bytes)
{
    // A changed budget starts a new peak measurement.
    if (bytes != g_VectorShapeLRUSizeLimit) g_VectorShapeLRUMaxSize = 0;
    if (bytes < g_VectorShapeLRUSizeLimit) {
        bytes = std::max(bytes, 0);
        if (bytes < g_VectorShapeLRUCurrSize) {
            const int32_t old = g_VectorShapeLRUSizeLimit;
            // The old limit is still in force here, so asking for old minus new makes the need
            // exactly the bytes in use above the new budget. The limit is therefore assigned only
            // at the end.
            if (!FreeSpaceFromVectorShapeLRU(int64_t(old) - bytes, nullptr, true, -1, -1)) {
                // Recent entries stay in the list but can no longer be drawn from: as many
                // as the bytes still over the new budget.
                const int64_t excess = g_VectorShapeLRUCurrSize - bytes;
                int64_t walked = 0;
                for (VectorShapeCacheEntry* e = g_VectorShapeLRUTail; e != nullptr && walked < excess; e = e->newer) {
                    walked += e->size + kVectorShapeEntryCharge;
                    DetachFromGroup(e, nullptr);
                }
            }
        }
    }
    g_VectorShapeLRUSizeLimit = bytes;
    return bytes;
}

void PruneVectorShapeLRUCache()
{
    const int64_t frame = VectorShapeLRUFrame();
    const int64_t before = g_VectorShapeLRUCurrSize;
    const int64_t cutoff = frame - g_VectorShapeLRUPruneAge;
    if (cutoff >= 0) {
        int64_t amount = int64_t(g_VectorShapeLRUPruneFraction * float(g_VectorShapeLRUSizeLimit));
        amount = std::min(std::max<int64_t>(amount, 1), before);
        // An overshoot is taken off this frame's share, but a shortfall is not carried over. If
        // 400000 bytes went where 335544 were due, the carry is -64456 and the next share is
        // 271088.
        g_VectorShapeLRUPruneAmountError =
            g_VectorShapeLRUPruneAmountError < 0 ? amount + g_VectorShapeLRUPruneAmountError : amount;
    }
    if (g_VectorShapeLRUCurrSize > g_VectorShapeLRUSizeLimit) {
        FreeSpaceFromVectorShapeLRU(0, nullptr, true, -1, -1);
        g_VectorShapeLRUMaxSize = g_VectorShapeLRUCurrSize;
    }
    if (cutoff < 0) return;
    const int64_t now = g_VectorShapeLRUCurrSize;
    // Whatever the over-budget step just freed counts towards this frame's share.
    g_VectorShapeLRUPruneAmountError = now + g_VectorShapeLRUPruneAmountError - before;
    if (g_VectorShapeLRUPruneAmountError <= 0) return;
    // Adding the limit and subtracting the current size cancels the same terms inside the callee,
    // so its need comes out as exactly the remaining share.
    FreeSpaceFromVectorShapeLRU(g_VectorShapeLRUPruneAmountError + g_VectorShapeLRUSizeLimit - now, nullptr, true, cutoff, -1);
    g_VectorShapeLRUPruneAmountError -= now - g_VectorShapeLRUCurrSize;
}

int64_t GetVectorShapeLRUOldestEntryAge()
{
    return g_VectorShapeLRUTail != nullptr ? VectorShapeLRUFrame() - g_VectorShapeLRUTail->lastUsed : -1;
}

// ---------------------------------------------------------------- shapes

VectorShapeCacheGroup* FindOrAddVectorShapeGroup(const Vector_Shape& shape, const VectorShapeCacheGroupKey& key)
{
    if (shape.cache == nullptr) shape.cache = new VectorShapeCacheMap();
    VectorShapeCacheGroupKey probe = key;
    if (VectorShapeCacheGroup** found = shape.cache->Find(&probe)) return *found;
    auto* group = new VectorShapeCacheGroup(&shape, &key);
    // The map stores a pointer to the key, so it must be the copy inside the group; the local
    // probe is gone on return.
    shape.cache->Insert(&group->key, group);
    return group;
}

VectorShapeCacheEntry* AddVectorShapeCacheEntry(VectorShapeCacheGroup* group, float pixelSize, int32_t vertexCount,
                                                int32_t vertexSize, VertexBuffer* buffer)
{
    const int64_t size = int64_t(vertexCount) * vertexSize;
    // The group is passed as the one to keep, since evicting its last entry would otherwise delete
    // it just before it is used below. On failure the buffer remains the caller's.
    if (g_VectorShapeLRUCurrSize + size + kVectorShapeEntryCharge > g_VectorShapeLRUSizeLimit &&
        !FreeSpaceFromVectorShapeLRU(size + kVectorShapeEntryCharge, group, true, -1, -1))
        return nullptr;
    auto* e = new VectorShapeCacheEntry;
    e->pixelSize = pixelSize;
    e->buffer = buffer;
    e->vertexCount = vertexCount;
    e->size = int32_t(size);
    group->AddEntry(e);
    AddVectorShapeToLRU(e);
    TouchVectorShapeCacheEntry(e);
    return e;
}

void TouchVectorShapeCacheEntry(VectorShapeCacheEntry* entry)
{
    // Stamping and moving to the front belong together: they keep the tail the oldest entry, which
    // eviction and the age query rely on.
    entry->lastUsed = VectorShapeLRUFrame();
    MoveVectorShapeToFrontOfLRU(entry);
}

int32_t VectorShapeCacheGroupCount(const Vector_Shape& shape) { return shape.cache != nullptr ? shape.cache->m_numUsed : 0; }

// ---------------------------------------------------------------- a shape's map

Vector_Shape::Vector_Shape(const Vector_Shape& other) : groups(other.groups) { CopyShape(other); }

Vector_Shape::Vector_Shape(Vector_Shape&& other) noexcept
{
    CopyShape(other);
    groups = std::move(other.groups);
    TakeCache(other);
}

Vector_Shape& Vector_Shape::operator=(const Vector_Shape& other)
{
    if (this != &other) {
        // The cached buffers were built from the old geometry. A copy does not take the other
        // shape's cache, so it starts with none.
        FreeCache();
        groups = other.groups;
        CopyShape(other);
    }
    return *this;
}

Vector_Shape& Vector_Shape::operator=(Vector_Shape&& other) noexcept
{
    if (this != &other) {
        FreeCache();
        CopyShape(other);
        groups = std::move(other.groups);
        TakeCache(other);
    }
    return *this;
}

// Everything but the groups (copied or moved by the caller) and the cache.
void Vector_Shape::CopyShape(const Vector_Shape& other)
{
    minX = other.minX;
    maxX = other.maxX;
    minY = other.minY;
    maxY = other.maxY;
    numTriVerts = other.numTriVerts;
    numVertsWithFringe = other.numVertsWithFringe;
    textured = other.textured;
}

void Vector_Shape::TakeCache(Vector_Shape& other)
{
    cache = other.cache;
    other.cache = nullptr;
    if (cache == nullptr) return;
    // Each group points back to its shape, and eviction goes through that pointer, so it must
    // follow the map to the new owner. A hash of 0 marks an unused slot.
    for (int32_t i = 0; i < cache->m_curSize; ++i)
        if (cache->m_elements[i].hash != 0) cache->m_elements[i].v->shape = this;
}

bool Vector_Shape::RemoveCacheEntry(VectorShapeCacheEntry* entry, bool deleteEmptyGroup) const
{
    if (entry == nullptr || entry->group == nullptr || entry->group->shape != this) return false;
    VectorShapeCacheGroup* group = entry->group;
    group->RemoveEntry(entry);
    entry->group = nullptr;
    if (group->count == 0 && deleteEmptyGroup) {
        // The map entry goes first because its key lies inside the group deleted next.
        if (cache != nullptr) cache->DeleteCheckKey(&group->key);
        delete group;
    }
    return true;
}

void Vector_Shape::FreeCache() const
{
    if (cache == nullptr) return;
    for (int32_t i = 0; i < cache->m_curSize; ++i) {
        if (cache->m_elements[i].hash == 0) continue;
        VectorShapeCacheGroup* group = cache->m_elements[i].v;
        // Entries must lose their group pointer before the group is deleted, as they outlive it in
        // the global list.
        group->RemoveAllEntries();
        delete group;
    }
    delete cache;
    cache = nullptr;
}
