// The skeleton built-ins called by name from an instance whose sprite is the hero
// skeleton (tests/data/skeleton/make_hero.py), the animation events an instance sees
// while it is drawn, and sprite_get_info of a skeleton sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/resources.h"
#include "builtins/sprite_convex_hull.h"
#include "builtins/skeleton_builtins.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/sprite.h"
#include "runner/event_state.h"
#include "runner/loaded_objects.h"
#include "gfx/texture_page.h"
#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_animation_state.h"
#include "skeleton/skeleton_atlas.h"
#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton_runner/hero_fixture.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"

namespace {

std::vector<std::string> g_trace;

std::string MapText(int map, const char* key)
{
    CDS_Map* m = GetDsMap(map);
    if (m == nullptr) return "<no map>";
    RValue k;
    QFSetString(&k, key);
    const MapStore* found = m->Find(&k);
    FREE_RValue(&k);
    if (found == nullptr) return "<none>";
    if (found->v.Kind() == VALUE_STRING) return RValueText(found->v);
    char number[32];
    std::snprintf(number, sizeof number, "%g", found->v.val);
    return number;
}

void AnimationUpdate(CInstance*, CInstance*) { g_trace.push_back("update"); }
void AnimationEvent(CInstance*, CInstance*)
{
    const int map = g_EventDataMap;
    g_trace.push_back("event " + MapText(map, "name") + " track " + MapText(map, "track") + " int " +
                      MapText(map, "integer") + " float " + MapText(map, "float") + " string " +
                      MapText(map, "string"));
}

class SkeletonBuiltins : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("skeleton_animation_set", &id)) {
            InitSkeletonFunctions();
            InitDataStructuresFunctions();
            InitResourceFunctions();
            InitSpriteInfoFunctions();
        }
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        ASSERT_TRUE(objects.Loaded());
        g_trace.clear();
        m_block = SkeletonBlock(HeroJson(), HeroAtlas(), {{128, 64}});
        m_skeleton = new CSkeletonSprite(m_block.data() + 20, int(HeroJson().size()), int(HeroAtlas().size()), 1,
                                         nullptr);
        ASSERT_TRUE(m_skeleton->HasData());
        m_sprite = Sprite_AddEmpty(nullptr);
        CSprite* s = Sprite_Data(m_sprite);
        s->i_kind = SPRITE_KIND_SKELETON;
        s->i_numb = 2147483647;
        s->i_skeleton = m_skeleton;
        s->i_playbackspeed = 30.0f;
        s->i_playbackspeedtype = 0;
        s->i_colkind = COLKIND_SKELETON;
        m_inst = room.Place(0, 100001, 100.0f);
        m_inst->i_y = 50.0f;
        m_inst->SetSpriteIndex(m_sprite);
        ASSERT_NE(m_inst->SkeletonAnimation(), nullptr);
    }
    void TearDown() override
    {
        room.Clear();
        FINALIZE_Sprite_Main();
        delete m_skeleton;
        BuiltinTest::TearDown();
    }
    QFRValue Do(const char* name, const std::vector<QFRValue>& args = {}) { return CallOn(m_inst, name, args); }
    // The instance drawn at the frame: the pose that raises events 58 and 59.
    void DrawAt(float frame)
    {
        m_inst->i_imageindex = frame;
        Sprite_Data(m_sprite)->Draw(m_inst);
    }

    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_hero_Other_58", AnimationUpdate),
                         CodeEntry("tws_Object_hero_Other_59", AnimationEvent)}};
    LoadedObjects objects{{{"hero", -1, {{EVENT_OTHER, 58, 0}, {EVENT_OTHER, 59, 1}}}}};
    TestRoom room;
    std::vector<uint8_t> m_block;
    CSkeletonSprite* m_skeleton = nullptr;
    int m_sprite = -1;
    CInstance* m_inst = nullptr;
};

TEST_F(SkeletonBuiltins, AnimationsTracksAndFrames)
{
    EXPECT_EQ(TextOf(Do("skeleton_animation_get")), "wave");   // the first animation starts
    EXPECT_EQ(Do("skeleton_animation_get_frames", {S("wave")}).val, 30);
    EXPECT_EQ(Do("skeleton_animation_get_frames", {S("idle")}).val, 38);   // 37.5 rounded
    EXPECT_FLOAT_EQ(float(Do("skeleton_animation_get_duration", {S("idle")}).val), 1.25f);
    EXPECT_EQ(Do("skeleton_animation_get_duration", {S("ghost")}).val, 0);
    EXPECT_TRUE(Do("skeleton_animation_is_looping", {R(0)}).val != 0);

    EXPECT_EQ(Do("skeleton_animation_set", {S("idle"), R(0)}).val, 1);
    EXPECT_EQ(TextOf(Do("skeleton_animation_get_ext", {R(0)})), "idle");
    EXPECT_EQ(m_inst->i_imageindex, 0.0f);
    EXPECT_FALSE(Do("skeleton_animation_is_looping", {R(0)}).val != 0);
    EXPECT_EQ(Do("skeleton_animation_set_ext", {S("wave"), R(1)}).val, 1);
    EXPECT_EQ(TextOf(Do("skeleton_animation_get", {R(1)})), "wave");
    Do("skeleton_animation_clear", {R(1)});
    EXPECT_EQ(TextOf(Do("skeleton_animation_get", {R(1)})), "");
    EXPECT_EQ(TextOf(Do("skeleton_animation_get", {R(7)})), "");

    // Positions on a 30-frame loop.
    Do("skeleton_animation_set", {S("wave")});
    const struct {
        double position;
        float frame;
    } positions[] = {{1.25, 7}, {-0.25, 22}, {1, 0}, {0.5, 15}};
    for (const auto& p : positions) {
        Do("skeleton_animation_set_position", {R(0), R(p.position)});
        EXPECT_FLOAT_EQ(m_inst->SkeletonAnimation()->ImageIndex(0), p.frame) << p.position;
    }
    const QFRValue events = Do("skeleton_animation_get_event_frames", {S("wave"), S("step")});
    ASSERT_EQ(events.Kind(), VALUE_ARRAY);
    ASSERT_EQ(events.pArray->length, 1);
    EXPECT_EQ(events.pArray->m_Array[0].val, 15);
    const QFRValue none = Do("skeleton_animation_get_event_frames", {S("idle"), S("step")});
    ASSERT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_EQ(none.pArray->m_Array[0].val, -1);
}

