// The directory test over stat, and the clipboard through the platform back end.
#include "platform/file_dialogs.h"

#include <sys/stat.h>

#include <string>

#include "builtins/builtin_args.h"
#include "core/rvalue.h"
#include "platform/backend.h"

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

char* QFGetOpenFileName(const char*, const char*, const char*, const char*) { return nullptr; }
char* QFGetSaveFileName(const char*, const char*, const char*, const char*) { return nullptr; }

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, Backend::ClipboardHasText());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const PaddedArgs<1> padded(argc, args);
    FREE_RValue(&result);
    SetReal(&result, 0.0);
    Backend::SetClipboardText(QFGetString(padded.get(), 0));
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    std::string text;
    if (Backend::GetClipboardText(&text)) QFCreateString(&result, text.c_str());
}
