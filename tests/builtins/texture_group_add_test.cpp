// Texture groups added and deleted at run time from files or buffers, with the sprites
// their definition (a struct given as JSON text) describes: size and origin, the box,
// frames on the group's textures, collision masks by kind, nine-slice, and the
// sequence of broadcast messages and frame timing; what a definition gets wrong is a
// diagnostic and never stops the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/sprite_definitions.h"
#include "builtins/texture_streaming.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "data/buffer_manager.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "sequence/sequence.h"

namespace {

class TextureGroupAdd : public BuiltinTest {
protected:
    void TearDown() override
    {
        if (m_buffer >= 0) FreeIBuffer(m_buffer);
        FINALIZE_Sprite_Main();
        TextureGroupInfo_Clear();
        GR_Texture_Free_All();
        BuiltinTest::TearDown();
    }
    // Adds a group over one buffer with the definition; what it raised.
    std::string Add(const char* name, const std::string& definition)
    {
        if (m_buffer < 0) m_buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        return errors.During([&] {
            QFRValue result;
            QFRValue args[3] = {S(name), V(BufferHandle(m_buffer)), S(definition)};
            F_TextureGroup_Add(result, nullptr, nullptr, 3, args);
        });
    }
    static bool Delete(const char* name)
    {
        QFRValue result;
        QFRValue args[1] = {S(name)};
        F_TextureGroup_Delete(result, nullptr, nullptr, 1, args);
        return result.Kind() == VALUE_BOOL && result.val != 0.0;
    }
    static CSprite* SpriteNamed(const char* name) { return Sprite_Data(Sprite_Find(name)); }
    static const STextureGroupInfo* Group(const char* name) { return TextureGroupInfo_Find(name, nullptr); }

    int32_t m_buffer = -1;
};

TEST_F(TextureGroupAdd, AGroupOfOneBufferAndNoSpritesIsDeletedOnce)
{
    EXPECT_EQ(Add("Extra", "{}"), "");
    const STextureGroupInfo* group = Group("extra");   // names are found ignoring case
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->loadType, eTextureGroup_Runtime);
    EXPECT_EQ(group->textureCount, 1);
    EXPECT_EQ(group->spriteCount, 0);
    const RTexture* texture = GR_Texture_Get_NoLoad(group->textures[0]);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->dataIndex, -2);
    // The buffer is in use while the group holds it.
    EXPECT_EQ(GetIBuffer(m_buffer)->m_UseCount, 1);
    EXPECT_TRUE(Delete("Extra"));
    EXPECT_EQ(GetIBuffer(m_buffer)->m_UseCount, 0);
    EXPECT_FALSE(Delete("Extra"));

    // A group of the game data's kind is never deleted.
    int32_t index = -1;
    STextureGroupInfo* data = TextureGroupInfo_Create(&index);
    data->name = "FromData";
    EXPECT_FALSE(Delete("FromData"));
    EXPECT_NE(Group("FromData"), nullptr);

    // A missing file still makes its texture, without a source.
    const std::string report = errors.During([&] {
        QFRValue result;
        QFRValue args[3] = {S("Files"), S("no_such_page.png"), S("{}")};
        F_TextureGroup_Add(result, nullptr, nullptr, 3, args);
    });
    EXPECT_NE(report.find("unable to find texture no_such_page.png"), std::string::npos) << report;
    ASSERT_NE(Group("Files"), nullptr);
    EXPECT_EQ(Group("Files")->textureCount, 1);
    // A second group of one name is reported and made all the same.
    EXPECT_NE(Add("Files", "{}").find("texture group with name \"Files\" already exists"), std::string::npos);
}

