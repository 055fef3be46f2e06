// Script resource built-ins: whether a script exists, the name of a script, method or
// built-in, and calls of a script or built-in by id with arguments taken from the call
// or from an array.
#pragma once

struct RValue;
class CInstance;

void F_ScriptExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScriptGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
