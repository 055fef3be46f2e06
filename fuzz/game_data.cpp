// The game data file's two chunk walks over arbitrary bytes, then the debug file's
// reader over the same bytes. Every run starts from nothing loaded and leaves nothing:
// each input is loaded and unloaded twice, and the second time must leave tracked
// memory as it found it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/engine/qfal.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/object_model.h"
#include "gfx/texture_table.h"
#include "platform/os/console_output.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/game_load.h"
#include "runner/language_manager.h"
#include "runner/object_main.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/tag_manager.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/script_main.h"
#include "sequence/sequence_manager.h"
#include "support/harness.h"
#include "support/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    g_fNoErrorWindow = true;
    g_fSuppressErrors = true;
    g_fQFC = true;
    return 0;
}

namespace {

// One load of the input and the unload that follows it, then the debug file's reader.
void LoadAndUnload(const uint8_t* data, size_t size)
{
    // The walks patch the image in place: work on a copy of exactly the input's size.
    std::vector<uint8_t> image(data, data + size);
    uint8_t* file = image.empty() ? nullptr : image.data();
    g_subFunctionsOption = 0;
    if (GetResolution(file, uint32_t(size))) LoadGameData(file, uint32_t(size));

    // The sound and group chunks made engine records; the engine's end drops them.
    QFAL_Quit();
    GR_Texture_Free_All();                        // while their sources are known to lie in the file
    FINALIZE_Runner_Form();
    CTagManager::Clean();
    CLangMan::Clean();
    Option_Init();
    Script_Init();
    FINALIZE_Code_Main();
    Room_Free();
    Object_Init();
    TimeLine_Quit();
    // The file's sequences and curves leave their registries; with the collector on,
    // what a registry lets go is the collector's to free.
    FINALIZE_Sequence_Main();
    DoFullGC();
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    g_pGameDisplayName = "Made with Tarnwick";
    g_pQuenforConfig = "Default";

    std::vector<uint8_t> debug(data, data + size);
    LoadDebugInfo(debug.empty() ? nullptr : debug.data(), uint32_t(size));
    for (int id = -1; id < 4; ++id) {
        GetDebugInfo(id);
        GetDebugScript(id);
    }
    LoadDebugInfo(nullptr, 0);
}

// The chunk headers in the input as the walk meets them, counted up to the first one
// that does not fit.
uint64_t ChunkCount(const uint8_t* data, size_t size)
{
    uint64_t count = 0;
    for (uint64_t at = 8; size >= 16 && at <= size - 8; ++count) {
        const uint64_t length = ReadU32(data + at + 4);
        if (length > size - at - 8) break;
        at += 8 + length;
    }
    return count;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    // As in the runner, the global struct roots what lives for the whole game (the
    // standard prototype, the classes' shared prototypes): the unload's collection
    // must not free them.
    if (g_pGlobal == nullptr) fuzz::MakeGlobalRoot();
    // The first cycle may make what lives for the process (tables made on first use);
    // the second must leave nothing, or every loaded file would cost memory for good.
    LoadAndUnload(data, size);
    const fuzz::NothingLeft left;
    {
        // Each chunk may cost its loader its own budget; the walk's own tables and the
        // default camera fit in one more allowance.
        const fuzz::MemoryBudget budget(size, 2 * kChunkMemoryAllowance * (ChunkCount(data, size) + 1));
        LoadAndUnload(data, size);
    }
    left.Finish("a load and unload of the game data leaves memory behind");
    return 0;
}
