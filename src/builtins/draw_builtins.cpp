// Primitive drawing built-ins. Arguments are read in table order, through a padded
// copy when the caller passed fewer than are read, so a short call reports the
// missing argument instead of reading past the array.
#include "builtins/draw_builtins.h"

#include "builtins/colour_builtins.h"
#include "builtins/sprite_draw_builtins.h"
#include "builtins/text_builtins.h"
#include "core/colour.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "world/path.h"

// ---------------------------------------------------------------- direct entries

void QFTWS_draw_primitive_begin(int32_t kind) { GR_Draw_Primitive_Begin(kind, -1); }
// These entries take plain values and hold no argument handling. The script handlers below convert
// their arguments and then call them, so a direct call and a script call reach the renderer by the
// same path.
void QFTWS_draw_vertex_colour(float x, float y, uint32_t colour, float alpha) { GR_Draw_Vertex_Color(x, y, colour, alpha); }
void QFTWS_draw_primitive_end() { GR_Draw_Primitive_End(); }

// Begins a primitive without a texture: the entry it calls passes -1 as the texture id.
// F_DrawPrimitiveBeginTexture is the form that takes one.
void F_DrawPrimitiveBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFTWS_draw_primitive_begin(ArgInt32(a.get(), 0));
}

void F_DrawVertexColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    // Converted into locals first because a conversion can report a bad argument, and C++ does not
    // fix the order in which the arguments of a call are evaluated. Separate declarations keep x,
    // y, colour; alpha can stay in the call below, being the last conversion left.
    const float x = ArgFloat(a.get(), 0), y = ArgFloat(a.get(), 1);
    // Colours are read as signed 32-bit integers and then taken as unsigned, which keeps the bit
    // pattern: -1 becomes 0xFFFFFFFF. The other colour arguments in this file are read the same
    // way.
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 2));
    QFTWS_draw_vertex_colour(x, y, colour, ArgFloat(a.get(), 3));
}

void F_DrawPrimitiveEnd(RValue&, CInstance*, CInstance*, int, RValue*) { QFTWS_draw_primitive_end(); }

// Takes one colour for each corner and passes them on in the order given; F_DrawRectangleExt feeds
// it from arguments 4 to 7.
void QFTWS_draw_rectangle_colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                                 uint32_t c4, bool outline)
{
    GR_Draw_Rectangle_Ext(x1, y1, x2, y2, c1, c2, c3, c4, outline);
}

namespace {

// A plain array cannot be returned by value, so this wraps one. That lets FloatArgs hand back all
// the converted numbers at once.
template <int N>
struct Floats {
    float v[N];
};

// The first N arguments as floats.
template <int N>
Floats<N> FloatArgs(RValue* args)
{
    Floats<N> out;
    // Goes in index order, so of several bad arguments the lowest is met first. N must not exceed
    // the size of the caller's padded list; it may be smaller, as when F_DrawLineExt pads to 6 and
    // takes 4 floats before its two colours.
    for (int i = 0; i < N; ++i) out.v[i] = ArgFloat(args, i);
    return out;
}

void F_DrawPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const auto f = FloatArgs<2>(a.get());
    QFTWS_draw_point(f.v[0], f.v[1]);
}

void F_DrawPointExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The colour is left out of the floats and read as an integer, since a float holds whole
    // numbers exactly just up to 2^24 and would round larger ones.
    PaddedArgs<3> a(argc, args);
    const auto f = FloatArgs<2>(a.get());
    QFTWS_draw_point_ext(f.v[0], f.v[1], uint32_t(ArgInt32(a.get(), 2)));
}

void F_DrawLine(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    GR_Draw_Line(f.v[0], f.v[1], f.v[2], f.v[3]);
}

void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    // The width is the fifth float, straight after the two end points.
    const auto f = FloatArgs<5>(a.get());
    GR_Draw_Line_Width(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4]);
}

void F_DrawLineExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    // The two colours follow the four coordinates. In the form with a width below they sit one
    // place later, at 5 and 6.
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 4)), c2 = uint32_t(ArgInt32(a.get(), 5));
    GR_Draw_Line_Ext(f.v[0], f.v[1], f.v[2], f.v[3], c1, c2);
}

