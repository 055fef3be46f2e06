// Compiled code's direct entries for vertex buffers and sprite textures, called from
// functions written in the form the game's compiled code has. The buffer one, as its
// source would read:
//     function fill(vb, fmt) {
//         vertex_begin(vb, fmt);
//         vertex_position(vb, 1.5, -2); vertex_colour(vb, $3040FF, 0.5); vertex_argb(vb, $80112233);
//         vertex_texcoord(vb, 0.25, 1); vertex_normal(vb, 0, 0, 1); vertex_position_3d(vb, 3, 4, 5);
//         vertex_float1(vb, 6); vertex_float2(vb, 7, 8); vertex_float3(vb, 9, 10, 11);
//         vertex_float4(vb, 12, 13, 14, 15); vertex_ubyte4(vb, 1, 2, 255, 256);
//         vertex_end(vb);
//     }
// and the sprite one: function frame_texture(spr, sub) { return sprite_get_texture(spr, sub); }
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/sprite_convex_hull.h"
#include "builtins/sprite_resource_builtins.h"
#include "builtins/vertex_format_builtins.h"
#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "gfx/batch_gl_context.h"
#include "gfx/texture_page.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_format.h"
#include "builtins/compiled.h"

namespace {

QFRValue& tws_Script_fill(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_fill", 1);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    const int vb = INT32_RValue(arg[0]);
    frame.line = 2;
    QFTWS_vertex_begin(vb, INT32_RValue(arg[1]));
    frame.line = 3;
    QFTWS_vertex_position(vb, 1.5f, -2.0f);
    QFTWS_vertex_colour(vb, 0x3040FF, 0.5f);
    QFTWS_vertex_argb(vb, 0x80112233u);
    frame.line = 4;
    QFTWS_vertex_texcoord(vb, 0.25f, 1.0f);
    QFTWS_vertex_normal(vb, 0.0f, 0.0f, 1.0f);
    QFTWS_vertex_position_3d(vb, 3.0f, 4.0f, 5.0f);
    frame.line = 5;
    QFTWS_vertex_float1(vb, 6.0f);
    QFTWS_vertex_float2(vb, 7.0f, 8.0f);
    QFTWS_vertex_float3(vb, 9.0f, 10.0f, 11.0f);
    frame.line = 6;
    QFTWS_vertex_float4(vb, 12.0f, 13.0f, 14.0f, 15.0f);
    QFTWS_vertex_ubyte4(vb, 1, 2, 255, 256);
    frame.line = 7;
    QFTWS_vertex_end(vb);
    result = QFRValue();
    return result;
}

QFRValue& tws_Script_frame_texture(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_frame_texture", 1);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    // The entry gets the caller's result by reference and writes into it directly, which lets a
    // value survive an error raised afterwards. The subimage is read as a real and narrowed to
    // float, so a fraction such as 2.9 still reaches the entry.
    QFTWS_sprite_get_texture(result, INT32_RValue(arg[0]), float(REAL_RValue(arg[1])));
    return result;
}

using CompiledScript = QFRValue& (*)(CInstance*, CInstance*, QFRValue&, int, QFRValue**);

// The result is the caller's, as in compiled code: what the script stored before an
// error unwound it stays there.
void CallCompiled(CompiledScript script, QFRValue& result, std::vector<QFRValue> args)
{
    // The pointers refer to this function's own copy of the arguments. They stay valid for the
    // whole call because args is not resized after they are taken.
    std::vector<QFRValue*> pointers;
    for (QFRValue& a : args) pointers.push_back(&a);
    script(nullptr, nullptr, result, int(args.size()), pointers.data());
}

// Tests here call a direct entry and a built-in on the same buffers and sprites, so both sets need
// the registered built-ins and the GL context of the base fixture.
class DirectEntries : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        int id = -1;
        // Each family is looked up by one of its names and registered only if that name is
        // missing, so a suite that ran earlier in the same process may already have done it.
        if (!Code_Function_Find("vertex_format_begin", &id)) InitVertexFormats();
        if (!Code_Function_Find("vertex_create_buffer", &id)) InitBufferVertexFunctions();
        if (!Code_Function_Find("sprite_get_texture", &id)) InitSpriteInfoFunctions();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        MakeGlobalRoot();
        Setup_VertexBufferFunctions(true);
    }
    void TearDown() override
    {
        // Buffers and script objects are released before the base fixture is torn down, the
        // reverse of the order in SetUp.
        FreeAllVertexBuffers();
        FreeEveryObject();
        GLBatch::TearDown();
    }
    ErrorCapture errors;
};

