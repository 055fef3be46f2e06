// Object types, the object table, the OBJT loader with parent linking and event
// inheritance, the per-event object lists and the colliding-pair set; and the
// core's InstanceRoomHooks, which bind an instance to its type and take a freed one
// out of the room's lists.
#include "runner/object_main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/loop_hooks.h"
#include "core/timing.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/game_header.h"
#include "script/code_entry.h"
#include "world/physics_object.h"

#include "core/instance.h"
#include "core/instance_hooks.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"

// Charges the loading chunk's account, when there is one, with the events made and
// the entries that inheritance and collision expansion copy and visit (the records
// read are charged by the checked reads themselves).
constexpr uint64_t kEventEntryBytes = 32;          // a key and pointer in an event map, with its slack

// Every event the loader made, freed only when the table is: objects do not own
// their events (a child's map holds its ancestors' very records).
static std::vector<CEvent*> g_LoadedEvents;

// Make is charged before Read, and a refused Make leaves Read uncharged. With no chunk being
// loaded there is no account, and everything is allowed.
static bool LoadCharged(uint64_t made, uint64_t read)
{
    ChunkBudget* budget = ChunkBudget::Current();
    return budget == nullptr || (budget->Make(made) && budget->Read(read));
}

CObjectTW::~CObjectTW()
{
    // The events stay: children hold the very records in their maps, and a deleted
    // parent must not leave them pointing at freed ones. The table frees them when
    // it is finalized.
    MemoryManager::Free(m_pName);
    MemoryManager::Free(m_pPhysicsVertices);
}

// The old name is freed before the new one is copied, so the argument must not point into the
// current name. Null and "" both leave m_pName null, which the lookups treat as unnamed.
void CObjectTW::SetName(const char* name)
{
    MemoryManager::Free(m_pName);
    m_pName = (name != nullptr && name[0] != '\0') ? QFStrDup(name) : nullptr;
}

// Takes ownership without copying: the text must come from MemoryManager, because SetName and the
// destructor free it there. Handing back the pointer already held does nothing; without that test
// the name would be freed and then kept.
void CObjectTW::SetNameRef(char* name)
{
    if (name == m_pName) return;
    MemoryManager::Free(m_pName);
    m_pName = name;
}

// The map is emptied but the event records stay, since g_LoadedEvents owns them. m_ID, the child
// links and the physics fields are left as they are, so a loader must set or free those itself.
void CObjectTW::Clear()
{
    SetNameRef(nullptr);
    m_pParent = nullptr;
    ClearInstanceInfo();
    m_Events.Clear();
    m_Flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISION_ENABLED;
    m_SpriteIndex = -1;
    m_Depth = 0;
    m_ParentIndex = -1;
    m_MaskIndex = -1;
}

namespace {

// Copied byte by byte because a record may start at an address not aligned for an int32_t.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Visits the slots in storage order; a hash of 0 marks a free slot. The visitor must not insert
// into or delete from the map being walked, which is why functions that change it gather what they
// need into a vector first.
template <typename Map, typename Visit>
void ForEachEntry(Map& map, Visit visit)
{
    for (int32_t i = 0; i < map.m_curSize; ++i)
        if (map.m_elements[i].hash != 0) visit(map.m_elements[i].k, map.m_elements[i].v);
}

// An event key holds the type in its high 32 bits and the number in its low 32: 0x0000000400000007
// is type 4, number 7. The cast through uint32_t brings a negative number back unchanged.
int32_t KeyType(uint64_t key) { return int32_t(key >> 32); }
int32_t KeyNumber(uint64_t key) { return int32_t(uint32_t(key)); }

// Goes bucket by bucket and down each chain, so the order is the table's and not that of the
// indices. The next link is read after the visit, so a visitor must not remove the object it is
// given. Without a table nothing is visited.
template <typename Visit>
void ForEachObject(Visit visit)
{
    if (g_ObjectHash == nullptr) return;
    for (int32_t b = 0; b <= g_ObjectHash->m_HashingMask; ++b)
        for (auto* n = g_ObjectHash->m_pHashingTable[b].m_pFirst; n != nullptr; n = n->m_pNext) visit(n->m_pObj);
}

}  // namespace