TEST_F(TextureGroupAdd, SpritesTakeTheirSizeBoxAndFramesFromTheDefinition)
{
    ASSERT_EQ(Add("Defs", R"({"sprites": {
        "spr_json": {"width": 16, "height": 16, "frames": [{}]},
        "spr_wide": {"width": 32, "height": 16, "xoffset": 3, "frames": [{"x": 4, "y": 5, "w": 8}, 7, {"tp": 0}]},
        "spr_swapped": {"width": 8, "height": 8, "bbox_left": 40, "bbox_right": 8, "rotated_bounds": true,
                        "frame_speed": 12, "frame_type": 1},
        "spr_sizeless": {"frames": [{}]},
        "spr_odd": {"width": 4, "height": 4, "colour": 3},
        "not_a_sprite": 5
    }})"),
              "");
    const STextureGroupInfo* group = Group("Defs");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->spriteCount, 5);
    const int16_t page = int16_t(group->textures[0]);

    struct Case {
        const char* name;
        int32_t frames;
        tagQFRECT box;
        int32_t colkind;
    };
    const Case cases[] = {
        {"spr_json", 1, {0, 0, 15, 15}, COLKIND_BOX},
        {"spr_wide", 2, {0, 0, 31, 15}, COLKIND_BOX},   // the element that is no struct is skipped
        {"spr_swapped", 0, {8, 0, 40, 7}, COLKIND_ROTATED_RECT},
        {"spr_sizeless", 1, {-2, -2, 0, 0}, COLKIND_BOX},   // width and height -1: right and bottom -2
        {"spr_odd", 0, {0, 0, 3, 3}, COLKIND_BOX},   // an unknown key still makes the sprite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSprite* s = SpriteNamed(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->i_numb, c.frames);
        EXPECT_EQ(s->i_bbox.left, c.box.left);
        EXPECT_EQ(s->i_bbox.top, c.box.top);
        EXPECT_EQ(s->i_bbox.right, c.box.right);
        EXPECT_EQ(s->i_bbox.bottom, c.box.bottom);
        EXPECT_EQ(s->i_colkind, c.colkind);
    }
    EXPECT_EQ(SpriteNamed("spr_swapped")->i_playbackspeed, 12.0f);
    EXPECT_EQ(SpriteNamed("spr_swapped")->i_playbackspeedtype, 1);
    EXPECT_EQ(SpriteNamed("spr_wide")->i_xorig, 3);

    // Frames are page entries on the group's textures, the sprite's size by default.
    const QFTPageEntry& json = *SpriteNamed("spr_json")->i_tpe[0];
    EXPECT_EQ(json.w, 16);
    EXPECT_EQ(json.originalHeight, 16);
    EXPECT_EQ(json.tp, page);
    const QFTPageEntry& wide = *SpriteNamed("spr_wide")->i_tpe[0];
    EXPECT_EQ(wide.x, 4);
    EXPECT_EQ(wide.y, 5);
    EXPECT_EQ(wide.w, 8);
    EXPECT_EQ(wide.h, 16);
    EXPECT_EQ(wide.cropWidth, 32);
    const QFTPageEntry& sizeless = *SpriteNamed("spr_sizeless")->i_tpe[0];
    EXPECT_EQ(sizeless.w, -1);
    EXPECT_EQ(sizeless.h, -1);

    // The sprites go with their group.
    const int32_t json_index = Sprite_Find("spr_json");
    EXPECT_TRUE(Delete("Defs"));
    EXPECT_EQ(Sprite_Data(json_index), nullptr);
}

TEST_F(TextureGroupAdd, ADefinitionWithoutMembersMakesNoSpriteAndIsNotListed)
{
    ASSERT_EQ(Add("Sparse", R"({"sprites": {"spr_blank": {}, "spr_kept": {"width": 4, "height": 4}}})"), "");
    const STextureGroupInfo* group = Group("Sparse");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Sprite_Find("spr_blank"), -1);
    // The group lists the sprites it made, and a script reads them back as sprites.
    ASSERT_EQ(group->spriteCount, 1);
    EXPECT_EQ(group->sprites[0], Sprite_Find("spr_kept"));
    QFRValue listed;
    QFRValue args[1] = {S("Sparse")};
    F_TexturegroupGetSprites(listed, nullptr, nullptr, 1, args);
    ASSERT_EQ(listed.Kind(), VALUE_ARRAY);
    ASSERT_EQ(listed.pArray->length, 1);
    EXPECT_NE(Sprite_Data(QFGetInt32(listed.pArray->m_Array, 0)), nullptr);
    EXPECT_TRUE(Delete("Sparse"));
}

