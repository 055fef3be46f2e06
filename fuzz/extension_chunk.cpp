// The extension chunk (Extension_Load) from outside bytes. The input is the game data
// image; its first word says where the chunk body starts (one past the image: at
// byte 4), and the body runs to the image's end. A refused chunk must leave no
// package; an accepted one must answer every look-up from texts inside the image's
// copies. Native modules are never loaded here: names come from the input.
#include <cstdint>
#include <cstring>

#include "core/rvalue.h"
#include "platform/extension_package.h"
#include "platform/extensions.h"
#include "support/game_file_image.h"
#include "support/harness.h"

namespace {

void Probe()
{
    for (int i = 0; i < Extension_Main_number; ++i) {
        const CExtensionPackage* package = Extension_Package(i);
        if (package == nullptr) continue;
        fuzz::Check(package->GetFolder() != nullptr, "a package always has a folder");
        RValue value;
        SetUndefined(&value);
        Extension_GetVersion(i, &value);
        Extension_Option_GetCount(i, &value);
        for (int k = 0; k < package->GetOptionsCount(); ++k) {
            const char* name = package->GetOption(k)->GetName();
            Extension_Option_GetValue(i, name != nullptr ? name : "", &value);
        }
        FREE_RValue(&value);
        for (int j = 0; j < package->GetIncludesCount(); ++j) {
            const CExtensionFile* file = package->GetIncludesFile(j);
            for (int k = 0; k < file->GetFunctionsCount(); ++k) {
                const CExtensionFunction* f = file->GetFunctionsData(k);
                fuzz::Check(f->GetId() >= 0 && f->GetId() <= EXTENSION_MAX_FUNCTION_ID, "function ids stay in range");
                if (f->GetName() != nullptr) Extension_Function_GetId(f->GetName());
                Extension_Function_GetArguments(f->GetId());
                Extension_Function_GetName(f->GetId());
            }
        }
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{image.BodySize()});
        if (Extension_Load(image.Body(), image.BodySize(), image.Base())) Probe();
        else fuzz::Check(Extension_Main_number == 0 && Extension_Package(0) == nullptr, "a refused chunk leaves no package");
        Extension_Clear();
    }
    return 0;
}