void F_DrawLineWidthExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    const auto f = FloatArgs<5>(a.get());
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 5)), c2 = uint32_t(ArgInt32(a.get(), 6));
    GR_Draw_Line_Width_Ext(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], c1, c2);
}

void F_DrawRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    QFTWS_draw_rectangle(f.v[0], f.v[1], f.v[2], f.v[3], QFGetBool(a.get(), 4));
}

}  // namespace

// Defined outside the unnamed namespace, unlike its neighbours, so that code in other files can
// link to it.
void F_DrawRectangleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    uint32_t c[4];
    // The loop reads arguments 4 to 7 in order, which leaves 8 for the outline flag. The list is
    // padded to nine to cover all of them.
    for (int i = 0; i < 4; ++i) c[i] = uint32_t(ArgInt32(a.get(), 4 + i));
    QFTWS_draw_rectangle_colour(f.v[0], f.v[1], f.v[2], f.v[3], c[0], c[1], c[2], c[3], QFGetBool(a.get(), 8));
}

namespace {

// Used for both the horizontal and the vertical radius by the two forms that take no radii. The
// _ext forms read theirs from the script instead.
constexpr float kRoundRectRadius = 10.0f;
// The outline flag of draw_triangle and draw_roundrect_ext is a real, read as a truth
// value is: 0.4 fills, 0.6 outlines.
constexpr float kOutlineAbove = 0.5f;

void F_DrawRoundRect(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    GR_Draw_RoundRect(f.v[0], f.v[1], f.v[2], f.v[3], kRoundRectRadius, kRoundRectRadius, QFGetBool(a.get(), 4));
}

// Registered with five arguments but reads seven: the radii first, then the corners.
void F_DrawRoundRect_EXT(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Padded to the seven that are read, not the five declared in the row, so a call with five
    // arguments finds arguments 5 and 6 in the padding.
    PaddedArgs<7> a(argc, args);
    // Read before the corners on purpose: the order decides which argument is reported when
    // several are missing or wrong. Moving this below the next line would change that.
    const float rx = ArgFloat(a.get(), 4), ry = ArgFloat(a.get(), 5);
    const auto f = FloatArgs<4>(a.get());
    // The comparison is strict, so a flag of exactly 0.5 fills. The coloured form reads its flag
    // with QFGetBool instead.
    GR_Draw_RoundRect(f.v[0], f.v[1], f.v[2], f.v[3], rx, ry, ArgFloat(a.get(), 6) > kOutlineAbove);
}

void F_DrawRoundRectColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    // Two colours for the whole shape, not one for each corner as a coloured rectangle has.
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 4)), c2 = uint32_t(ArgInt32(a.get(), 5));
    GR_Draw_RoundRect_Ext(f.v[0], f.v[1], f.v[2], f.v[3], kRoundRectRadius, kRoundRectRadius, c1, c2,
                          QFGetBool(a.get(), 6));
}

// Registered with seven arguments but reads nine.
void F_DrawRoundRectColour_EXT(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    // Here the radii are arguments 4 and 5 and are read after the corners, in plain index order,
    // unlike draw_roundrect_ext, which reads them first. The colours then start at 6 and the flag
    // is at 8.
    const auto f = FloatArgs<6>(a.get());
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 6)), c2 = uint32_t(ArgInt32(a.get(), 7));
    GR_Draw_RoundRect_Ext(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], f.v[5], c1, c2, QFGetBool(a.get(), 8));
}

void F_DrawTriangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    // The outline flag is taken as the seventh float and compared with kOutlineAbove, so it goes
    // through the same conversion as the coordinates. draw_triangle_colour reads its flag with
    // QFGetBool.
    const auto f = FloatArgs<7>(a.get());
    GR_Draw_Triangle(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], f.v[5], f.v[6] > kOutlineAbove);
}