// ---------------------------------------------------------------- records

bool CObjectTW::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size, int version)
{
    // Offsets are kept as 64-bit distances from the file's base, so that adding counts read from
    // the file cannot wrap. A false return may leave the type half filled; Object_Load then throws
    // the whole table away.
    const uint64_t at = uint64_t(record - base);
    if (DataRange(base, size, at, 36) == nullptr || !LoadCharged(sizeof(CObjectTW), 0)) return false;
    Clear();
    m_SpriteIndex = I32(record + 4);
    // Replaces the default flags that Clear set, so that visibility comes from the record alone.
    m_Flags = OBJECT_FLAG_COLLISION_ENABLED;
    if (I32(record + 8) != 0) m_Flags |= OBJECT_FLAG_VISIBLE;
    if (I32(record + 12) != 0) {
        m_Flags |= OBJECT_FLAG_MANAGED;
        // One managed type is enough to make CreateColPairs build the pair set for the whole game.
        g_AnyManagedObject = true;
    }
    if (I32(record + 16) != 0) m_Flags |= OBJECT_FLAG_SOLID;
    m_Depth = I32(record + 20);
    if (I32(record + 24) != 0) m_Flags |= OBJECT_FLAG_PERSISTENT;
    m_ParentIndex = I32(record + 28);
    m_MaskIndex = I32(record + 32);

    uint64_t events = at + 36;
    // Before version 6 the event table follows the 36 fixed bytes directly. From version 6 a
    // physics block comes between, and its points start at 72, or at 84 from version 9. With 3
    // points a version 9 record has its event table at 84 + 3 * 8 = 108 bytes from its start, a
    // version 6 record at 96.
    if (version >= 6) {
        const uint64_t pointsAt = version >= 9 ? 84 : 72;
        if (DataRange(base, size, at, pointsAt) == nullptr) return false;
        m_physicsObject = I32(record + 36) != 0;
        m_physicsSensor = I32(record + 40) != 0;
        m_physicsShape = I32(record + 44);
        m_physicsDensity = F32(record + 48);
        m_physicsRestitution = F32(record + 52);
        m_physicsGroup = I32(record + 56);
        m_physicsLinearDamping = F32(record + 60);
        m_physicsAngularDamping = F32(record + 64);
        // The point count sits at 68 in both layouts; the three fields that version 9 adds lie
        // between it and the points.
        const int32_t points = I32(record + 68);
        if (version >= 9) {
            m_physicsFriction = F32(record + 72);
            m_physicsAwake = I32(record + 76) != 0;
            m_physicsKinematic = I32(record + 80) != 0;
        }
        // The sign is tested first, because a negative count cast to uint64_t would become a huge
        // one.
        if (points < 0 || DataRange(base, size, at + pointsAt, uint64_t(points) * 8) == nullptr ||
            !LoadCharged(uint64_t(points) * sizeof(CPhysicsPoint), 0))
            return false;
        // Clear does not release the vertices, so an earlier array must go before the pointer is
        // replaced.
        MemoryManager::Free(m_pPhysicsVertices);
        m_pPhysicsVertices = nullptr;
        m_physicsVertexCount = points;
        if (points > 0) {
            m_pPhysicsVertices = static_cast<CPhysicsPoint*>(
                MemoryManager::Alloc(size_t(points) * sizeof(CPhysicsPoint), __FILE__, __LINE__, false));
            // The points are copied raw at 8 bytes each, so CPhysicsPoint has to keep the file's
            // layout.
            std::memcpy(m_pPhysicsVertices, record + pointsAt, size_t(points) * 8);
        }
        events = at + pointsAt + uint64_t(points) * 8;
    }

    // The table is a count of event types followed by one offset per type. These offsets, like
    // those of the events in each list, count from the file's base and not from the record.
    const uint8_t* table = DataRange(base, size, events, 4);
    if (table == nullptr) return false;
    const uint32_t types = ReadU32(table);
    // The position in the table is the event type itself, so the bound keeps every key's type
    // within 0..MAX_EVENT_TYPE.
    if (types > uint32_t(MAX_EVENT_TYPE) + 1 || DataRange(base, size, events + 4, uint64_t(types) * 4) == nullptr)
        return false;
    for (uint32_t t = 0; t < types; ++t) {
        const uint32_t listAt = ReadU32(table + 4 + 4 * size_t(t));
        const uint8_t* list = DataRange(base, size, listAt, 4);
        if (list == nullptr) return false;
        const uint32_t count = ReadU32(list);
        if (DataRange(base, size, uint64_t(listAt) + 4, uint64_t(count) * 4) == nullptr) return false;
        for (uint32_t e = 0; e < count; ++e) {
            // An event record is its number in the first 4 bytes, then the event's own data, which
            // CEvent reads from offset 4.
            const uint32_t recordAt = ReadU32(list + 4 + 4 * size_t(e));
            const uint8_t* eventRecord = DataRange(base, size, recordAt, 8);
            // The event, its code entry and its map entry.
            if (eventRecord == nullptr || !LoadCharged(sizeof(CEvent) + sizeof(CCode) + kEventEntryBytes, 0))
                return false;
            CEvent* event = new CEvent();
            // The owner is what later tells an object's own event from an inherited one, since
            // both are the same record in several maps.
            event->m_OwnerObjectID = m_ID;
            // At this point neither the map nor g_LoadedEvents knows the event, so a failed one
            // must be deleted here.
            if (!event->LoadFromChunk(eventRecord + 4, base, size)) {
                delete event;
                return false;
            }
            const uint64_t key = EventKey(int32_t(t), I32(eventRecord));
            // The replaced event has to leave g_LoadedEvents before it is deleted, or
            // FINALIZE_Object_Main would delete it again. The search runs from the end, and base()
            // of a reverse iterator points one past its element, hence the - 1.
            if (CEvent** old = m_Events.Find(key)) {   // a key met twice keeps the later event
                // Made by this record, so near the end.
                g_LoadedEvents.erase(std::find(g_LoadedEvents.rbegin(), g_LoadedEvents.rend(), *old).base() - 1);
                delete *old;
            }
            m_Events.Insert(key, event);
            g_LoadedEvents.push_back(event);
        }
    }
    return true;
}