// Names no animation or event has answer nothing and say which name on the console;
// the running animation stays.
TEST_F(SkeletonBuiltins, UnknownAnimationsAndEventsWarnOnTheConsole)
{
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        const char* console;
    } cases[] = {
        {"skeleton_animation_get_duration", {S("ghost")}, "WARNING: Could not find animation \"ghost\"\n"},
        {"skeleton_animation_get_frames", {S("ghost")}, "WARNING: Could not find animation \"ghost\"\n"},
        {"skeleton_animation_get_event_frames", {S("ghost"), S("step")}, "WARNING: Could not find animation \"ghost\"\n"},
        {"skeleton_animation_get_event_frames", {S("idle"), S("step")},
         "WARNING: Could not find any events in animation \"idle\"\n"},
        {"skeleton_animation_get_event_frames", {S("wave"), S("jump")},
         "WARNING: Could not find event with name \"jump\" in animation \"wave\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputCapture console;
        Do(c.name, c.args);
        EXPECT_EQ(OutputCapture::Text(), c.console);
    }
    EXPECT_FALSE(m_inst->SkeletonAnimation()->SelectAnimation("ghost", true, m_inst));
    EXPECT_EQ(TextOf(Do("skeleton_animation_get")), "wave");
}

// A track's position is the skeleton's posed frame, whole frames only, over that
// track's frame count, held to 0 ... 1: with "idle" (37 frames) on track 0 and "wave"
// (30) on track 1, the pose at 36.5 reads as the end of track 1, although track 1 itself
// has wrapped round to its frame 6.
TEST_F(SkeletonBuiltins, PositionIsThePosedFrameOverTheTracksFrames)
{
    const struct {
        const char *track0, *track1;              // track1 null: nothing on track 1
        float imageIndex;
        int track;
        double position;
    } cases[] = {
        {"wave", nullptr, 29.9f, 0, 29.0 / 30},
        {"wave", nullptr, 12.0f, 0, 12.0 / 30},
        {"idle", "wave", 20.5f, 1, 20.0 / 30},
        {"idle", "wave", 36.5f, 1, 1},
        {"wave", "idle", 29.0f, 1, 29.0 / 37},
        {"wave", nullptr, 10.0f, 1, -1},          // an empty track has no frames
        {"wave", nullptr, 10.0f, 7, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.track0) + " " + std::to_string(c.imageIndex) + " track " + std::to_string(c.track));
        Do("skeleton_animation_set", {S(c.track0)});
        Do("skeleton_animation_clear", {R(1)});
        if (c.track1 != nullptr) Do("skeleton_animation_set_ext", {S(c.track1), R(1)});
        m_inst->GetImageIndex();                  // the frame count seen, so the index is not rescaled
        m_inst->i_imageindex = c.imageIndex;
        EXPECT_DOUBLE_EQ(Do("skeleton_animation_get_position", {R(c.track)}).val, c.position);
    }
}

TEST_F(SkeletonBuiltins, MixedStartsKeepTheFrameAndFramesFollowTheGameSpeed)
{
    // With a mix from the current animation the frame stays; without, it restarts.
    Do("skeleton_animation_mix", {S("wave"), S("idle"), R(0.2)});
    DrawAt(3);                                    // an animation never applied is replaced, not mixed
    m_inst->i_imageindex = 10;
    Do("skeleton_animation_set", {S("idle")});
    EXPECT_EQ(m_inst->i_imageindex, 10.0f);
    m_inst->i_imageindex = 10;
    Do("skeleton_animation_set", {S("wave")});
    EXPECT_EQ(m_inst->i_imageindex, 0.0f);
    EXPECT_EQ(m_inst->SkeletonAnimation()->m_pAnimationState->tracks[0]->trackTime, 0.0f);

    // 1.25 s at 60 frames per second.
    g_GameTimer.SetFixed(true);
    g_GameTimer.SetFrameRate(60);
    EXPECT_EQ(Do("skeleton_animation_get_frames", {S("idle")}).val, 75);
    g_GameTimer.SetFrameRate(0);
    g_GameTimer.SetFixed(false);
}

// A track playing an animation of no length (the empty one a faded clear leaves) keeps
// its time as a frame, and takes a frame set on it; an empty track gives 0 and takes none.
TEST_F(SkeletonBuiltins, AnAnimationOfNoLengthKeepsItsTrackTimeAsAFrame)
{
    g_GameTimer.SetFixed(true);
    g_GameTimer.SetFrameRate(60);
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spTrackEntry* empty = spAnimationState_setEmptyAnimation(s->m_pAnimationState, 0, 0.5f);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->animation->duration, 0.0f);
    empty->trackTime = 0.25f;
    EXPECT_FLOAT_EQ(s->ImageIndex(0), 15.0f);
    s->m_dirty = false;
    s->SetImageIndex(0, 9.0f);
    EXPECT_FLOAT_EQ(empty->trackTime, 9.0f / 60);
    EXPECT_TRUE(s->m_dirty);
    Do("skeleton_animation_clear", {R(1)});
    EXPECT_EQ(s->ImageIndex(1), 0.0f);
    s->SetImageIndex(1, 4.0f);                    // nothing to set, nothing read past the track
    EXPECT_EQ(s->ImageIndex(7), 0.0f);
    g_GameTimer.SetFrameRate(0);
    g_GameTimer.SetFixed(false);
}

