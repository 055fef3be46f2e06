// Flex-panel descriptions as flexpanel_create_node gets them (JSON text from files or
// the network): the text is read into a node tree, laid out, described and the
// description read into a second tree, with every error caught as a script sees it.
// The nodes are dropped and the structs collected between inputs.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/gc.h"
#include "core/main_thread.h"
#include "core/object_base.h"
#include "core/rvalue_convert.h"
#include "script/script_exception.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/runtime.h"
#include "ui/flex_panel_nodes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    g_subFunctionsOption |= 1;
    fuzz::MakeGlobalRoot();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (g_pGlobal == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    RValue arg;
    SetUndefined(&arg);
    QFCreateString(&arg, text.c_str());
    YGNodeRef first = FLEXPANEL_Create_Node(nullptr);
    try {
        FLEXPANEL_Handle_Struct(first, &arg);
    } catch (const QFTWSException&) {
    }
    YGNodeCalculateLayout(first, 640, NAN, YGDirectionLTR);
    RValue described;
    SetUndefined(&described);
    FLEXPANEL_GetStruct(first, &described);
    YGNodeRef second = FLEXPANEL_Create_Node(nullptr);
    try {
        FLEXPANEL_Init_From_Struct(second, &described);
    } catch (const QFTWSException&) {
    }
    YGNodeCalculateLayout(second, NAN, 480, YGDirectionRTL);
    FREE_RValue(&described);
    FREE_RValue(&arg);
    FLEXPANEL_Delete_Node(first, true);
    FLEXPANEL_Delete_Node(second, true);
    DoFullGC();
    return 0;
}
