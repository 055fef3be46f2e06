// A recording of the drawing built-ins the player car's drawing calls: while a CarDrawLog
// lives, each of them writes one line (name and arguments, sprites by index) and then
// runs as before, unless the log was told to keep the calls from drawing. The road's log
// (road_draw_log.h) records the road renderer's own set; this one the car's.
#pragma once

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_hooks.h"

// One recorded call: the built-in's name and its arguments as numbers (texts as NaN).
struct DrawCall {
    std::string name;
    std::vector<double> args;
    double operator[](size_t i) const { return i < args.size() ? args[i] : -1e300; }
};

class CarDrawLog : public BuiltinHooks<CarDrawLog> {
public:
    static constexpr std::array<const char*, 8> kNames = {
        "draw_sprite_ext", "draw_set_alpha", "draw_set_colour",      "draw_ellipse",
        "draw_rectangle",  "draw_rectangle_colour", "draw_triangle_colour", "draw_text_transformed_colour",
    };

    explicit CarDrawLog(bool draw = false) : m_draw(draw) {}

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
    friend class BuiltinHooks<CarDrawLog>;

    bool Runs(size_t) const { return m_draw; }

    void Record(size_t index, int argc, RValue* args)
    {
        DrawCall call{kNames[index], {}};
        for (int i = 0; i < argc; ++i) {
            const QFRValue& value = static_cast<const QFRValue&>(args[i]);
            if (value.Kind() == VALUE_STRING) call.args.push_back(NAN);
            else if (value.Kind() == VALUE_REF) call.args.push_back(double(value.v64 & 0xFFFFFF));
            else call.args.push_back(value.asReal());
        }
        m_calls.push_back(call);
    }

    std::vector<DrawCall> m_calls;
    bool m_draw = false;
};
