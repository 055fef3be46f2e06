// The skeleton document loader: setup data with its defaults, scales and colours,
// attachments through the atlas loader, weighted vertices, linked meshes, events,
// animations with their curves, and the errors of malformed documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_atlas.h"
#include "skeleton/skeleton_attachments.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_json_loader.h"
#include "skeleton/skeleton_skin.h"
#include "skeleton/skeleton_timelines.h"
#include "support/suite_paths.h"

namespace {

// Two regions on a 64 by 64 page. "body" spans u from 0 to 0.5, and "hand" starts at x 32 and is
// 16 wide, so it spans u from 0.5 to 0.75; the linked mesh test depends on that right edge.
const char kAtlas[] = "hero.png\nsize: 64, 64\nbody\nbounds: 0, 0, 32, 32\nhand\nbounds: 32, 0, 16, 16\n";

// Holds what one test needs for reading documents. The member order matters: initialisers run in
// declaration order, and json is created from atlas. The destructor releases them the other way
// round, with the data first.
struct Loader {
    spAtlas* atlas = spAtlas_create(kAtlas, int(std::strlen(kAtlas)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* data = nullptr;
    ~Loader()
    {
        if (data != nullptr) spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
    // Each call disposes the data of the call before, so pointers taken from an earlier result
    // dangle afterwards. A failed read leaves data null, which the destructor and the next call
    // both check. The scale is set every time, so a call without one goes back to 1.
    spSkeletonData* Read(const std::string& text, float scale = 1)
    {
        if (data != nullptr) spSkeletonData_dispose(data);
        json->scale = scale;
        data = spSkeletonJson_readSkeletonData(json, text.c_str());
        return data;
    }
    // Turns a null error into an empty string, so it can be streamed or compared without a null
    // check.
    std::string Error() const { return json->error != nullptr ? json->error : ""; }
};

// The inside of a document without its outer braces, so that a test can put a "skeleton" section
// in front. The values probe fallbacks: colours with too few digits, an attachment that is
// explicitly null, a transform constraint with only mixX beside one with no mix at all, an unknown
// spacing mode, and a volume without audio.
const std::string kBody = R"(
"bones": [
  {"name": "root", "color": "ff00"},
  {"name": "hip", "parent": "root", "x": 5, "rotation": 5, "transform": "noScale", "skin": true}
],
"slots": [
  {"name": "body", "bone": "hip", "color": "ff000080", "dark": "00ff00", "attachment": "body", "blend": "screen"},
  {"name": "hand", "bone": "root", "color": "ff00", "attachment": null}
],
"transform": [
  {"name": "half", "bones": ["hip"], "target": "root", "mixX": 0.5},
  {"name": "plain", "bones": ["hip"], "target": "root"}
],
"path": [{"name": "p", "bones": ["hip"], "target": "hand", "spacingMode": "odd", "spacing": 3, "positionMode": "fixed", "position": 2}],
"events": {"step": {"int": 7, "audio": "step.ogg"}, "quiet": {"volume": 0.5}}
)";

TEST(SkeletonJsonLoader, SetupDataDefaultsScalesAndColours)
{
    Loader l;
    // Read at scale 2, so lengths and positions double while angles and the document's own width
    // stay as written: the hip's x goes from 5 to 10, but its rotation remains 5.
    spSkeletonData* d = l.Read(std::string("{") + R"("skeleton": {"ostrel": "9.9-other", "width": 100},)" + kBody + "}", 2);
    ASSERT_NE(d, nullptr) << l.Error();
    EXPECT_STREQ(d->version, "9.9-other");
    EXPECT_EQ(d->hash, nullptr);
    // The section gives no fps, and 30 is the default as long as the section itself exists. The
    // last check of this test covers a document without the section, where fps stays 0.
    EXPECT_EQ(d->fps, 30);
    EXPECT_EQ(d->width, 100);   // not scaled
    const spBoneData* hip = d->bones[1];
    EXPECT_EQ(hip->x, 10);
    EXPECT_EQ(hip->rotation, 5);
    EXPECT_EQ(hip->transformMode, SP_TRANSFORMMODE_NOSCALE);
    EXPECT_EQ(hip->skinRequired, 1);
    EXPECT_EQ(hip->parent, d->bones[0]);
    const spColor& bone = d->bones[0]->color;
    // "ff00" holds only the red and green pairs, 255 / 255 = 1 and 0. The missing blue and alpha
    // pairs come out as -1 on a bone, whereas the same text on the "hand" slot gives 0.
    EXPECT_EQ((std::vector<float>{bone.r, bone.g, bone.b, bone.a}), (std::vector<float>{1, 0, -1, -1}));   // unclamped

    const spSlotData* body = d->slots[0];
    // The last pair of "ff000080" is hexadecimal 80, which is 128. The comparison has a tolerance
    // because the stored value is a float and the expected one a double.
    EXPECT_NEAR(body->color.a, 128 / 255.0, 1e-6);
    ASSERT_NE(body->darkColor, nullptr);
    // "00ff00" has no alpha pair, so the dark colour's alpha is expected to be 0, not 1.
    EXPECT_EQ((std::vector<float>{body->darkColor->r, body->darkColor->g, body->darkColor->a}), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(body->blendMode, SP_BLEND_MODE_SCREEN);
    EXPECT_STREQ(body->attachmentName, "body");
    EXPECT_EQ(d->slots[1]->attachmentName, nullptr);
    EXPECT_EQ(d->slots[1]->color.b, 0);   // "ff00": clamped

    // A missing mixY takes the value of mixX, here 0.5. With neither given, as in "plain", it is
    // 1.
    EXPECT_EQ(d->transformConstraints[0]->mixY, 0.5f);
    EXPECT_EQ(d->transformConstraints[1]->mixY, 1);
    const spPathConstraintData* p = d->pathConstraints[0];
    // "odd" is not a known spacing mode, and the reader falls back to proportional instead of
    // failing.
    EXPECT_EQ(p->spacingMode, SP_SPACING_MODE_PROPORTIONAL);
    EXPECT_EQ(p->spacing, 3);    // proportional spacing is not scaled
    EXPECT_EQ(p->position, 4);   // a fixed position is
    const spEventData* step = spSkeletonData_findEvent(d, "step");
    EXPECT_EQ(step->intValue, 7);
    EXPECT_EQ(step->volume, 1);
    // "quiet" asks for a volume of 0.5 but names no audio, so its volume is not taken up and stays
    // 0. "step" has audio and no volume, which gives the default of 1.
    EXPECT_EQ(spSkeletonData_findEvent(d, "quiet")->volume, 0);

    // This read disposes the first document, so hip, body, p and step must not be used from here
    // on.
    d = l.Read(R"({"bones": [{"name": "root"}]})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fps, 0);   // no skeleton section
}

TEST(SkeletonJsonLoader, AttachmentsVerticesAndLinkedMeshes)
{
    Loader l;
    const std::string doc = R"({
"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
"slots": [{"name": "body", "bone": "root"}],
"skins": [
 {"name": "default", "attachments": {"body": {
   "body": {"width": 32, "height": 32},
   "plain": {"type": "mesh", "path": "body", "uvs": [0,0, 1,0, 1,1, 0,1], "triangles": [0,1,2, 0,2,3],
             "vertices": [0,0, 10,0, 10,10, 0,10], "hull": 4},
   "weighted": {"type": "mesh", "path": "body", "uvs": [0,0, 1,0, 1,1, 0,1], "triangles": [0,1,2],
             "vertices": [1,1,0,0,1, 1,1,10,0,1, 1,1,10,10,1, 1,1,0,10,1]},
   "link": {"type": "linkedmesh", "path": "hand", "parent": "plain", "deform": false},
   "box": {"type": "boundingbox", "vertexCount": 2, "vertices": [1,2,3,4]},
   "spot": {"type": "point", "x": 3, "rotation": 45}
 }}}
]})";
    spSkeletonData* d = l.Read(doc);
    ASSERT_NE(d, nullptr) << l.Error();
    const spSkin* skin = d->skins[0];
    // The skin is searched by slot index and attachment name, and returns a pointer to the common
    // base. The cast checks nothing: it is right only because the document gives "plain" the type
    // "mesh", and the same goes for the casts below.
    auto* plain = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 0, "plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->super.bones, nullptr);
    EXPECT_EQ(plain->super.verticesCount, 8);
    EXPECT_EQ(plain->trianglesCount, 6);
    auto* weighted = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 0, "weighted"));
    // Each of the four weighted vertices is written as bone count, bone index, x, y and weight.
    // The count and index go to bones, giving 4 * 2 = 8 entries that are all 1 here. The x, y and
    // weight go to vertices, giving 4 * 3 = 12. The world length counts only x and y, so it is 4 *
    // 2 = 8.
    EXPECT_EQ(std::vector<int>(weighted->super.bones, weighted->super.bones + weighted->super.bonesCount),
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(weighted->super.verticesCount, 12);
    EXPECT_EQ(weighted->super.worldVerticesLength, 8);
    auto* link = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 0, "link"));
    EXPECT_EQ(link->parentMesh, plain);
    EXPECT_EQ(link->super.deformAttachment, &link->super.super);   // "deform": false
    // The pointers are compared, not the contents: the linked mesh uses its parent's triangle
    // array itself.
    EXPECT_EQ(link->triangles, plain->triangles);
    // The uvs are the link's own, because it shows another region. Element 2 is the u of the
    // second vertex, written as 1 in "plain", which lands on the right edge of "hand": (32 + 16) /
    // 64 = 0.75.
    EXPECT_FLOAT_EQ(link->uvs[2], 48.0f / 64);   // the hand region's u2
    auto* region = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(skin, 0, "body"));
    // The region is 32 wide and centred on its origin, so its left edge lies at -32 / 2.
    EXPECT_EQ(region->offset[0], -16);
    EXPECT_EQ(reinterpret_cast<spPointAttachment*>(spSkin_getAttachment(skin, 0, "spot"))->x, 3);

    d = l.Read(R"({"bones": [{"name": "root"}], "skins": [{"name": "default"}, {"name": "default"}]})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->defaultSkin, d->skins[1]);   // the later "default"
}

