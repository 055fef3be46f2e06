// Calls built-ins by name through the built-in table, as compiled code does
// (QFTWS_CallLegacyFunction), with the maths and game areas' rows registered once
// for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/geometry.h"
#include "builtins/interaction.h"
#include "builtins/maths.h"
#include "builtins/misc.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

// An owned string value.
inline QFRValue S(const std::string& text)
{
    QFRValue v;
    SetUndefined(&v);
    QFSetString(&v, text.c_str());
    return v;
}

inline QFRValue R(double d) { return QFRValue(d); }

// The value copied as is (its references taken).
inline QFRValue V(const RValue& value) { return QFRValue(static_cast<const QFRValue&>(value)); }

inline int BuiltinId(const char* name)
{
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    return id;
}

// Calls the built-in with self and other set to the instance (none for null).
inline QFRValue CallOn(CInstance* self, const char* name, const std::vector<QFRValue>& args)
{
    std::vector<QFRValue> values(args);
    std::vector<QFRValue*> pointers;
    for (QFRValue& v : values) pointers.push_back(&v);
    QFRValue result;
    QFTWS_CallLegacyFunction(self, self, result, int(values.size()), BuiltinId(name), pointers.data());
    return result;
}

inline QFRValue Call(const char* name, const std::vector<QFRValue>& args) { return CallOn(nullptr, name, args); }

inline std::string TextOf(const RValue& value) { return value.Kind() == VALUE_STRING ? RValueText(value) : "<not a string>"; }

// The elements of an array value as texts (strings as they are, others marked).
inline std::vector<std::string> TextsOf(const RValue& value)
{
    std::vector<std::string> out;
    if (value.Kind() != VALUE_ARRAY || value.pArray == nullptr) return {"<not an array>"};
    for (int i = 0; i < value.pArray->length; ++i) out.push_back(TextOf(value.pArray->m_Array[i]));
    return out;
}

// An array value of the given values.
inline QFRValue ArrayOf(const std::vector<QFRValue>& values)
{
    QFRValue array;
    SetUndefined(&array);
    MakeArrayValue(&array, nullptr);
    for (size_t i = values.size(); i-- > 0;) SET_RValue_Array(&array, const_cast<QFRValue*>(&values[i]), nullptr, int(i));
    return array;
}

// Registers a test built-in once (by name) and gives the unbound method of it.
inline QFRValue MethodOf(const char* name, TRoutine routine, int argnumb = -1)
{
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
        Function_Add(name, routine, argnumb, false);
        Code_Function_Find(name, &id);
    }
    RValue args[2];
    SetUndefined(&args[0]);
    SetReal(&args[1], id);
    QFRValue method;
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, args);
    return method;
}

// Empties the built-in table when the program ends.
class BuiltinTableEnvironment : public ::testing::Environment {
public:
    void TearDown() override { FINALIZE_Code_Function(); }
};
inline ::testing::Environment* const g_builtinTableEnvironment =
    ::testing::AddGlobalTestEnvironment(new BuiltinTableEnvironment);

// Registers the areas once; each test gets the collector's root and frees every
// object after it, and errors are raised as script exceptions.
class BuiltinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (the_numb == 0) {
            InitGeometryFunctions();
            InitMathFunctions();
            InitMiscFunctions();
            InitInteractionFunctions();
        }
    }
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }

    ErrorCapture errors;
};
