// A small running game for the saved-game harness and its seeds: two objects, two
// rooms, the running one with a layer and two instances, cameras and virtual keys.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/instance.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "draw/camera_manager.h"
#include "layers/layer_manager.h"
#include "platform/input/virtual_keys.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/saved_game.h"

namespace fuzz {

inline void MakeSavedGameWorld()
{
    g_nGlobalVariables = 0;
    Object_Init();
    Object_Add();
    Object_Add();
    Room_Add();
    Room_Add();
    if (g_CM == nullptr) g_CM = new CCameraManager;
    VirtualKeys_Create();
    Run_Room_List.assign(2, nullptr);
    CRoom* room = new CRoom();
    Run_Room_List[0] = room;
    Run_Room = room;
    Current_Room = 0;
    CLayerManager::AddLayer(room, 0, "main");
    room->AddInstance(10.0f, 20.0f, 0);
    room->AddInstance(30.0f, 40.0f, 1)->i_timer[1] = 4;
    room->m_Views[0].m_cameraId = g_CM->CreateCamera()->GetID();
}

// Lets the game go again.
inline void DropSavedGameWorld()
{
    for (CRoom*& room : Run_Room_List) {
        if (room == nullptr) continue;
        room->ClearAllInstances(false);
        delete room;
        room = nullptr;
    }
    Run_Room_List.clear();
    Run_Room = nullptr;
    Current_Room = -1;
    Room_Free();
    VirtualKeys_Free();
    g_CM->Clean();
}

// The running game as a saved stream.
inline std::vector<uint8_t> SavedGameBytes()
{
    const int32_t slot = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    Command_SaveGame(slot);
    IBuffer* b = GetIBuffer(slot);
    std::vector<uint8_t> bytes(b->m_pData, b->m_pData + b->m_UsedSize);
    FreeIBuffer(slot);
    return bytes;
}

// Loads the bytes as the next step would; whether the load was taken.
inline bool LoadSavedGameBytes(const uint8_t* data, size_t size)
{
    const int32_t slot = CreateBuffer(int(size > 0 ? size : 1), eBuffer_Format_Fixed, 1);
    IBuffer* b = GetIBuffer(slot);
    if (size > 0) std::memcpy(b->m_pData, data, size);
    b->m_Size = uint32_t(size);
    b->m_UsedSize = int32_t(size);
    Command_LoadGame(slot);
    const bool loaded = Check_LoadGameState();
    FreeIBuffer(slot);
    return loaded;
}

}  // namespace fuzz