TEST(SkeletonJsonLoader, Animations)
{
    Loader l;
    const std::string doc = R"({
"bones": [{"name": "root"}],
"slots": [{"name": "a", "bone": "root"}, {"name": "b", "bone": "root"}, {"name": "c", "bone": "root"}, {"name": "d", "bone": "root"}],
"skins": [{"name": "default", "attachments": {"a": {"m": {"type": "mesh", "path": "body", "uvs": [0,0,1,0,1,1,0,1],
   "triangles": [0,1,2], "vertices": [1,2,3,4,5,6,7,8]}}}}],
"events": {"hit": {"int": 3, "audio": "hit.ogg"}},
"animations": {
 "walk": {
  "slots": {"a": {"rgba": [{"color": "ff0000ff"}, {"time": 1}, {"time": 2}]}},
  "bones": {"root": {
    "rotate": [{"value": 0, "curve": "stepped"}, {"time": 1, "value": 90}],
    "translate": [{"x": 1, "y": 2, "curve": [0.25, 10, 0.75, 20, 0.25, 30, 0.75, 40]}, {"time": 2.5, "x": 5}],
    "translatex": [{"value": 4, "x": 99}]
  }},
  "deform": {"default": {"a": {"m": [{"offset": 4, "vertices": [10, 20]}]}}},
  "drawOrder": [{"offsets": [{"slot": "a", "offset": 2}]}, {"time": 1}],
  "events": [{"name": "hit", "balance": -0.5}]
 },
 "empty": {}
}})";
    spSkeletonData* d = l.Read(doc, 2);
    ASSERT_NE(d, nullptr) << l.Error();
    const spAnimation* walk = spSkeletonData_findAnimation(d, "walk");
    ASSERT_NE(walk, nullptr);
    // The duration is the latest key time of all the timelines: the translate key at 2.5 outlasts
    // the colour key at 2.
    EXPECT_FLOAT_EQ(walk->duration, 2.5f);
    EXPECT_EQ(spSkeletonData_findAnimation(d, "empty")->duration, 0);
    spTimeline* const* t = walk->timelines->items;
    // The indices used below follow from this order: colour, rotate, translate, translatex,
    // deform, draw order, events.
    ASSERT_EQ(walk->timelines->size, 7);   // slots, bones, deform, draw order, events
    EXPECT_EQ(t[0]->type, SP_TIMELINE_RGBA);
    // Room for curves is set aside for every key and channel, though no key here has a curve: 3
    // keys times 4 colour channels make 12, after one entry for each key.
    EXPECT_EQ(reinterpret_cast<spCurveTimeline*>(t[0])->curves->size, 3 + 12 * SP_BEZIER_SIZE);
    EXPECT_EQ(reinterpret_cast<spCurveTimeline*>(t[1])->curves->items[0], SP_CURVE_STEPPED);
    const float* curves = reinterpret_cast<spCurveTimeline*>(t[2])->curves->items;
    // The curve array starts with one entry per key, so with two keys the first curve's samples
    // begin at index 2, and that offset is added to the type. The y channel's samples follow
    // SP_BEZIER_SIZE later, and the + 1 below picks the y of its first sample.
    EXPECT_EQ(curves[0], SP_CURVE_BEZIER + 2);
    // The second channel's Bézier starts at y = 2 * 2 and aims at cy1 = 30 * 2.
    EXPECT_GT(curves[2 + SP_BEZIER_SIZE + 1], 4);
    // A single-axis timeline reads "value" and ignores "x", so the 99 has no effect. Item 0 is the
    // key's time and item 1 its value, 4 * 2 = 8.
    EXPECT_EQ(t[3]->frames->items[1], 8);   // "value" 4, scaled
    const spDeformTimeline* deform = reinterpret_cast<spDeformTimeline*>(t[4]);
    // For an unweighted mesh the key holds whole positions, setup plus change. "offset" counts
    // numbers, not vertices, so the two changes go to elements 4 and 5: 5 * 2 + 10 * 2 = 30 and 6
    // * 2 + 20 * 2 = 52.
    EXPECT_EQ(std::vector<float>(deform->frameVertices[0], deform->frameVertices[0] + 8),
              (std::vector<float>{2, 4, 6, 8, 10 + 20, 12 + 40, 14, 16}));   // all scaled by 2
    const spDrawOrderTimeline* order = reinterpret_cast<spDrawOrderTimeline*>(t[5]);
    // Slot "a" moves from place 0 to 0 + 2 = 2, and the slots without an offset fill the free
    // places in their old order: b, c, a, d.
    EXPECT_EQ(std::vector<int>(order->drawOrders[0], order->drawOrders[0] + 4), (std::vector<int>{1, 2, 0, 3}));
    // A key without offsets is stored as null, not as the list 0, 1, 2, 3, so code reading draw
    // orders has to expect null.
    EXPECT_EQ(order->drawOrders[1], nullptr);
    const spEvent* hit = reinterpret_cast<spEventTimeline*>(t[6])->events[0];
    // The key gives no "int", so the value comes from the event's definition, while balance is the
    // key's own.
    EXPECT_EQ(hit->intValue, 3);
    EXPECT_EQ(hit->balance, -0.5f);

    // Empty draw-order and event arrays make no timeline: the animation lasts as its others.
    spSkeletonData* quiet = l.Read(R"({"bones": [{"name": "root"}], "slots": [{"name": "a", "bone": "root"}],
"animations": {"w": {"bones": {"root": {"rotate": [{"time": 0.5, "value": 1}]}}, "drawOrder": [], "events": []}}})");
    ASSERT_NE(quiet, nullptr) << l.Error();
    const spAnimation* w = spSkeletonData_findAnimation(quiet, "w");
    ASSERT_EQ(w->timelines->size, 1);
    EXPECT_EQ(w->timelines->items[0]->type, SP_TIMELINE_ROTATE);
    EXPECT_FLOAT_EQ(w->duration, 0.5f);
}

