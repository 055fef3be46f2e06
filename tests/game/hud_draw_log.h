// A recording of the drawing built-ins the HUD's displays and the screen filters call,
// and of the window, sound and room built-ins the video settings call:
// while a HudDrawLog lives, each of them writes one line (its name and arguments) and,
// unless the log was told to keep them from drawing, runs as before. Texts are written
// with the horizontal alignment in force when they are drawn, appended as the last
// number; the alignment calls themselves are not written. Sprites, sounds and shaders
// are written by their index. Sounds are played even when drawing is kept back.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "script/code_function.h"
#include "support/game_support.h"

class HudDrawLog {
public:
    static constexpr std::array<const char*, 22> kNames = {
        "draw_text_transformed_colour", "draw_rectangle_colour", "draw_rectangle", "draw_set_colour",
        "draw_set_alpha", "draw_sprite_ext", "draw_line_colour", "draw_sprite_tiled_ext", "gpu_set_blendmode",
        "gpu_set_blendenable", "shader_set", "shader_set_uniform_f", "shader_reset", "draw_surface_stretched",
        "application_surface_draw_enable", "draw_sprite", "draw_set_halign", "audio_play_sound", "room_goto",
        "window_set_size", "window_center", "window_set_fullscreen",
    };

    static constexpr size_t kPlaySound = 17;      // audio_play_sound's place in kNames
    static_assert(std::string_view(kNames[kPlaySound]) == "audio_play_sound");

    explicit HudDrawLog(bool draw = false)
    {
        s_log = this;
        m_draw = draw;
        Install(std::make_index_sequence<kNames.size()>{});
    }
    ~HudDrawLog()
    {
        for (size_t i = 0; i < kNames.size(); ++i)
            if (s_originals[i] != nullptr) Function_Replace(kNames[i], s_originals[i]);
        s_log = nullptr;
    }
    HudDrawLog(const HudDrawLog&) = delete;
    HudDrawLog& operator=(const HudDrawLog&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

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
        if (s_log != nullptr) s_log->Record(kNames[I], argc, args);
        // A sound is always played: its caller goes on with the voice it gets.
        if (s_log == nullptr || s_log->m_draw || I == kPlaySound) s_originals[I](result, self, other, argc, args);
    }

    static std::string Number(const QFRValue& value)
    {
        char number[40];
        if (value.Kind() == VALUE_REF || value.Kind() == VALUE_INT32 || value.Kind() == VALUE_INT64) {
            const long long whole = value.Kind() == VALUE_INT32 ? value.v32 : value.v64;
            std::snprintf(number, sizeof number, "%lld", value.Kind() == VALUE_REF ? (whole & 0xFFFFFF) : whole);
        } else {
            std::snprintf(number, sizeof number, "%.10g", value.asReal());
        }
        return number;
    }

    void Record(const std::string& name, int argc, RValue* args)
    {
        if (name == "draw_set_halign") {
            m_halign = argc > 0 ? Number(static_cast<const QFRValue&>(args[0])) : "0";
            return;
        }
        std::string line = name;
        for (int i = 0; i < argc; ++i) {
            const QFRValue& value = static_cast<const QFRValue&>(args[i]);
            line += ' ';
            if (value.Kind() == VALUE_STRING) {
                const char* text = value;
                line += '"' + std::string(text != nullptr ? text : "") + '"';
            } else {
                line += Number(value);
            }
        }
        if (name == "draw_text_transformed_colour") line += ' ' + m_halign;
        m_lines.push_back(line);
    }

    static inline HudDrawLog* s_log = nullptr;
    static inline std::array<TRoutine, kNames.size()> s_originals{};
    std::vector<std::string> m_lines;
    std::string m_halign = "0";
    bool m_draw = false;
};
