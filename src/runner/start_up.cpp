// The runner's shut-down, as far as the modules built so far need one.
//
// Not done yet: start-up, and the rest of the shut-down order (rooms, audio, the
// platform); those modules finalise themselves until start-up exists.
#include "runner/start_up.h"

#include "builtins/files.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "script/code_entry.h"
#include "script/script_main.h"

int g_ReturnCode = 0;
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
    FINALIZE_Function_File();
    FreeAllBuffers();
    FreeAllDataStructures();
    s_quitting = false;
}
