// Game files' "UILR" chunks: the input is a file image whose chunk body starts at
// offset 16 (as in tests/data/ui/uilr_fixture.bin); its UI layers are read, made
// into room layers of a running room, laid out twice (GUI and view passes) and
// destroyed with their nodes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/main_thread.h"
#include "core/object_base.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/runtime.h"
#include "ui/ui_layer_tree.h"
#include "ui/ui_layers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::MakeGlobalRoot();
    CLayerManager::Init();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (g_pGlobal == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 16) return 0;
    std::vector<uint8_t> image(data, data + size);  // the loader reads it in place
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(image.size());
    uint32_t length;
    std::memcpy(&length, image.data() + 12, 4);
    if (length > size - 16) length = uint32_t(size - 16);
    GameData_ClearError();
    const CodeMark mark = Code_Mark();
    CRoom* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    tw::uilayer::LoadChunk(image.data() + 16, length, image.data(), image.size());
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, 4);
    UILayers_Layout(tagQFRECT{0, 0, 640, 480}, 2);
    UILayers_Destroy();
    Run_Room = nullptr;
    delete room;
    while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
        g_TransitioningUILayers.Remove(ui);
        delete ui;
    }
    Code_FreeSince(mark);
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    DoFullGC();
    return 0;
}
