// Extension function lookups. TODO: the extension tables come with the extension
// loader; until then nothing is loaded and every lookup misses.
#include "platform/extensions.h"

GameDataChunk g_ExtensionChunk;

bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_ExtensionChunk.Record(chunk, length); }
void Extension_PrePrepare() {}

int g_DLLInitCalls = 0;
void DLL_CallInitFunctionMulti(const char*, const char*, const char*) { ++g_DLLInitCalls; }

int Extension_Function_GetId(const char*) { return -1; }

int Extension_Function_GetArguments(int) { return -100; }

const char* Extension_Function_GetName(int) { return nullptr; }

int Extension_Function_CallKind(int) { return -1; }

int Extension_Function_CallNumber(int) { return -1; }

void Extension_Call_DLL_Function(CInstance*, CInstance*, int, int, RValue*, RValue*) {}

void DLL_Call(CInstance*, CInstance*, int, int, RValue*, RValue*) {}

void Ext_Call(CInstance*, CInstance*, int, int, RValue*, RValue*) {}

int Extension_FindName(const char*) { return -1; }

void Extension_GetVersion(int, RValue*) {}

void Extension_Option_GetCount(int, RValue*) {}

void Extension_Option_GetNames(int, RValue*) {}

void Extension_Option_GetValue(int, const char*, RValue*) {}

void Extension_Option_GetOptions(int, RValue*) {}
