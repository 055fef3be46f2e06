// Shader assets on Mesa: the SHDR chunk (slots, failures, damaged chunks), the shader
// built-ins' selection rules, uniform values read back with glGetUniform after the
// set-uniform built-ins, and the texture-stage built-in's checks of its argument.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_gl_context.h"
#include "builtins/builtin_call.h"
#include "builtins/light_builtins.h"
#include "builtins/shaders.h"
#include "core/game_chunk.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "gfx/gfx_chunks.h"
#include "gfx/light_records.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/game_image.h"
#include "support/output_capture.h"

namespace {

// The light records as they are at start: every light undefined and disabled, the
// ambient colour opaque black, lighting off.
void ResetLights()
{
    // The light records are globals that outlive a test, so the lights test calls this before it
    // starts and again at the end.
    for (int i = 0; i < kLightCount; ++i) {
        for (int c = 0; c < 4; ++c) g_Light_Direction[i][c] = g_Light_Point[i][c] = g_Light_Colours[i][c] = 0.0f;
        g_Light_Enable[i] = 0.0f;
        g_Light_Type[i] = 0;
    }
    g_AmbientColour = 0xFF000000u;
    g_LightingEnabled = false;
}

// What one shader slot is written from. The attribute list may be left out, as the broken and the
// empty shader below do.
struct ShaderEntry {
    const char* name;
    const char* vertex;
    const char* pixel;
    std::vector<const char*> attributes = {};
};

// The position uses element 4, the combined matrix. Indexing that far keeps the array active up to
// its last element, so the tests can also read element 2, the world matrix.
constexpr const char* kVertex =
    "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 v_col;\n"
    "uniform mat4 tw_Matrices[5];\n"
    "void main() { v_col = in_Colour; gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }\n";
// Every uniform shape the setters treat differently; all of them stay active (no
// vertex colour reaches 2, but the compiler cannot know).
constexpr const char* kPixel =
    "#version 120\nvarying vec4 v_col;\nuniform vec4 u_vec4;\nuniform float u_float;\nuniform vec2 u_pairs[4];\n"
    "uniform mat4 u_mat;\nuniform ivec3 u_ints[2];\nuniform float u_floats[3];\n"
    "void main() { gl_FragColor = v_col.r > 2.0 ? (u_vec4 + vec4(u_float) + vec4(u_pairs[0], u_pairs[3]) + u_mat[3] + "
    "vec4(vec3(u_ints[1]), 0.0) + vec4(u_floats[2])) : vec4(0.0, 1.0, 0.0, 1.0); }\n";

// Builds a data-file image holding a SHDR chunk of these slots (null: an empty slot).
class ShaderFile {
public:
    // Records go into the image first because the chunk stores their offsets. Behind them come the
    // slot count and one offset a slot, with 0 for an empty slot: good, null, broken, empty gives
    // 4, a, 0, b, c.
    explicit ShaderFile(const std::vector<const ShaderEntry*>& slots)
    {
        std::vector<uint32_t> records;
        for (const ShaderEntry* s : slots) records.push_back(s != nullptr ? Record(*s) : 0);
        // Remembers where the count word lies; the offset of slot 0 follows 4 bytes later, which
        // the damage test relies on.
        m_chunk = m_image.U32(uint32_t(records.size()));
        for (uint32_t at : records) m_image.U32(at);
    }
    // Passes the bytes from the chunk to the end of the image as the chunk's size, and the whole
    // image as well, since the record and text offsets count from its start.
    bool Load() { return Shader_LoadChunk(m_image.At(m_chunk), m_image.Size() - m_chunk, m_image.Data(), m_image.Size()); }
    ImageWriter& Image() { return m_image; }
    uint32_t Chunk() const { return m_chunk; }

private:
    // Writes one shader record and returns its offset. The name is at byte 0, the kind at 4, the
    // vertex and pixel sources at 16 and 20, the attribute count at 40 and the attribute names
    // from 44 on. The damage test patches bytes 0, 4 and 40, so a change of layout here must be
    // carried over there.
    uint32_t Record(const ShaderEntry& s)
    {
        const uint32_t name = m_image.Text(s.name);
        const uint32_t vertex = m_image.Text(s.vertex);
        const uint32_t pixel = m_image.Text(s.pixel);
        // All texts are written before the record begins: each one is added to the image, and one
        // written later would land between the record's words.
        std::vector<uint32_t> names;
        for (const char* a : s.attributes) names.push_back(m_image.Text(a));
        const uint32_t at = m_image.U32(name);
        m_image.U32(1);
        m_image.U32(0);
        m_image.U32(0);
        m_image.U32(vertex);
        m_image.U32(pixel);
        for (int i = 0; i < 4; ++i) m_image.U32(0);
        m_image.I32(int32_t(names.size()));
        for (uint32_t n : names) m_image.U32(n);
        return at;
    }
    ImageWriter m_image;
    uint32_t m_chunk = 0;
};

// Calls a built-in directly, with null for both instance arguments. The result starts as
// undefined, so a built-in that sets nothing is seen as undefined and not as a stale value.
QFRValue Invoke(TRoutine f, std::vector<QFRValue> args)
{
    QFRValue result;
    SetUndefined(&result);
    f(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

// Wraps the slot number in a shader reference. The tests pass plain numbers to some of the same
// built-ins, so both forms are exercised.
QFRValue ShaderRef(int index) { return V(MakeRef(REF_SHADER, index)); }

// Reads a uniform back from the linked program, not from any cached copy. The -99 filling stays if
// the name has no location, so a missing uniform can't pass for zeros. For an array element GL
// writes the whole element, so n must be at least its number of components: 16 for a matrix, 2 for
// a vec2.
std::vector<float> Floats(const GLSLShader* s, const char* name, int n)
{
    std::vector<float> out(size_t(n), -99.0f);
    glGetUniformfv(GLuint(s->m_Program), glGetUniformLocation(GLuint(s->m_Program), name), out.data());
    return out;
}

// The attribute names are the inputs that kVertex declares.
const ShaderEntry kGood{"sh_good", kVertex, kPixel, {"in_Position", "in_Colour"}};
// Uses an undeclared name, which the slot test then looks for in the compiler's log.
const ShaderEntry kBroken{"sh_broken", kVertex, "#version 120\nvoid main() { gl_FragColor = missing; }\n"};
const ShaderEntry kEmpty{"sh_empty", "", ""};

// Loads a four-slot file before each test: slot 0 compiles, slot 1 is empty, slot 2 fails to
// compile and slot 3 has empty sources. Tests refer to these numbers directly, and the first free
// slot is 4.
class ShaderAssets : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // The base set-up may skip the test, and loading shaders without its context would then go
        // wrong; the fixture's own TearDown makes the same check.
        if (IsSkipped()) return;
        // Capturing starts before the load, because the message about the empty shader is printed
        // while loading.
        m_output = std::make_unique<OutputCapture>();
        m_file = std::make_unique<ShaderFile>(std::vector<const ShaderEntry*>{&kGood, nullptr, &kBroken, &kEmpty});
        ASSERT_TRUE(m_file->Load());
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        GLBatch::TearDown();
        FreeEveryObject();                        // script arrays go with the collector
        m_file.reset();
        m_output.reset();
    }
    // Looks the program up through slot 0 at each call, so it is valid while that slot still holds
    // a compiled shader.
    GLSLShader* GoodProgram() { return Shader_Get(GetShader(0)->m_ProgramIndex); }

    std::unique_ptr<OutputCapture> m_output;
    std::unique_ptr<ShaderFile> m_file;
    ErrorCapture m_errors;
};

TEST_F(ShaderAssets, SlotsAreReadAndCompiled)
{
    // The empty slot counts too, so indices match positions in the file.
    EXPECT_EQ(g_ShaderTotal, 4);
    const struct { int index; const char* name; bool compiled; } cases[] = {
        {0, "sh_good", true}, {1, nullptr, false}, {2, "sh_broken", false}, {3, "sh_empty", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Here the shader is given as a plain number, and below as a reference.
        const QFRValue name = Invoke(F_Shader_Get_Name, {R(c.index)});
        if (c.name != nullptr) EXPECT_EQ(TextOf(name), c.name);
        else EXPECT_EQ(name.Kind(), uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(Invoke(F_Shader_Is_Compiled, {ShaderRef(c.index)}).asBool(), c.compiled);
    }
    EXPECT_EQ(Shader_Find("sh_broken"), 2);
    // The C++ lookup answers with a placeholder text for an empty slot, whereas the built-in above
    // leaves its result undefined.
    EXPECT_STREQ(Shader_Name(1), "<undefined>");
    const Shader* good = GetShader(0);
    EXPECT_EQ(good->m_Attributes.size(), 2u);
    EXPECT_EQ(good->m_DefaultTextureStage, -1) << "no tw_BaseTexture sampler";
    // Handles are uniform locations: 0 or more if the program has the uniform, -1 if it doesn't,
    // as with the fog colour that kPixel never declares.
    EXPECT_GE(good->m_Handles[eSH_Matrices], 0);
    EXPECT_EQ(good->m_Handles[eSH_FogColour], -1);

    // The compiler's log is the broken one's error text; the empty one is named on the console.
    ASSERT_TRUE(GetShader(2)->m_ErrorText.has_value());
    EXPECT_NE(GetShader(2)->m_ErrorText->find("missing"), std::string::npos);
    // The empty shader has no compiler log, so it gets a fixed text, and the console line adds the
    // shader's name.
    EXPECT_EQ(GetShader(3)->m_ErrorText, "Invalid shader");
    EXPECT_NE(m_output->Text().find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos);
}

TEST_F(ShaderAssets, AShaderAddedFromValuesTakesItsSlot)
{
    // Slot 0 is selected so that replacing it at the end of the test shows what happens to the
    // selection.
    QFTWS_shader_set(0);
    // The vertex source goes in entry 2 and the pixel source in entry 3; the other entries stay
    // null.
    const char* sources[8] = {nullptr, nullptr, kVertex, kPixel};
    // The last argument is the slot. Asking for 6 in a list of four grows it to seven and leaves
    // slots 4 and 5 empty.
    AddShader("sh_added", 0x80000005, sources, nullptr, nullptr, 0, nullptr, 6);
    EXPECT_EQ(g_ShaderTotal, 7);
    EXPECT_EQ(GetShader(5), nullptr);
    EXPECT_EQ(Shader_Find("sh_added"), 6);
    // The top bit of 0x80000005 is a flag and is not kept in the kind.
    EXPECT_EQ(GetShader(6)->m_Kind, 5);
    EXPECT_TRUE(Invoke(F_Shader_Is_Compiled, {ShaderRef(6)}).asBool());
    AddShader("sh_again", 0, sources, nullptr, nullptr, 0, nullptr, 0);   // replaces the selected one
    // Replacing the selected shader also deselects it; otherwise the pointer would still name the
    // replaced one.
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    EXPECT_EQ(QFTWS_shader_current(), -1);
    EXPECT_STREQ(Shader_Name(0), "sh_again");
}

TEST_F(ShaderAssets, ShadersReadWithoutAContextCompileWithTheDeviceResources)
{
    // With the flag off, the load stores the sources and compiles nothing, which is why the
    // program index is still -1 afterwards.
    g_GraphicsInitialised = false;
    ShaderFile file({&kGood});
    ASSERT_TRUE(file.Load());
    g_GraphicsInitialised = true;
    EXPECT_EQ(GetShader(0)->m_ProgramIndex, -1);
    EXPECT_TRUE(Invoke(F_Shader_Is_Compiled, {ShaderRef(0)}).asBool()) << "not failed, only waiting";
    // Compiles the waiting shaders and looks up their handles. The flag is set again before this
    // call.
    InitShaderManagerResources();
    EXPECT_NE(Shader_Get(GetShader(0)->m_ProgramIndex), nullptr);
    EXPECT_GE(GetShader(0)->m_Handles[eSH_Matrices], 0);
}

TEST_F(ShaderAssets, DamagedChunksAreRefusedWithTheChunkNamed)
{
    // The second column picks the word to damage: 0 is the slot count, 1 the offset of slot 0, 100
    // the attribute count and 200 the name offset. 0x10000000 names would need 0x40000000 bytes,
    // far more than the image holds.
    const struct { const char* name; uint32_t word, value; } cases[] = {
        {"count past the end", 0, 1000},
        {"record outside the file", 1, 0x7FFFFF00u},
        {"negative attribute count", 100, 0xFFFFFFFFu},
        {"attribute names past the file", 100, 0x10000000u},
        {"name outside the file", 200, 0x7FFFFFF0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderFile file({&kGood});
        ImageWriter& image = file.Image();
        // The record's position is read from the chunk before patching, since one of the cases
        // overwrites that very word.
        const uint32_t record = ReadU32(image.At(file.Chunk() + 4));
        const uint32_t at = c.word == 0 ? file.Chunk() : c.word == 1 ? file.Chunk() + 4
                            : c.word == 100 ? record + 40 : record;
        image.Patch(at, c.value);
        // Drops what the fixture's load and the previous case printed, so the message found below
        // belongs to this case.
        m_output->Clear();
        EXPECT_FALSE(file.Load());
        EXPECT_NE(m_output->Text().find("chunk \"SHDR\" is damaged"), std::string::npos);
        // A refused chunk leaves no shaders at all, not even the four that the fixture had loaded.
        EXPECT_EQ(g_ShaderTotal, 0);
    }
    // An extension block is read when the kind's top bit says it is there.
    ShaderFile file({&kEmpty});
    const uint32_t record = ReadU32(file.Image().At(file.Chunk() + 4));
    // Behind this record there are just the chunk's count and its one offset, too little for the
    // extension block.
    file.Image().Patch(record + 4, 0x80000001u);
    EXPECT_FALSE(file.Load()) << "the block would lie past the file";
}

TEST_F(ShaderAssets, SelectionCommitsAtBatchBoundaries)
{
    // -1 with nothing selected does nothing, not even a flush.
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 3);
    Invoke(F_Shader_Set, {R(-1)});
    // The three vertices are still waiting in the batch; a flush would have reset the primitive
    // type. The selection further down needs them to be pending.
    EXPECT_EQ(g_LastPrimType, ePT_TriangleList);

    // An empty slot changes nothing; an index past the list is an error.
    Invoke(F_Shader_Set, {R(1)});
    EXPECT_EQ(g_NextActiveUserShader, nullptr);
    // Four slots are loaded, so 7 lies past the list, unlike slot 1, which exists and is empty.
    EXPECT_NE(m_errors.During([] { Invoke(F_Shader_Set, {R(7)}); }).find("Illegal shader handle"), std::string::npos);

    // Selecting draws the batch collected so far with the built-in program first.
    DrawRecorder recorder;
    Invoke(F_Shader_Set, {ShaderRef(0)});
    // The one draw is the triangle allocated at the start of the test. Had it stayed in the batch,
    // it would have been drawn with the user shader.
    EXPECT_EQ(recorder.Draws().size(), 1u);
    EXPECT_EQ(g_ActiveUserShader, GetShader(0));
    const QFRValue current = Invoke(F_Shader_Current, {});
    EXPECT_EQ(current.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(RefType(current), REF_SHADER);
    EXPECT_EQ(RefIndex(current), 0);
    EXPECT_EQ(QFTWS_shader_current(), 0);
    EXPECT_EQ(g_DefaultTextureStage, -1) << "the batch texture is bound nowhere";

    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, GoodProgram()->m_Program);
    // The quad is red, but kPixel writes constant green, so green shows which program ran.
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u) << "the user shader's own colour";

    QFTWS_shader_reset();
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    EXPECT_EQ(g_DefaultTextureStage, 0);
    EXPECT_EQ(QFTWS_shader_current(), -1);
    // The built-in answers with the number -1 when nothing is selected, and with a reference
    // otherwise.
    EXPECT_EQ(Invoke(F_Shader_Current, {}).asReal(), -1.0);
}

TEST_F(ShaderAssets, ABrokenShaderIsSelectableAndDrawingGoesOnWithTheBuiltIns)
{
    Invoke(F_Shader_Set, {ShaderRef(2)});
    // The broken shader stays the selected one even though it has no program to draw with.
    EXPECT_EQ(g_ActiveUserShader, GetShader(2));
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    // Red is the quad's own vertex colour, which the built-in program passes through.
    EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
    EXPECT_EQ(g_ActiveUserShaderM, -1);
}

TEST_F(ShaderAssets, TheMatricesFollowTheUserShader)
{
    QFTWS_shader_set(0);
    // Matrices are stored by columns, so element 12 is the shift along x.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    Graphics::SetMatrix(eMatrix_World, world);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    const std::vector<float> wvp = Floats(GoodProgram(), "tw_Matrices[4]", 16);
    // Element 4 combines world, view and projection; it equals the world shift because the other
    // two don't move x here.
    EXPECT_EQ(wvp[12], 0.5f);

    // With the shader active, a matrix change reaches its uniform at once, not only at
    // the next draw.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
    Graphics::SetMatrix(eMatrix_World, moved);
    // Read with no draw in between, so the values must have been sent by SetMatrix itself.
    EXPECT_EQ(Floats(GoodProgram(), "tw_Matrices[2]", 16)[12], 0.25f);
    EXPECT_EQ(Floats(GoodProgram(), "tw_Matrices[4]", 16)[12], 0.25f);
    Invoke(F_Shader_Reset, {});
}

// Five matrices as a script array: identities moved along x by dx (in clip space, so
// with identity view and projection the quad moves by that much of the target).
QFRValue MovedMatrices(float dx)
{
    std::vector<QFRValue> values;
    // Elements 0, 5, 10 and 15 are the diagonal and element 12 the x shift. All five matrices are
    // alike, giving 5 * 16 = 80 values.
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < 16; ++i) values.push_back(R(i == 12 ? dx : i % 5 == 0 ? 1 : 0));
    return ArrayOf(values);
}

TEST_F(ShaderAssets, AScriptSetMatrixUniformLastsUntilTheNextMatrixChange)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    QFTWS_shader_set(0);
    // Made after the shader was selected, so there is a recent change that a draw might send again
    // over the script's value.
    Graphics::SetMatrices(moved, identity, identity);   // a change since the commit
    const QFRValue matrices = Invoke(F_Shader_Get_Uniform, {ShaderRef(0), S("tw_Matrices")});
    // The full quad spans -1 to 1, so a shift of -1.5 puts it at -2.5 to -0.5. What stays visible
    // is -1 to -0.5, a quarter of the 32-pixel width: x = 4 is covered and x = 28 is not.
    Invoke(F_Shader_Set_Uniform_Matrix_Array, {matrices, MovedMatrices(-1.5f)});