TEST_F(TextureGroupAdd, AMisspeltTopLevelKeyIsRaisedAfterTheBuild)
{
    const std::string report = Add("Typo", R"({"sprite": {"spr_a": {"width": 2}}})");
    EXPECT_NE(report.find("unknown texture group style key sprite"), std::string::npos) << report;
    ASSERT_NE(Group("Typo"), nullptr);
    EXPECT_EQ(Group("Typo")->spriteCount, 0);
    EXPECT_NE(Add("Broken", "{\"sprites\": ").find("json parsing error"), std::string::npos);
}

// An unknown top-level key stops nothing: the sprites are still made, and what is raised
// at the end is the build's last diagnostic, which may be a sprite's own.
TEST_F(TextureGroupAdd, AnUnknownTopLevelKeyRaisesTheLastDiagnosticAfterTheSprites)
{
    const struct {
        const char* group;
        const char* definition;
        const char* raised;
    } cases[] = {
        {"KeyLast", R"({"sprites": {"spr_a": {"width": 2, "height": 2}}, "extra": 1})",
         "unknown texture group style key extra"},
        {"KeyFirst", R"({"extra": 1, "sprites": {"spr_b": {"width": 2, "height": 2, "colour": 3}}})",
         R"(unknown sprite definition key "colour" for sprite "spr_b")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const std::string report = Add(c.group, c.definition);
        EXPECT_NE(report.find(c.raised), std::string::npos) << report;
        ASSERT_NE(Group(c.group), nullptr);
        EXPECT_EQ(Group(c.group)->spriteCount, 1);
    }
    EXPECT_NE(SpriteNamed("spr_a"), nullptr);
    EXPECT_NE(SpriteNamed("spr_b"), nullptr);
    // A known definition with a sprite's diagnostic raises nothing.
    EXPECT_EQ(Add("NoKey", R"({"sprites": {"spr_c": {"width": 2, "height": 2, "colour": 3}}})"), "");
}

TEST_F(TextureGroupAdd, CollisionMasksByKindAndCount)
{
    ASSERT_EQ(Add("Masks", R"({"sprites": {
        "spr_ellipse": {"width": 4, "height": 4, "bbox_kind": 2},
        "spr_diamond": {"width": 5, "height": 5, "bbox_kind": 3},
        "spr_one": {"width": 8, "height": 2, "frames": [{}, {}, {}], "collision_masks": [[255, 1]]},
        "spr_three": {"width": 8, "height": 2, "frames": [{}, {}, {}], "collision_masks": [[1, 2], [3, 4], [5, 6]]},
        "spr_two": {"width": 8, "height": 2, "frames": [{}, {}, {}], "collision_masks": [[9, 9], [7, 7, 7]]},
        "spr_plain": {"width": 8, "height": 2, "collision_mask": [128, 64]},
        "spr_frameless": {"width": 8, "height": 2, "collision_masks": [[1, 2], [3, 4]]}
    }})"),
              "");
    struct Case {
        const char* name;
        bool separate;
        std::vector<std::vector<uint8_t>> masks;
    };
    const Case cases[] = {
        // The box 0..3 with centre 1.5 and radii 2: the four corners stay clear.
        {"spr_ellipse", false, {{0x60, 0xF0, 0xF0, 0x60}}},
        // Radii 2.5 about the centre 2: |dx| + |dy| < 1.
        {"spr_diamond", false, {{0x20, 0x70, 0xF8, 0x70, 0x20}}},
        {"spr_one", false, {{255, 1}}},
        {"spr_three", true, {{1, 2}, {3, 4}, {5, 6}}},
        // Three masks for three frames; the two given fill the first two (the second cut to size).
        {"spr_two", true, {{9, 9}, {7, 7}, {0, 0}}},
        {"spr_plain", false, {{128, 64}}},
        // One mask per frame, and there are none.
        {"spr_frameless", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSprite* s = SpriteNamed(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->i_sepmasks, c.separate);
        ASSERT_EQ(s->i_masks.size(), c.masks.size());
        for (size_t m = 0; m < c.masks.size(); ++m) EXPECT_EQ(s->i_masks[m].bits, c.masks[m]) << m;
        // What collisions read: the mask of each frame, or none when there are no masks.
        const uint8_t* read = s->GetMaskData(1, nullptr, nullptr);
        if (c.masks.empty()) EXPECT_EQ(read, nullptr);
        else EXPECT_EQ(read, s->i_masks[c.separate ? 1 : 0].bits.data());
    }
}

