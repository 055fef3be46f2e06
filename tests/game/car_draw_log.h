// A recording of the drawing built-ins the player car's drawing calls: while a CarDrawLog
// lives, each of them writes one line (name and arguments, sprites by index) and then
// runs as before, unless the log was told to keep the calls from drawing. The road's log
// (road_draw_log.h) records the road renderer's own set; this one the car's.
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "script/code_function.h"
#include "support/game_support.h"

// One recorded call: the built-in's name and its arguments as numbers (texts as NaN).
struct DrawCall {
    std::string name;
    std::vector<double> args;
    double operator[](size_t i) const { return i < args.size() ? args[i] : -1e300; }
};

class CarDrawLog {
public:
    static constexpr std::array<const char*, 8> kNames = {
        "draw_sprite_ext", "draw_set_alpha", "draw_set_colour",      "draw_ellipse",
        "draw_rectangle",  "draw_rectangle_colour", "draw_triangle_colour", "draw_text_transformed_colour",
    };

    explicit CarDrawLog(bool draw = false)
    {
        s_log = this;
        m_draw = draw;
        Install(std::make_index_sequence<kNames.size()>{});
    }
    ~CarDrawLog()
    {
        for (size_t i = 0; i < kNames.size(); ++i)
            if (s_originals[i] != nullptr) Function_Replace(kNames[i], s_originals[i]);
        s_log = nullptr;
    }
    CarDrawLog(const CarDrawLog&) = delete;
    CarDrawLog& operator=(const CarDrawLog&) = delete;

    const std::vector<DrawCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }
    // The calls of one built-in, and of draw_sprite_ext with one sprite.
    std::vector<DrawCall> Named(const std::string& name) const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& c : m_calls)
            if (c.name == name) out.push_back(c);
        return out;
    }
    std::vector<DrawCall> Sprites(int sprite) const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& c : m_calls)
            if (c.name == "draw_sprite_ext" && int(c[0]) == sprite) out.push_back(c);
        return out;
    }
    std::string Text() const
    {
        std::ostringstream out;
        for (const DrawCall& c : m_calls) {
            out << c.name;
            for (double a : c.args) out << ' ' << a;
            out << '\n';
        }
        return out.str();
    }

private:
    template <size_t... I>
    void Install(std::index_sequence<I...>)
    {
        (InstallOne<I>(), ...);
    }
    template <size_t I>
    static void InstallOne()
    {
        int id = -1;
        if (!Code_Function_Find(kNames[I], &id)) return;
        const char* name = nullptr;
        int argnumb = 0;
        TRoutine routine = nullptr;
        Code_Function_GET_the_function(id, &name, &routine, &argnumb);
        if (s_originals[I] == nullptr) s_originals[I] = routine;
        Function_Replace(kNames[I], &Recorded<I>);
    }
    template <size_t I>
    static void Recorded(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
    {
        if (s_log != nullptr) {
            DrawCall call{kNames[I], {}};
            for (int i = 0; i < argc; ++i) {
                const QFRValue& value = static_cast<const QFRValue&>(args[i]);
                if (value.Kind() == VALUE_STRING) call.args.push_back(NAN);
                else if (value.Kind() == VALUE_REF) call.args.push_back(double(value.v64 & 0xFFFFFF));
                else call.args.push_back(value.asReal());
            }
            s_log->m_calls.push_back(call);
        }
        if (s_log == nullptr || s_log->m_draw) s_originals[I](result, self, other, argc, args);
    }

    static inline CarDrawLog* s_log = nullptr;
    static inline std::array<TRoutine, kNames.size()> s_originals{};
    std::vector<DrawCall> m_calls;
    bool m_draw = false;
};
