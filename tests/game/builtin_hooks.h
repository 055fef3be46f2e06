// Built-ins replaced by name for as long as one hook set lives: each call is handed to
// the owner's Record(index, argc, args) first, then runs the original unless the
// owner's Runs(index) keeps it back. The originals come back when the set ends. The
// owner lists the names in a static constexpr std::array kNames.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "script/code_function.h"
#include "support/game_support.h"

template <class Log>
class BuiltinHooks {
public:
    BuiltinHooks(const BuiltinHooks&) = delete;
    BuiltinHooks& operator=(const BuiltinHooks&) = delete;

protected:
    BuiltinHooks()
    {
        s_log = static_cast<Log*>(this);
        Install(std::make_index_sequence<Log::kNames.size()>{});
    }
    ~BuiltinHooks()
    {
        for (size_t i = 0; i < Log::kNames.size(); ++i)
            if (Originals()[i] != nullptr) Function_Replace(Log::kNames[i], Originals()[i]);
        s_log = nullptr;
    }

private:
    static auto& Originals()
    {
        static std::array<TRoutine, Log::kNames.size()> originals{};
        return originals;
    }

    template <size_t... I>
    static void Install(std::index_sequence<I...>)
    {
        (InstallOne<I>(), ...);
    }
    template <size_t I>
    static void InstallOne()
    {
        int id = -1;
        if (!Code_Function_Find(Log::kNames[I], &id)) return;
        const char* name = nullptr;
        int argnumb = 0;
        TRoutine routine = nullptr;
        Code_Function_GET_the_function(id, &name, &routine, &argnumb);
        if (Originals()[I] == nullptr) Originals()[I] = routine;
        Function_Replace(Log::kNames[I], &Hooked<I>);
    }

    template <size_t I>
    static void Hooked(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
    {
        if (s_log != nullptr) s_log->Record(I, argc, args);
        if (s_log == nullptr || s_log->Runs(I)) Originals()[I](result, self, other, argc, args);
    }

    static inline Log* s_log = nullptr;
};

// One recorded argument as a log line writes it: texts quoted, asset references and
// whole values as their index without the type bits, reals with ten digits.
inline std::string DrawArgText(const QFRValue& value)
{
    if (value.Kind() == VALUE_STRING) {
        const char* text = value;
        return '"' + std::string(text != nullptr ? text : "") + '"';
    }
    char number[40];
    if (value.Kind() == VALUE_REF || value.Kind() == VALUE_INT32 || value.Kind() == VALUE_INT64) {
        const long long whole = value.Kind() == VALUE_INT32 ? value.v32 : value.v64;
        std::snprintf(number, sizeof number, "%lld", value.Kind() == VALUE_REF ? (whole & 0xFFFFFF) : whole);
    } else {
        std::snprintf(number, sizeof number, "%.10g", value.asReal());
    }
    return number;
}