    // Drawing keeps the script's value: the quad lies on the left quarter only.
    glClear(GL_COLOR_BUFFER_BIT);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    EXPECT_EQ(Floats(GoodProgram(), "tw_Matrices[4]", 16)[12], -1.5f);
    EXPECT_EQ(Pixel(4, 16), 0xFF00FF00u);
    EXPECT_EQ(Pixel(28, 16), 0u) << "cleared, not drawn";

    // A matrix change replaces it at once, and the draw after it keeps the new one.
    Graphics::SetMatrix(eMatrix_World, identity);
    // Checked before the draw: the matrix change itself overwrites the script's value.
    EXPECT_EQ(Floats(GoodProgram(), "tw_Matrices[4]", 16)[12], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    EXPECT_EQ(Pixel(28, 16), 0xFF00FF00u);
    // No matrix changes between this call and the draw, so the script's value has to survive once
    // more.
    Invoke(F_Shader_Set_Uniform_Matrix_Array, {matrices, MovedMatrices(1.5f)});
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    EXPECT_EQ(Floats(GoodProgram(), "tw_Matrices[4]", 16)[12], 1.5f) << "no change since the script set it";
    Invoke(F_Shader_Reset, {});
}

TEST_F(ShaderAssets, TheBuiltInProgramsCatchUpOnMatrixChangesMadeUnderAUserShader)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, 0, 0, 1};
    Graphics::SetMatrices(identity, identity, identity);
    // This draw gives the built-in program the identity matrices, so the change made below under
    // the user shader leaves it out of date.
    FullQuad16(0xFF0000FFu);                      // the untextured built-in is up to date
    Graphics::Flush();
    QFTWS_shader_set(0);
    Graphics::SetMatrix(eMatrix_World, moved);
    // Selecting the built-ins again must not lose the change: it went to the user shader's
    // uniforms while that shader was active.
    QFTWS_shader_reset();

    glClear(GL_COLOR_BUFFER_BIT);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    // The quad has no texture, so entry 8, the untextured program, is the one that draws it.
    const GLSLShader* untextured = Shader_Get(g_ShaderVariations[8]);
    ASSERT_NE(untextured, nullptr);
    EXPECT_EQ(Floats(untextured, "tw_Matrices[4]", 16)[12], 1.5f);
    EXPECT_EQ(Floats(untextured, "tw_Matrices[2]", 16)[12], 1.5f);
    // A shift of 1.5 puts the quad at 0.5 to 2.5, which leaves the right quarter: x = 28 is
    // covered and x = 4 is not.
    EXPECT_EQ(Pixel(4, 16), 0u) << "cleared, not drawn";
    EXPECT_EQ(Pixel(28, 16), 0xFF0000FFu);
    // Puts the world matrix back to identity, as it is not part of the shader selection.
    Graphics::SetMatrix(eMatrix_World, identity);
}

