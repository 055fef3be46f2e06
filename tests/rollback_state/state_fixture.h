// The rollback state suite's running game: the harness world of fuzz/support (a
// managed and a plain object, two rooms, a layered running room, two players' input)
// on a fresh runtime per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../fuzz/support/rollback_state_world.h"
#include "core/gc_containers.h"
#include "core/random.h"
#include "runner/game_step.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

class RollbackStateTest : public ::testing::Test {
protected:
    OutputCapture capture;
    int32_t savedMaxId = room_maxid;
    int globals = g_nGlobalVariables;

    void SetUp() override
    {
        MakeGlobalRoot(64);
        room_maxid = 100000;
        fuzz::MakeRollbackStateWorld();
    }
    void TearDown() override
    {
        fuzz::DropRollbackStateWorld();
        Object_Init();
        g_DummyObjectIndex = -1;
        room_maxid = savedMaxId;
        New_Room = ROOM_NONE;
        FreeEveryObject();
        g_nGlobalVariables = globals;
    }

    static CInstance* AddManaged(float x, float y)
    {
        return Run_Room->AddInstance(x, y, CLayerManager::GetLayerFromName(Run_Room, "main"), fuzz::g_rbManaged);
    }
    static std::vector<int32_t> ActiveIds()
    {
        std::vector<int32_t> ids;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if ((i->m_Instflags & INSTFLAG_MARKED) == 0) ids.push_back(i->i_id);
        return ids;
    }
};
