// Helpers of the data-structure tests: a fixture that gives each test a collector
// root, captured errors and empty id tables, and calls of built-ins by name with
// argument values.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/ds_tables.h"
#include "data/ds_values.h"
#include "script/code_function.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

// A value that releases what it holds at the end of its scope.
struct Owned {
    RValue v;
    Owned() { SetUndefined(&v); }
    explicit Owned(const RValue& from) { SetUndefined(&v); COPY_RValue(&v, &from); }
    ~Owned() { FREE_RValue(&v); }
    Owned(const Owned& o) { SetUndefined(&v); COPY_RValue(&v, &o.v); }
    Owned& operator=(const Owned& o) { COPY_RValue(&v, &o.v); return *this; }
    RValue* operator->() { return &v; }
    RValue* p() { return &v; }                   // usable on a temporary within its expression
    double Real() const { return v.val; }
    std::string Text() const { return RValueText(v); }
};

inline Owned Str(const char* text)
{
    Owned o;
    QFCreateString(&o.v, text);
    return o;
}

class DSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        theprec = 1e-08;
    }
    void TearDown() override
    {
        FreeAllDataStructures();
        ResetTables();
        FreeEveryObject();
        theprec = 1e-08;
    }
    static void ResetTables()
    {
        auto reset = [](auto& table) {
            MemoryManager::Free(table.m_slots);
            table.m_slots = nullptr;
            while (table.m_retiredCount > 0) MemoryManager::Free(table.m_retired[--table.m_retiredCount]);
            table.m_capacity = table.m_count = 0;
        };
        reset(thelists);
        reset(themaps);
        reset(Function_Data_Structures::thegrids);
        reset(Function_Data_Structures::thequeues);
        reset(Function_Data_Structures::thestacks);
        reset(Function_Data_Structures::theprio);
    }

    // Runs a built-in as the interpreter would (result preset to undefined, the
    // built-in's name current for messages) and returns its result.
    static Owned Call(const char* name, TRoutine fn, std::initializer_list<RValue> args)
    {
        std::vector<RValue> a(args.begin(), args.end());
        RFunction record{name, fn, -1};
        RFunction* saved = g_pFunction;
        g_pFunction = &record;
        Owned result;
        try {
            fn(result.v, nullptr, nullptr, int(a.size()), a.data());
        } catch (...) {
            g_pFunction = saved;
            throw;
        }
        g_pFunction = saved;
        return result;
    }
    // The text of the error a call reports ("" for none).
    std::string ErrorOf(const char* name, TRoutine fn, std::initializer_list<RValue> args)
    {
        return errors_.During([&] { Call(name, fn, args); });
    }

    ErrorCapture errors_;
    RaisedErrors raised_;
};
