// The runner's start-up as far as loading the game, and its shut-down as far as the
// modules built so far need one.
//
// Relies on the load/save layer for files, the compiled code's InitLLVM for its
// tables, and the options-file readers.
// Not done yet: Init, the two passes of BeginToEnd and the rest of the shut-down order.
#include "runner/start_up.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "data/ini_file.h"
#include "data/load_save.h"
#include "platform/message_box.h"
#include "runner/command_line.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "runner/tag_manager.h"
#include "builtins/files.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "script/code_entry.h"
#include "script/global_variables.h"
#include "script/llvm_vars.h"
#include "script/script_main.h"

int g_ReturnCode = 0;
uint8_t* g_pGameFileBuffer = nullptr;
int32_t g_GameFileLength = 0;
int32_t g_GameFileSize = 0;
char* g_pGameFileName = nullptr;
char* g_pGameININame = nullptr;
char* g_pOrigName = nullptr;
uint8_t* g_pDebugFile = nullptr;
int32_t g_DebugFileSize = 0;

// The game-files area, or the name itself (a path from the working folder), as the
// bundle reader takes it.
static bool InBundle(const char* name)
{
    if (LoadSave::BundleFileExists(name)) return true;
    FILE* file = std::fopen(name, "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

std::string DebugFileName(const char* gamePath)
{
    const std::string path = gamePath != nullptr ? gamePath : "";
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is not the file's extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(0, dot) + ".qfdebug";
}

int RunnerLoadGame()
{
    init_csol->Output("RunnerLoadGame: %s\n", g_pGameName != nullptr ? g_pGameName : "");
    SLLVMVars* vars = static_cast<SLLVMVars*>(MemoryManager::Alloc(sizeof(SLLVMVars), __FILE__, __LINE__, true));
    InitLLVM(vars);
    TakeCompiledCode(vars);

    if (g_pGameName == nullptr) {
        // Headless runs end without a window; the platform has no file chooser.
        if (!g_fHeadless) ShowMessage("Unable to find game!!: ");
        return 1;
    }
    const char* path = g_pGameName;
    const bool inBundle = InBundle(path);
    if (!inBundle) init_csol->Output("not in bundle\n");
    SetWorkingDirectory(path);
    init_csol->Output("RunnerLoadGame() - %s\n", path);
    QFStrFree(g_pGameFileName);
    g_pGameFileName = QFStrDup(path);

    init_csol->Output("QFG Game launching. Game file: %s\n", path);
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    delete g_pGameINI;
    g_pGameINI = nullptr;
    QFStrFree(g_pGameININame);
    g_pGameININame = nullptr;
    if (slash != nullptr) {
        const std::string ini = std::string(path, size_t(slash - path)) + "/options.ini";
        init_csol->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (InBundle(ini.c_str())) {
            init_csol->Output("INIFile %s Exists, loading....\n", ini.c_str());
            g_pGameINI = new IniFile(ini.c_str(), true, true);
        }
        g_pGameININame = QFStrDup(ini.c_str());
    }
    Platform_Setup(g_pGameINI);

    const std::string debugName = DebugFileName(path);
    MemoryManager::Free(g_pDebugFile);
    g_pDebugFile = nullptr;
    g_DebugFileSize = 0;
    if (!debugName.empty() && InBundle(debugName.c_str())) {
        int size = 0;
        g_pDebugFile = LoadSave::ReadBundleFile(debugName.c_str(), &size);
        g_DebugFileSize = size;
        if (g_pDebugFile != nullptr) LoadDebugInfo(g_pDebugFile, uint32_t(size));
    }

    const int64_t start = Timing_Time();
    if (g_pGameFileBuffer == nullptr) {
        int size = 0;
        if (vars->pWAD != nullptr) {
            g_pGameFileBuffer = vars->pWAD;
            size = int(vars->nWADFileLength);
        } else if (inBundle) {
            g_pGameFileBuffer = LoadSave::ReadBundleFile(path, &size);
        } else {
            g_pGameFileBuffer = LoadSave::ReadSaveFile(path, &size);
        }
        g_GameFileLength = g_pGameFileBuffer != nullptr ? size : 0;
        g_GameFileSize = g_GameFileLength + 128;
        if (g_pGameFileBuffer == nullptr) dbg_csol->Output("FAILED to load File %s\n", path);
        else dbg_csol->Output("Loaded File %s(%d)\n", path, g_GameFileLength);
    }
    dbg_csol->Output("Reading File %s took %d ms\n", path, int((Timing_Time() - start) / 1000));

    if (g_pGameFileBuffer == nullptr) {
        char text[1100];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", path);
        ShowMessage(text);
        return 1;
    }
    if (g_pOrigName == nullptr) g_pOrigName = QFStrDup(path);
    return 0;
}

bool RunnerLoadWad()
{
    init_csol->Output("LoadGameData()\n");
    return LoadGameData(g_pGameFileBuffer, uint32_t(g_GameFileLength));
}
int g_nArgC = 0;
char** g_pArgV = nullptr;

void Quit()
{
    // The catcher of last resort may reach here from a handler run during shut-down.
    static bool s_quitting = false;
    if (s_quitting) return;
    s_quitting = true;
    FINALIZE_Script_Main();
    FINALIZE_Code_Main();
    FINALIZE_Room_Main();
    FINALIZE_Object_Lists();
    FINALIZE_Timeline_Main();
    FINALIZE_TagManager();
    FINALIZE_Runner_Form();
    FINALIZE_Object_Main();
    FINALIZE_Function_File();
    FreeAllBuffers();
    FreeAllDataStructures();
    s_quitting = false;
}