// Sums every light uniform so that all of them stay active.
constexpr const char* kLitPixel =
    "#version 120\nvarying vec4 v_col;\nuniform vec4 tw_AmbientColour;\nuniform vec4 tw_Lights_Direction[8];\n"
    "uniform vec4 tw_Lights_PosRange[8];\nuniform vec4 tw_Lights_Colour[8];\nuniform bool tw_LightingEnabled;\n"
    "void main() { vec4 s = tw_AmbientColour; for (int i = 0; i < 8; ++i) s += tw_Lights_Direction[i] + "
    "tw_Lights_PosRange[i] + tw_Lights_Colour[i]; gl_FragColor = tw_LightingEnabled ? s : v_col; }\n";

TEST_F(ShaderAssets, TheScriptLightsReachTheUserShader)
{
    ResetLights();
    // The low byte is red: 0x10, 0x20, 0x30 and 0x40 are 16, 32, 48 and 64, sent divided by 255.
    Invoke(F_D3DLightSetAmbient, {R(0x40302010)});
    // The direction (0, 3, 4) has length 5 and is sent normalised and negated, as (0, -0.6, -0.8).
    Invoke(F_D3DLightDefineDirection, {R(1), R(0), R(3), R(4), R(0x0000FF)});
    Invoke(F_D3DLightEnable, {R(1), R(1)});
    // Defined but not enabled, so its range of 50 reads back as 0 until the light is enabled
    // further down.
    Invoke(F_D3DLightDefinePoint, {R(2), R(10), R(20), R(30), R(50), R(0x00FF00)});
    // Also not enabled: its direction and colour are still sent, but with a w of 0 in the
    // direction.
    Invoke(F_D3DLightDefineDirection, {R(3), R(1), R(0), R(0), R(0xFF0000)});
    Invoke(F_D3DSetLighting, {R(1)});

    const char* sources[8] = {nullptr, nullptr, kVertex, kLitPixel};
    // Slot 4 is the first one after the fixture's four.
    AddShader("sh_lit", 0, sources, nullptr, nullptr, 0, nullptr, 4);
    QFTWS_shader_set(4);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    const GLSLShader* program = Shader_Get(GetShader(4)->m_ProgramIndex);
    ASSERT_NE(program, nullptr);
    // Reads as many components as there are expected values, so each list must be as long as the
    // uniform. The bool uniform reads back as 0 or 1.
    auto expect = [&](const char* name, std::vector<float> values) {
        const std::vector<float> got = Floats(program, name, int(values.size()));
        for (size_t i = 0; i < values.size(); ++i) EXPECT_FLOAT_EQ(got[i], values[i]) << name << " [" << i << "]";
    };
    // The ambient word's bytes in memory order, red first.
    expect("tw_AmbientColour", {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f});
    // An enabled directional light keeps its w; a light not enabled sends w (or its
    // range) as 0; a point light sends no direction.
    expect("tw_Lights_Direction[1]", {0, -0.6f, -0.8f, 1});
    expect("tw_Lights_Colour[1]", {1, 0, 0, 1});
    expect("tw_Lights_PosRange[1]", {0, 0, 0, 0});
    expect("tw_Lights_PosRange[2]", {10, 20, 30, 0});
    expect("tw_Lights_Direction[2]", {0, 0, 0, 0});
    expect("tw_Lights_Colour[2]", {0, 1, 0, 1});
    expect("tw_Lights_Direction[3]", {-1, 0, 0, 0});
    expect("tw_Lights_Colour[3]", {0, 0, 1, 1});
    expect("tw_LightingEnabled", {1});

    // Later changes reach the shader when it is next committed.
    Invoke(F_D3DLightEnable, {R(2), R(1)});
    Invoke(F_D3DSetLighting, {R(0)});
    // Selecting the shader afresh and drawing is what sends the changed lights.
    Invoke(F_Shader_Reset, {});
    QFTWS_shader_set(4);
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    // The same light now carries its range of 50, while its position has not changed.
    expect("tw_Lights_PosRange[2]", {10, 20, 30, 50});
    expect("tw_LightingEnabled", {0});
    Invoke(F_Shader_Reset, {});
    // Leaves the global light records at their start values for the tests that follow.
    ResetLights();
}