TEST_F(SkeletonBuiltins, FrameArithmeticAcrossTheLoopPoint)
{
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    const spTrackEntry* track = s->m_pAnimationState->tracks[0];
    s->SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
    // (from, to, direction before, track seconds moved); 30 frames a second.
    const struct {
        float from, to;
        int direction;
        float seconds;
    } cases[] = {
        {29, 1, +1, 2.0f / 30},     // forward across the loop point
        {10, 8, 0, -2.0f / 30},     // wound back
        {10, 8, -1, -2.0f / 30},
        {10, 8, +1, 28.0f / 30},    // taken as forward across the loop point
        {5, 12, 0, 7.0f / 30},
    };
    for (const auto& c : cases) {
        s->m_frame = c.from;
        s->m_direction = c.direction;
        s->m_pAnimationState->tracks[0]->trackTime = 0.5f;
        s->SetAnimationTransform(c.to, 1, 1, 0, nullptr, nullptr);
        EXPECT_NEAR(track->trackTime, 0.5f + c.seconds, 1e-5f) << c.from << " to " << c.to << " after " << c.direction;
    }
    // A looping track at 0.01 s wound back by 0.05 s lands at duration - 0.04 s.
    s->m_frame = 10;
    s->m_direction = 0;
    s->m_pAnimationState->tracks[0]->trackTime = 0.01f;
    s->SetAnimationTransform(8.5f, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(track->trackTime, 1.0f - 0.04f, 1e-5f);
    // The same pose twice does nothing.
    EXPECT_FALSE(s->SetAnimationTransform(8.5f, 1, 1, 0, nullptr, nullptr));
}

TEST_F(SkeletonBuiltins, EventsReachTheDrawnInstanceOncePerCrossing)
{
    const struct {
        float frame;
        std::vector<std::string> trace;
    } steps[] = {
        {0, {"update"}},
        {10, {"update"}},
        {20, {"event step track 0 int 7 float 0.5 string left", "update"}},
        {20, {"update"}},                         // the same frame again: no event
        {25, {"update"}},
        {35, {"update"}},                         // 5 of the next loop
        {46, {"event step track 0 int 7 float 0.5 string left", "update"}},
    };
    for (const auto& step : steps) {
        g_trace.clear();
        DrawAt(step.frame);
        EXPECT_EQ(g_trace, step.trace) << "frame " << step.frame;
    }
    EXPECT_EQ(g_EventDataMap, -1);
}

// A track with an animation queued after it, or one still waiting out a delay, cannot be
// wound back through: a backward pose says so and leaves that track's time alone.
TEST_F(SkeletonBuiltins, WindingBackSkipsATrackWithAQueuedEntryOrADelay)
{
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spAnimationState* state = s->m_pAnimationState;
    spAnimation* idle = spSkeletonData_findAnimation(s->m_pSkeletonData, "idle");
    ASSERT_NE(idle, nullptr);
    const struct {
        const char* what;
        bool queue;
        float delay;
    } cases[] = {{"queued entry", true, 0.0f}, {"delay", false, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Do("skeleton_animation_set", {S("wave")});
        spTrackEntry* track = state->tracks[0];
        if (c.queue) {
            ASSERT_NE(spAnimationState_addAnimation(state, 0, idle, 1, 0.0f), nullptr);
        }
        track->delay = c.delay;
        s->SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
        s->m_frame = 10;
        s->m_direction = 0;
        track->trackTime = 0.5f;
        OutputCapture console;
        s->SetAnimationTransform(8, 1, 1, 0, nullptr, nullptr);
        EXPECT_EQ(state->tracks[0], track);
        EXPECT_EQ(track->trackTime, 0.5f);
        EXPECT_NE(OutputCapture::Text().find("Skeleton: track 0 has a queued animation and is not wound back\n"),
                  std::string::npos)
            << OutputCapture::Text();
    }
}

// Wound back in the middle of a mix, the entry mixing out goes back in time and the mix
// time of the entry mixing in (the one that holds it) moves on by the seconds wound.
TEST_F(SkeletonBuiltins, WindingBackInAMixMovesTheMixTimeOfTheEntryMixingIn)
{
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    Do("skeleton_animation_mix", {S("wave"), S("idle"), R(0.5)});
    DrawAt(3);                                    // applied, so the next start mixes
    ASSERT_TRUE(s->SelectAnimation("idle", true, nullptr));
    spTrackEntry* in = s->m_pAnimationState->tracks[0];
    spTrackEntry* out = in->mixingFrom;
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->mixingFrom, nullptr);
    in->trackTime = 0.5f;
    in->mixTime = 0.1f;
    out->trackTime = 0.4f;
    out->mixTime = 0.0f;
    s->m_frame = 10;
    s->m_direction = 0;
    s->SetAnimationTransform(8, 1, 1, 0, nullptr, nullptr);   // 2 frames back at 30 a second
    EXPECT_NEAR(in->trackTime, 0.5f - 2.0f / 30, 1e-5f);
    EXPECT_NEAR(out->trackTime, 0.4f - 2.0f / 30 * out->timeScale, 1e-5f);
    EXPECT_NEAR(in->mixTime, 0.1f + 2.0f / 30, 1e-5f);
    EXPECT_EQ(out->mixTime, 0.0f);
}

// An animation event that arrives while no pose applies the state reaches no instance,
// not even the one being drawn.
TEST_F(SkeletonBuiltins, AnEventOutsideAPoseReachesNoInstance)
{
    spEventData* data = spEventData_create("step");
    spEvent* event = spEvent_create(0.5f, data);
    CSkeletonSprite::ms_drawInstance = m_inst;
    m_inst->SkeletonAnimation()->EventCallback(0, SP_ANIMATION_EVENT, event);
    CSkeletonSprite::ms_drawInstance = nullptr;
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(g_EventDataMap, -1);
    spEvent_dispose(event);
    spEventData_dispose(data);
}

TEST_F(SkeletonBuiltins, SkinsAttachmentsSlotsAndBones)
{
    EXPECT_EQ(TextOf(Do("skeleton_skin_get")), "default");
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "arm");
    EXPECT_EQ(Do("skeleton_skin_set", {S("green")}).val, 1);
    EXPECT_EQ(TextOf(Do("skeleton_skin_get")), "green");
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "claw");   // the green skin's arm

    // The current skin is asked first: green's "arm" is the claw.
    EXPECT_EQ(Do("skeleton_attachment_set", {S("arm"), S("arm")}).val, 1);
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "claw");
    Do("skeleton_skin_set", {S("default")});
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "arm");   // the setup attachment again
    Do("skeleton_attachment_set", {S("arm"), S("claw")});
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "claw");
    Do("skeleton_attachment_set", {S("arm"), R(-1)});
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "");
    Do("skeleton_attachment_set", {S("arm"), S("nothing")});   // not found: left as it is
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "");

    // Slot colour 0.5, 0.25, 1.0 reads back as 127, 63, 255 under alpha 255.
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spSlot* body = spSkeleton_findSlot(s->m_pSkeleton, "body");
    body->color = {0.5f, 0.25f, 1.0f, 0.75f};
    EXPECT_EQ(Do("skeleton_slot_colour_get", {S("body")}).val, double(0xFFFF3F7Fu));
    EXPECT_FLOAT_EQ(float(Do("skeleton_slot_alpha_get", {S("body")}).val), 0.75f);
    Do("skeleton_slot_color_set", {S("body"), R(0x0080FF), R(0.5)});
    EXPECT_EQ(Do("skeleton_slot_colour_get", {S("body")}).val, double(0xFF0080FFu));
    EXPECT_FLOAT_EQ(float(Do("skeleton_slot_alpha_get", {S("body")}).val), 0.5f);
    EXPECT_EQ(Do("skeleton_slot_colour_get", {S("ghost")}).val, 4294967295.0);
    EXPECT_EQ(Do("skeleton_slot_alpha_get", {S("ghost")}).val, 1);

    // Bone setup data and posed state through ds maps, round trips included.
    const double map = Call("ds_map_create", {}).val;
    EXPECT_EQ(Do("skeleton_bone_data_get", {S("arm"), R(map)}).val, 1);
    EXPECT_EQ(MapText(int(map), "y"), "20");
    EXPECT_EQ(MapText(int(map), "parent"), "body");
    Call("ds_map_replace", {R(map), S("x"), R(3)});
    EXPECT_EQ(Do("skeleton_bone_data_set", {S("arm"), R(map)}).val, 1);
    EXPECT_EQ(s->m_pSkeletonData->bones[2]->x, 3.0f);
    EXPECT_EQ(Do("skeleton_bone_data_get", {S("ghost"), R(map)}).val, 0);

    s->m_pSkeletonData->bones[2]->x = 0.0f;
    s->m_dirty = true;
    s->SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(Do("skeleton_bone_state_get", {S("arm"), R(map)}).val, 1);
    EXPECT_EQ(MapText(int(map), "worldX"), "100");   // instance at (100, 50); the arm 20 up
    EXPECT_EQ(MapText(int(map), "worldY"), "30");
    // Moving worldX by 5 moves the bone; the state reads back where it was put.
    Call("ds_map_replace", {R(map), S("worldX"), R(105)});
    EXPECT_EQ(Do("skeleton_bone_state_set", {S("arm"), R(map)}).val, 1);
    s->UpdateWorldTransformAndBounds();
    EXPECT_EQ(Do("skeleton_bone_state_get", {S("arm"), R(map)}).val, 1);
    EXPECT_EQ(MapText(int(map), "worldX"), "105");
    EXPECT_EQ(MapText(int(map), "x"), "5");
}