// Needs no walk up the parents: CopyParentEvents and ExpandCollisionEvents have already put the
// inherited events into this map, so one lookup answers for the whole chain. Before they have run
// it finds only the object's own events.
CEvent* CObjectTW::GetEventRecursive(int32_t type, int32_t number)
{
    CEvent** found = m_Events.Find(EventKey(type, number));
    return found != nullptr ? *found : nullptr;
}

// Finds only events whose owner is this object. A collision event spread to the children of its
// target still counts as direct, because the added entries hold the same record.
CEvent* CObjectTW::GetEventDirect(int32_t type, int32_t number)
{
    CEvent* event = GetEventRecursive(type, number);
    return event != nullptr && event->m_OwnerObjectID == m_ID ? event : nullptr;
}

// The type must lie in 0..MAX_EVENT_TYPE, which is asserted here and not in the two lookups above.
bool CObjectTW::HasEventRecursive(int32_t etype, int32_t number)
{
    TW_ASSERT(((etype < 0) || (etype > MAX_EVENT_TYPE)) == false);
    return m_Events.Find(EventKey(etype, number)) != nullptr;
}

// Walks from the nearest ancestor upwards and never overwrites a key, so the nearest definition
// wins: if a grandparent and a parent both define a key, the parent's event is inserted first and
// the grandparent's is skipped. The step limit ends the walk even if the parent indices form a
// loop.
void CObjectTW::CopyParentEvents()
{
    int32_t steps = LongestParentChain();
    for (CObjectTW* ancestor = g_ObjectHash->FindObject(m_ParentIndex); ancestor != nullptr && steps-- > 0;
         ancestor = g_ObjectHash->FindObject(ancestor->m_ParentIndex)) {
        // Charges for the entire map of the ancestor, as each entry is visited: 10 entries cost
        // 320 bytes. Running out stops the copying without a report; Object_Load notices through
        // budget.Over() once PatchParents returns.
        if (!LoadCharged(0, uint64_t(ancestor->m_Events.m_numUsed) * kEventEntryBytes)) return;
        ForEachEntry(ancestor->m_Events, [&](uint64_t key, CEvent* event) {
            // Only the ancestor's own entries: nearer definitions are met first.
            if (event->m_OwnerObjectID == ancestor->m_ID && m_Events.Find(key) == nullptr &&
                LoadCharged(kEventEntryBytes, 0))
                m_Events.Insert(key, event);
        });
    }
}

