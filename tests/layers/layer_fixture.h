// A room with the layer manager set up, instances made on demand, and clean-up that
// returns every layer and element to the pools and frees the instances.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/instance.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "support/gc_support.h"

class LayerRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        CLayerManager::Init();
        m_room = new CRoom();
    }

    void TearDown() override
    {
        DropRoom(m_room);
        m_room = nullptr;
        for (CInstance* i : m_instances) CInstance::ms_ID2Instance.Delete(i->i_id, i);
        m_instances.clear();
        Run_Room = nullptr;
        FreeEveryObject();
        LayerData_ForgetAll();   // the blocks rooms were built from are freed with the test
    }

    // Deletes a room and any UI layers its clean-up handed on.
    static void DropRoom(CRoom* room)
    {
        delete room;
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        g_LayerElementDeletedList.clear();
    }

    // An instance at that depth with the next id, findable by id when asked.
    CInstance* MakeInstance(float depth, bool findable = false)
    {
        CInstance* i = new CInstance(0.0f, 0.0f, 100000 + m_nextId++, -1, false);
        i->i_depth = depth;
        if (findable) CInstance::ms_ID2Instance.Insert(i->i_id, i);
        m_instances.push_back(i);
        return i;
    }

    static std::vector<int32_t> LayerDepths(CRoom* room)
    {
        std::vector<int32_t> out;
        for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) out.push_back(l->m_depth);
        return out;
    }
    static std::vector<int32_t> ElementIds(CLayer* layer)
    {
        std::vector<int32_t> out;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) out.push_back(e->m_id);
        return out;
    }

    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;
    int32_t m_nextId = 0;
};