// Copies each value's bytes in the host's order. T has to be named at the call because it fixes
// the width: the same literal 1 is four bytes as float and one byte as uint8_t.
template <class T>
void AppendBytesOfDirectEntry(std::vector<uint8_t>& out, std::initializer_list<T> values)
{
    for (T v : values) {
        uint8_t bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        out.insert(out.end(), bytes, bytes + sizeof v);
    }
}

TEST_F(DirectEntries, VertexWritersPutTheFormatsBytesDown)
{
    // Every element kind once, in the order the script writes them.
    Call("vertex_format_begin", {});
    // Colour is added twice on purpose: the first is filled by vertex_colour and the second by
    // vertex_argb. The order must match the script's calls, since the bytes are compared in
    // sequence.
    for (const char* add : {"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_colour",
                            "vertex_format_add_texcoord", "vertex_format_add_normal", "vertex_format_add_position_3d"})
        Call(add, {});
    Call("vertex_format_add_custom", {R(eVT_Float1), R(eVU_TexCoord)});
    Call("vertex_format_add_custom", {R(eVT_Float2), R(eVU_TexCoord)});
    Call("vertex_format_add_custom", {R(eVT_Float3), R(eVU_TexCoord)});
    Call("vertex_format_add_custom", {R(eVT_Float4), R(eVU_TexCoord)});
    Call("vertex_format_add_custom", {R(eVT_UByte4), R(eVU_TexCoord)});
    const QFRValue format = Call("vertex_format_end", {});
    const QFRValue vb = Call("vertex_create_buffer", {});
    QFRValue none;
    // During() hands back the text of errors raised inside the lambda, so an empty string means
    // that every entry accepted its call.
    const std::string report = errors.During([&] { CallCompiled(tws_Script_fill, none, {vb, format}); });
    EXPECT_EQ(report, "");

    std::vector<uint8_t> expected;
    // The full vertex is 92 bytes: 8 for the position, 8 for the two colours, 72 for the next
    // eighteen floats and 4 for the ubyte4.
    AppendBytesOfDirectEntry<float>(expected, {1.5f, -2.0f});
    // Alpha 0.5 becomes 127, from 127.5 truncated, and goes in the top byte, with $3040FF
    // unchanged below it. In the second value alpha 0x80 stays on top while 0x11 and 0x33, red and
    // blue, change places.
    AppendBytesOfDirectEntry<uint32_t>(expected, {127u << 24 | 0x3040FF, 0x80332211u});   // argb becomes ABGR
    AppendBytesOfDirectEntry<float>(expected, {0.25f, 1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f,
                                               9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f});
    AppendBytesOfDirectEntry<uint8_t>(expected, {1, 2, 255, 0});   // truncated to a byte each
    const Buffer_Vertex* buffer = GetBufferVertex(RefIndex(vb));
    // The size is asserted first, so a missing or extra element stops the test before the contents
    // are compared.
    ASSERT_EQ(buffer->m_Used, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + buffer->m_Used), expected);
    EXPECT_EQ(Call("vertex_get_number", {vb}).val, 1);
    EXPECT_EQ(buffer->m_Format, GetVertexFormat(RefIndex(format))->m_ID);

    // A slot outside the table is left alone by the writers.
    const uint32_t used = buffer->m_Used;
    // One index lies past the end of the table and the other before its start. Neither call may
    // raise or touch the buffer filled above.
    QFTWS_vertex_position(g_VertexBufferCount + 3, 1, 2);
    QFTWS_vertex_ubyte4(-1, 1, 2, 3, 4);
    EXPECT_EQ(buffer->m_Used, used);
}

