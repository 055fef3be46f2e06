// A current room for tests that place instances in it, with the step's pending
// object-change array and activation set. Clear (or the end of the scope) takes
// the placed instances out of the id table and the room, puts the pending sets back
// as they were and deletes the room; call it before the objects are freed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instance.h"
#include "runner/room_main.h"

class TestRoom {
public:
    TestRoom()
        : m_room(new CRoom()), m_savedChanges(g_InstanceChangeArray.m_pArray),
          m_savedChangeCount(g_InstanceChangeArray.m_Count)
    {
        Run_Room = m_room;
    }
    ~TestRoom() { Clear(); }
    TestRoom(const TestRoom&) = delete;
    TestRoom& operator=(const TestRoom&) = delete;

    void Clear()
    {
        if (m_room == nullptr) return;
        DropPending();
        for (CInstance* inst : m_placed) {
            CInstance::ms_ID2Instance.Delete(inst->i_id, inst);
            if (m_room->m_Active.Contains(inst)) m_room->m_Active.Unlink(inst);
        }
        m_placed.clear();
        delete m_room;
        m_room = nullptr;
        Run_Room = nullptr;
    }

    // An instance at (x, 0) with the flags added, in the room, the id table and its
    // object type's lists.
    CInstance* Place(int objectIndex, int id, float x = 0.0f, uint32_t flags = 0)
    {
        CInstance* inst = CInstance::Alloc(x, 0, id, objectIndex, true);
        m_room->AddInstance(inst);
        inst->m_Instflags |= flags;               // after its layer, which sets the layer flags
        m_placed.push_back(inst);
        return inst;
    }
    const std::vector<CInstance*>& Placed() const { return m_placed; }

    // The instances whose object changed this step, in this order.
    void PendChange(std::vector<CInstance*> instances)
    {
        m_changing = std::move(instances);
        g_InstanceChangeArray.m_pArray = m_changing.data();
        g_InstanceChangeArray.m_Count = int32_t(m_changing.size());
    }
    void PendActivation(CInstance* inst)
    {
        g_InstanceActivateDeactive.Insert(inst, inst);
        m_activating.push_back(inst);
    }
    // Puts the change array back as it was and empties what PendActivation added.
    void DropPending()
    {
        g_InstanceChangeArray.m_pArray = m_savedChanges;
        g_InstanceChangeArray.m_Count = m_savedChangeCount;
        for (CInstance* inst : m_activating) g_InstanceActivateDeactive.DeleteCheckKey(inst);
        m_activating.clear();
    }

private:
    CRoom* m_room;
    CInstance** m_savedChanges;
    int32_t m_savedChangeCount;
    std::vector<CInstance*> m_placed;
    std::vector<CInstance*> m_changing;
    std::vector<CInstance*> m_activating;
};
