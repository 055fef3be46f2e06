// A recording of the drawing built-ins the road renderer calls, for the road's tests and
// its benchmark: while a RoadDrawLog lives, each of those built-ins first writes one
// line (its name and arguments) and then runs as before, unless the log was told to
// keep the calls from drawing. Sprite and colour arguments are written as numbers
// (a sprite by its index), texts as they are.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "core/random.h"
#include "script/code_function.h"
#include "script/variable_builtin.h"
#include "support/game_support.h"

class RoadDrawLog : public BuiltinHooks<RoadDrawLog> {
public:
    // The built-ins recorded, in the order of kNames.
    static constexpr std::array<const char*, 13> kNames = {
        "draw_primitive_begin", "draw_vertex_colour", "draw_primitive_end",  "draw_rectangle_colour",
        "draw_circle",          "draw_circle_colour", "draw_set_colour",     "draw_set_circle_precision",
        "draw_sprite",          "draw_sprite_ext",    "draw_sprite_part_ext", "draw_text_transformed_colour",
        "draw_set_halign",
    };

    // draw false: the calls are recorded but not run.
    explicit RoadDrawLog(bool draw = true, bool keepLines = true) : m_draw(draw), m_keepLines(keepLines) {}

    const std::vector<std::string>& Lines() const { return m_lines; }
    long Calls() const { return m_calls; }
    void Clear()
    {
        m_lines.clear();
        m_calls = 0;
    }

    // The whole log, one call a line.
    std::string Text() const
    {
        std::string out;
        for (const std::string& line : m_lines) out += line + "\n";
        return out;
    }

private:
    friend class BuiltinHooks<RoadDrawLog>;

    bool Runs(size_t) const { return m_draw; }

    void Record(size_t index, int argc, RValue* args)
    {
        ++m_calls;
        if (!m_keepLines) return;
        std::string line = kNames[index];
        for (int i = 0; i < argc; ++i) line += ' ' + DrawArgText(static_cast<const QFRValue&>(args[i]));
        m_lines.push_back(line);
    }

    std::vector<std::string> m_lines;
    long m_calls = 0;
    bool m_draw = true;
    bool m_keepLines = true;
};

// While one lives, randomize seeds the generator with a fixed number rather than the
// clock, so a track's hidden extras stand where they stood when a log was made.
class FixedRandomize {
public:
    explicit FixedRandomize(int32_t seed)
    {
        s_seed = seed;
        int id = -1;
        if (!Code_Function_Find("randomize", &id)) return;
        const char* name = nullptr;
        int arguments = 0;
        Code_Function_GET_the_function(id, &name, &m_saved, &arguments);
        Function_Replace("randomize", &Seeded);
    }
    ~FixedRandomize()
    {
        if (m_saved != nullptr) Function_Replace("randomize", m_saved);
    }
    FixedRandomize(const FixedRandomize&) = delete;
    FixedRandomize& operator=(const FixedRandomize&) = delete;

private:
    static void Seeded(RValue& result, CInstance*, CInstance*, int, RValue*)
    {
        InitRandomExt(s_seed);
        SetReal(&result, double(s_seed));
    }
    static inline int32_t s_seed = 0;
    TRoutine m_saved = nullptr;
};

// While one lives, the built-in variable current_time reads a fixed number of
// milliseconds, so that animated sprites and the rival's pointer stand still.
class FixedClock {
public:
    explicit FixedClock(double millis)
    {
        s_millis = millis;
        m_row = Variable_BuiltIn_Find("current_time");
        if (m_row < 0) return;
        m_saved = builtin_variables[m_row].f_getroutine;
        builtin_variables[m_row].f_getroutine = &Fixed;
    }
    ~FixedClock()
    {
        if (m_row >= 0) builtin_variables[m_row].f_getroutine = m_saved;
    }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    static bool Fixed(CInstance*, int, RValue* value)
    {
        SetReal(value, s_millis);
        return true;
    }
    static inline double s_millis = 0;
    int m_row = -1;
    TGetVarRoutine m_saved = nullptr;
};