// Gives this object the same event for collisions with the descendants of target. Say object 5 has
// children 6 and 7, and 7 has child 8. An event for 5 is added for 6 and 7, then for 8. If this
// object already has an event for 7, then 7 and 8 are left alone here, and 8 gets the event of 7
// when that pair is expanded. The child links must be in place first.
void CObjectTW::AddEventForChildrenRecursively(CEvent* event, CObjectTW* target, int32_t type)
{
    std::vector<CObjectTW*> children;
    ForEachEntry(target->m_Children, [&](int32_t, CObjectTW* child) { children.push_back(child); });
    for (CObjectTW* child : children) {
        const uint64_t key = EventKey(type, child->m_ID);
        if (m_Events.Find(key) != nullptr) continue;   // a nearer, explicit event wins, subtree too
        if (!LoadCharged(kEventEntryBytes, kEventEntryBytes)) return;
        m_Events.Insert(key, event);
        AddEventForChildrenRecursively(event, child, type);
    }
}

// Runs once per type, guarded by a flag, and makes the parent expand first because the parent's
// finished entries are inherited at the end. The recursion climbs m_pParent and relies on
// PatchParents having refused cyclic chains.
void CObjectTW::ExpandCollisionEvents()
{
    if ((m_Flags & OBJECT_FLAG_COLLISIONS_EXPANDED) != 0) return;
    if (m_pParent != nullptr && (m_pParent->m_Flags & OBJECT_FLAG_COLLISIONS_EXPANDED) == 0)
        m_pParent->ExpandCollisionEvents();
    // Collected before anything is added, because the expansion inserts into the very map being
    // walked. Targets that do not exist or have no children need no expansion.
    std::vector<std::pair<CEvent*, CObjectTW*>> pairs;
    pairs.reserve(256);
    ForEachEntry(m_Events, [&](uint64_t key, CEvent* event) {
        if (KeyType(key) != EVENT_COLLISION) return;
        CObjectTW* target = g_ObjectHash->FindObject(KeyNumber(key));
        if (target != nullptr && target->m_Children.m_numUsed > 0) pairs.emplace_back(event, target);
    });
    // The object's own expansion comes before the parent's entries are taken over, so it has
    // precedence. If the parent has an event for X and this object defines its own for X, then X's
    // child Y gets this object's event, and the parent's widened entry for Y finds the key taken.
    for (auto& [event, target] : pairs) AddEventForChildrenRecursively(event, target, EVENT_COLLISION);
    if (m_pParent != nullptr) {
        std::vector<std::pair<uint64_t, CEvent*>> inherited;
        ForEachEntry(m_pParent->m_Events, [&](uint64_t key, CEvent* event) {
            if (KeyType(key) == EVENT_COLLISION && Object_Exists(KeyNumber(key))) inherited.emplace_back(key, event);
        });
        if (!LoadCharged(0, inherited.size() * kEventEntryBytes)) return;
        for (auto& [key, event] : inherited)
            if (m_Events.Find(key) == nullptr && LoadCharged(kEventEntryBytes, 0)) m_Events.Insert(key, event);
    }
    // Set last, so a type whose expansion the budget cut short is not marked as done.
    m_Flags |= OBJECT_FLAG_COLLISIONS_EXPANDED;
}

// Undoes inheritance by dropping the entries owned by other types; the records stay alive for
// their owners. The keys are gathered first because deleting would disturb the walk.
void CObjectTW::ClearParentEvents()
{
    std::vector<uint64_t> foreign;
    ForEachEntry(m_Events, [&](uint64_t key, CEvent* event) {
        if (event->m_OwnerObjectID != m_ID) foreign.push_back(key);
    });
    for (uint64_t key : foreign) m_Events.DeleteCheckKey(key);
}