TEST_F(TextureGroupAdd, MaskCountAndSizeDiagnostics)
{
    const struct {
        const char* sprite;
        const char* definition;
        const char* diagnostic;
    } cases[] = {
        // Kind 0 counts one mask, and none was given.
        {"spr_kind0", R"({"width": 8, "height": 2, "bbox_kind": 0})",
         R"(error unexpected number of masks for sprite "spr_kind0" expected 1 got 0)"},
        {"spr_short", R"({"width": 8, "height": 2, "frames": [{}, {}, {}], "collision_masks": [[9, 9], [7, 7]]})",
         R"(error unexpected number of masks for sprite "spr_short" expected 3 got 2)"},
        {"spr_frameless", R"({"width": 8, "height": 2, "collision_masks": [[1, 2], [3, 4]]})",
         R"(error unexpected number of masks for sprite "spr_frameless" expected 0 got 2)"},
        {"spr_long", R"({"width": 8, "height": 2, "collision_mask": [1, 2, 3]})",
         R"(error unexpected size of mask 0 for sprite "spr_long" expected 2 got 3)"},
        {"spr_kind4", R"({"width": 8, "height": 2, "bbox_kind": 4})",
         R"(error unable to set a ostrel collision for sprite "spr_kind4")"},
        // A frame can only pick one of the group's own textures.
        {"spr_tp", R"({"width": 8, "height": 2, "frames": [{"tp": 1}]})", R"(tp 1 out of range for sprite "spr_tp")"},
        // The nine-slice is read after the frames and before the messages and masks.
        {"spr_nine_key", R"({"width": 8, "height": 2, "nineslice": {"lft": 1}})",
         R"(unknown nineslice definition key "lft" for sprite "spr_nine_key")"},
        {"spr_nine_then_message", R"({"messages": [{"text": "x"}], "nineslice": {"lft": 1}, "width": 8, "height": 2})",
         R"(unknown broadcast message definition key "text" for sprite "spr_nine_then_message")"},
        {"spr_nine_then_mask", R"({"bbox_kind": 0, "nineslice": {"lft": 1}, "width": 8, "height": 2})",
         R"(error unexpected number of masks for sprite "spr_nine_then_mask" expected 1 got 0)"},
        {"spr_frame_then_nine", R"({"nineslice": {"lft": 1}, "frames": [{"q": 1}], "width": 8, "height": 2})",
         R"(unknown nineslice definition key "lft" for sprite "spr_frame_then_nine")"},
        // The default kind without masks builds none and says nothing.
        {"spr_plain", R"({"width": 8, "height": 2})", ""},
        // A box far past any frame gets no mask at all, not gigabytes of one.
        {"spr_vast", R"({"width": 8, "height": 2, "bbox_right": 1e9, "bbox_bottom": 1e9, "collision_mask": [1]})", ""},
    };
    for (const auto& c : cases) {
        const std::string group = std::string("G_") + c.sprite;
        EXPECT_EQ(Add(group.c_str(), std::string(R"({"sprites": {")") + c.sprite + "\": " + c.definition + "}}"), "")
            << c.sprite;
        EXPECT_EQ(TexGroupLastDiagnostic(), c.diagnostic) << c.sprite;
        ASSERT_NE(SpriteNamed(c.sprite), nullptr) << c.sprite;
    }
    EXPECT_TRUE(SpriteNamed("spr_vast")->i_masks.empty());
    EXPECT_EQ(SpriteNamed("spr_vast")->i_bbox.right, 1e9f);
}