TEST_F(DirectEntries, BeginAndEndReportLikeTheBuiltIns)
{
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position", {});
    Call("vertex_format_add_colour", {});
    const int format = RefIndex(Call("vertex_format_end", {}));
    const int vb = RefIndex(Call("vertex_create_buffer", {}));
    // call is a plain function pointer, so the lambdas cannot capture anything and get the buffer
    // and format as arguments.
    struct Case {
        const char* what;
        void (*call)(int vb, int format);
        const char* message;
    };
    const Case cases[] = {
        {"no such buffer", [](int, int f) { QFTWS_vertex_begin(g_VertexBufferCount + 1, f); },
         "Illegal vertex buffer specified"},
        {"no such format", [](int b, int f) { QFTWS_vertex_begin(b, f + 7); }, "Illegal vertex format specified"},
        {"end of no such buffer", [](int, int) { QFTWS_vertex_end(-2); }, "Illegal vertex buffer specified."},
        {"end inside a vertex",
         [](int b, int f) {
             // The format holds a position and a colour. Only the position is written, so the end
             // call arrives halfway through a vertex.
             QFTWS_vertex_begin(b, f);
             Setup_VertexBufferFunctions(true);
             // The position goes through the built-in by name while begin and end are direct
             // entries, so this case also needs both to work on the same buffer state.
             Call("vertex_position", {V(MakeRef(REF_VERTEX_BUFFER, b)), R(1), R(2)});
             QFTWS_vertex_end(b);
         },
         "Must finish writing vertex before end."},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { c.call(vb, format); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.what << ": " << report;
    }
}

TEST_F(DirectEntries, SpriteTextureKeepsTheFramesValueForRefusedKinds)
{
    Sprite_Init();
    // Only the addresses of these entries matter: the test tells frames apart by pointer and never
    // reads their contents.
    static QFTPageEntry pages[4] = {};
    const int32_t bitmap = Sprite_AddEmpty(nullptr);
    CSprite* frames = Sprite_Data(bitmap);
    frames->i_numb = 4;
    frames->i_fromdata = true;
    for (QFTPageEntry& page : pages) frames->i_tpe.push_back(&page);
    const int32_t skeleton = Sprite_AddEmpty(nullptr);
    CSprite* bones = Sprite_Data(skeleton);
    bones->i_kind = SPRITE_KIND_SKELETON;
    bones->i_numb = 1;
    bones->i_fromdata = true;
    // The skeleton sprite's only frame is the third page, so finding that address in the result
    // shows it was taken from this sprite's own frame.
    bones->i_tpe.push_back(&pages[2]);
    // The vector sprite gets no page entries, so there is no frame address to keep and -1 is
    // expected.
    const int32_t vector = Sprite_AddEmpty(nullptr);
    Sprite_Data(vector)->i_kind = SPRITE_KIND_VECTOR;
    const auto address = [](const QFTPageEntry& e) { return int64_t(reinterpret_cast<intptr_t>(&e)); };

    struct Case {
        int32_t sprite;
        double subimage;
        int64_t texture;
        const char* message;                      // "" for none
    };
    // With four frames, subimage 5 wraps to 1 and -1 wraps to 3, while 2.9 becomes 2. The skeleton
    // row expects an address and an error together: the entry stores the frame's texture and then
    // reports.
    const Case cases[] = {
        {bitmap, 5, address(pages[1]), ""},       // wrapped
        {bitmap, -1, address(pages[3]), ""},
        {bitmap, 2.9, address(pages[2]), ""},     // truncated
        {skeleton, 0, address(pages[2]), "sprite_get_texture: not supported for skeleton based sprites"},
        {vector, 0, -1, "sprite_get_texture: not supported for vector sprites"},
    };
    for (const Case& c : cases) {
        QFRValue got;
        const std::string report =
            errors.During([&] { CallCompiled(tws_Script_frame_texture, got, {R(c.sprite), R(c.subimage)}); });
        // The kind is a pointer in every row, including the vector one whose value is -1.
        EXPECT_EQ(got.Kind(), VALUE_PTR) << c.sprite << " " << c.subimage;
        EXPECT_EQ(int64_t(got.v64), c.texture) << c.sprite << " " << c.subimage;
        if (*c.message == 0) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
    // The built-in answers -1 where the kind is refused.
    QFRValue refused;
    // The built-in takes an array of values, not an array of pointers, and is given a sprite
    // reference where the compiled script gets a plain index.
    QFRValue builtinArgs[2] = {V(MakeRef(REF_SPRITE, skeleton)), R(0)};
    errors.During([&] { F_SpriteGetTexture(refused, nullptr, nullptr, 2, builtinArgs); });
    EXPECT_EQ(int64_t(refused.v64), -1);
    // The 7 is a marker. For an unknown sprite the entry raises before it stores anything, so the
    // marker must still be there afterwards.
    QFRValue untouched = R(7);
    const std::string unknown =
        errors.During([&] { CallCompiled(tws_Script_frame_texture, untouched, {R(999), R(0)}); });
    EXPECT_EQ(untouched.val, 7);
    EXPECT_NE(unknown.find("Trying to get texture from non-existing sprite."), std::string::npos) << unknown;
    // The sprites point into the static pages array, which they do not own. Emptying the lists
    // first means the sprite shutdown finds no page entries in them.
    for (CSprite* s : {frames, bones}) s->i_tpe.clear();
    FINALIZE_Sprite_Main();
}

}  // namespace