// Marks this type and its descendants. A type that already has either flag ends the descent, so
// its own children are not visited from here.
void CObjectTW::SetInCollisionRecursive()
{
    if ((m_Flags & (OBJECT_FLAG_IN_COLLISION | OBJECT_FLAG_COLLISION_ON_DEMAND)) != 0) return;
    m_Flags |= OBJECT_FLAG_COLLISION_ON_DEMAND;
    ForEachEntry(m_Children, [](int32_t, CObjectTW* child) { child->SetInCollisionRecursive(); });
}

// ---------------------------------------------------------------- the table

namespace {
// The object name CurrentObjectName gave last, for the table as it was then.
struct NameCache {
    // Kept apart from name because null is a valid cached answer, given for an index without a
    // type.
    bool valid = false;
    uint32_t changes = 0;
    int32_t index = -1;
    const char* name = nullptr;
};
NameCache g_nameCache;
}  // namespace

// Also works with no table yet, since finalizing then only clears the counters and lists. The name
// cache is reset because a new table's change count could happen to equal the one remembered.
void Object_Init()
{
    FINALIZE_Object_Main();
    g_nameCache = NameCache{};
    g_ObjectHash = new Hash<CObjectTW>(512);
    g_DummyObjectIndex = -1;
    g_AnyManagedObject = false;
}

bool Object_Prepare() { return true; }

// Links every object to its parent, then copies the inherited events and expands the
// collision events. A parent chain that comes back round would keep every walk up it
// going for ever and the expansion recurse until the stack ran out: then false, with an
// object of the cycle in *cyclic, and nothing is inherited.
static bool PatchParents(int32_t* cyclic)
{
    // Indices outside 0..99999 mean no parent, and so does an index with no object in the table. A
    // link is recorded on both sides: upwards for the expansion order, downwards for spreading
    // collision events.
    ForEachObject([](CObjectTW* type) {
        CObjectTW* parent = (type->m_ParentIndex >= 0 && type->m_ParentIndex < 100000)
                                ? g_ObjectHash->FindObject(type->m_ParentIndex)
                                : nullptr;
        if (parent == nullptr) return;
        type->m_pParent = parent;
        parent->m_Children.Insert(type->m_ID, type);
    });
    // A loop shows in two ways: the walk comes back to the type it started from, or it takes more
    // steps than there are objects, as it does when the type only leads into a loop above it. With
    // three objects where 1 has parent 2, and 2 and 3 are each other's parent, the walk from 1
    // visits 2, 3, 2 and stops on the fourth step.
    ForEachObject([&](CObjectTW* type) {
        int32_t steps = g_ObjectHash->m_Count;
        for (CObjectTW* p = type->m_pParent; p != nullptr; p = p->m_pParent)
            if (--steps < 0 || p == type) {
                if (*cyclic < 0) *cyclic = type->m_ID;
                break;
            }
    });
    if (*cyclic >= 0) return false;

    const int64_t start = Timing_Time();
    // All copying is finished before any expansion, so that an explicit collision event inherited
    // from an ancestor is already in the map and beats one that expansion would add for the same
    // key.
    ForEachObject([](CObjectTW* type) { type->CopyParentEvents(); });
    ForEachObject([](CObjectTW* type) { type->ExpandCollisionEvents(); });
    dbg_csol->Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
    return true;
}

