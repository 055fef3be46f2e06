// A sequence element drawn on Mesa through the room's layer walk, read back and
// compared pixel for pixel with Pillow's composition of its tracks
// (tests/data/sequence/make_sequence_draw.py) at two heads, a clip mask against
// Pillow's masking (tests/data/sequence/make_sequence_clip.py), and a sprite timed by
// its own sequence showing the frame that sequence gives, read against the page image.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/timing.h"
#include "draw/draw_state.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "draw/text_item_draw.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/layer_manager.h"
#include "runner/layer_draw.h"
#include "runner/room_main.h"
#include "sequence/sequence.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"
#include "support/borrowed_sequence.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

namespace {

// Builds sequences, tracks and sprites in the engine's global managers, draws them into a kSize
// square target and compares the RGBA bytes read back. The fixture uploads one texture page and
// makes a room current; small helpers then hang keyframes on tracks and tracks on sequences.
// Placing a sequence on a layer builds the element's runtime data, and only after that can its
// instance be found through m_instanceIndex. Most tests then write the head position, set the
// element's dirty flag and draw, in that order. Managers, room and timer are global state, so what
// a test changes there has to be put back or torn down.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SequenceDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        {
            OutputCapture quiet;
            GetOpenGLInfo();
        }
        StartTextures();
        MakeGlobalRoot();
        CLayerManager::Init();
        // A file that can't be opened reads as an empty vector, so the assert below catches a
        // missing page before it is decoded.
        const std::vector<uint8_t> png = ReadFile(std::string(TW_TEST_DATA) + "/sprites/page.png");
        ASSERT_FALSE(png.empty());
        m_pageId = TextureFromPng(png);
        ASSERT_GE(m_pageId, 0);
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        // With blending off a sprite's colour and alpha replace what is in the target, so the
        // bytes read back can be compared exactly.
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        // Projection, view and scissor all cover the same kSize square, so one room unit is one
        // pixel.
        GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
        SetViewExtents(0, 0, kSize, kSize, 0);
        Graphics::ScissorRect(0, 0, kSize, kSize);
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0xFFFFFF);
        m_room = new CRoom();
        m_room->m_width = kSize;
        m_room->m_height = kSize;
        // Run_Room only borrows the room; the fixture owns it, and TearDown clears the global
        // before deleting it.
        Run_Room = m_room;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Run_Room = nullptr;
        delete m_room;
        CLayerManager::Close();
        // Whatever is still batched is submitted while the textures it may use exist; they are
        // freed further down, before the base class's own teardown.
        Graphics::Flush();
        FreeClippingMaskStates();
        FINALIZE_Sequence_Main();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }
    int AddPageSprite()
    {
        // The sprite keeps a pointer to this entry, which is why it is a member of the fixture and
        // not a local.
        m_frame = QFTPageEntry{4, 2, 12, 10, 0, 0, 12, 10, 12, 10, int16_t(m_pageId)};
        const int index = Sprite_AddEmpty("spr_page");
        CSprite* s = Sprite_Data(index);
        s->i_tpe = {&m_frame};
        s->i_numb = 1;
        s->i_width = 12;
        s->i_height = 10;
        // With the origin at (3, 2), a track positioned at (x, y) covers columns x - 3 to x + 8
        // and rows y - 2 to y + 7.
        s->i_xorig = 3;
        s->i_yorig = 2;
        // Comes after the size and origin are set; a test that moves the origin calls it again.
        s->ComputeCullRadius();
        return index;
    }
    static CSequenceGraphicTrack* Graphic(CSequence* s, int sprite, float key, float length)
    {
        // The keyframe holds the sprite on channel 0 from frame key for length frames. The track
        // is returned so that callers can add position, scale or colour sub-tracks to it.
        auto* t = new CSequenceGraphicTrack();
        auto* k = new CGraphicTrackKey();
        k->m_spriteIndex = sprite;
        auto* channels = new CHashMap<int, CGraphicTrackKey*, 0>();
        channels->Insert(0, k);
        t->m_keyframeStore->AddKeyframeCommon(key, length, false, false, channels);
        s->AddTrack(t, true);
        return t;
    }
    // A position sub-track with plain keyframes {key, x, y}.
    static void Position(CSequenceBaseTrack* parent, const std::vector<std::vector<float>>& keys)
    {
        PairTrack(parent, eT_Position, keys);
    }
    // A two-channel parameter sub-track (position, scale) with plain keyframes {key, a, b}.
    static void PairTrack(CSequenceBaseTrack* parent, int32_t parameter, const std::vector<std::vector<float>>& keys)
    {
        auto* t = new CSequenceRealTrack();
        t->m_builtinName = parameter;
        t->m_interpolation = 1;
        // Each entry needs three values, as key[1 + c] is read unchecked: {10, 15, 16} puts 15 on
        // channel 0 and 16 on channel 1 at frame 10.
        for (const auto& key : keys) {
            auto* channels = new CHashMap<int, CRealTrackKey*, 0>();
            for (int c = 0; c < 2; ++c) {
                auto* k = new CRealTrackKey();
                k->m_channel = c;
                k->m_value = key[1 + c];
                channels->Insert(c, k);
            }
            // Length 0 makes each key a point in time, unlike the graphic keyframes, which span
            // their frames.
            t->m_keyframeStore->AddKeyframe(key[0], 0.0f, false, false, channels);
        }
        parent->AddTrack(t, true);
    }
    // Compares the drawing with a committed picture.
    void ExpectPicture(const std::vector<uint8_t>& got, const std::string& name)
    {
        int w = 0, h = 0;
        // The name is taken relative to the sequence data directory, so a picture elsewhere is
        // reached with "../".
        const std::vector<uint8_t> want = PngPixels(ReadFile(std::string(TW_TEST_DATA) + "/sequence/" + name), &w, &h);
        // The sizes must match before the loop, which indexes both buffers with kSize. A failed
        // assert leaves only this helper, not the test that called it.
        ASSERT_EQ(w, kSize);
        ASSERT_EQ(h, kSize);
        int bad = 0;
        // Rows are compared in the order they were read, with no flip. Every differing pixel
        // raises bad, but only the first three are printed.
        for (int i = 0; i < kSize * kSize; ++i)
            if (std::memcmp(&got[size_t(i) * 4], &want[size_t(i) * 4], 4) != 0 && ++bad <= 3)
                ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize;
        EXPECT_EQ(bad, 0);
    }
    CLayerSequenceElement* Place(CSequence* s)
    {
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        // The sequence index has to be set before the runtime data is built, since that step makes
        // the instance from it.
        e->m_sequenceIndex = s->m_id;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(m_room, layer, e, true);
        CLayerManager::BuildElementRuntimeData(m_room, layer, e);
        return e;
    }
    std::vector<uint8_t> Drawn()
    {
        // Clearing to zero alpha lets a test tell drawn pixels from untouched ones by alpha alone.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        tagQFRECT all{0, 0, float(kSize), float(kSize)};
        DrawRoomLayers(&all, LAYER_PASS_ROOM);
        // Drawing is batched, so without this flush the read below could miss part of the room.
        Graphics::Flush();
        std::vector<uint8_t> got(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }

    int32_t m_pageId = -1;
    QFTPageEntry m_frame{};
    CRoom* m_room = nullptr;
};