TEST(SkeletonJsonLoader, ErrorsNameWhatIsMissing)
{
    // The error is the whole expected message, compared exactly, not a part to be searched for.
    struct Case {
        const char* doc;
        const char* error;
    };
    // Most rows break one thing in a small document. An attachment without a type is a region, and
    // without a path its own name is looked up, hence "Region not found: q". In [1, 9, 0, 0, 1]
    // the list is too long for two plain points, so it reads as weighted: one bone, index 9, in a
    // skeleton with one bone. A path of 6 vertices has 6 / 3 = 2 curves and needs two lengths. A
    // translate curve needs 4 numbers for each of its 2 values, not 3. Slot "t" at 1 + 5 = 6 lies
    // beyond two slots.
    const Case cases[] = {
        {R"({"bones": [{"name": "a", "parent": "ghost"}]})", "Parent bone not found: ghost"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "Slot bone not found: b"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["a"], "target": "t"}]})", "Target bone not found: t"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "blob"}}}}]})",
         "Unknown attachment type: blob"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {}}}}]})",
         "Region not found: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "linkedmesh", "path": "body", "parent": "p", "skin": "nope"}}}}]})",
         "Skin not found: nope"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "default", "attachments": {"s": {"q": {"type": "linkedmesh", "path": "body", "parent": "p"}}}}]})",
         "Parent mesh not found: p"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 9, 0, 0, 1]}}}}]})",
         "Invalid vertices of attachment: q"},
        // A triangle naming a vertex the mesh lacks, or a bone the skeleton lacks.
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "Invalid mesh: q"},
        // Missing uvs or triangles, a half uv pair, a cut triangle.
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "mesh", "path": "body", "triangles": [0, 1, 2], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "Invalid mesh: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "Invalid mesh: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1, 0], "triangles": [0, 1, 2], "vertices": [0, 0, 1, 0, 1, 1, 0]}}}}]})",
         "Invalid mesh: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2, 0], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "Invalid mesh: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 7, 0, 0, 1]}}}}]})",
         "Invalid vertices of attachment: q"},
        // A path of two curves with one length.
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "x", "attachments": {"s": {"q": {"type": "path", "vertexCount": 6, "vertices": [0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0], "lengths": [1]}}}}]})",
         "Invalid path lengths: q"},
        // A linked mesh can only borrow a mesh's vertices.
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "default", "attachments": {"s": {"p": {"path": "body"}, "q": {"type": "linkedmesh", "path": "body", "parent": "p"}}}}]})",
         "Parent mesh not found: p"},
        // A curve with fewer numbers than the key's values.
        {R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"a": {"translate": [{"curve": [0, 0, 1]}, {"time": 1}]}}}}})",
         "Invalid curve of timeline"},
        {R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"a": {"spin": [{}]}}}}})", "Invalid timeline type for a bone: spin"},
        {R"({"bones": [{"name": "a"}], "animations": {"w": {"events": [{"name": "e"}]}}})", "Event not found: e"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}, {"name": "t", "bone": "a"}], "animations": {"w": {"drawOrder": [{"offsets": [{"slot": "t", "offset": 5}]}]}}})",
         "Invalid draw order offset of slot: t"},
        {R"({"bones": [{"name": "a"} )", "Invalid skeleton JSON: "},
        // A deform over an attachment that has no vertices.
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "default", "attachments": {"s": {"body": {}, "pt": {"type": "point"}}}}], "animations": {"w": {"deform": {"default": {"s": {"body": [{}]}}}}}})",
         "Attachment not found: body"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "default", "attachments": {"s": {"body": {}, "pt": {"type": "point"}}}}], "animations": {"w": {"deform": {"default": {"s": {"pt": [{}]}}}}}})",
         "Attachment not found: pt"},
    };
    // One loader serves all the rows, so this also checks that each failure replaces the message
    // of the one before and leaves the reader usable.
    Loader l;
    for (const Case& c : cases) {
        // Adds the document to any failure message in this pass, since the line number alone would
        // not tell which row failed.
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(l.Read(c.doc), nullptr);
        EXPECT_EQ(l.Error(), c.error);
    }
    EXPECT_NE(l.Read(R"({"bones": [{"name": "a"}]})"), nullptr);
    EXPECT_EQ(l.json->error, nullptr);   // a good read clears the last error
    // Called directly because Read takes text, not a path. The result is null, so nothing more
    // needs disposing, and l.data still holds the good document for the destructor.
    EXPECT_EQ(spSkeletonJson_readSkeletonDataFile(l.json, "missing.json"), nullptr);
    EXPECT_EQ(l.Error(), "Unable to read skeleton file: missing.json");
}

}  // namespace

