// The road's painters on made-up segments and palettes, read from their recorded
// drawing calls: which shapes each paints, in what order and colour. The palette's
// colours are grey levels whose darkened and fogged mixtures are whole numbers
// (100 x 0.65 = 65 ...), so the expected colours are plain arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/draw_builtins.h"
#include "game_fixture.h"
#include "road/road.h"
#include "road_draw_log.h"

DECLARE_SCRIPT(tws_Script_segment_point);
DECLARE_SCRIPT(tws_Script_road_segment);

namespace {

// The road's own records, made by its constructors.
const LiteralConstructor kSegmentPoint{tws_Script_segment_point}, kRoadSegment{tws_Script_road_segment};
GameVar v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"},
    v_scale{"scale"}, v_fog{"fog"}, v_tunnel{"tunnel"}, v_apron{"apron"}, v_grass{"grass"}, v_grass_d{"grass_d"},
    v_rumble{"rumble"}, v_rumble_d{"rumble_d"}, v_road{"road"}, v_road_d{"road_d"}, v_lane{"lane"},
    v_water_side{"water_side"}, v_water{"water"}, v_water_d{"water_d"}, v_shore{"shore"}, v_shore_d{"shore_d"},
    v_water_off{"water_off"}, v_shore_w{"shore_w"}, v_sky_top{"sky_top"}, v_sky_bot{"sky_bot"}, v_sun{"sun"},
    v_bg_far{"bg_far"}, v_bg_near{"bg_near"};

int Grey(int level) { return level | level << 8 | level << 16; }

// Every colour of the palette its own grey: a light and a dark one per surface.
QFRValue Palette(int waterSide)
{
    CInstance* self = GameFixture::Self();
    QFRValue th = NewEmptyStruct(self, self);
    const std::pair<const GameVar*, int> colours[] = {
        {&v_grass, 20},  {&v_grass_d, 40}, {&v_rumble, 60}, {&v_rumble_d, 80}, {&v_road, 100}, {&v_road_d, 120},
        {&v_lane, 140},  {&v_fog, 200},    {&v_water, 160}, {&v_water_d, 180}, {&v_shore, 220}, {&v_shore_d, 240},
        {&v_sky_top, 0}, {&v_sky_bot, 250}, {&v_sun, 180},
    };
    for (const auto& [field, level] : colours) SetMember(th, *field, Grey(level));
    SetMember(th, v_water_side, waterSide);
    SetMember(th, v_water_off, 1.5);
    SetMember(th, v_shore_w, 0.5);
    SetMember(th, v_bg_far, AssetRef(kAssetSprite, 3));
    SetMember(th, v_bg_near, AssetRef(kAssetSprite, 12));
    return th;
}

// A segment seen from straight behind: near edge at y 200, far edge at y 150, both
// centred, with the given near half-width (the far one half of it).
QFRValue Segment(bool dark, double sw, double fog, int tunnel, double apron)
{
    CInstance* self = GameFixture::Self();
    QFRValue p1 = New(self, self, kSegmentPoint, 0, 0, 0), p2 = New(self, self, kSegmentPoint, 0, 0, 200);
    SetMember(p1, v_sx, 160);
    SetMember(p1, v_sy, 200);
    SetMember(p1, v_sw, sw);
    SetMember(p1, v_scale, sw / (2200 * 160.0));
    SetMember(p2, v_sx, 160);
    SetMember(p2, v_sy, 150);
    SetMember(p2, v_sw, sw / 2);
    SetMember(p2, v_scale, sw / (2 * 2200 * 160.0));
    QFRValue seg = New(self, self, kRoadSegment, 0, p1, p2, 0, dark);
    SetMember(seg, v_fog, fog);
    SetMember(seg, v_tunnel, tunnel);
    SetMember(seg, v_apron, apron);
    return seg;
}

// A log's shapes: "rect GREY" for a rectangle, "strip GREY" for a four-vertex strip,
// "circle" and "text" for the rest, the grey level standing for the colour (or the
// colour in hex when it is no grey).
std::vector<std::string> Shapes(const RoadDrawLog& log)
{
    std::vector<std::string> shapes;
    auto name = [](double colour) {
        const int c = int(colour);
        char text[24];
        if ((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF)) std::snprintf(text, sizeof text, "%d", c & 0xFF);
        else std::snprintf(text, sizeof text, "%06X", c);
        return std::string(text);
    };
    int vertices = 0;
    double colour = 0;
    for (const std::string& line : log.Lines()) {
        std::istringstream words(line);
        std::string call;
        words >> call;
        std::vector<double> a;
        for (double v; words >> v;) a.push_back(v);
        if (call == "draw_primitive_begin") vertices = 0;
        else if (call == "draw_vertex_colour") {
            ++vertices;
            colour = a[2];
        } else if (call == "draw_primitive_end") shapes.push_back("strip " + name(colour) + (vertices == 4 ? "" : " !"));
        else if (call == "draw_rectangle_colour") shapes.push_back("rect " + name(a[4]));
        else if (call == "draw_circle_colour") shapes.push_back("circle " + name(a[3]));
        else if (call == "draw_circle") shapes.push_back("circle");
        else if (call == "draw_text_transformed_colour") shapes.push_back("text");
        else if (call == "draw_sprite") shapes.push_back("sprite");
    }
    return shapes;
}

std::string Joined(const std::vector<std::string>& shapes)
{
    std::string out;
    for (const std::string& s : shapes) out += (out.empty() ? "" : ", ") + s;
    return out;
}

class RoadPainters : public GameFixture {};

GameFunc f_draw_primitive_begin{"draw_primitive_begin"}, f_draw_primitive_end{"draw_primitive_end"};

void NoDraw(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The painters go to the drawing built-ins' direct entries while a set of them holds
// its own routines: the answer kept follows every change of the table, a built-in
// replaced and put back.
TEST_F(RoadPainters, ASetOfBuiltinsIsHeldWhileEachHoldsItsOwnRoutine)
{
    const BuiltinsHeld<2>::Entry entries[] = {{f_draw_primitive_begin, F_DrawPrimitiveBegin},
                                              {f_draw_primitive_end, F_DrawPrimitiveEnd}};
    BuiltinsHeld<2> held{entries};
    EXPECT_TRUE(held());
    EXPECT_TRUE(held()) << "kept";
    Function_Replace("draw_primitive_end", NoDraw);
    EXPECT_FALSE(held());
    EXPECT_FALSE(held()) << "kept";
    Function_Replace("draw_primitive_end", F_DrawPrimitiveEnd);
    EXPECT_TRUE(held()) << "put back";
    Function_Replace("draw_primitive_begin", F_DrawPrimitiveEnd);
    EXPECT_FALSE(held()) << "another built-in's routine";
    Function_Replace("draw_primitive_begin", F_DrawPrimitiveBegin);
    EXPECT_TRUE(held());
}

TEST_F(RoadPainters, SegmentsPaintTheirSurfacesInOrderAndColour)
{
    struct Case {
        const char* what;
        bool dark;
        double sw, fog;
        int tunnel;
        double apron;
        int waterSide;
        const char* shapes;
    };
    // Light segment: grass 20, rumble 60, road 100, lane 140; dark: 40, 80, 120, lane 140.
    // Fog 1 turns every colour into the palette's fog, 200; in a tunnel the ground is
    // 0x2E2826 and rumble, road and lane darken by 45, 35 and 25 %, then fade to 0x100C0A.
    const Case cases[] = {
        {"light, wide: lane marks", false, 100, 0, 0, 0, 0, "rect 20, strip 60, strip 100, strip 140, strip 140"},
        {"nine pixels: still marked", false, 9, 0, 0, 0, 0, "rect 20, strip 60, strip 100, strip 140, strip 140"},
        {"eight pixels: no marks", false, 8, 0, 0, 0, 0, "rect 20, strip 60, strip 100"},
        {"dark: no marks", true, 100, 0, 0, 0, 0, "rect 40, strip 80, strip 120"},
        {"fully fogged", false, 100, 1, 0, 0, 0, "rect 200, strip 200, strip 200, strip 200, strip 200"},
        {"half fogged, dark", true, 100, 0.5, 0, 0, 0, "rect 120, strip 140, strip 160"},
        {"tunnel, clear", false, 100, 0, 1, 0, 0, "rect 2E2826, strip 33, strip 65, strip 105, strip 105"},
        {"tunnel, fully fogged", false, 100, 1, 2, 0, 0,
         "rect 100C0A, strip 100C0A, strip 100C0A, strip 100C0A, strip 100C0A"},
        {"water on the right: water, shore", false, 100, 0, 0, 0, 1,
         "rect 20, strip 160, strip 220, strip 60, strip 100, strip 140, strip 140"},
        {"water both sides, dark: left then right", true, 100, 0, 0, 0, 2,
         "rect 40, strip 180, strip 240, strip 180, strip 240, strip 80, strip 120"},
        {"no water in a tunnel", false, 100, 0, 1, 0, -1, "rect 2E2826, strip 33, strip 65, strip 105, strip 105"},
        {"apron: rumble edge, then surface", false, 100, 0, 0, 2, 0,
         "rect 20, strip 60, strip 100, strip 60, strip 100, strip 140, strip 140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFRValue seg = Segment(c.dark, c.sw, c.fog, c.tunnel, c.apron);
        const QFRValue th = Palette(c.waterSide);
        RoadDrawLog log(false);
        Script(tws_Script_road_draw_segment, seg, th);
        EXPECT_EQ(Joined(Shapes(log)), c.shapes);
    }
}

// Water and shore are painted in reals when every figure is a plain real, and the whole
// way otherwise: a palette whose water figures are int32 values paints the very same
// vertices, on either side and on both.
TEST_F(RoadPainters, WaterOfInt32FiguresPaintsAsWaterOfReals)
{
    const std::pair<const char*, const GameVar*> fields[] = {
        {"water_side", &v_water_side}, {"water", &v_water}, {"shore", &v_shore}};
    for (const int waterSide : {-1, 1, 2}) {
        for (const auto& [name, field] : fields) {
            SCOPED_TRACE(testing::Message() << "side " << waterSide << ", " << name << " as int32");
            const QFRValue seg = Segment(false, 100, 0, 0, 0);
            const QFRValue th = Palette(waterSide);
            const auto paint = [&] {
                RoadDrawLog log(false);
                Script(tws_Script_road_draw_segment, seg, th);
                return log.Text();
            };
            const std::string reals = paint();
            SetMember(th, *field, QFRValue(int(Member(th, *field).val), false, false));
            EXPECT_EQ(KindOf(Member(th, *field)), uint32_t(VALUE_INT32));
            EXPECT_EQ(paint(), reals);
        }
    }
}

// The lane marks: a third of the half-width either side of the centre line, never
// thinner than one pixel.
TEST_F(RoadPainters, LaneMarksDivideTheRoadIntoThreeLanes)
{
    struct Case {
        double sw;
        const char* first;                            // the first mark's four vertices
    };
    const Case cases[] = {
        {9, "draw_vertex_colour 156.5 200 | 157.5 200 | 158 150 | 159 150"},
        {240, "draw_vertex_colour 77 200 | 83 200 | 118.5 150 | 121.5 150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        const QFRValue seg = Segment(false, c.sw, 0, 0, 0);
        RoadDrawLog log(false);
        Script(tws_Script_road_draw_segment, seg, Palette(0));
        // The strips after the road: rectangle, rumble and road come first.
        std::vector<std::string> vertices;
        for (const std::string& line : log.Lines())
            if (line.rfind("draw_vertex_colour", 0) == 0) vertices.push_back(line);
        ASSERT_EQ(vertices.size(), 16u);
        std::string first;
        for (int i = 8; i < 12; ++i) {
            double x, y;
            std::sscanf(vertices[size_t(i)].c_str(), "draw_vertex_colour %lf %lf", &x, &y);
            char text[48];
            std::snprintf(text, sizeof text, "%s%g %g", i == 8 ? "draw_vertex_colour " : " | ", x, y);
            first += text;
        }
        EXPECT_EQ(first, c.first);
    }
}

TEST_F(RoadPainters, TunnelsHaveWallsCeilingLampsAndAPortalWithSigns)
{
    struct Case {
        const char* what;
        bool dark;
        double sw, fog;
        int tunnel;
        const char* shapes;
    };
    // Walls B6AEAA (A29A96 on dark segments), ceiling 241E1C, lamps AAEEFF; the portal's
    // face and border fade to the palette's fog (200), the signs never fade. A sign's
    // radius is 0.075 half-widths: none below 3 pixels, no text below 8.
    const char* inside = "strip B6AEAA, strip B6AEAA, strip 241E1C, strip AAEEFF, strip AAEEFF";
    const std::string portal = std::string(inside) +
                               ", rect 948F8B, rect 948F8B, rect 948F8B, rect 3C3634, rect 3C3634, rect 3C3634";
    const std::string signs = portal + ", circle 0000FF, circle 255, circle 0000FF, circle 255";
    const std::string signsWithText = portal + ", circle 0000FF, circle 255, text, circle 0000FF, circle 255, text";
    const Case cases[] = {
        {"inside", false, 100, 0, 1, inside},
        {"inside, dark, fully fogged", true, 100, 1, 1,
         "strip 100C0A, strip 100C0A, strip 100C0A, strip 100C0A, strip 100C0A"},
        {"portal far off: no signs", false, 39.9, 0, 2, portal.c_str()},
        {"portal: signs without text", false, 40, 0, 2, signs.c_str()},
        {"portal: signs without text, below 8 pixels", false, 106.6, 0, 2, signs.c_str()},
        {"portal near: signs with text", false, 106.67, 0, 2, signsWithText.c_str()},
        {"portal fully fogged", true, 20, 1, 2,
         "strip 100C0A, strip 100C0A, strip 100C0A, strip 100C0A, strip 100C0A, rect 200, rect 200, rect 200, "
         "rect 200, rect 200, rect 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFRValue seg = Segment(c.dark, c.sw, c.fog, c.tunnel, 0);
        RoadDrawLog log(false);
        Script(tws_Script_road_draw_tunnel, seg, Palette(0));
        EXPECT_EQ(Joined(Shapes(log)), c.shapes);
    }
}

TEST_F(RoadPainters, TheBackgroundIsSkyGroundSunAndTwoTiledLayers)
{
    struct Case {
        double farOff, nearOff, horizon;
        double firstFarX, sunX;
        int farTiles;
    };
    // The layers are 512 pixels wide: tiles from one width left of -(offset mod 512).
    const Case cases[] = {
        {0, 0, 112, -512, 230.4, 3},
        {128, 0, 86, -640, 185.6, 3},
        {-128, 600, 138, -896, 275.2, 4},
        {512 + 128, 0, 112, -640, 6.4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.farOff);
        RoadDrawLog log(false);
        Script(tws_Script_road_draw_background, Palette(0), c.farOff, c.nearOff, c.horizon);
        const std::vector<std::string>& lines = log.Lines();
        // Six bands from the top down to 24 below the horizon, each a pixel into the next.
        const double bottom = c.horizon + 24;
        for (int i = 0; i < 6; ++i) {
            double y1, y2, colour;
            ASSERT_EQ(std::sscanf(lines[size_t(i)].c_str(), "draw_rectangle_colour 0 %lf 320 %lf %lf", &y1, &y2, &colour), 3)
                << lines[size_t(i)];
            EXPECT_NEAR(y1, bottom * i / 6, 1e-7);
            EXPECT_NEAR(y2, bottom * (i + 1) / 6 + 1, 1e-7);
            EXPECT_EQ(int(colour) & 0xFF, int(std::lround(250.0 * i / 5))) << i;
        }
        // Ground: 85 % of the way from the grass (20) to the fog (200).
        char ground[96];
        std::snprintf(ground, sizeof ground, "draw_rectangle_colour 0 %g 320 224 %d", c.horizon, Grey(173));
        EXPECT_EQ(lines[6].rfind(ground, 0), 0u) << lines[6];
        char sun[64];
        std::snprintf(sun, sizeof sun, "draw_circle %.10g %g 22 0", c.sunX, c.horizon - 44);
        bool sunFound = false, farFound = false;
        char far[64];
        std::snprintf(far, sizeof far, "draw_sprite 3 0 %g %g", c.firstFarX, c.horizon - 80 + 16);
        int farTiles = 0, nearTiles = 0;
        for (const std::string& line : lines) {
            sunFound |= line == sun;
            farFound |= line == far;
            farTiles += line.rfind("draw_sprite 3 ", 0) == 0;
            nearTiles += line.rfind("draw_sprite 12 ", 0) == 0;
        }
        EXPECT_TRUE(sunFound) << sun << "\n" << log.Text();
        EXPECT_TRUE(farFound) << far << "\n" << log.Text();
        // From one width left of -(offset mod 512) while below 320 + 512.
        EXPECT_EQ(farTiles, c.farTiles);
        EXPECT_EQ(nearTiles, 3);
    }
}

}  // namespace
