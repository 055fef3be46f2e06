// An instance's save record (CInstance::DeSerialise) from outside bytes. The record
// is read into a fresh instance holding known state; a refused record must report
// and leave that state exactly as it was (the instance writes the same record
// before and after).
#include <cstdint>
#include <vector>

#include "core/gc.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "draw/sprite.h"
#include "runner/object_main.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

std::vector<uint8_t> Record(CInstance* inst)
{
    IBuffer out(16, eBuffer_Format_Grow, 1);
    inst->Serialise(&out);
    return std::vector<uint8_t>(out.m_pData, out.m_pData + out.m_UsedSize);
}

// Known state that a half-applied record would disturb: fields, a path and variables.
CInstance* MakeInstance()
{
    auto* inst = new CInstance(12.0f, 34.0f, 100001, 0, false);
    inst->i_imagescalex = 2.0f;
    inst->i_timer[3] = 7;
    inst->pPath = new InstancePathData();
    inst->pPath->i_pathspeed = 1.5f;
    RValue number;
    SetReal(&number, 2.5);
    COPY_RValue(inst->InternalGetQFVar(100000), &number);
    RValue text;
    SetUndefined(&text);
    QFCreateString(&text, "kept");
    COPY_RValue(inst->InternalGetQFVar(100001), &text);
    FREE_RValue(&text);
    return inst;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    Object_Init();
    Object_Add();
    Object_Add();
    Sprite_AddEmpty("spr_fuzz");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    CInstance* inst = MakeInstance();
    const std::vector<uint8_t> before = Record(inst);
    {
        fuzz::MemoryBudget budget(size);
        std::vector<uint8_t> bytes(data, data + size);
        uint8_t none = 0;
        IBuffer in(bytes.empty() ? &none : bytes.data(), int(bytes.size()), eBuffer_Format_Fixed, 1, false);
        fuzz::ErrorMark mark;
        if (!inst->DeSerialise(&in, false)) {
            fuzz::Check(mark.Reported(), "a refused record is reported");
            fuzz::Check(Record(inst) == before, "a refused record leaves the instance as it was");
        }
    }
    FINALIZE_Instance_Class();
    DoFullGC();                                   // arrays read into variables belong to the collector
    return 0;
}