TEST_F(ShaderAssets, SetUniformBuiltInsReachTheProgram)
{
    QFTWS_shader_set(0);
    const GLSLShader* program = GoodProgram();
    // Fetches the handle from slot 0 by name, through the built-in that scripts use.
    auto handle = [](const char* name) { return Invoke(F_Shader_Get_Uniform, {ShaderRef(0), S(name)}); };
    // An unknown name gives -1 and raises no error.
    EXPECT_EQ(handle("u_nothing").asReal(), -1.0);

    Invoke(F_Shader_Set_Uniform_F, {handle("u_vec4"), R(1), R(2)});
    // Components with no argument are filled with zeros.
    EXPECT_EQ(Floats(program, "u_vec4", 4), (std::vector<float>{1, 2, 0, 0}));
    // A float takes the first value and ignores the extra one.
    Invoke(F_Shader_Set_Uniform_F, {handle("u_float"), R(7), R(8)});
    EXPECT_EQ(Floats(program, "u_float", 1), (std::vector<float>{7}));

    // Five values on four vec2: (1, 2), (3, 4), (5, 0); the fourth is untouched.
    Invoke(F_Shader_Set_Uniform_F_Array, {handle("u_pairs"), ArrayOf({R(1), R(2), R(3), R(4), R(5)})});
    EXPECT_EQ(Floats(program, "u_pairs[0]", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(Floats(program, "u_pairs[1]", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(Floats(program, "u_pairs[2]", 2), (std::vector<float>{5, 0}));
    EXPECT_EQ(Floats(program, "u_pairs[3]", 2), (std::vector<float>{0, 0}));

    // Twenty values make one matrix of the first sixteen.
    std::vector<QFRValue> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(R(i + 1));
    // The four values beyond the first sixteen don't fill a second matrix and are dropped.
    Invoke(F_Shader_Set_Uniform_Matrix_Array, {handle("u_mat"), ArrayOf(twenty)});
    std::vector<float> first16;
    for (int i = 0; i < 16; ++i) first16.push_back(float(i + 1));
    EXPECT_EQ(Floats(program, "u_mat", 16), first16);

    // Four integers on two ivec3: the second vector is finished with zeros, never with
    // what lies past the array.
    Invoke(F_Shader_Set_Uniform_I_Array, {handle("u_ints"), ArrayOf({R(1), R(2), R(3), R(4)})});
    // Filled with -1 so that zeros read back must have come from GL.
    GLint ints[3] = {-1, -1, -1};
    glGetUniformiv(GLuint(program->m_Program), glGetUniformLocation(GLuint(program->m_Program), "u_ints[1]"), ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 3), (std::vector<GLint>{4, 0, 0}));

    // From a buffer: two floats at byte 4.
    const int b = CreateBuffer(16, eBuffer_Format_Fixed, 1);
    IBuffer* buffer = GetIBuffer(b);
    const float data[4] = {9, 10.5f, 11.25f, 12};
    // Written straight into the buffer's memory; four floats fill its 16 bytes exactly.
    std::memcpy(buffer->m_pData, data, sizeof data);
    // The offset counts bytes and the count counts floats, so offset 4 with count 2 picks 10.5 and
    // 11.25.
    Invoke(F_Shader_Set_Uniform_F_Buffer, {handle("u_floats"), R(b), R(4), R(2)});
    EXPECT_EQ(Floats(program, "u_floats[0]", 1)[0], 10.5f);
    EXPECT_EQ(Floats(program, "u_floats[1]", 1)[0], 11.25f);
    // From byte 8 there is room for two floats, so three reach past the 16 bytes. A count of 0 is
    // refused with the same message.
    const struct { double offset, count; const char* message; } bad[] = {
        {-4, 1, "Illegal Buffer Offset -4"},
        {8, 3, "Illegal Buffer Count 3. Trying to read outside of the buffer."},
        {0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."},
    };
    for (const auto& c : bad)
        EXPECT_NE(m_errors.During([&] { Invoke(F_Shader_Set_Uniform_F_Buffer, {handle("u_floats"), R(b), R(c.offset), R(c.count)}); })
                      .find(c.message), std::string::npos) << c.message;
    delete GetIBuffer(b);
    // Deleting the buffer does not empty its table entry here, so the entry is cleared by hand to
    // leave no dangling pointer.
    g_Buffers[b] = nullptr;

    // Each wrong argument has its own message: no array at all, an empty array, and a buffer index
    // that names nothing.
    const struct { TRoutine f; std::vector<QFRValue> args; const char* message; } errors[] = {
        {F_Shader_Set_Uniform_F_Array, {handle("u_pairs"), R(3)}, "Illegal argument type"},
        {F_Shader_Set_Uniform_F_Array, {handle("u_pairs"), ArrayOf({})}, "Illegal array count"},
        {F_Shader_Set_Uniform_I_Array, {handle("u_ints"), ArrayOf({})}, "Illegal array count"},
        {F_Shader_Set_Uniform_F_Buffer, {handle("u_floats"), R(999), R(0), R(1)}, "Illegal Buffer Index 999"},
    };
    for (const auto& c : errors)
        EXPECT_NE(m_errors.During([&] { Invoke(c.f, c.args); }).find(c.message), std::string::npos) << c.message;
    // Too short for one matrix.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { Invoke(F_Shader_Set_Uniform_Matrix_Array, {handle("u_mat"), ArrayOf({R(1), R(2)})}); }));
    Invoke(F_Shader_Reset, {});
}

TEST_F(ShaderAssets, TextureStagesTakeTableIdsAndPageEntriesOnly)
{
    // A shader reference is no texture, so the built-in reports argument 2 by its type and does
    // not use its number as a table id.
    EXPECT_NE(m_errors.During([] { Invoke(F_Shader_Set_Texture, {R(1), ShaderRef(0)}); })
                  .find("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer"),
              std::string::npos);

    // A texture table with one ready texture, and a page list whose one entry names it.
    GR_Texture_Free_All();
    // The table was just emptied, so this entry is expected to get id 0, the id that the page
    // entry below names.
    const int id = GR_Texture_Create(nullptr, 0, false, true);
    RTexture* entry = GR_Texture_Get_NoLoad(id);
    // The stage checks compare this pointer and draw nothing with it, so a 0 x 0 texture is
    // enough.
    entry->pTexture = Graphics::CreateTexture(0, 0, 0, eTextureFlags_None, eTextureFormat_RGBA8);
    // Width and height differ, so a mix-up of the two would show, and both are exact in binary, so
    // they can be compared with ==.
    entry->texelW = 0.25f;
    entry->texelH = 0.125f;
    ImageWriter image;
    const uint32_t page = image.Size();
    for (int i = 0; i < 11; ++i) image.Bytes("\0\0", 2);   // a 22-byte entry, tp = 0 (id 0)
    // Two more bytes bring the 22-byte entry to 24, which puts the chunk behind it on a multiple
    // of four.
    image.Bytes("\0\0", 2);
    // The page list is a count of 1 followed by the offset of the one entry.
    const uint32_t chunk = image.U32(1);
    image.U32(page);
    WadScope wad(image);
    uint8_t* const pages = g_pTexturePageChunk;
    g_pTexturePageChunk = image.At(chunk);
    // A page entry reaches the built-in as its address in a double, which holds integers exactly
    // up to 2^53.
    const double pageAddress = double(reinterpret_cast<intptr_t>(image.At(page)));

    // Three bytes past the entry is no entry of the list, so that number counts as neither an id
    // nor a page. The texel size then falls back to 1.
    const struct { const char* name; double value; bool bound; double texelW, texelH; } cases[] = {
        {"a ready id", double(id), true, 0.25, 0.125},
        {"the page entry", pageAddress, true, 0.25, 0.125},
        {"-1 unbinds", -1, false, 1, 1},
        {"a stray integer", pageAddress + 3, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_States.SetTexture(2, nullptr);
        // Each case starts from an empty stage, so a texture left by the case before can't pass
        // for a bound one.
        Invoke(F_Shader_Set_Texture, {R(2), R(-1)});
        Invoke(F_Shader_Set_Texture, {R(2), R(c.value)});
        EXPECT_EQ(g_States.GetTexture(2), c.bound ? entry->pTexture : nullptr);
        EXPECT_EQ(Invoke(F_Texture_Get_Texel_Width, {R(c.value)}).asReal(), c.texelW);
        EXPECT_EQ(Invoke(F_Texture_Get_Texel_Height, {R(c.value)}).asReal(), c.texelH);
    }
    // A stray integer leaves the stage as it was.
    Invoke(F_Shader_Set_Texture, {R(2), R(double(id))});
    // The stage holds a texture this time, which shows that a stray number is ignored and doesn't
    // unbind as -1 does.
    Invoke(F_Shader_Set_Texture, {R(2), R(pageAddress + 3)});
    EXPECT_EQ(g_States.GetTexture(2), entry->pTexture);
    // So does a page entry whose texture is not ready yet, while a table id that is
    // not ready unbinds.
    auto* const ready = entry->pTexture;
    // Takes the texture away but keeps the table entry, which then counts as not ready.
    entry->pTexture = nullptr;
    Invoke(F_Shader_Set_Texture, {R(2), R(pageAddress)});
    EXPECT_EQ(g_States.GetTexture(2), ready);
    EXPECT_EQ(Invoke(F_Texture_Get_Texel_Width, {R(pageAddress)}).asReal(), 1);
    Invoke(F_Shader_Set_Texture, {R(2), R(double(id))});
    EXPECT_EQ(g_States.GetTexture(2), nullptr);
    // Put back before the table is freed, so that the table holds the texture again when it
    // releases its entries.
    entry->pTexture = ready;
    g_States.SetTexture(2, nullptr);
    // The image is local to this test, so the global must stop pointing into it before the test
    // ends.
    g_pTexturePageChunk = pages;
    GR_Texture_Free_All();
}

}  // namespace