void F_DrawTriangleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<10> a(argc, args);
    const auto f = FloatArgs<6>(a.get());
    uint32_t c[3];
    // One colour for each corner, from arguments 6 to 8, after the three coordinate pairs. The
    // outline flag is argument 9.
    for (int i = 0; i < 3; ++i) c[i] = uint32_t(ArgInt32(a.get(), 6 + i));
    GR_Draw_Triangle_Ext(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], f.v[5], c[0], c[1], c[2], QFGetBool(a.get(), 9));
}

void F_DrawCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    // The third float is the radius; the flag is kept out of the floats so that it is read as a
    // truth value.
    const auto f = FloatArgs<3>(a.get());
    GR_Draw_Circle(f.v[0], f.v[1], f.v[2], QFGetBool(a.get(), 3));
}

void F_DrawCircleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    const auto f = FloatArgs<3>(a.get());
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 3)), c2 = uint32_t(ArgInt32(a.get(), 4));
    GR_Draw_Circle_Ext(f.v[0], f.v[1], f.v[2], c1, c2, QFGetBool(a.get(), 5));
}

void F_DrawEllipse(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    // Four floats as for a rectangle, not a centre and a radius as for a circle.
    const auto f = FloatArgs<4>(a.get());
    GR_Draw_Ellipse(f.v[0], f.v[1], f.v[2], f.v[3], QFGetBool(a.get(), 4));
}

void F_DrawEllipseExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    const uint32_t c1 = uint32_t(ArgInt32(a.get(), 4)), c2 = uint32_t(ArgInt32(a.get(), 5));
    GR_Draw_Ellipse_Ext(f.v[0], f.v[1], f.v[2], f.v[3], c1, c2, QFGetBool(a.get(), 6));
}

void F_DrawArrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    // The fifth float is passed on after the two end points, in the place where F_DrawLineWidth
    // passes its width.
    const auto f = FloatArgs<5>(a.get());
    GR_Draw_Arrow(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4]);
}

void F_DrawButton(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    GR_Draw_Button(f.v[0], f.v[1], f.v[2], f.v[3], QFGetBool(a.get(), 4));
}

// Reads eleven arguments in order: four corners and the amount as floats, three colours, the
// direction, then the two flags. The locals keep that order; folding the conversions into the
// final call would leave it to the compiler.
void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<11> a(argc, args);
    const auto f = FloatArgs<5>(a.get());
    const uint32_t back = uint32_t(ArgInt32(a.get(), 5));
    const uint32_t minColour = uint32_t(ArgInt32(a.get(), 6)), maxColour = uint32_t(ArgInt32(a.get(), 7));
    const int direction = ArgInt32(a.get(), 8);
    const bool showBack = QFGetBool(a.get(), 9), showBorder = QFGetBool(a.get(), 10);
    // The renderer takes three colours along the bar but the script gives two, so the middle one
    // is mixed halfway between the minimum and the maximum colour.
    const uint32_t mid = Color_Merge(minColour, maxColour, 0.5f);
    GR_Draw_Healthbar(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], back, minColour, mid, maxColour, direction, showBack,
                      showBorder);
}

// x and y are read only for a path drawn relative to them.
void F_DrawPath(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    // The path is looked up before the other arguments are read, so an unknown id is reported even
    // when x, y or the flag is wrong as well.
    const CPath* path = Path_Data(ArgInt32(a.get(), 0));
    if (path == nullptr) {
        QFError("Trying to drawn non-existing path.");
        return;
    }
    // A true flag draws the path at its own coordinates: the offset is zero and arguments 1 and 2
    // are not converted. With (p, 100, 50, true) the 100 and 50 have no effect; with false they
    // are passed on as the position.
    if (QFGetBool(a.get(), 3)) return path->Draw(0.0f, 0.0f, true);
    path->Draw(ArgFloat(a.get(), 1), ArgFloat(a.get(), 2), false);
}

void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The setting is kept by the renderer, not here, and the getter below asks the renderer for
    // it.
    GR_Draw_Circle_Precision(ArgInt32(a.get(), 0));
}

void F_DrawGetCirclePrecision(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(GR_Draw_Get_Circle_Precision()));
}

