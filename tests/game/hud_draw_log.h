// A recording of the drawing built-ins the HUD's displays and the screen filters call,
// and of the window, sound and room built-ins the video settings call:
// while a HudDrawLog lives, each of them writes one line (its name and arguments) and,
// unless the log was told to keep them from drawing, runs as before. Texts are written
// with the horizontal alignment in force when they are drawn, appended as the last
// number; the alignment calls themselves are not written. Sprites, sounds and shaders
// are written by their index. Sounds are played even when drawing is kept back.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_hooks.h"

class HudDrawLog : public BuiltinHooks<HudDrawLog> {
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

    explicit HudDrawLog(bool draw = false) : m_draw(draw) {}

    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

private:
    friend class BuiltinHooks<HudDrawLog>;

    // A sound is always played: its caller goes on with the voice it gets.
    bool Runs(size_t index) const { return m_draw || index == kPlaySound; }

    void Record(size_t index, int argc, RValue* args)
    {
        const std::string name = kNames[index];
        if (name == "draw_set_halign") {
            m_halign = argc > 0 ? DrawArgText(static_cast<const QFRValue&>(args[0])) : "0";
            return;
        }
        std::string line = name;
        for (int i = 0; i < argc; ++i) line += ' ' + DrawArgText(static_cast<const QFRValue&>(args[i]));
        if (name == "draw_text_transformed_colour") line += ' ' + m_halign;
        m_lines.push_back(line);
    }

    std::vector<std::string> m_lines;
    std::string m_halign = "0";
    bool m_draw = false;
};