TEST_F(SequenceDraw, TracksDrawAsPillowComposesThem)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    const int sprite = AddPageSprite();
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 20.0f;
    // Track a shows for the whole sequence, b only from frame 6 to 16. Head 5 therefore draws one
    // sprite and head 8 draws both.
    CSequenceGraphicTrack* a = Graphic(s, sprite, 0.0f, 20.0f);
    Position(a, {{0, 5, 6}, {10, 15, 16}});
    CSequenceGraphicTrack* b = Graphic(s, sprite, 6.0f, 10.0f);
    Position(b, {{0, 20, 16}});
    auto* red = new CSequenceColorTrack();
    red->m_builtinName = eT_BlendMultiply;
    auto* channels = new CHashMap<int, CColorTrackKey*, 0>();
    auto* k = new CColorTrackKey();
    k->m_channel = 0;
    k->m_colour = 0xFF0000FFu;
    channels->Insert(0, k);
    // The colour key is longer than b's 10 frames, so b is tinted for as long as it shows.
    red->m_keyframeStore->AddKeyframe(0.0f, 20.0f, false, false, channels);
    b->AddTrack(red, true);

    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = s->m_id;
    // The element is set up by hand rather than with Place because its offset of (2, 1) goes in
    // before the runtime data is built. It shifts the whole sequence in the room.
    e->m_x = 2.0f;
    e->m_y = 1.0f;
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(m_room, layer, e, true);
    CLayerManager::BuildElementRuntimeData(m_room, layer, e);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);
    // The room lists playing sequences by element id, not by instance index.
    EXPECT_EQ(m_room->m_seqInstances, std::vector<int32_t>{e->m_id});

    for (int head : {5, 8}) {
        SCOPED_TRACE(head);
        instance->m_headPosition = float(head);
        // The head was written directly, so the flag has to be raised again before each drawing.
        // The 1 is widened first because shifting a 32-bit value by 48 is undefined.
        e->m_dirtyflags = uint64_t(1) << 48;      // a script moved the head
        const std::vector<uint8_t> got = Drawn();
        int w = 0, h = 0;
        const std::vector<uint8_t> want = PngPixels(
            ReadFile(std::string(TW_TEST_DATA) + "/sequence/sequence_draw_" + std::to_string(head) + ".png"), &w, &h);
        ASSERT_EQ(w, kSize);
        ASSERT_EQ(h, kSize);
        int bad = 0;
        for (int i = 0; i < kSize * kSize; ++i)
            if (std::memcmp(&got[size_t(i) * 4], &want[size_t(i) * 4], 4) != 0 && ++bad <= 3)
                ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize;
        EXPECT_EQ(bad, 0);
        // Drawing must show the head where it stands and not advance it.
        EXPECT_EQ(instance->m_headPosition, float(head));
    }
    // Cleaning takes the element off the room's list and frees its instance, which was the only
    // one and so had index 0.
    CLayerManager::CleanElementRuntimeData(m_room, e);
    EXPECT_TRUE(m_room->m_seqInstances.empty());
    EXPECT_EQ(g_SequenceManager.GetInstanceFromID(0), nullptr);
}