TEST_F(TextureGroupAdd, AMaskIsMadeForABoxOfAtMost32768PixelsASide)
{
    const struct {
        const char* sprite;
        const char* definition;
        size_t bytes;   // of the one mask; 0 for none
    } cases[] = {
        {"spr_widest", R"({"width": 32768, "height": 1, "bbox_kind": 1})", 32768 / 8},
        {"spr_too_wide", R"({"width": 32769, "height": 1, "bbox_kind": 1})", 0},
        {"spr_tallest", R"({"width": 1, "height": 32768, "bbox_kind": 1})", 32768},
        {"spr_too_tall", R"({"width": 1, "height": 32769, "bbox_kind": 1})", 0},
        {"spr_too_wide_by_its_box", R"({"width": 8, "height": 1, "bbox_left": -1, "bbox_right": 32767, "bbox_kind": 1})",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sprite);
        const std::string group = std::string("G_") + c.sprite;
        EXPECT_EQ(Add(group.c_str(), std::string(R"({"sprites": {")") + c.sprite + "\": " + c.definition + "}}"), "");
        EXPECT_EQ(TexGroupLastDiagnostic(), "");
        const CSprite* s = SpriteNamed(c.sprite);
        ASSERT_NE(s, nullptr);
        if (c.bytes == 0) {
            EXPECT_TRUE(s->i_masks.empty());
        } else {
            ASSERT_EQ(s->i_masks.size(), 1u);
            EXPECT_EQ(s->i_masks[0].bits, std::vector<uint8_t>(c.bytes, 0));
        }
    }
}

// A frame's "tp" picks among the group's own textures; any other keeps the first.
TEST_F(TextureGroupAdd, AFramePicksOneOfTheGroupsOwnTextures)
{
    const int32_t buffers[2] = {CreateBuffer(16, eBuffer_Format_Fixed, 1), CreateBuffer(16, eBuffer_Format_Fixed, 1)};
    const struct {
        const char* sprite;
        const char* frame;
        int32_t texture;   // index in the group's list
        const char* diagnostic;
    } cases[] = {
        {"spr_first", R"({"tp": 0})", 0, ""},
        {"spr_second", R"({"tp": 1})", 1, ""},
        {"spr_default", "{}", 0, ""},
        {"spr_past", R"({"tp": 2})", 0, R"(tp 2 out of range for sprite "spr_past")"},
        {"spr_far", R"({"tp": 100000})", 0, R"(tp 100000 out of range for sprite "spr_far")"},
        {"spr_negative", R"({"tp": -1})", 0, R"(tp -1 out of range for sprite "spr_negative")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sprite);
        TexGroupClearDiagnostic();
        const std::string group = std::string("G_") + c.sprite;
        const std::string definition = std::string(R"({"sprites": {")") + c.sprite +
                                       R"(": {"width": 4, "height": 4, "frames": [)" + c.frame + "]}}}";
        const std::string report = errors.During([&] {
            QFRValue result;
            QFRValue args[3] = {S(group), ArrayOf({V(BufferHandle(buffers[0])), V(BufferHandle(buffers[1]))}),
                                S(definition)};
            F_TextureGroup_Add(result, nullptr, nullptr, 3, args);
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(TexGroupLastDiagnostic(), c.diagnostic);
        const STextureGroupInfo* info = Group(group.c_str());
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->textureCount, 2);
        ASSERT_NE(info->textures[0], info->textures[1]);
        const CSprite* s = SpriteNamed(c.sprite);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->i_tpe.size(), 1u);
        EXPECT_EQ(s->i_tpe[0]->tp, info->textures[c.texture]);
        EXPECT_TRUE(Delete(group.c_str()));
    }
    for (const int32_t b : buffers) FreeIBuffer(b);
}