bool Object_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Object_Init();
    // Taken before any event is loaded, so that a refusal can release exactly the code entries
    // made from here on.
    const CodeMark made = Code_Mark();
    // The common way out for a damaged chunk: reports, empties the table, which deletes the
    // events, then frees their code entries. It returns false so that callers can return its
    // result directly.
    auto refuse = [&](const char* format, int32_t index) {
        GameData_Error(format, index);
        Object_Init();
        Code_FreeSince(made);                     // the events' entries
        return false;
    };
    if (length < 4) return refuse("chunk \"OBJT\" has no object count (%d bytes)", int32_t(length));
    const int32_t count = I32(chunk);
    // The subtraction cannot wrap, since a length below 4 was refused above. A count of 3 needs 4
    // + 3 * 4 = 16 bytes.
    if (count < 0 || uint64_t(count) * 4 > uint64_t(length) - 4)
        return refuse("chunk \"OBJT\" is shorter than its count of %d objects says", count);
    // Lives until the function returns, so the events copied and expanded in PatchParents are
    // charged to the same account as the records.
    ChunkBudget budget("OBJT", length);
    if (!budget.Distinct(chunk + 4, uint32_t(count), "object")) return refuse("chunk \"OBJT\" is refused (%d objects)", count);
    g_ObjectNumber = count;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        // An offset of 0 leaves a gap: the index stays counted in g_ObjectNumber but has no type,
        // so lookups by index must expect null.
        if (at == 0) continue;
        const uint8_t* record = DataRange(base, g_nWADSize, at, 36);
        CObjectTW* type = new CObjectTW(i);
        // Inserted before it is loaded, so that a refusal frees it along with the rest of the
        // table.
        g_ObjectHash->Insert(i, type);
        if (record == nullptr || !type->LoadFromChunk(record, base, g_nWADSize, g_wadVersion))
            return refuse(budget.Over() ? "chunk \"OBJT\": object %d is over the chunk's budget"
                                        : "chunk \"OBJT\": object %d's record lies outside the file",
                          i);
        // Set after LoadFromChunk, whose Clear would drop the name. An offset of 0 leaves the type
        // unnamed.
        const uint32_t nameAt = ReadU32(record);
        if (nameAt != 0) {
            const char* name = budget.Text(base, g_nWADSize, nameAt);
            if (name == nullptr || !budget.Make(std::strlen(name) + 1))
                return refuse(budget.Over() ? "chunk \"OBJT\": object %d is over the chunk's budget"
                                            : "chunk \"OBJT\": object %d's name lies outside the file",
                              i);
            type->SetName(name);
        }
    }

    int32_t cyclic = -1;
    if (!PatchParents(&cyclic)) return refuse("chunk \"OBJT\": object %d is its own ancestor (a cyclic parent chain)", cyclic);
    // Inheritance stops quietly when the budget runs out, which would leave some types without
    // events they should have, so the result is checked here before the table is accepted.
    if (budget.Over()) return refuse("chunk \"OBJT\": its %d objects inherit more events than its budget allows", count);

    // Added last, so it takes the index just past those of the file and shifts none of them.
    CreateDummyObject();
    return true;
}

// Compares exactly, with case, and skips unnamed types. The walk cannot be cut short, so later
// matches are ignored by testing found.
int32_t Object_Find(const char* name)
{
    int32_t found = -1;
    if (name == nullptr) return -1;
    ForEachObject([&](CObjectTW* type) {
        if (found < 0 && type->m_pName != nullptr && std::strcmp(type->m_pName, name) == 0) found = type->m_ID;
    });
    return found;
}

// Unnamed types are left out as well as the internal ones. The length passed omits the terminating
// zero, so the comparison is on the prefix alone.
void Object_List(std::vector<int32_t>& indices)
{
    static constexpr char kInternal[] = "__QFInternalObject__";
    ForEachObject([&](CObjectTW* type) {
        if (type->m_pName != nullptr && std::strncmp(type->m_pName, kInternal, sizeof kInternal - 1) != 0)
            indices.push_back(type->m_ID);
    });
}

// g_ObjectNumber is not lowered: the index becomes a gap, and the next Object_Add takes a new one.
void Object_Delete(int32_t index)
{
    if (g_ObjectHash == nullptr) return;
    CObjectTW* type = g_ObjectHash->FindObject(index);
    if (type == nullptr) return;
    g_ObjectHash->Delete(index);
    delete type;
}

// ---------------------------------------------------------------- event lists

