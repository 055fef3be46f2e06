// The cache of vector shapes' vertex buffers: per shape, groups by colour transform,
// each with entries per fringe pixel size; all entries in one least-recently-used list
// under a byte budget (32 MiB), trimmed a little every frame once entries grow old.
// Entries drawn in the last three frames are never evicted.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

class VertexBuffer;
struct Vector_Shape;
struct VectorShapeCacheGroup;

struct VectorShapeCacheGroupKey {
    uint64_t hashSource = 0;
    uint32_t withUV = 0;
    int16_t mul[4] = {};                          // merged multipliers, red first
    int16_t add[4] = {};

    static VectorShapeCacheGroupKey Make(const int32_t mul[4], const int32_t add[4], bool withUV);
};

// The shape map's own key functions, found by the map through argument-dependent lookup:
// the two words of the hash source added, and the eight values compared.
uint32_t CHashMapCalculateHash(VectorShapeCacheGroupKey* key);
bool CHashMapCompareKeys(VectorShapeCacheGroupKey* a, VectorShapeCacheGroupKey* b);

// A shape's groups; each group is stored under its own copy of the key.
using VectorShapeCacheMap = CHashMap<VectorShapeCacheGroupKey*, VectorShapeCacheGroup*, 3>;

struct VectorShapeCacheEntry {
    float pixelSize = 0.0f;                       // 0 for a buffer without fringe
    VertexBuffer* buffer = nullptr;               // owned
    int32_t vertexCount = 0;
    int32_t size = 0;                             // vertex bytes
    int64_t lastUsed = 0;                         // frame last drawn
    VectorShapeCacheGroup* group = nullptr;       // null once detached
    VectorShapeCacheEntry* groupNext = nullptr;
    VectorShapeCacheEntry* groupPrev = nullptr;
    VectorShapeCacheEntry* older = nullptr;
    VectorShapeCacheEntry* newer = nullptr;
};

struct VectorShapeCacheGroup {
    VectorShapeCacheGroupKey key;                 // the map's key for the group
    const Vector_Shape* shape = nullptr;          // whose map holds the group
    VectorShapeCacheEntry* first = nullptr;       // most recently matched first
    int32_t count = 0;

    VectorShapeCacheGroup() = default;
    VectorShapeCacheGroup(const Vector_Shape* shape, const VectorShapeCacheGroupKey* key);

    // The first entry with p / tolerance <= pixelSize <= p * tolerance and a valid buffer.
    VectorShapeCacheEntry* FindMatchingEntry(float pixelSize, float tolerance, bool moveToFront);
    int AddEntry(VectorShapeCacheEntry* entry);
    bool RemoveEntry(VectorShapeCacheEntry* entry);
    void RemoveAllEntries();
};

constexpr int32_t kVectorShapeEntryCharge = 72;   // bytes charged per entry besides its vertices

extern int32_t g_VectorShapeLRUSizeLimit;
extern float g_VectorShapeLRUPruneFraction;
extern int32_t g_VectorShapeLRUPruneAge;
extern VectorShapeCacheEntry* g_VectorShapeLRUHead;
extern VectorShapeCacheEntry* g_VectorShapeLRUTail;
extern int64_t g_VectorShapeLRUCurrSize;
extern int64_t g_VectorShapeLRUMaxSize;
extern int32_t g_VectorShapeLRUNumEntries;
extern int64_t g_VectorShapeLRUPruneAmountError;

// The frame the cache stamps entries with (the memory manager's frame counter).
int64_t VectorShapeLRUFrame();

int FreeVectorShapeCacheEntry(VectorShapeCacheEntry* entry);
int AddVectorShapeToLRU(VectorShapeCacheEntry* entry);
int RemoveVectorShapeFromLRU(VectorShapeCacheEntry* entry);
void MoveVectorShapeToFrontOfLRU(VectorShapeCacheEntry* entry);
bool FreeSpaceFromVectorShapeLRU(int64_t bytes, VectorShapeCacheGroup* keep, bool respectAge, int64_t frame,
                                 int32_t maxEntries);
bool HasVectorShapeLRUEnoughSpace(int64_t bytes);
int32_t SetVectorShapeLRUSize(int32_t bytes);
void PruneVectorShapeLRUCache();
int64_t GetVectorShapeLRUOldestEntryAge();        // -1 when empty

// The group of the key in the shape's map (made, with the map, when missing).
VectorShapeCacheGroup* FindOrAddVectorShapeGroup(const Vector_Shape& shape, const VectorShapeCacheGroupKey& key);
// Makes an entry for a buffer in the group and charges it; null (nothing made) when the
// budget cannot make room.
VectorShapeCacheEntry* AddVectorShapeCacheEntry(VectorShapeCacheGroup* group, float pixelSize, int32_t vertexCount,
                                                int32_t vertexSize, VertexBuffer* buffer);
// Marks the entry drawn at this frame.
void TouchVectorShapeCacheEntry(VectorShapeCacheEntry* entry);
// The groups in a shape's map.
int32_t VectorShapeCacheGroupCount(const Vector_Shape& shape);