// A texture id (-1, 0 and values below the texture count) or a page entry's handle.
void F_DrawPrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int kind = ArgInt32(a.get(), 0);
    // Read as 64 bits because the argument can be a handle as well as a small id, and a handle
    // would not fit an int.
    const int64_t texture = QFGetPtrOrInt(a.get(), 1);
    // The size of the value decides how it is taken. With 40 textures, 12 goes on as the texture
    // id 12, while 40 and above are treated as handles. Since -1 also comes this way, it begins a
    // primitive without a texture.
    if (texture < int64_t(GR_Texture_Count()) || texture == -1) {
        GR_Draw_Primitive_Begin(kind, int(texture));
        return;
    }
    // The handle comes from a script and may be any number, so it is looked up and not cast to a
    // pointer; null means that no page entry was found for it.
    const QFTPageEntry* page = GR_Texture_PageEntryAt(texture);
    if (page == nullptr) {
        // A primitive is still begun, without a texture, and before the error is raised, so the
        // vertex and end calls that follow in the script have one open.
        GR_Draw_Primitive_Begin(kind, -1);
        QFError("Illegal texture supplied.");
        return;
    }
    // This picks the form of the call that takes a page entry instead of an id. The lookup returns
    // a const pointer and this form wants a non-const one, hence the cast.
    GR_Draw_Primitive_Begin(kind, const_cast<QFTPageEntry*>(page));
}

void F_DrawVertex(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const auto f = FloatArgs<2>(a.get());
    // Passes a position alone; the script gives no colour or alpha here, as it does with
    // draw_vertex_colour.
    GR_Draw_Vertex(f.v[0], f.v[1]);
}

void F_DrawVertexTexture(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    GR_Draw_Vertex_Texture(f.v[0], f.v[1], f.v[2], f.v[3]);
}

void F_DrawVertexTextureColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    const auto f = FloatArgs<4>(a.get());
    // Taken into a local so that the colour, argument 4, is converted before the alpha, argument
    // 5, in the call below.
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 4));
    GR_Draw_Vertex_Texture_Color(f.v[0], f.v[1], f.v[2], f.v[3], colour, ArgFloat(a.get(), 5));
}

// The color and colour spellings are separate rows with the same handler, so a change to one has
// to be made to the other. The last number is the declared argument count; the two _ext round
// rectangles declare fewer than their handlers read, and the padding in those handlers covers the
// difference.
constexpr BuiltinRow kDrawRows[] = {
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_color", F_DrawPointExt, 3},
    {"draw_point_colour", F_DrawPointExt, 3},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_color", F_DrawLineExt, 6},
    {"draw_line_colour", F_DrawLineExt, 6},
    {"draw_line_width_color", F_DrawLineWidthExt, 7},
    {"draw_line_width_colour", F_DrawLineWidthExt, 7},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_color", F_DrawRectangleExt, 9},
    {"draw_rectangle_colour", F_DrawRectangleExt, 9},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRect_EXT, 5},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColour_EXT, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColour_EXT, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_color", F_DrawTriangleExt, 10},
    {"draw_triangle_colour", F_DrawTriangleExt, 10},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_color", F_DrawCircleExt, 6},
    {"draw_circle_colour", F_DrawCircleExt, 6},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_color", F_DrawEllipseExt, 7},
    {"draw_ellipse_colour", F_DrawEllipseExt, 7},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColor, 4},
    {"draw_vertex_colour", F_DrawVertexColor, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColor, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColor, 6},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
};

}  // namespace

// Registers just the rows of this file, for a caller that does not need the colour, sprite and
// text built-ins.
void InitPrimitiveDrawFunctions() { RegisterRows(kDrawRows); }

// Registers the whole drawing set and already includes the primitive rows, so a caller uses this
// or InitPrimitiveDrawFunctions, not both.
void InitDrawingFunctions()
{
    InitPrimitiveDrawFunctions();
    InitColourFunctions();
    InitSpriteDrawFunctions();
    InitTextFunctions();
}