// The tracks pair with the evaluated nodes in order: a disabled track has no node and
// draws nothing, and the track after it still draws where its own node puts it; an
// invisible track has a node, which it uses up without drawing.
TEST_F(SequenceDraw, DisabledTracksTakeNoNodeAndInvisibleOnesUseTheirs)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    const int sprite = AddPageSprite();
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 20.0f;
    // One track a quadrant; the sprite's origin (3, 2) puts each frame at the quadrant's corner.
    const struct {
        float x, y;
        int tag;                                  // 0 none, 1 disabled, 2 invisible
        bool drawn;
    } tracks[] = {{3, 2, 1, false}, {19, 2, 0, true}, {3, 18, 2, false}, {19, 18, 0, true}};
    for (const auto& t : tracks) {
        CSequenceGraphicTrack* g = Graphic(s, sprite, 0.0f, 20.0f);
        // Each track carries its own position, so a track paired with a neighbour's node would
        // light the wrong quadrant.
        Position(g, {{0, t.x, t.y}});
        if (t.tag == 1) g->AddTag(new TagDisable());
        if (t.tag == 2) g->AddTag(new TagInvisible());
    }
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);
    instance->m_headPosition = 5.0f;
    e->m_dirtyflags = uint64_t(1) << 48;
    const std::vector<uint8_t> got = Drawn();
    for (const auto& t : tracks) {
        int lit = 0;
        // These bounds are the 12 x 10 frame around the origin: the track at (19, 18) is looked
        // for in columns 16 to 27 and rows 16 to 25. One pixel with alpha is enough to count as
        // drawn.
        for (int y = int(t.y) - 2; y < int(t.y) + 8; ++y)
            for (int x = int(t.x) - 3; x < int(t.x) + 9; ++x) lit += got[size_t(y * kSize + x) * 4 + 3] != 0;
        EXPECT_EQ(lit > 0, t.drawn) << "track at " << t.x << ", " << t.y << ": " << lit << " pixels";
    }
    CLayerManager::CleanElementRuntimeData(m_room, e);
}