TEST_F(TextureGroupAdd, NinesliceAndASequenceForMessagesAndFrameTiming)
{
    ASSERT_EQ(Add("Seq", R"({"sprites": {
        "spr_nine": {"width": 9, "height": 9, "nineslice": {"left": 2, "right": 3, "tilemode_centre": 1}},
        "spr_talk": {"width": 2, "height": 2, "frames": [{}, {}, {}],
                     "messages": [{"frame": 0, "message": "a"}, {"frame": 0, "message": "b"}, {"frame": 5, "message": "c"}]},
        "spr_late": {"width": 2, "height": 2, "frames": [{}],
                     "messages": [{"frame": 0, "message": "a"}, {"frame": 5, "message": "b"}, {"frame": 0, "message": "c"}],
                     "frame_info": [{"frame": 0, "duration": 4, "image_index": 0}]},
        "spr_still": {"width": 2, "height": 2}
    }})"),
              "");
    const CNineSliceData* nine = SpriteNamed("spr_nine")->Get_NineSliceData();
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->enabled);
    EXPECT_EQ(nine->left, 2);
    EXPECT_EQ(nine->right, 3);
    EXPECT_EQ(nine->top, 0);
    EXPECT_EQ(nine->tilemode[NINESLICE_CENTRE], 1);
    EXPECT_EQ(SpriteNamed("spr_still")->i_sequence, nullptr);

    // Messages at one frame share a keyframe; a later run at a taken frame is dropped.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> messages;
        std::vector<std::vector<float>> frames;   // key, length, image per keyframe
    };
    const Case cases[] = {
        {"spr_talk", {{"a", "b"}, {"c"}}, {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}}},
        {"spr_late", {{"a"}, {"b"}}, {{0, 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSequence* sequence = SpriteNamed(c.name)->i_sequence;
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->m_playbackMode, 1);
        const auto* store = sequence->m_messageEventKeyframes;
        ASSERT_EQ(store->getKeyframeCount(), int32_t(c.messages.size()));
        for (int32_t k = 0; k < store->getKeyframeCount(); ++k) {
            const CMessageEventKey* key = store->Get(k)->FirstKey();
            std::vector<std::string> texts;
            for (int32_t m = 0; m < key->m_numMessages; ++m) texts.push_back(key->m_messages[m]);
            EXPECT_EQ(texts, c.messages[size_t(k)]);
        }
        const auto* track = static_cast<const CSequenceSpriteFramesTrack*>(sequence->m_tracks);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->m_type, eSTT_SpriteFrames);
        std::vector<std::vector<float>> frames;
        for (int32_t k = 0; k < track->m_keyframeStore->getKeyframeCount(); ++k) {
            const auto* keyframe = track->m_keyframeStore->Get(k);
            frames.push_back({keyframe->m_key, keyframe->m_length, float(keyframe->FirstKey()->m_imageIndex)});
        }
        EXPECT_EQ(frames, c.frames);
    }
    // The group's sprites go with it, and their sequences with them.
    const CSequence* sequences[] = {SpriteNamed("spr_talk")->i_sequence, SpriteNamed("spr_late")->i_sequence};
    for (const CSequence* s : sequences) EXPECT_EQ(IsGlobalObject(s), g_fGarbageCollection != 0);
    EXPECT_TRUE(Delete("Seq"));
    EXPECT_EQ(Sprite_Find("spr_talk"), -1);
    for (const CSequence* s : sequences) EXPECT_FALSE(IsGlobalObject(s));
}

TEST_F(TextureGroupAdd, MaskBitsStayInsideTheMask)
{
    struct Case {
        int32_t x, y;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {0, 0, {0x80, 0, 0, 0}}, {9, 1, {0, 0, 0, 0x40}}, {7, 1, {0, 0, 0x01, 0}},
        {0, 2, {0, 0, 0, 0}},    // past the last row
        {-8, 0, {0, 0, 0, 0}},   // before the first byte
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(4, 0);
        SetColMaskBit(c.x, 2, c.y, mask.data(), 4);
        EXPECT_EQ(mask, c.expected) << c.x << "," << c.y;
    }
}

}  // namespace