// Selecting the skin already shown changes nothing; another resets every slot to its
// setup colour.
TEST_F(SkeletonBuiltins, OnlyAnotherSkinResetsTheSlotColours)
{
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spSlot* body = spSkeleton_findSlot(s->m_pSkeleton, "body");
    ASSERT_NE(body, nullptr);
    const spColor setup = body->data->color;
    body->color = {0.5f, 0.25f, 1.0f, 0.75f};
    ASSERT_EQ(TextOf(Do("skeleton_skin_get")), "default");
    Do("skeleton_skin_set", {S("default")});
    EXPECT_EQ(body->color.g, 0.25f);
    Do("skeleton_skin_set", {S("green")});
    EXPECT_EQ((std::vector<float>{body->color.r, body->color.g, body->color.b, body->color.a}),
              (std::vector<float>{setup.r, setup.g, setup.b, setup.a}));
}

TEST_F(SkeletonBuiltins, BoundsListsAndCollision)
{
    m_inst->i_imageangle = 0;
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    s->SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(Do("skeleton_get_num_bounds").val, 1);
    const QFRValue minmax = Do("skeleton_get_minmax");
    ASSERT_EQ(minmax.Kind(), VALUE_ARRAY);
    const double want[4] = {90, 40, 110, 60};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(float(minmax.pArray->m_Array[i].val), float(want[i])) << i;
    const QFRValue bounds = Do("skeleton_get_bounds", {R(0)});
    ASSERT_EQ(bounds.pArray->length, 10);
    EXPECT_EQ(bounds.pArray->m_Array[0].val, 4);
    EXPECT_EQ(TextOf(bounds.pArray->m_Array[1]), "hitbox");
    EXPECT_EQ(Do("skeleton_get_bounds", {R(1)}).pArray->length, 2);   // index == count: [0, ""]

    const double list = Call("ds_list_create", {}).val;
    // The list forms fill the list and still answer -1.
    for (const char* form : {"skeleton_animation_list", "skeleton_skin_list", "skeleton_bone_list", "skeleton_slot_list"})
        EXPECT_EQ(Call(form, {R(m_sprite), R(list)}).val, -1.0) << form;
    std::vector<std::string> names;
    for (int i = 0; i < int(Call("ds_list_size", {R(list)}).val); ++i)
        names.push_back(TextOf(Call("ds_list_find_value", {R(list), R(i)})));
    EXPECT_EQ(names, (std::vector<std::string>{"wave", "idle", "default", "green", "root", "body", "arm", "body",
                                                "arm", "hitbox"}));
    EXPECT_EQ(Call("skeleton_slot_data", {R(m_sprite), R(list)}).val, 1);
    const int firstMap = int(Call("ds_list_find_value", {R(list), R(10)}).val);
    EXPECT_EQ(MapText(firstMap, "name"), "body");
    EXPECT_EQ(MapText(firstMap, "attachment"), "body");

    // A square of -10..10 about the instance: at angle 0 the point 12 to the right
    // misses; turned by 45 degrees the square reaches 14.1 along the axes.
    const struct {
        float angle, px, py;
        bool hit;
    } points[] = {{0, 100, 50, true}, {0, 112, 50, false}, {45, 112, 50, true}, {137, 100, 50, true},
                  {45, 100, 64, true}, {45, 100, 65, false}};
    for (const auto& p : points)
        EXPECT_EQ(s->PointCollision(0, 100, 50, 1, 1, p.angle, p.px, p.py), p.hit) << p.angle << " " << p.px;
    // A rectangle wholly inside crosses no edge; an ellipse at 0.00005 degrees is the plain one.
    EXPECT_FALSE(s->RectangleCollision(0, 100, 50, 1, 1, 0, 98, 48, 102, 52));
    EXPECT_TRUE(s->RectangleCollision(0, 100, 50, 1, 1, 0, 95, 45, 120, 55));
    EXPECT_TRUE(s->EllipseCollision(0, 100, 50, 1, 1, 0.00005f, 105, 45, 125, 55));
    EXPECT_FALSE(s->EllipseCollision(0, 100, 50, 1, 1, 0, 111, 45, 125, 55));
    // An ellipse with no width or height holds no point, even across the square's middle:
    // its centre line divides 0 by 0.
    const struct {
        const char* name;
        float angle, x1, y1, x2, y2;
    } flat[] = {{"no width", 0, 100, 40, 100, 60}, {"no height", 0, 95, 50, 105, 50},
                {"no width, turned", 30, 100, 40, 100, 60}, {"a point", 0, 100, 50, 100, 50}};
    for (const auto& e : flat)
        EXPECT_FALSE(s->EllipseCollision(0, 100, 50, 1, 1, e.angle, e.x1, e.y1, e.x2, e.y2)) << e.name;
    EXPECT_TRUE(s->LineCollision(0, 100, 50, 1, 1, 0, 80, 50, 120, 50));
    // Two skeletons: one inside the other touches nothing; overlapping edges collide.
    CSkeletonInstance other(m_skeleton);
    EXPECT_FALSE(s->SkeletonCollision(0, 100, 50, 2, 2, 0, &other, 0, 100, 50, 1, 1, 0));
    EXPECT_TRUE(s->SkeletonCollision(0, 100, 50, 1, 1, 0, &other, 0, 115, 50, 1, 1, 0));
    // A sprite scaled to 0 on an axis covers no pixel and meets nothing; unscaled, the
    // same sprite without a mask over the square meets it.
    const int maskless = Sprite_AddEmpty(nullptr);
    Sprite_Data(maskless)->i_numb = 1;
    const tagQFRECT over{95, 45, 105, 55};
    for (const auto& [xs, ys, hit] : {std::tuple{1.0f, 1.0f, true}, std::tuple{0.0f, 1.0f, false}, std::tuple{1.0f, 0.0f, false}})
        EXPECT_EQ(s->SpriteCollision(0, 100, 50, 1, 1, 0, Sprite_Data(maskless), 0, over, 100, 50, xs, ys, 0), hit)
            << xs << " " << ys;
    std::string name;
    int count = 0;
    EXPECT_FALSE(s->GetBoundingBoxAttachment(1, &name, &count, nullptr));
}

