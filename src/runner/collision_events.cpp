// The collision stage: a search pass over the test list that gathers candidate pairs,
// then an event pass over them, then (in rollback games) an exhaustive pass over the
// colliding object pairs that involve managed objects.
#include "runner/collision_events.h"

#include <algorithm>
#include <vector>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/profiler_hooks.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/object_main.h"

namespace {


// Reused every stage, so that a normal step allocates nothing.
SCollision* s_candidates = nullptr;
int32_t s_candidateCount = 0;
int32_t s_candidateCapacity = 0;
std::vector<CInstance*> s_keep;                   // precise, animated: tested again next stage
int32_t s_stamp = 0;

void AddCandidate(CInstance* tested, CInstance* found)
{
    if (s_candidateCount == s_candidateCapacity) {
        s_candidateCapacity = 2 * std::max(32, s_candidateCapacity);
        s_candidates = static_cast<SCollision*>(MemoryManager::ReAlloc(
            s_candidates, sizeof(SCollision) * size_t(s_candidateCapacity), __FILE__, __LINE__, false));
    }
    s_candidates[s_candidateCount++] = {tested, found};
}

bool HasCollisionEventFor(CObjectTW* object, int32_t otherIndex)
{
    return object != nullptr && object->m_Events.Find(EventKey(EVENT_COLLISION, otherIndex)) != nullptr;
}

// The tree search's callback; always goes on.
bool collisionResult(CInstance* found, void* context)
{
    CInstance* tested = static_cast<CInstance*>(context);
    if (found == tested || found->m_collisionStamp == s_stamp) return true;
    if (!HasCollisionEventFor(tested->m_pObject, found->i_objectindex) &&
        !HasCollisionEventFor(found->m_pObject, tested->i_objectindex))
        return true;
    AddCandidate(tested, found);
    return true;
}

void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    if (instance->pPath != nullptr) instance->SetPathPosition(instance->pPath->i_pathpositionprevious);
}

// The events of an overlapping pair, from the solid move-back on.
void RunPairEvents(CInstance* tested, CInstance* found)
{
    if ((tested->m_Instflags & INSTFLAG_SOLID) != 0 || (found->m_Instflags & INSTFLAG_SOLID) != 0) {
        MoveBack(tested);
        MoveBack(found);
    }
    Perform_Event(tested, found, EVENT_COLLISION, found->i_objectindex);
    Perform_Event(found, tested, EVENT_COLLISION, tested->i_objectindex);
    if (!g_Collision_Compatibility_Mode) return;
    if ((tested->m_Instflags & INSTFLAG_SOLID) == 0 && (found->m_Instflags & INSTFLAG_SOLID) == 0) return;
    for (CInstance* i : {tested, found}) {
        i->Adapt_Path();
        i->SetPosition(i->i_x + i->i_hspeed, i->i_y + i->i_vspeed);
    }
    // Their boxes still stand where the stage found them: the re-test must see the
    // places they were just moved to.
    if (tested->Collision_Instance(found, true)) {
        MoveBack(tested);
        MoveBack(found);
    }
}

void processCollision(const SCollision& pair)
{
    CInstance* tested = pair.m_pTested;
    CInstance* found = pair.m_pFound;
    if (!tested->Collision_Instance(found, false)) return;
    if (((tested->m_Instflags | found->m_Instflags) & INSTFLAG_DEACTIVATED) != 0) return;
    CollisionMarkTest(found);
    RunPairEvents(tested, found);
}

bool IsLive(const CInstance* instance) { return (instance->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0; }

// Every pair of instances of two colliding objects, one of them managed; the pass links
// nobody for the next stage. Within one object each pair is tested once, as the trees'
// stage finds it once: both ordered pairs would run each of its events twice.
void ManagedPass()
{
    if (g_col_pairs == nullptr || g_ObjectHash == nullptr) return;
    const auto* elements = g_col_pairs->m_elements;
    for (int32_t e = 0; e < g_col_pairs->m_curSize; ++e) {
        if (elements[e].hash == 0) continue;
        const uint64_t key = elements[e].k;
        CObjectTW* a = g_ObjectHash->FindObject(int32_t(key >> 32));
        CObjectTW* b = g_ObjectHash->FindObject(int32_t(key & 0xFFFFFFFFu));
        if (a == nullptr || b == nullptr) continue;
        if (((a->m_Flags | b->m_Flags) & OBJECT_FLAG_MANAGED) == 0) continue;
        for (auto* na = a->m_Instances.m_pFirst; na != nullptr; na = na->m_pNext) {
            CInstance* ia = na->m_pObj;
            if (!IsLive(ia)) continue;
            for (auto* nb = a == b ? na->m_pNext : b->m_Instances.m_pFirst; nb != nullptr; nb = nb->m_pNext) {
                CInstance* ib = nb->m_pObj;
                if (ib == ia || !IsLive(ib)) continue;
                if (ia->Collision_Instance(ib, true)) RunPairEvents(ia, ib);
            }
        }
    }
}

}  // namespace

int32_t CollisionStageStamp() { return s_stamp; }

void HandleCollision()
{
    if (g_bProfile) ProfilerPush(PROFILE_ENGINE, PROFILE_ENGINE_COLLISION);
    s_candidateCount = 0;
    UpdateTree();

    s_keep.clear();
    while (CInstance* tested = CollisionTestListHead()) {
        if (!IsLive(tested)) {
            CollisionUnlinkTest(tested);
            continue;
        }
        CollisionTree* tree = GetCollisionTreeForDomain(InstanceCollisionDomain(tested));
        const CollisionTree::Rect rect = CollisionRect(tested->i_bbox);
        int32_t hits = 0;
        {
            const CollisionTreeBusy busy(tree);
            tree->Search(tree->m_root, rect, hits, collisionResult, tested);
        }
        CollisionUnlinkTest(tested);
        if ((tested->m_Instflags & INSTFLAG_PRECISE) != 0) {
            const CSprite* sprite =
                Sprite_Data(tested->i_maskindex >= 0 ? tested->i_maskindex : tested->i_spriteindex);
            if (sprite != nullptr && sprite->i_numb > 1) s_keep.push_back(tested);
        }
        tested->m_collisionStamp = s_stamp;
    }
    ++s_stamp;
    for (CInstance* kept : s_keep) CollisionMarkTest(kept);

    // Events may destroy instances or find more pairs: the count is read each time.
    for (int32_t i = 0; i < s_candidateCount; ++i) processCollision(s_candidates[i]);

    if (ManagedObjectsInUse()) ManagedPass();
    if (g_bProfile) ProfilerPop();
}
