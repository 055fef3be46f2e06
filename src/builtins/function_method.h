// The method built-in: binds a function to a self.
//
// Not done yet: method values come with the script object base; until then the
// result stays undefined.
#pragma once

struct RValue;
class CInstance;

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
