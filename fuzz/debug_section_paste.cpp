// Text from the system clipboard as the debug overlay takes it: pasted into a section
// whose controls name global members (a slider, a check box, a text input, a drop-down
// and a sprite), and typed into the log console's command line, split into arguments
// and each turned into a value.
#include <cstdint>
#include <string>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "debug/debug_console.h"
#include "debug/debug_controls.h"
#include "debug/debug_view.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

DBGSection* g_section = nullptr;

int32_t GlobalRef(const char* name)
{
    return Debug_CreateRef(name, g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name), kDbgNoIndex);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::MakeGlobalRoot();
    Debug_AddView("Fuzz", true, -1, -1, 500, 400);
    g_section = Debug_AddSection("Pasted", true);
    Debug_AddSlider(nullptr, GlobalRef("speed"), 0, 10, -1);
    Debug_AddCheckBox(nullptr, GlobalRef("debug"));
    Debug_AddTextInput(nullptr, GlobalRef("driver"), "i");
    Debug_AddDropDown(nullptr, GlobalRef("gear"), "Low,Mid:10,High");
    Debug_AddSprite(nullptr, GlobalRef("sprite"), GlobalRef("frame"), -1, -1);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (g_pGlobal == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    g_section->PasteText(text.c_str());
    char* copy = g_section->CopyText();
    MemoryManager::Free(copy);

    std::string line = text.substr(0, 1023);
    int count = 0;
    char** arguments = nullptr;
    TWLogWindow::CreateArgumentArray(line.data(), int(line.size()), &count, &arguments);
    for (int i = 0; i < count; ++i) {
        RValue value{};
        value.kind = VALUE_UNDEFINED;
        TWLogWindow::ConvertToRValue(value, arguments[i]);
        FREE_RValue(&value);
    }
    MemoryManager::Free(arguments);
    DoFullGC();
    return 0;
}
