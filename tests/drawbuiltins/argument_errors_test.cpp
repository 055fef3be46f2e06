// Every drawing row called with too few arguments, and with a value of the wrong kind
// as the last argument it reads: the argument fetcher's report names the built-in and
// the argument, and nothing is read past the caller's array (the sanitizers watch).
#include <gtest/gtest.h>

#include <string>

#include "draw_builtin_call.h"

namespace {

// Two tests run off one table whose rows name a built-in, the number of arguments it reads and
// whether its last one is a number reachable with plain reals. The first test calls each row with
// too few reals, the second puts an array in the last position, and both search the text gathered
// by the error capture. The fixture registers the built-ins once for the suite, then makes a
// global root before each test and frees the objects after it.
struct Row {
    const char* name;
    int reads;                                    // arguments the built-in reads
    bool lastKindChecked;                         // a number read last, reached with reals before it
};

// The second test uses the count as the position it expects in the report, so a wrong count fails
// there: draw_line with 4 must yield "draw_line argument 4 incorrect type". British and American
// spellings are mixed across the rows.
const Row kRows[] = {
    {"draw_point", 2, true}, {"draw_point_colour", 3, true}, {"draw_line", 4, true},
    {"draw_line_width", 5, true}, {"draw_line_colour", 6, true}, {"draw_line_width_color", 7, true},
    {"draw_rectangle", 5, true}, {"draw_rectangle_colour", 9, true}, {"draw_roundrect", 5, true},
    {"draw_roundrect_ext", 7, true}, {"draw_roundrect_colour", 7, true}, {"draw_roundrect_color_ext", 9, true},
    {"draw_triangle", 7, true}, {"draw_triangle_colour", 10, true}, {"draw_circle", 4, true},
    {"draw_circle_colour", 6, true}, {"draw_ellipse", 5, true}, {"draw_ellipse_color", 7, true},
    {"draw_arrow", 5, true}, {"draw_button", 5, true}, {"draw_healthbar", 11, true}, {"draw_path", 4, false},
    {"draw_set_circle_precision", 1, true}, {"draw_primitive_begin", 1, true},
    {"draw_primitive_begin_texture", 2, false}, {"draw_vertex", 2, true}, {"draw_vertex_colour", 4, true},
    {"draw_vertex_texture", 4, true}, {"draw_vertex_texture_color", 6, true},
    {"draw_set_colour", 1, true}, {"draw_set_alpha", 1, true}, {"make_colour_rgb", 3, true},
    {"make_color_hsv", 3, true}, {"colour_get_red", 1, true}, {"color_get_green", 1, true},
    {"colour_get_blue", 1, true}, {"colour_get_hue", 1, true}, {"colour_get_saturation", 1, true},
    {"color_get_value", 1, true}, {"merge_colour", 3, true}, {"draw_clear", 1, true},
    {"draw_clear_alpha", 2, true},
    {"draw_sprite", 4, false}, {"draw_sprite_ext", 9, false}, {"draw_sprite_pos", 11, false},
    {"draw_sprite_part", 8, false}, {"draw_sprite_part_ext", 12, false}, {"draw_sprite_general", 16, false},
    {"draw_sprite_stretched", 6, false}, {"draw_sprite_stretched_ext", 8, false},
    {"draw_text", 3, false}, {"draw_text_ext", 5, true}, {"draw_text_transformed", 6, true},
    {"draw_text_ext_transformed", 8, true}, {"draw_text_colour", 8, true}, {"draw_text_ext_color", 10, true},
    {"draw_text_transformed_colour", 11, true}, {"draw_text_ext_transformed_color", 13, true},
    {"string_width", 1, false}, {"string_height", 1, false}, {"string_width_ext", 3, true},
    {"string_height_ext", 3, true}, {"draw_set_font", 1, false}, {"draw_set_halign", 1, true},
    {"draw_set_valign", 1, true}, {"font_cache_glyph", 2, false}, {"font_get_texture", 1, false},
    {"font_enable_sdf", 2, false}, {"font_get_sdf_enabled", 1, false}, {"font_sdf_spread", 2, false},
    {"font_get_sdf_spread", 1, false}, {"font_enable_effects", 2, false}, {"texture_get_width", 1, false},
    {"texture_get_height", 1, false}, {"texture_preload", 1, false}, {"texture_set_priority", 2, false},
    {"texture_global_scale", 1, true}, {"texture_get_uvs", 1, false},
};

class DrawArgumentErrors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDrawingRows(); }
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }

    ErrorCapture errors;
};

TEST_F(DrawArgumentErrors, MissingArgumentsAreReportedByName)
{
    for (const Row& row : kRows) {
        // Rows that name a resource first are only called bare: a number names none here.
        const int most = row.lastKindChecked ? row.reads : 1;
        // Rows that read more than four arguments are sampled in steps of three to keep the calls
        // few: 11 arguments are tried with 0, 3, 6 and 9 given, while 4 arguments are tried with
        // 0, 1, 2 and 3.
        for (int given = 0; given < most; given += row.reads > 4 ? 3 : 1) {
            std::vector<QFRValue> args;
            for (int i = 0; i < given; ++i) args.push_back(R(1));
            const std::string report = errors.During([&] { Call(row.name, args); });
            // The position is left open here because the other test pins it. The space after the
            // name matters: "draw_text argument " cannot match a report about draw_text_ext.
            EXPECT_NE(report.find(std::string(row.name) + " argument "), std::string::npos)
                << row.name << " with " << given << " arguments: " << report;
            EXPECT_NE(report.find("incorrect type"), std::string::npos) << row.name << ": " << report;
        }
    }
}

TEST_F(DrawArgumentErrors, AnArrayWhereANumberBelongsIsReportedAtItsPosition)
{
    for (const Row& row : kRows) {
        if (!row.lastKindChecked) continue;
        std::vector<QFRValue> args;
        // All but the last position are filled, so a row reading 3 gets two reals and then the
        // array, and a row reading 1 gets the array alone.
        for (int i = 0; i + 1 < row.reads; ++i) args.push_back(R(1));
        args.push_back(ArrayOf({R(1)}));
        const std::string report = errors.During([&] { Call(row.name, args); });
        // Positions in the report count from one, so the array, which sits at index reads - 1, is
        // reported as argument number reads.
        EXPECT_NE(report.find(std::string(row.name) + " argument " + std::to_string(row.reads) + " incorrect type"),
                  std::string::npos)
            << row.name << ": " << report;
    }
}

}  // namespace