// A track scaling a nine-slice sprite sizes its grid: corners as they are, edges and
// centre stretched, as the nine-slice drawing of an instance scaled the same way
// (tests/data/nineslice/make_nineslice_references.py, stretch.png: 27 x 25 at (2, 3)).
TEST_F(SequenceDraw, ScaledNineSliceTracksStretchTheirSlices)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    const int sprite = AddPageSprite();
    CSprite* data = Sprite_Data(sprite);
    data->i_xorig = 6;
    data->i_yorig = 5;
    data->ComputeCullRadius();
    auto* settings = new CNineSliceData();
    // The margins leave a 5 x 5 centre in the 12 x 10 frame: 12 - 3 - 4 across and 10 - 2 - 3
    // down.
    settings->left = 3;
    settings->top = 2;
    settings->right = 4;
    settings->bottom = 3;
    settings->enabled = true;
    data->Set_NineSliceData(settings);
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 20.0f;
    CSequenceGraphicTrack* t = Graphic(s, sprite, 0.0f, 20.0f);
    // 12 x 10 scaled 2.25 x 2.5 about the origin (6, 5), which lands on (15.5, 15.5).
    Position(t, {{0, 15.5f, 15.5f}});
    // The left edge lands on 15.5 - 6 x 2.25 = 2 and the top on 15.5 - 5 x 2.5 = 3, and the size
    // becomes 27 x 25. With corners unscaled, the centre grows to 20 x 20.
    PairTrack(t, eT_Scale, {{0, 2.25f, 2.5f}});
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);
    instance->m_headPosition = 1.0f;
    e->m_dirtyflags = uint64_t(1) << 48;
    ExpectPicture(Drawn(), "../nineslice/stretch.png");
    data->i_tpe.clear();
}

TEST_F(SequenceDraw, ASpriteTimedByItsOwnSequenceShowsThatSequencesFrame)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    // Four 4 x 4 frames side by side at the top of the page; the sprite's own sequence
    // (15 frames a second, looping over 4) shows them backwards, one key a frame.
    QFTPageEntry frames[4];
    for (int i = 0; i < 4; ++i) frames[i] = QFTPageEntry{int16_t(4 * i), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(m_pageId)};
    const int sprite = Sprite_AddEmpty("spr_timed");
    CSprite* data = Sprite_Data(sprite);
    data->i_tpe = {&frames[0], &frames[1], &frames[2], &frames[3]};
    data->i_numb = 4;
    data->i_width = data->i_height = 4;
    data->ComputeCullRadius();
    CSequence* own = g_SequenceManager.GetNewSequence();
    own->m_length = 4.0f;
    own->m_playbackMode = ePlayback_Loop;
    own->m_playbackSpeed = 15.0f;
    auto* track = new CSequenceSpriteFramesTrack();
    for (int i = 0; i < 4; ++i) {
        auto* k = new CSpriteFramesTrackKey();
        // Key i shows frame 3 - i for one frame, so the four keys fill the loop without a gap.
        k->m_imageIndex = 3 - i;
        auto* channels = new CHashMap<int, CSpriteFramesTrackKey*, 0>();
        channels->Insert(0, k);
        track->m_keyframeStore->AddKeyframeCommon(float(i), 1.0f, false, false, channels);
    }
    own->AddTrack(track, true);
    BorrowedSequence borrowed(sprite, own);

    // The outer sequence runs at 30 a second: its head h is 0.5 h frames into the sprite's.
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 20.0f;
    Graphic(s, sprite, 0.0f, 20.0f);
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);
    int w = 0, h = 0;
    const std::vector<uint8_t> page = PngPixels(ReadFile(std::string(TW_TEST_DATA) + "/sprites/page.png"), &w, &h);
    // The width is also the row stride used to find a frame's pixels in the page below.
    ASSERT_EQ(w, 24);
    struct Case {
        float head;
        int frame;
    };
    auto expectFrame = [&](float head, int frame) {
        SCOPED_TRACE(head);
        // Both heads get the same value, so the jump doesn't look like playback from the previous
        // case.
        instance->m_headPosition = instance->m_lastHeadPosition = head;
        e->m_dirtyflags = uint64_t(1) << 48;      // a script moved the head
        const std::vector<uint8_t> got = Drawn();
        int bad = 0;
        // The sprite sits at the target's top left corner with its origin at (0, 0). The two
        // buffers have different strides, kSize for the drawing and w for the page, where frame n
        // starts at column 4n.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (std::memcmp(&got[size_t(y * kSize + x) * 4], &page[size_t(y * w + 4 * frame + x) * 4], 4) != 0 &&
                    ++bad <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(bad, 0);
    };
    // Head 5 is 2.5 frames into the sprite's sequence, inside key 2, which shows frame 1. Head 9
    // gives 4.5, which wraps to 0.5 and shows frame 3 again. Odd heads land in the middle of a
    // key, away from its edges.
    const Case cases[] = {{1.0f, 3}, {5.0f, 1}, {7.0f, 0}, {9.0f, 3}, {11.0f, 2}};
    for (const Case& c : cases) expectFrame(c.head, c.frame);

    // The rate divides by the outer speed as it stands, whatever its type; with the
    // game at 60 frames a second. An outer speed of 0 plays the sprite's sequence at
    // its own speed.
    const bool wasFixed = g_GameTimer.IsFixed();
    const double wasRate = g_GameTimer.GetFrameRate();
    g_GameTimer.SetFrameRate(60.0);
    g_GameTimer.SetFixed(true);
    struct Speeds {
        int ownType;
        float own;
        int outerType;
        float outer;
        float head;
        int frame;                                // 3 - (rate x head) mod 4
    };
    const Speeds speeds[] = {
        {0, 15.0f, 1, 0.5f, 1.0f, 1},             // rate 30
        {1, 0.25f, 0, 30.0f, 6.0f, 0},            // 0.25 x 60 / 30 = 0.5
        {1, 0.25f, 1, 1.0f, 1.0f, 0},             // 0.25 x 60 / 1 = 15
        {0, 3.0f, 0, 0.0f, 1.0f, 0},              // its own 3
    };
    for (const Speeds& c : speeds) {
        SCOPED_TRACE(testing::Message() << c.ownType << " " << c.own << " / " << c.outerType << " " << c.outer);
        own->m_playbackSpeedType = c.ownType;
        own->m_playbackSpeed = c.own;
        s->m_playbackSpeedType = c.outerType;
        s->m_playbackSpeed = c.outer;
        expectFrame(c.head, c.frame);
    }
    g_GameTimer.SetFixed(wasFixed);
    g_GameTimer.SetFrameRate(wasRate);
    // The entries are locals of this test while the sprite lives until TearDown, so its pointers
    // to them are dropped first.
    data->i_tpe.clear();
    borrowed.GiveBack();
}