void CreateList(int32_t type, int32_t limit)
{
    // Counts are cleared for every number, even beyond limit, while the arrays keep their capacity
    // for reuse. Entries past the count are stale and must not be read.
    for (int32_t number = 0; number < EVENT_LIST_NUMBERS; ++number) obj_numb_event[type][number] = 0;
    // The limit is inclusive: a limit of 12 builds the lists for numbers 0 to 12.
    for (int32_t number = 0; number <= limit && number < EVENT_LIST_NUMBERS; ++number) {
        SObjectEventList& list = obj_has_event[type][number];
        // Goes by index and not in table order, so each list comes out in ascending object order.
        for (int32_t i = 0; i < g_ObjectNumber; ++i) {
            CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(i) : nullptr;
            if (object == nullptr) continue;
            CEvent* event = object->GetEventRecursive(type, number);
            // Events without code are left out, except alarms, which are listed even then.
            if (event == nullptr || (type != EVENT_ALARM && event->m_pCode == nullptr)) continue;
            int32_t& count = obj_numb_event[type][number];
            // Grows five places at a time, from 0 to 5 to 10, and only when the list is full.
            if (count == list.capacity) {
                list.capacity += 5;
                list.objects = static_cast<int32_t*>(
                    MemoryManager::ReAlloc(list.objects, size_t(list.capacity) * 4, __FILE__, __LINE__, false));
            }
            list.objects[count++] = i;
        }
    }
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    bool physics = false;
    ForEachObject([&](CObjectTW* type) { physics = physics || type->m_physicsObject; });
    // The flags on the types are set in any case; only the pair set depends on this test.
    const bool build = g_AnyManagedObject || physics || ((uint64_t(g_FunctionClassification) >> 57) & 1) != 0;
    if (g_col_pairs == nullptr) g_col_pairs = new CHashMap<uint64_t, uint8_t, 3>();
    int32_t withCollisions = 0;
    ForEachObject([&](CObjectTW* type) {
        bool any = false;
        ForEachEntry(type->m_Events, [&](uint64_t key, CEvent*) {
            if (KeyType(key) != EVENT_COLLISION) return;
            any = true;
            type->m_Flags |= OBJECT_FLAG_IN_COLLISION;
            const int32_t other = KeyNumber(key);
            if (CObjectTW* target = g_ObjectHash->FindObject(other)) target->m_Flags |= OBJECT_FLAG_IN_COLLISION;
            if (build) {
                // The larger index goes into the high half, so a pair has one key whichever side
                // defines the event: 3 with 7 and 7 with 3 both give 0x0000000700000003.
                const uint64_t a = uint32_t(type->m_ID), b = uint32_t(other);
                g_col_pairs->Insert(((a > b ? a : b) << 32) | (a > b ? b : a), 1);
            }
        });
        if (any && build) ++withCollisions;
    });
    const int64_t micros = Timing_Time() - start;
    dbg_csol->Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d "
                     "final size %d\n",
                     double(micros) / 1e6, (long long)micros, g_ObjectNumber, 0, withCollisions, 0,
                     g_col_pairs->m_numUsed);
}

// Expects the table loaded and the inherited events in place, since the lists are built from what
// each type's map holds at that moment.
void Create_Object_Lists()
{
    CreateList(EVENT_CREATE, 0);
    CreateList(EVENT_DESTROY, 0);
    CreateList(EVENT_ALARM, 12);
    CreateList(EVENT_STEP, 16);
    // No per-number list is built for collisions; CreateColPairs covers them through flags and
    // pairs.
    for (int32_t number = 0; number < EVENT_LIST_NUMBERS; ++number) obj_numb_event[EVENT_COLLISION][number] = 0;
    CreateList(EVENT_KEYBOARD, 128);
    CreateList(EVENT_MOUSE, 128);
    CreateList(EVENT_OTHER, 128);
    CreateList(EVENT_DRAW, 77);
    CreateList(EVENT_KEYPRESS, 128);
    CreateList(EVENT_KEYRELEASE, 128);
    CreateList(EVENT_GESTURE, 128);
    CreateList(EVENT_PRE_CREATE, 0);
    CreateColPairs();
}

void FINALIZE_Object_Lists()
{
    for (auto& type : obj_has_event)
        for (SObjectEventList& list : type) {
            MemoryManager::Free(list.objects);
            // Capacity and pointer are reset together, so a later CreateList starts again from an
            // empty array.
            list = SObjectEventList{0, nullptr};
        }
    for (auto& type : obj_numb_event)
        for (int32_t& count : type) count = 0;
    delete g_col_pairs;
    g_col_pairs = nullptr;
}

