// The file family of built-ins: text and binary files in numbered slots, the
// INI built-ins on one open IniFile, file searches, file and folder operations,
// file-name helpers, the command line and the environment.
// Relies on the load/save layer (data/load_save.h), IniFile (data/ini_file.h)
// and the value getters.
//
// The JSON, HTTP, zip and CSV built-ins of this family are registered by their own
// modules, called from InitFileFunctions.
#pragma once

#include <cstdint>

class IniFile;

// Clears the slot tables and registers the file family's built-ins.
void InitFileFunctions();
// Closes every open file (written ones are saved) and frees the slots; also writes
// and frees the open INI file.
void FINALIZE_Function_File();

// ---------------------------------------------------------------- INI (one open file)

extern IniFile* g_IniFile;

// Direct entry points of compiled code.
IniFile* QFTWS_ini_open(const char* name);
int QFTWS_ini_open_from_string(const char* text);
char* QFTWS_ini_close();                          // the written form (QFFree it), or null
double QFTWS_ini_read_real(const char* section, const char* key, double def);
void QFTWS_ini_write_real(const char* section, const char* key, double value);

// Registers the INI built-ins (part of InitFileFunctions).
void InitIniFunctions();
// Registers the file-system and file-name built-ins (part of InitFileFunctions).
void InitFileSystemFunctions();
void FINALIZE_FileSystemFunctions();              // frees the search list

// The command line as parameter_count and parameter_string see it.
int ParamCount();
char* ParamStr(int index);                        // a new copy (QFFree it), or null