// The sprite's lists refuse a sprite that is no skeleton, each with its own text (the
// bone and slot lists with the skin list's), and leave the list as it was.
TEST_F(SkeletonBuiltins, ListsOfASpriteThatIsNoSkeletonAreRefused)
{
    const int plain = Sprite_AddEmpty(nullptr);
    const double list = Call("ds_list_create", {}).val;
    const double held = Call("ds_list_size", {R(list)}).val;
    const struct {
        const char* name;
        const char* raised;
    } cases[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = errors.During([&] { Call(c.name, {R(plain), R(list)}); });
        EXPECT_NE(report.find(c.raised), std::string::npos) << report;
        EXPECT_EQ(Call("ds_list_size", {R(list)}).val, held);
    }
    // And a sprite's frame made into an attachment must be a bitmap's.
    Sprite_Data(plain)->i_kind = SPRITE_KIND_VECTOR;
    Sprite_Data(plain)->i_name = "spr_vector";
    std::string console;
    {
        OutputCapture capture;
        EXPECT_EQ(Do("skeleton_attachment_create", {S("flat"), R(plain), R(0), R(0), R(0), R(1), R(1), R(0)}).val, -1);
        console = OutputCapture::Text();
    }
    EXPECT_NE(console.find("ERROR: Sprite 'spr_vector' is not valid for use as an attachment (must be a bitmap)\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(Do("skeleton_attachment_exists", {S("flat")}).val != 0);
    Sprite_Data(plain)->i_kind = SPRITE_KIND_BITMAP;
    Sprite_Data(plain)->i_name = nullptr;
}

TEST_F(SkeletonBuiltins, AttachmentsMadeFromSpriteFrames)
{
    // A bitmap sprite of four frames side by side on texture -1 (no texture needed here).
    QFTPageEntry frames[4];
    for (int i = 0; i < 4; ++i) frames[i] = QFTPageEntry{int16_t(10 * i), 0, 10, 6, 0, 0, 10, 6, 10, 6, -1};
    const int patch = Sprite_AddEmpty(nullptr);
    CSprite* p = Sprite_Data(patch);
    p->i_numb = 4;
    p->i_tpe = {&frames[0], &frames[1], &frames[2], &frames[3]};
    p->i_name = "spr_patch";
    p->i_xorig = 5;
    p->i_yorig = 3;

    EXPECT_FALSE(Do("skeleton_attachment_exists", {S("patch")}).val != 0);
    // Frame 5 of four is frame 1.
    EXPECT_EQ(Do("skeleton_attachment_create", {S("patch"), R(patch), R(5), R(1), R(2), R(1), R(1), R(0)}).val, 1);
    EXPECT_TRUE(Do("skeleton_attachment_exists", {S("patch")}).val != 0);
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spRegionAttachment* made = s->FindCreatedAttachment("patch");
    ASSERT_NE(made, nullptr);
    const auto* region = static_cast<const spAtlasRegion*>(made->rendererObject);
    EXPECT_EQ(region->width, 10);
    EXPECT_EQ(made->x, 1);
    EXPECT_EQ(made->y, 2);
    // A frame outside the entries (a negative index; with no frame count, an index past
    // them) takes the first entry, the wider one, rather than read outside the list.
    frames[0].w = frames[0].cropWidth = frames[0].originalWidth = 12;
    for (const auto& [what, image, frameCount] : {std::tuple{"neg", -2, 4}, std::tuple{"past", 7, 0}}) {
        p->i_numb = frameCount;
        s->CreateAttachment(what, p, image, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1);
        spRegionAttachment* edge = s->FindCreatedAttachment(what);
        ASSERT_NE(edge, nullptr) << what;
        EXPECT_EQ(static_cast<const spAtlasRegion*>(edge->rendererObject)->width, 12) << what;
        Do("skeleton_attachment_destroy", {S(what)});
    }
    p->i_numb = 4;
    frames[0].w = frames[0].cropWidth = frames[0].originalWidth = 10;

    // A second attachment of a taken name raises the clash, and is appended all the same.
    {
        s->CreateAttachment("twin", p, 0, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1);
        const std::string report =
            errors.During([&] { s->CreateAttachment("twin", p, 1, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1); });
        EXPECT_NE(report.find("Custom attachment with name 'twin' already exists"), std::string::npos) << report;
        int twins = 0;
        for (const spRegionAttachment* a : s->m_createdAttachments) twins += std::strcmp(a->super.name, "twin") == 0;
        EXPECT_EQ(twins, 2);
        Do("skeleton_attachment_destroy", {S("twin")});
        Do("skeleton_attachment_destroy", {S("twin")});
        EXPECT_EQ(s->FindCreatedAttachment("twin"), nullptr);
    }

    // Shown in two slots, replaced in both; destroyed, both slots go empty.
    Do("skeleton_attachment_set", {S("arm"), S("patch")});
    Do("skeleton_attachment_set", {S("body"), S("patch")});
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("body")})), "patch");
    EXPECT_EQ(Do("skeleton_attachment_replace_colour",
                  {S("patch"), R(patch), R(2), R(0), R(0), R(2), R(2), R(0), R(0x0000FF), R(0.5)})
                  .val,
              1);
    spRegionAttachment* replaced = s->FindCreatedAttachment("patch");
    EXPECT_EQ(replaced->scaleX, 2);
    EXPECT_FLOAT_EQ(replaced->color.a, 0.5f);
    EXPECT_FLOAT_EQ(replaced->color.r, 1.0f);   // 0x0000FF: red is the low byte
    // An alpha outside 0 ... 1 is kept as given.
    s->CreateAttachment("bright", p, 0, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1.5f);
    EXPECT_FLOAT_EQ(s->FindCreatedAttachment("bright")->color.a, 1.5f);
    Do("skeleton_attachment_destroy", {S("bright")});
    EXPECT_EQ(spSkeleton_findSlot(s->m_pSkeleton, "arm")->attachment, &replaced->super);
    EXPECT_EQ(spSkeleton_findSlot(s->m_pSkeleton, "body")->attachment, &replaced->super);
    {
        CSkeletonInstance copy(*s);   // copies re-create what scripts made
        ASSERT_NE(copy.FindCreatedAttachment("patch"), nullptr);
        EXPECT_EQ(spSkeleton_findSlot(copy.m_pSkeleton, "arm")->attachment,
                  &copy.FindCreatedAttachment("patch")->super);
    }
    Do("skeleton_attachment_destroy", {S("patch")});
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "");
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("body")})), "");
    OutputCapture quiet;
    Do("skeleton_attachment_destroy", {S("patch")});
    EXPECT_NE(quiet.Text().find("Attempted to destroy non-existant attachment 'patch'"), std::string::npos);

    // A sprite given to skeleton_attachment_set becomes an attachment of its name.
    EXPECT_EQ(Do("skeleton_attachment_set", {S("arm"), R(patch)}).val, 1);
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "spr_patch");
    // A cropped frame is taken with a warning; a sprite without frames makes nothing.
    frames[2].w = 8;
    OutputCapture::Clear();
    s->CreateAttachment("cropped", p, 2, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(OutputCapture::Text(), "WARNING: Sprite 'spr_patch' is cropped, sprites used by Ostrel must be uncropped\n");
    EXPECT_NE(s->FindCreatedAttachment("cropped"), nullptr);
    Do("skeleton_attachment_destroy", {S("cropped")});
    frames[2].w = 10;
    p->i_tpe.clear();
    OutputCapture::Clear();
    s->CreateAttachment("bare", p, 0, 0xFFFFFFFFu, false, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(OutputCapture::Text(), "ERROR: Sprite 'spr_patch' is not valid for use as an attachment\n");
    EXPECT_EQ(s->FindCreatedAttachment("bare"), nullptr);

    // The core form over any texture region: the page and region as given.
    const spColor tint = {0.5f, 1, 1, 0.25f};
    s->CreateAttachment("raw", "page_raw", -1, 8, 4, false, 0.25f, 0, 0.5f, 0.125f, 3, 4, 2, 1, 90, tint);
    spRegionAttachment* raw = s->FindCreatedAttachment("raw");
    ASSERT_NE(raw, nullptr);
    const auto* rawRegion = static_cast<const spAtlasRegion*>(raw->rendererObject);
    EXPECT_STREQ(rawRegion->page->name, "page_raw");
    EXPECT_EQ((std::vector<float>{rawRegion->u, rawRegion->v, rawRegion->u2, rawRegion->v2}),
              (std::vector<float>{0.25f, 0, 0.5f, 0.125f}));
    EXPECT_EQ((std::vector<float>{raw->width, raw->height, raw->x, raw->y, raw->scaleX, raw->rotation, raw->color.r,
                                  raw->color.a}),
              (std::vector<float>{8, 4, 3, 4, 2, 90, 0.5f, 0.25f}));
}

TEST_F(SkeletonBuiltins, SlotsUnderAPointLaterSlotsFirst)
{
    const double list = Call("ds_list_create", {}).val;
    const struct {
        float x, y;
        std::vector<std::string> slots;
    } cases[] = {
        {105, 30, {"arm", "body"}},               // the arm lies over the body
        {130, 30, {"arm"}},
        {105, 45, {"hitbox", "body"}},
        {100, 80, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Do("skeleton_find_slot", {R(c.x), R(c.y), R(list)}).Kind(), VALUE_UNDEFINED) << c.x << ", " << c.y;
        std::vector<std::string> names;
        for (int i = 0; i < int(Call("ds_list_size", {R(list)}).val); ++i)
            names.push_back(TextOf(Call("ds_list_find_value", {R(list), R(i)})));
        EXPECT_EQ(names, c.slots) << c.x << ", " << c.y;
    }
    // An instance without a skeleton gets no value either, and its list is left alone.
    Call("ds_list_add", {R(list), R(7)});
    CInstance* plain = room.Place(0, 100002, 10.0f);
    EXPECT_EQ(CallOn(plain, "skeleton_find_slot", {R(105), R(30), R(list)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_size", {R(list)}).val, 1);
    OutputCapture quiet;
    Call("draw_skeleton_instance", {R(-4), S(""), S(""), R(0), R(0), R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
    EXPECT_NE(quiet.Text().find("skeleton_draw_instance: could not find specified instance -4"), std::string::npos);
}

// The animation and skin given pose the skeleton asked: a temporary one without an
// instance, the instance's own (its animation started) with one.
TEST_F(SkeletonBuiltins, SlotsUnderAPointTakeTheAnimationAndSkinGiven)
{
    const double id = Call("ds_list_create", {}).val;
    CDS_List* list = F_DsListGetCDS(int32_t(id));
    ASSERT_NE(list, nullptr);
    const auto slots = [&](CInstance* inst, const char* animation, float frame, float px, float py,
                           const char* skin = nullptr) {
        Call("ds_list_add", {R(id), R(7)});       // the list is cleared first
        m_skeleton->GetSlotsAtSpritePos(inst, animation, skin, frame, 1, 1, 0, px, py, list);
        std::vector<std::string> names;
        for (int i = 0; i < int(Call("ds_list_size", {R(id)}).val); ++i)
            names.push_back(TextOf(Call("ds_list_find_value", {R(id), R(i)})));
        return names;
    };
    // The arm runs along x from its bone 20 up; "wave" turns it 45 degrees by frame 15.
    EXPECT_EQ(slots(nullptr, nullptr, 15, 30, -20), (std::vector<std::string>{}));   // the first animation
    EXPECT_EQ(slots(nullptr, "idle", 15, 30, -20), (std::vector<std::string>{"arm"}));
    EXPECT_EQ(slots(m_inst, "idle", 15, 30, -20, "green"), (std::vector<std::string>{"arm"}));
    EXPECT_EQ(TextOf(Do("skeleton_animation_get")), "idle");
    EXPECT_EQ(TextOf(Do("skeleton_skin_get")), "green");
    m_skeleton->GetSlotsAtSpritePos(nullptr, nullptr, nullptr, 0, 1, 1, 0, 0, 0, nullptr);   // no list: nothing
}

TEST_F(SkeletonBuiltins, SkinObjectsLiveWhileInstancesShowThem)
{
    CInstance* second = room.Place(0, 100002, 10.0f);
    second->SetSpriteIndex(m_sprite);
    ASSERT_NE(second->SkeletonAnimation(), nullptr);
    QFObjectBase* skin = nullptr;
    {
        OutputCapture quiet;
        QFRValue made = Do("skeleton_skin_create", {S("mixed"), ArrayOf({S("green"), S("ghost")})});
        ASSERT_EQ(made.Kind(), VALUE_OBJECT);
        EXPECT_NE(quiet.Text().find("Skin ghost not found in skeleton"), std::string::npos);
        skin = made.pObj;
        EXPECT_EQ(Do("skeleton_skin_set", {V(made)}).val, -1);   // an object: the result stays -1
        EXPECT_EQ(CallOn(second, "skeleton_skin_set", {V(made)}).val, -1);
    }
    EXPECT_EQ(TextOf(Do("skeleton_skin_get")), "mixed");
    EXPECT_EQ(TextOf(Do("skeleton_attachment_get", {S("arm")})), "claw");   // green's arm, copied in
    DoFullGC();
    EXPECT_TRUE(IsLive(skin));                    // the script dropped it; two instances hold it
    Do("skeleton_skin_set", {S("default")});
    DoFullGC();
    EXPECT_TRUE(IsLive(skin));
    CallOn(second, "skeleton_skin_set", {S("green")});
    DoFullGC();
    EXPECT_FALSE(IsLive(skin));
    // Selecting the skin already shown keeps slot colours; another skin resets them.
    CSkeletonInstance* s = m_inst->SkeletonAnimation();
    spSkeleton_findSlot(s->m_pSkeleton, "body")->color.r = 0.25f;
    Do("skeleton_skin_set", {S("default")});
    EXPECT_EQ(spSkeleton_findSlot(s->m_pSkeleton, "body")->color.r, 0.25f);
    Do("skeleton_skin_set", {S("green")});
    EXPECT_EQ(spSkeleton_findSlot(s->m_pSkeleton, "body")->color.r, 1.0f);
    // Not an array: the report names the kind.
    EXPECT_NE(errors.During([&] { Do("skeleton_skin_create", {S("x"), R(3)}); })
                  .find("skeleton_skin_create argument 2 incorrect type"),
              std::string::npos);
    // From a struct: the instance context is all it reports, the arguments unread.
    const std::string fromStruct = errors.During(
        [&] { CallOn(reinterpret_cast<CInstance*>(NewStruct()), "skeleton_skin_create", {S("x"), R(3)}); });
    EXPECT_NE(fromStruct.find("must be called in an instance context"), std::string::npos) << fromStruct;
    EXPECT_EQ(fromStruct.find("incorrect type"), std::string::npos) << fromStruct;
}

TEST_F(SkeletonBuiltins, SpriteGetInfoDescribesTheSkeleton)
{
    const QFRValue info = Call("sprite_get_info", {R(m_sprite)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const auto member = [&](QFObjectBase* o, const char* key) {
        RValue* v = o->FindValue(key);
        return v;
    };
    QFObjectBase* o = info.pObj;
    ASSERT_NE(member(o, "num_atlas"), nullptr);
    EXPECT_EQ(member(o, "num_atlas")->val, 1);
    EXPECT_EQ(TextsOf(*member(o, "animation_names")), (std::vector<std::string>{"wave", "idle"}));
    EXPECT_EQ(TextsOf(*member(o, "skin_names")), (std::vector<std::string>{"default", "green"}));
    const RValue* bones = member(o, "bones");
    ASSERT_EQ(bones->Kind(), VALUE_ARRAY);
    ASSERT_EQ(bones->pArray->length, 3);
    QFObjectBase* arm = bones->pArray->m_Array[2].pObj;
    EXPECT_EQ(TextOf(*member(arm, "parent")), "body");
    EXPECT_EQ(member(arm, "y")->val, 20);
    QFObjectBase* root = bones->pArray->m_Array[0].pObj;
    EXPECT_EQ(member(root, "parent")->Kind(), VALUE_UNDEFINED);
    const RValue* slots = member(o, "slots");
    ASSERT_EQ(slots->pArray->length, 3);
    QFObjectBase* armSlot = slots->pArray->m_Array[1].pObj;
    EXPECT_EQ(TextOf(*member(armSlot, "bone")), "arm");
    EXPECT_EQ(TextsOf(*member(armSlot, "attachments")), (std::vector<std::string>{"arm", "claw"}));
    EXPECT_EQ(member(armSlot, "alpha")->val, 1);
}

// A document may leave a slot without a name; sprite_get_info still lists the slot, with
// no attachments (0, as every empty list of the struct), and the named slot beside it
// keeps its own.
TEST_F(SkeletonBuiltins, SpriteGetInfoListsASlotWithoutAName)
{
    const std::string json = R"({"bones": [{"name": "root"}],
"slots": [{"bone": "root"}, {"name": "arm", "bone": "root", "attachment": "arm"}],
"skins": [{"name": "default", "attachments": {"arm": {"arm": {}, "claw": {}}}}]})";
    const std::vector<uint8_t> block = SkeletonBlock(json, HeroAtlas(), {{128, 64}});
    CSkeletonSprite nameless(block.data() + 20, int(json.size()), int(HeroAtlas().size()), 1, nullptr);
    ASSERT_TRUE(nameless.HasData());
    ASSERT_EQ(nameless.m_pSkeletonData->slots[0]->name, nullptr);
    CSprite* s = Sprite_Data(m_sprite);
    s->i_skeleton = &nameless;
    const QFRValue info = Call("sprite_get_info", {R(m_sprite)});
    s->i_skeleton = m_skeleton;
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const RValue* slots = info.pObj->FindValue("slots");
    ASSERT_NE(slots, nullptr);
    ASSERT_EQ(slots->Kind(), VALUE_ARRAY);
    ASSERT_EQ(slots->pArray->length, 2);
    const RValue* none = slots->pArray->m_Array[0].pObj->FindValue("attachments");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Kind(), VALUE_REAL);
    EXPECT_EQ(none->val, 0);
    EXPECT_EQ(slots->pArray->m_Array[0].pObj->FindValue("index")->val, 0);
    EXPECT_EQ(TextsOf(*slots->pArray->m_Array[1].pObj->FindValue("attachments")),
              (std::vector<std::string>{"arm", "claw"}));
}

}  // namespace