int32_t Object_Add()
{
    if (g_ObjectHash == nullptr) Object_Init();
    // Read only after the table exists, because Object_Init sets g_ObjectNumber back to 0. The
    // name fits its buffer: 20 characters of prefix, at most 11 for the number and the terminator
    // make 32.
    const int32_t index = g_ObjectNumber++;
    CObjectTW* type = new CObjectTW(index);
    char name[40];
    std::snprintf(name, sizeof name, "__QFInternalObject__%d", index);
    type->SetName(name);
    g_ObjectHash->Insert(index, type);
    return index;
}

int32_t CreateDummyObject()
{
    g_DummyObjectIndex = Object_Add();
    return g_DummyObjectIndex;
}

void Object_ClearAllInstanceInfo()
{
    ForEachObject([](CObjectTW* type) { type->ClearInstanceInfo(); });
}

// Instances that outlive the types (a shut-down in another order) must not be
// left pointing at freed ones.
static void ForgetObjectTypes()
{
    for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i) {
        QFObjectBase* obj = g_slotObjects.m_slots[i];
        if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) continue;
        CInstance* instance = static_cast<CInstance*>(obj);
        instance->m_pObject = nullptr;
        instance->m_pOldObject = nullptr;
    }
}

// The order matters: instances let go of their types first, then the types go, and the events
// last, as the types' maps point at them. It can be called repeatedly or with no table.
void FINALIZE_Object_Main()
{
    if (g_ObjectHash != nullptr) {
        ForgetObjectTypes();
        delete g_ObjectHash;   // deletes every type
        g_ObjectHash = nullptr;
        g_nameCache = NameCache{};
    }
    for (CEvent* event : g_LoadedEvents) delete event;
    g_LoadedEvents.clear();
    g_ObjectNumber = 0;
    g_DummyObjectIndex = -1;
}

namespace {

const char* CurrentObjectName()
{
    // Asked for every tracked block, on the main thread: the last answer stands while
    // the object and the table are the same.
    NameCache& c = g_nameCache;
    if (Current_Object < 0 || g_ObjectHash == nullptr) return nullptr;
    // A changed table or a different object forces a new lookup. An index without a type gives
    // null, a type without a name gives "<undefined>".
    if (!c.valid || c.changes != g_ObjectHash->m_Changes || c.index != Current_Object) {
        const CObjectTW* type = g_ObjectHash->FindObject(Current_Object);
        c.name = type == nullptr ? nullptr : type->m_pName != nullptr ? type->m_pName : "<undefined>";
        c.changes = g_ObjectHash->m_Changes;
        c.index = Current_Object;
        c.valid = true;
    }
    return c.name;
}

// Filled as the program starts, so that every program linking this file has the
// core's tracked blocks naming their object.
const bool g_currentObjectNameHookFilled = (g_LoopHooks.currentObjectName = CurrentObjectName, true);

// ---------------------------------------------------------------- the instance's room

void BindObject(CInstance* inst, int objectIndex, bool addToObject) { inst->SetObjectIndex(objectIndex, addToObject); }

// Clearing the pointer makes a second call harmless, such as LeaveRoom running after the body has
// already been freed.
void FreeBody(CInstance* inst)
{
    delete inst->m_pPhysicsObject;
    inst->m_pPhysicsObject = nullptr;
}

// With pendingListsAlive false the active lists are not touched, for callers that run when those
// lists are already gone.
void LeaveRoom(CInstance* inst, bool pendingListsAlive)
{
    if (pendingListsAlive) RemoveFromActiveLists(inst);
    FreeBody(inst);
    CollisionRemove(inst);
    inst->RemoveFromObjectTypes();
}

// Null means the instance has no type; an empty string means its type has no name.
const char* ObjectName(const CInstance* inst)
{
    if (inst->m_pObject == nullptr) return nullptr;
    return inst->m_pObject->m_pName != nullptr ? inst->m_pObject->m_pName : "";
}

// Filled as the program starts: every program with object types has its instances
// bound to them and leave their lists.
const bool g_instanceRoomHooksFilled = (g_InstanceRoomHooks = {BindObject, LeaveRoom, FreeBody, ObjectName}, true);

}  // namespace