TEST_F(SequenceDraw, ClipMasksShowTheSubjectOnlyWhereTheMaskDraws)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    GLuint stencil = 0;
    glGenRenderbuffers(1, &stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    // The mask marks its pixels in the stencil buffer, so one is attached to the bound framebuffer
    // for this test.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    // New renderbuffer storage has undefined contents. Drawn clears only colour, so the zeros
    // written here are what the mask starts from.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);

    const int sprite = AddPageSprite();
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 20.0f;
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    clip->AddTrack(mask, true);
    clip->AddTrack(subject, true);
    s->AddTrack(clip, true);
    // Built on a scratch sequence, then moved under the mask and the subject.
    CSequence* scratch = g_SequenceManager.GetNewSequence();
    CSequenceGraphicTrack* shape = Graphic(scratch, sprite, 0.0f, 20.0f);
    Position(shape, {{0, 8, 8}});
    CSequenceGraphicTrack* shown = Graphic(scratch, sprite, 0.0f, 20.0f);
    Position(shown, {{0, 12, 11}});
    // Graphic always adds its track to a sequence. The scratch list and the links between the two
    // tracks are cut by hand, or shape would still lead on to shown and both sequences would hold
    // the same tracks.
    scratch->m_tracks = scratch->m_lastTrack = nullptr;
    shape->m_next = shape->m_prev = shown->m_next = shown->m_prev = nullptr;
    mask->AddTrack(shape, true);
    subject->AddTrack(shown, true);

    CLayerSequenceElement* e = Place(s);
    e->m_dirtyflags = uint64_t(1) << 48;
    // The mask frame covers columns 5 to 16 and rows 6 to 15, the subject columns 9 to 20 and rows
    // 9 to 18. The subject can therefore show only in columns 9 to 16 and rows 9 to 15.
    ExpectPicture(Drawn(), "sequence_clip.png");
    // The mask's second pass took its marks back.
    std::vector<uint8_t> marks(size_t(kSize) * kSize);
    glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, marks.data());
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 0), kSize * kSize);
    // Render states saved while masking must all have been restored, or later drawing would
    // inherit the mask's state.
    EXPECT_EQ(g_States.m_StackDepth, 0);

    CLayerManager::CleanElementRuntimeData(m_room, e);
    // Detached before it is deleted, so the fixture's framebuffer goes to teardown without this
    // attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &stencil);
}

}  // namespace
