// JSON text as "json_parse" and "json_decode" get it from the network (score replies)
// and from files: both decoders, strict and lax, with every error caught as a script
// sees it. The decoded maps are destroyed and the structs collected between inputs.
#include <cstdint>
#include <string>

#include "core/gc.h"
#include "core/main_thread.h"
#include "core/object_base.h"
#include "core/rvalue_convert.h"
#include "data/ds_tables.h"
#include "data/json_encode.h"
#include "script/script_exception.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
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
    for (bool strict : {true, false}) {
        g_strictJsonHandling = strict;
        RValue result;
        SetUndefined(&result);
        try {
            F_JsonDecodeExt(result, nullptr, nullptr, 1, &arg);
            RValue out;
            SetUndefined(&out);
            F_JsonEncodeExt(out, nullptr, nullptr, 1, &result);
            FREE_RValue(&out);
        } catch (const QFTWSException&) {
        }
        FREE_RValue(&result);
        RValue map;
        SetUndefined(&map);
        F_JsonDecode(map, nullptr, nullptr, 1, &arg);
        RValue json;
        SetUndefined(&json);
        F_JsonEncode(json, nullptr, nullptr, 1, &map);
        FREE_RValue(&json);
        DestroyDsMap(RefIndex(map), true);
    }
    g_strictJsonHandling = true;
    FREE_RValue(&arg);
    DoFullGC();
    return 0;
}
