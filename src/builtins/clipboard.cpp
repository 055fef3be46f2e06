// The text clipboard's built-ins, over the platform back end's clipboard.
#include "builtins/clipboard.h"

#include <string>

#include "script/builtin_args.h"
#include "core/rvalue.h"
#include "platform/os/backend.h"

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, Backend::ClipboardHasText());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments reads undefined here instead of running past the caller's array.
    const PaddedArgs<1> padded(argc, args);
    FREE_RValue(&result);
    SetReal(&result, 0.0);
    Backend::SetClipboardText(QFGetString(padded.get(), 0));
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    // Stays undefined unless the back end delivers text.
    SetUndefined(&result);
    std::string text;
    // Passed through c_str(), so the script's string ends at the first zero byte.
    if (Backend::GetClipboardText(&text)) QFCreateString(&result, text.c_str());
}
