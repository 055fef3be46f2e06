// The global built-in variables: the rows of the built-in variable table that
// describe the game as a whole (the call's arguments, the room and its views,
// score, lives and health, input, the clock, the current event, errors, folders
// and a few constants). They are registered after the instance rows, from
// g_nStartGlobalVariables, followed by the rows of the platform, rollback and
// wallpaper modules. The rollback rows come through MultiplayerVariableHooks, which
// rollback/rollback_variables.cpp fills as the program starts; an empty entry stops the
// program with a message, as a table without those rows would give every later row
// another id.
//
// Every accessor is named GV_<Name> (getter) or SV_<Name> (setter) after its
// variable; they are reached through the table, not called by name.
#pragma once

// Clears every row and registers the instance built-ins, then the global ones;
// g_nStartGlobalVariables becomes the number of instance rows.
void INITIALIZE_Variable_BuiltIn();
// Registers the global rows (called by INITIALIZE_Variable_BuiltIn).
void InitGlobalVariables();

struct MultiplayerVariableHooks {
    void (*addRows)();                            // Rollback::InitMultiplayerVariables
};
extern MultiplayerVariableHooks g_MultiplayerVariableHooks;

[[noreturn]] void MultiplayerVariableHookMissing(const char* entry);   // stops the program, naming the entry

// Fixes the working folder (g_pWorkingDirectory, platform/os/system_paths.h) from the
// game file's path, once: the path up to and
// including its last "/" (else its last "\\"), or the empty text when it has
// neither. A later call changes nothing.
void SetWorkingDirectory(const char* gameFilePath);