namespace {

// The fuzz seed that uses every part of the format loads and plays.
TEST(SkeletonJsonLoader, TheFullSeedLoadsAndPlays)
{
    // The path is relative to the test data directory, so the seed has to stay at this place in
    // the source tree. Binary mode keeps its bytes unchanged on Windows.
    FILE* f = std::fopen((std::string(TW_TEST_DATA) + "/../../fuzz/corpus/skeleton_document/setup").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[4096];
    // The buffer has no terminator, so exactly n bytes are appended each time. A file of 5000
    // bytes arrives as 4096, then 904, and the next read returns 0 and ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    // Unlike in kAtlas, "hand" is rotated by 90 degrees on the page, so the seed is also read with
    // a turned region.
    const char atlasText[] = "page.png\nsize: 64, 64\nbody\nbounds: 0, 0, 32, 32\nhand\nbounds: 32, 0, 16, 16\nrotate: 90\n";
    spAtlas* atlas = spAtlas_create(atlasText, int(std::strlen(atlasText)), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.c_str());
    ASSERT_NE(data, nullptr) << json->error;
    EXPECT_EQ(data->animationsCount, 1);
    // This count is tied to the seed file: adding or removing a timeline there means changing it
    // here.
    EXPECT_EQ(data->animations[0]->timelines->size, 12);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}

}  // namespace
