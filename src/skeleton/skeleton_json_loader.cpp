// The skeleton document reader. Counts, indices and names a document gives are checked
// where they are read: a damaged one refuses the document with an error naming the
// attachment, slot or timeline, where trusted it would be read or written outside
// the arrays it names.
#include "skeleton_json_loader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "skeletal_json.h"
#include "skeleton_animation.h"
#include "skeleton_atlas.h"
#include "skeleton_attachments.h"
#include "skeleton_data.h"
#include "skeleton_skin.h"
#include "skeleton_timelines.h"

namespace {

// A mesh that borrows its geometry from another mesh. Attachment queues one of these when a mesh
// has a "parent" key, and LinkedMeshes resolves the queue once all skins are read, because the
// parent may sit in a skin that comes later in the document. The mesh itself belongs to the skin
// it was stored in. parent and skin point into the parsed document, so an entry has no meaning
// once that document is disposed.
struct LinkedMesh {
    const char* parent;   // borrowed from the document being read
    const char* skin;
    int slotIndex;
    spMeshAttachment* mesh;
    bool inheritDeform;
};

// The loader's real allocation behind the public spSkeletonJson. super has to stay the first
// member, because Impl turns a pointer to it back into a pointer to the whole struct. The list is
// held by pointer since the struct comes from SP_CALLOC, which runs no constructors.
struct JsonImpl {
    spSkeletonJson super;
    int ownsLoader;
    std::vector<LinkedMesh>* linkedMeshes;
};

// Valid only for loaders made by MakeJson, since a bare spSkeletonJson has no ownsLoader or
// linkedMeshes behind it.
JsonImpl* Impl(spSkeletonJson* j) { return reinterpret_cast<JsonImpl*>(j); }

// Null equals nothing, not even another null, so a missing key falls through a chain of Same tests
// to its last choice.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Value 0 to 15 of one hex digit in either case, or -1 for any other character, the terminator
// included.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Component i of a hex colour text, or -1 when the pair is missing or not hex.
float ColourComponent(const char* text, int i)
{
    // Component i takes characters 2i and 2i+1, so the text must have at least 2i+2 of them. A
    // six-digit colour therefore yields red, green and blue, and -1 for alpha.
    if (text == nullptr || std::strlen(text) < size_t(2 * i + 2)) return -1;
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return -1;
    // For "ff8000ff", component 1 is the pair "80": 8 * 16 + 0 = 128, and 128 / 255 is about
    // 0.502.
    return float(hi * 16 + lo) / 255.0f;
}

// Components come in the order red, green, blue, alpha. Each one is judged by itself, so a bad
// pair gives -1 in its own place and leaves the others as read.
spColor Colour(const char* text)
{
    return {ColourComponent(text, 0), ColourComponent(text, 1), ColourComponent(text, 2), ColourComponent(text, 3)};
}

// One read of one document: builds into data, and on the first error sets the
// loader's message and returns false all the way up.
class Reading {
public:
    // The scale is copied here, so a change to json->scale takes effect with the next read and not
    // in the middle of one.
    Reading(spSkeletonJson* json, spSkeletonData* data) : m_json(json), m_data(data), m_scale(json->scale) {}

    // Returns false so that a caller can write "return Fail(...)", or use "!Fail(...)" as a
    // condition that is true and records the message on the way. The subject is usually a name
    // from the document; a null one adds nothing to the message.
    bool Fail(const char* message, const char* subject = nullptr)
    {
        // The text is built as a copy before the old error is freed. The stored message thus owes
        // nothing to the document, which is disposed before the caller gets to read it.
        std::string text = message;
        if (subject != nullptr) text += subject;
        // The subject can be a whole document, as for a root that is no object, so the message is
        // held to 255 characters.
        if (text.size() > 255) text.resize(255);
        SP_FREE(m_json->error);
        m_json->error = _spStrdup(text.c_str());
        return false;
    }

    // Skeleton and Animation return with the error already set when they fail. What had been added
    // to the data by then stays there, and the entry point disposes it with the data.
    bool Skeleton(Json* root);
    spAnimation* Animation(Json* map);

private:
    bool Bones(Json* bones);
    bool Slots(Json* slots);
    bool IkConstraints(Json* list);
    bool TransformConstraints(Json* list);
    bool PathConstraints(Json* list);
    bool Skins(Json* skins);
    bool SkinAttachments(spSkin* skin, Json* attachments);
    bool Attachment(spSkin* skin, int slotIndex, Json* map);
    bool Vertices(Json* map, spVertexAttachment* attachment, int verticesLength, const char* name);
    bool LinkedMeshes();
    bool Events(Json* events);

    // Animations.
    bool SlotTimelines(Json* slots, spTimelineArray* timelines);
    bool BoneTimelines(Json* bones, spTimelineArray* timelines);
    bool ConstraintTimelines(Json* map, spTimelineArray* timelines);
    bool DeformTimelines(Json* deform, spTimelineArray* timelines);
    bool DrawOrderTimeline(Json* drawOrder, spTimelineArray* timelines);
    bool EventTimeline(Json* events, spTimelineArray* timelines);
    // bezier is the running number of the next bezier in the timeline. It goes up by one for each
    // channel of each key that has a numeric curve, so a caller keeps one counter for a whole
    // timeline and passes it to every call.
    bool Curve(Json* curve, spTimeline* timeline, int& bezier, int frame, int value, float time1, float time2, float value1,
               float value2, float scale);
    bool Timeline1(Json* keys, spCurveTimeline* timeline, float defaultValue, float scale, const char* valueName = "value");
    bool Timeline2(Json* keys, spCurveTimeline* timeline, const char* name1, const char* name2, float defaultValue,
                   float scale);

    template <class T>
    static T** Array(int count)
    {
        // Zeroed pointers, with room for at least one, so an empty list still gets an array. The
        // callers size it by the number of entries in the document and raise the matching count as
        // each entry is finished, so the count covers filled places only.
        return SP_CALLOC(T*, count > 0 ? count : 1);
    }

    spSkeletonJson* m_json;
    spSkeletonData* m_data;
    // Multiplies lengths and positions. Angles, scale factors, mixes and times are left as the
    // document has them.
    float m_scale;
};

// ---------------------------------------------------------------- setup data

bool Reading::Skeleton(Json* root)
{
    // The section is optional; without it these fields keep what spSkeletonData_create gave them.
    if (Json* skeleton = Json_getItem(root, "skeleton")) {
        // Texts are duplicated because the parsed document is disposed before the data is handed
        // to the caller.
        m_data->hash = _spStrdup(Json_getString(skeleton, "hash", nullptr));
        m_data->version = _spStrdup(Json_getString(skeleton, "ostrel", nullptr));
        m_data->x = Json_getFloat(skeleton, "x", 0);
        m_data->y = Json_getFloat(skeleton, "y", 0);
        m_data->width = Json_getFloat(skeleton, "width", 0);
        m_data->height = Json_getFloat(skeleton, "height", 0);
        m_data->fps = Json_getFloat(skeleton, "fps", 30);
        m_data->imagesPath = _spStrdup(Json_getString(skeleton, "images", nullptr));
        m_data->audioPath = _spStrdup(Json_getString(skeleton, "audio", nullptr));
    }
    // The order follows the references: slots name bones, constraints name bones and slots, and
    // skins name bones, constraints and slots. Linked meshes come after every skin, and animations
    // after all of these, since their timelines look up slots, bones, constraints, attachments and
    // events. Moving a section ahead of one it names would make its lookups fail. The || chain
    // stops at the first failure, whose message is the one kept.
    if (!Bones(Json_getItem(root, "bones")) || !Slots(Json_getItem(root, "slots")) ||
        !IkConstraints(Json_getItem(root, "ik")) || !TransformConstraints(Json_getItem(root, "transform")) ||
        !PathConstraints(Json_getItem(root, "path")) || !Skins(Json_getItem(root, "skins")) || !LinkedMeshes() ||
        !Events(Json_getItem(root, "events")))
        return false;
    if (Json* animations = Json_getItem(root, "animations")) {
        m_data->animations = Array<spAnimation>(animations->size);
        for (Json* map = animations->child; map != nullptr; map = map->next) {
            spAnimation* animation = Animation(map);
            // Animation has set the message and released its own timelines; the animations already
            // counted go with the data.
            if (animation == nullptr) return false;
            m_data->animations[m_data->animationsCount++] = animation;
        }
    }
    return true;
}

// Reads the bones in document order. A parent is searched among the bones already stored, so it
// has to come before its children. The resulting array has each parent at a lower index than its
// children.
bool Reading::Bones(Json* bones)
{
    if (bones == nullptr) return true;
    m_data->bones = Array<spBoneData>(bones->size);
    for (Json* map = bones->child; map != nullptr; map = map->next) {
        spBoneData* parent = nullptr;
        if (const char* parentName = Json_getString(map, "parent", nullptr)) {
            // Searches only the bones added so far: a bone naming itself or a later one as its
            // parent is refused. A bone without a "parent" key keeps a null parent.
            parent = spSkeletonData_findBone(m_data, parentName);
            if (parent == nullptr) return Fail("Parent bone not found: ", parentName);
        }
        // The bone's index is the count before it is added, which is also its place in the array.
        // Weighted vertices and bone timelines refer to bones by this index.
        spBoneData* bone = spBoneData_create(m_data->bonesCount, Json_getString(map, "name", nullptr), parent);
        bone->length = Json_getFloat(map, "length", 0) * m_scale;
        bone->x = Json_getFloat(map, "x", 0) * m_scale;
        bone->y = Json_getFloat(map, "y", 0) * m_scale;
        bone->rotation = Json_getFloat(map, "rotation", 0);
        bone->scaleX = Json_getFloat(map, "scaleX", 1);
        bone->scaleY = Json_getFloat(map, "scaleY", 1);
        bone->shearX = Json_getFloat(map, "shearX", 0);
        bone->shearY = Json_getFloat(map, "shearY", 0);
        const char* transform = Json_getString(map, "transform", "normal");
        // A missing key reads as "normal", and an unknown word ends up as the normal mode too,
        // without an error.
        bone->transformMode = Same(transform, "onlyTranslation")          ? SP_TRANSFORMMODE_ONLYTRANSLATION
                              : Same(transform, "noRotationOrReflection") ? SP_TRANSFORMMODE_NOROTATIONORREFLECTION
                              : Same(transform, "noScale")                ? SP_TRANSFORMMODE_NOSCALE
                              : Same(transform, "noScaleOrReflection")    ? SP_TRANSFORMMODE_NOSCALEORREFLECTION
                                                                          : SP_TRANSFORMMODE_NORMAL;
        bone->skinRequired = Json_getInt(map, "skin", 0) != 0;
        if (const char* colour = Json_getString(map, "color", nullptr)) bone->color = Colour(colour);
        m_data->bones[m_data->bonesCount++] = bone;
    }
    return true;
}

// Reads the slots in document order, each tied to a bone that must exist. A slot's index is its
// place in the array, and attachments, slot timelines and draw orders all use that index.
bool Reading::Slots(Json* slots)
{
    if (slots == nullptr) return true;
    m_data->slots = Array<spSlotData>(slots->size);
    for (Json* map = slots->child; map != nullptr; map = map->next) {
        const char* boneName = Json_getString(map, "bone", nullptr);
        spBoneData* bone = spSkeletonData_findBone(m_data, boneName);
        // Checked before the slot is created, so there is nothing to release on this path.
        if (bone == nullptr) return Fail("Slot bone not found: ", boneName);
        spSlotData* slot = spSlotData_create(m_data->slotsCount, Json_getString(map, "name", nullptr), bone);
        if (const char* colour = Json_getString(map, "color", nullptr)) {
            const spColor c = Colour(colour);
            spColor_setFromFloats(&slot->color, c.r, c.g, c.b, c.a);
        }
        // The dark colour is allocated only when the key is there, so a null darkColor marks a
        // slot without a second tint colour.
        if (const char* dark = Json_getString(map, "dark", nullptr)) {
            const spColor c = Colour(dark);
            slot->darkColor = spColor_create();
            spColor_setFromFloats(slot->darkColor, c.r, c.g, c.b, c.a);
        }
        Json* attachment = Json_getItem(map, "attachment");
        if (attachment != nullptr) spSlotData_setAttachmentName(slot, attachment->valueString);
        const char* blend = Json_getString(map, "blend", nullptr);
        // A missing or unknown blend word gives normal blending.
        slot->blendMode = Same(blend, "additive")   ? SP_BLEND_MODE_ADDITIVE
                          : Same(blend, "multiply") ? SP_BLEND_MODE_MULTIPLY
                          : Same(blend, "screen")   ? SP_BLEND_MODE_SCREEN
                                                    : SP_BLEND_MODE_NORMAL;
        m_data->slots[m_data->slotsCount++] = slot;
    }
    return true;
}

// The constraint's "bones" by name, into bones/bonesCount; false with the error set.
template <class C>
bool ConstraintBones(Reading& r, spSkeletonData* data, Json* map, C* c, const char* error)
{
    // A missing "bones" key counts as an empty list: the constraint then gets a one-place array
    // and a count of 0.
    Json* bones = Json_getItem(map, "bones");
    const int count = bones != nullptr ? bones->size : 0;
    c->bones = SP_CALLOC(spBoneData*, count > 0 ? count : 1);
    for (Json* name = bones != nullptr ? bones->child : nullptr; name != nullptr; name = name->next) {
        spBoneData* bone = spSkeletonData_findBone(data, name->valueString);
        // The constraint is not in the data yet, so the caller has to dispose it after this
        // failure, together with the bones array it has just been given.
        if (bone == nullptr) return r.Fail(error, name->valueString);
        c->bones[c->bonesCount++] = bone;
    }
    return true;
}

// The IK, transform and path readers share one shape: create the constraint, resolve its bones and
// target, then read the numbers. A constraint enters the data only when it is complete, so a
// failure before that point must dispose it by hand.
bool Reading::IkConstraints(Json* list)
{
    if (list == nullptr) return true;
    m_data->ikConstraints = Array<spIkConstraintData>(list->size);
    for (Json* map = list->child; map != nullptr; map = map->next) {
        spIkConstraintData* c = spIkConstraintData_create(Json_getString(map, "name", nullptr));
        c->order = Json_getInt(map, "order", 0);
        c->skinRequired = Json_getInt(map, "skin", 0) != 0;
        const char* targetName = Json_getString(map, "target", nullptr);
        c->target = spSkeletonData_findBone(m_data, targetName);
        // The bones are checked first, so a constraint with both a bad bone and a bad target
        // reports the bone. Fail returns false, which makes !Fail true: the second part records
        // the missing target and enters the branch in one step.
        if (!ConstraintBones(*this, m_data, map, c, "IK bone not found: ") ||
            (c->target == nullptr && !Fail("Target bone not found: ", targetName))) {
            spIkConstraintData_dispose(c);
            return false;
        }
        // Stored as a sign rather than a flag: a missing or non-zero value gives 1, and zero gives
        // -1.
        c->bendDirection = Json_getInt(map, "bendPositive", 1) ? 1 : -1;
        c->compress = Json_getInt(map, "compress", 0) != 0;
        c->stretch = Json_getInt(map, "stretch", 0) != 0;
        c->uniform = Json_getInt(map, "uniform", 0) != 0;
        c->mix = Json_getFloat(map, "mix", 1);
        // Softness is a distance and follows the loader's scale; mix is a proportion and does not.
        c->softness = Json_getFloat(map, "softness", 0) * m_scale;
        m_data->ikConstraints[m_data->ikConstraintsCount++] = c;
    }
    return true;
}

// As IkConstraints, with offsets and six mixes. Only the x and y offsets are distances and take
// the loader's scale; rotation, scale and shear offsets stay as written.
bool Reading::TransformConstraints(Json* list)
{
    if (list == nullptr) return true;
    m_data->transformConstraints = Array<spTransformConstraintData>(list->size);
    for (Json* map = list->child; map != nullptr; map = map->next) {
        spTransformConstraintData* c = spTransformConstraintData_create(Json_getString(map, "name", nullptr));
        c->order = Json_getInt(map, "order", 0);
        c->skinRequired = Json_getInt(map, "skin", 0) != 0;
        const char* targetName = Json_getString(map, "target", nullptr);
        c->target = spSkeletonData_findBone(m_data, targetName);
        if (!ConstraintBones(*this, m_data, map, c, "Transform bone not found: ") ||
            (c->target == nullptr && !Fail("Target bone not found: ", targetName))) {
            spTransformConstraintData_dispose(c);
            return false;
        }
        c->local = Json_getInt(map, "local", 0) != 0;
        c->relative = Json_getInt(map, "relative", 0) != 0;
        c->offsetRotation = Json_getFloat(map, "rotation", 0);
        c->offsetX = Json_getFloat(map, "x", 0) * m_scale;
        c->offsetY = Json_getFloat(map, "y", 0) * m_scale;
        c->offsetScaleX = Json_getFloat(map, "scaleX", 0);
        c->offsetScaleY = Json_getFloat(map, "scaleY", 0);
        c->offsetShearY = Json_getFloat(map, "shearY", 0);
        c->mixRotate = Json_getFloat(map, "mixRotate", 1);
        c->mixX = Json_getFloat(map, "mixX", 1);
        // A missing y mix follows the x mix read just before it, so the order of these lines
        // matters. With "mixX" 0.5 and no "mixY", both become 0.5; with neither, both become 1.
        // The scale mixes below work the same way.
        c->mixY = Json_getFloat(map, "mixY", c->mixX);
        c->mixScaleX = Json_getFloat(map, "mixScaleX", 1);
        c->mixScaleY = Json_getFloat(map, "mixScaleY", c->mixScaleX);
        c->mixShearY = Json_getFloat(map, "mixShearY", 1);
        m_data->transformConstraints[m_data->transformConstraintsCount++] = c;
    }
    return true;
}

// As the other constraint readers, except that the target is a slot, the one that shows the path
// attachment, and not a bone. The modes are read before position and spacing because they decide
// whether those numbers are distances.
bool Reading::PathConstraints(Json* list)
{
    if (list == nullptr) return true;
    m_data->pathConstraints = Array<spPathConstraintData>(list->size);
    for (Json* map = list->child; map != nullptr; map = map->next) {
        spPathConstraintData* c = spPathConstraintData_create(Json_getString(map, "name", nullptr));
        c->order = Json_getInt(map, "order", 0);
        c->skinRequired = Json_getInt(map, "skin", 0) != 0;
        const char* targetName = Json_getString(map, "target", nullptr);
        c->target = spSkeletonData_findSlot(m_data, targetName);
        if (!ConstraintBones(*this, m_data, map, c, "Path bone not found: ") ||
            (c->target == nullptr && !Fail("Target slot not found: ", targetName))) {
            spPathConstraintData_dispose(c);
            return false;
        }
        const char* position = Json_getString(map, "positionMode", "percent");
        // A missing key means percent, while any word other than "percent" means fixed.
        c->positionMode = Same(position, "percent") ? SP_POSITION_MODE_PERCENT : SP_POSITION_MODE_FIXED;
        const char* spacing = Json_getString(map, "spacingMode", "length");
        // A missing key means length; a word matching none of the three tests means proportional.
        c->spacingMode = Same(spacing, "length")    ? SP_SPACING_MODE_LENGTH
                         : Same(spacing, "fixed")   ? SP_SPACING_MODE_FIXED
                         : Same(spacing, "percent") ? SP_SPACING_MODE_PERCENT
                                                    : SP_SPACING_MODE_PROPORTIONAL;
        const char* rotate = Json_getString(map, "rotateMode", "tangent");
        c->rotateMode = Same(rotate, "chain")        ? SP_ROTATE_MODE_CHAIN
                        : Same(rotate, "chainScale") ? SP_ROTATE_MODE_CHAIN_SCALE
                                                     : SP_ROTATE_MODE_TANGENT;
        c->offsetRotation = Json_getFloat(map, "rotation", 0);
        c->position = Json_getFloat(map, "position", 0);
        // A fixed position is a distance along the path, a percent position a fraction of it. At a
        // loader scale of 0.5, a fixed 100 becomes 50, while a percent 0.25 stays 0.25.
        if (c->positionMode == SP_POSITION_MODE_FIXED) c->position *= m_scale;
        c->spacing = Json_getFloat(map, "spacing", 0);
        // Length and fixed spacing are distances; percent and proportional spacing are left
        // unscaled.
        if (c->spacingMode == SP_SPACING_MODE_LENGTH || c->spacingMode == SP_SPACING_MODE_FIXED) c->spacing *= m_scale;
        c->mixRotate = Json_getFloat(map, "mixRotate", 1);
        c->mixX = Json_getFloat(map, "mixX", 1);
        c->mixY = Json_getFloat(map, "mixY", c->mixX);
        m_data->pathConstraints[m_data->pathConstraintsCount++] = c;
    }
    return true;
}

// Reads each skin in two steps: first the bones and constraints it lists, then its attachments.
// The skin enters the data between the two, and that moment decides who releases it on failure.
bool Reading::Skins(Json* skins)
{
    if (skins == nullptr) return true;
    m_data->skins = Array<spSkin>(skins->size);
    for (Json* map = skins->child; map != nullptr; map = map->next) {
        spSkin* skin = spSkin_create(Json_getString(map, "name", ""));
        struct Names {
            const char* key;
            const char* error;
        };
        // The first letter of the key selects the lookup below. The four keys start with different
        // letters, and a fifth one would have to keep that true or change the tests.
        const Names lists[] = {{"bones", "Skin bone constraint not found: "},
                               {"ik", "Skin IK constraint not found: "},
                               {"path", "Skin path constraint not found: "},
                               {"transform", "Skin transform constraint not found: "}};
        for (const Names& list : lists) {
            Json* names = Json_getItem(map, list.key);
            for (Json* n = names != nullptr ? names->child : nullptr; n != nullptr; n = n->next) {
                const char* name = n->valueString;
                bool found = false;
                if (list.key[0] == 'b') {
                    // The comma expression adds the bone and then yields true, so found is set
                    // exactly when the lookup gave something. The other branches use the same
                    // form.
                    if (spBoneData* b = spSkeletonData_findBone(m_data, name)) found = (spBoneDataArray_add(skin->bones, b), true);
                } else if (list.key[0] == 'i') {
                    if (spIkConstraintData* c = spSkeletonData_findIkConstraint(m_data, name))
                        found = (spIkConstraintDataArray_add(skin->ikConstraints, c), true);
                } else if (list.key[0] == 'p') {
                    if (spPathConstraintData* c = spSkeletonData_findPathConstraint(m_data, name))
                        found = (spPathConstraintDataArray_add(skin->pathConstraints, c), true);
                } else if (spTransformConstraintData* c = spSkeletonData_findTransformConstraint(m_data, name)) {
                    found = (spTransformConstraintDataArray_add(skin->transformConstraints, c), true);
                }
                if (!found) {
                    // The skin is still outside the data here, so disposing the data would not
                    // reach it.
                    spSkin_dispose(skin);
                    return Fail(list.error, name);
                }
            }
        }
        // From here on the data owns the skin. It is added before its attachments are read, so a
        // failure in SkinAttachments needs no disposal: the skin goes with the data, along with
        // the attachments it already holds.
        m_data->skins[m_data->skinsCount++] = skin;
        // A skin named exactly "default" becomes the one a linked mesh uses when it names no skin.
        if (Same(skin->name, "default")) m_data->defaultSkin = skin;
        if (!SkinAttachments(skin, Json_getItem(map, "attachments"))) return false;
    }
    return true;
}

// The attachments are nested two deep: slot name, then the key the attachment has in this skin.
// Each one is read by Attachment with the slot's index, and the first failure ends the skin.
bool Reading::SkinAttachments(spSkin* skin, Json* attachments)
{
    if (attachments == nullptr) return true;
    for (Json* slotMap = attachments->child; slotMap != nullptr; slotMap = slotMap->next) {
        const spSlotData* slot = spSkeletonData_findSlot(m_data, slotMap->name);
        if (slot == nullptr) return Fail("Slot not found: ", slotMap->name);
        for (Json* map = slotMap->child; map != nullptr; map = map->next)
            if (!Attachment(skin, slot->index, map)) return false;
    }
    return true;
}

// Reads the "vertices" list into one of two layouts. A list of exactly verticesLength numbers is
// plain x, y pairs, and bones stays null; any other length is taken as weighted. verticesLength is
// twice the vertex count. On failure the attachment's own arrays are untouched and the caller
// disposes the attachment.
bool Reading::Vertices(Json* map, spVertexAttachment* attachment, int verticesLength, const char* name)
{
    Json* list = Json_getItem(map, "vertices");
    const int entries = list != nullptr ? list->size : 0;
    attachment->worldVerticesLength = verticesLength;
    // Four vertices make verticesLength 8, so a list of 8 numbers is plain. With one bone per
    // vertex, the weighted form of the same shape has 4 * 5 = 20 numbers and goes on below.
    if (entries == verticesLength) {
        attachment->vertices = SP_CALLOC(float, entries > 0 ? entries : 1);
        attachment->verticesCount = entries;
        int i = 0;
        for (Json* v = list != nullptr ? list->child : nullptr; v != nullptr; v = v->next) {
            attachment->vertices[i++] = m_scale != 1 ? v->valueFloat * m_scale : v->valueFloat;
        }
        return true;
    }
    // Weighted: per vertex a bone count, then that many (bone, x, y, weight).
    std::vector<float> numbers;
    numbers.reserve(size_t(entries));
    for (Json* v = list != nullptr ? list->child : nullptr; v != nullptr; v = v->next) numbers.push_back(v->valueFloat);
    // These are starting sizes for growing arrays, a guess of about three bones a vertex. The
    // exact arrays are made once the real sizes are known.
    spIntArray* bones = spIntArray_create(verticesLength * 3);
    spFloatArray* weights = spFloatArray_create(verticesLength * 3 * 3);
    int vertexCount = 0;
    bool valid = true;
    // A count or bone index no int can hold reads as -1, which is refused below.
    const auto whole = [](float f) { return f >= -2147483648.0f && f < 2147483648.0f ? int(f) : -1; };
    // One vertex written as 2, 0, 10, 20, 0.5, 3, 4, 6, 0.5 has two bones. It gives bones 2, 0, 3
    // and weights 10, 20, 0.5, 4, 6, 0.5: the count stays in front of the bone indices, and the
    // positions and weights go to the other array.
    for (size_t i = 0; i < numbers.size() && valid;) {
        const int n = whole(numbers[i++]);
        // Each bone takes four numbers, so this check covers every read of the loop below; the
        // loop can then step through the list without testing its end again.
        if (n < 0 || numbers.size() - i < size_t(n) * 4) {
            valid = false;
            break;
        }
        spIntArray_add(bones, n);
        for (int k = 0; k < n; ++k) {
            const int bone = whole(numbers[i++]);
            // A bad index does not leave the inner loop, whose reads are already covered. It ends
            // the outer loop, and the whole list is then refused.
            if (bone < 0 || bone >= m_data->bonesCount) valid = false;
            spIntArray_add(bones, bone);
            spFloatArray_add(weights, numbers[i++] * m_scale);
            // The x and y offsets from the bone take the loader's scale; the weight that follows
            // is a proportion and does not.
            spFloatArray_add(weights, numbers[i++] * m_scale);
            spFloatArray_add(weights, numbers[i++]);
        }
        ++vertexCount;
    }
    // Every world vertex needs its group, each naming a bone the skeleton has.
    if (!valid || vertexCount * 2 != verticesLength) {
        spIntArray_dispose(bones);
        spFloatArray_dispose(weights);
        return Fail("Invalid vertices of attachment: ", name);
    }
    // For a weighted attachment, bonesCount counts the per-vertex counts as well as the indices,
    // and verticesCount is three for each bone of each vertex. DeformTimelines relies on that
    // three when it sizes its frames, and takes a non-null bones array as the sign of weighting.
    attachment->bonesCount = bones->size;
    attachment->bones = SP_MALLOC(int32_t, bones->size > 0 ? bones->size : 1);
    std::memcpy(attachment->bones, bones->items, sizeof(int32_t) * size_t(bones->size));
    attachment->verticesCount = weights->size;
    attachment->vertices = SP_MALLOC(float, weights->size > 0 ? weights->size : 1);
    std::memcpy(attachment->vertices, weights->items, sizeof(float) * size_t(weights->size));
    spIntArray_dispose(bones);
    spFloatArray_dispose(weights);
    return true;
}

// Leaves the attachment's colour as it was created when the document gives none.
void SetColour(spColor& to, Json* map)
{
    if (const char* text = Json_getString(map, "color", nullptr)) {
        const spColor c = Colour(text);
        spColor_setFromFloats(&to, c.r, c.g, c.b, c.a);
    }
}

// Makes one attachment through the attachment loader, fills it from the document by its kind and
// stores it in the skin. Until spSkin_setAttachment at the end, nothing else owns the attachment,
// so each early failure in the switch has to dispose it.
bool Reading::Attachment(spSkin* skin, int slotIndex, Json* map)
{
    const char* skinKey = map->name;
    // Each name falls back on the one before it: the key in the skin, then "name", then "path". A
    // key "head" with "name" "head2" and no "path" is stored under "head", while the loader is
    // asked for "head2".
    const char* name = Json_getString(map, "name", skinKey);
    const char* path = Json_getString(map, "path", name);
    const char* typeName = Json_getString(map, "type", "region");
    int type;
    if (Same(typeName, "region")) type = SP_ATTACHMENT_REGION;
    else if (Same(typeName, "mesh")) type = SP_ATTACHMENT_MESH;
    else if (Same(typeName, "linkedmesh")) type = SP_ATTACHMENT_LINKED_MESH;
    else if (Same(typeName, "boundingbox")) type = SP_ATTACHMENT_BOUNDING_BOX;
    else if (Same(typeName, "path")) type = SP_ATTACHMENT_PATH;
    else if (Same(typeName, "clipping")) type = SP_ATTACHMENT_CLIPPING;
    else if (Same(typeName, "point")) type = SP_ATTACHMENT_POINT;
    else return Fail("Unknown attachment type: ", typeName);

    spAttachmentLoader* loader = m_json->attachmentLoader;
    spAttachment* attachment = spAttachmentLoader_createAttachment(loader, skin, type, name, path);
    if (attachment == nullptr) {
        // A null attachment is a failure only when the loader left a message. The message is
        // copied into this loader's own error, since callers read it there.
        if (loader->error1 != nullptr) return Fail(loader->error1, loader->error2);
        return true;   // the loader skips this one
    }
    // Anything built from here is released with the attachment when a key fails.
    const auto failWith = [&](const char* message) {
        spAttachment_dispose(attachment);
        return Fail(message, name);
    };
    // The switch goes by the type of the object the loader made, not by the type asked for. It has
    // no case for a linked mesh, so such a mesh gets its keys read when its object carries the
    // plain mesh type; the "parent" key then tells the two apart.
    switch (attachment->type) {
    case SP_ATTACHMENT_REGION: {
        spRegionAttachment* region = reinterpret_cast<spRegionAttachment*>(attachment);
        region->path = _spStrdup(path);
        region->x = Json_getFloat(map, "x", 0) * m_scale;
        region->y = Json_getFloat(map, "y", 0) * m_scale;
        region->scaleX = Json_getFloat(map, "scaleX", 1);
        region->scaleY = Json_getFloat(map, "scaleY", 1);
        region->rotation = Json_getFloat(map, "rotation", 0);
        // A region without a size is taken as 32 by 32 before scaling; meshes use the same
        // default.
        region->width = Json_getFloat(map, "width", 32) * m_scale;
        region->height = Json_getFloat(map, "height", 32) * m_scale;
        SetColour(region->color, map);
        // The corner offsets are worked out from position, scale, rotation and size, so this has
        // to follow all of those assignments.
        spRegionAttachment_updateOffset(region);
        spAttachmentLoader_configureAttachment(loader, attachment);
        break;
    }
    case SP_ATTACHMENT_MESH: {
        spMeshAttachment* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        mesh->path = _spStrdup(path);
        SetColour(mesh->color, map);
        mesh->width = Json_getFloat(map, "width", 32) * m_scale;
        mesh->height = Json_getFloat(map, "height", 32) * m_scale;
        if (const char* parent = Json_getString(map, "parent", nullptr)) {
            // A linked mesh has no geometry of its own yet, so its UV update and the loader's
            // configure call wait for LinkedMeshes. The attachment itself is still stored in the
            // skin below, which keeps the queued mesh pointer valid. A missing "deform" key means
            // that it follows the parent's deform animation.
            Impl(m_json)->linkedMeshes->push_back(
                {parent, Json_getString(map, "skin", nullptr), slotIndex, mesh, Json_getInt(map, "deform", 1) != 0});
            break;
        }
        Json* uvs = Json_getItem(map, "uvs");
        Json* triangles = Json_getItem(map, "triangles");
        // Pairs of uvs and whole triangles: a half pair or a cut triangle reads past them.
        if (uvs == nullptr || triangles == nullptr || uvs->size % 2 != 0 || triangles->size % 3 != 0)
            return failWith("Invalid mesh: ");
        // Two numbers per vertex in both lists: the UV count fixes the vertex count, and Vertices
        // holds the positions to it. Triangle indices are checked against half of this value, so 8
        // numbers allow indices 0 to 3.
        const int verticesLength = uvs->size;
        mesh->regionUVs = SP_CALLOC(float, verticesLength > 0 ? verticesLength : 1);
        int i = 0;
        for (Json* v = uvs->child; v != nullptr; v = v->next) mesh->regionUVs[i++] = v->valueFloat;
        mesh->trianglesCount = triangles->size;
        mesh->triangles = SP_CALLOC(uint16_t, triangles->size > 0 ? triangles->size : 1);
        i = 0;
        for (Json* t = triangles->child; t != nullptr; t = t->next) {
            // Each index names a vertex of this mesh.
            if (t->valueInt < 0 || t->valueInt >= verticesLength / 2) return failWith("Invalid mesh: ");
            mesh->triangles[i++] = uint16_t(t->valueInt);
        }
        // Vertices has already set its message, so this path disposes the mesh and returns a plain
        // false; going through failWith would replace the message.
        if (!Vertices(map, &mesh->super, verticesLength, name)) {
            spAttachment_dispose(attachment);
            return false;
        }
        mesh->hullLength = Json_getInt(map, "hull", 0);
        if (Json* edges = Json_getItem(map, "edges")) {
            mesh->edgesCount = edges->size;
            mesh->edges = SP_CALLOC(int32_t, edges->size > 0 ? edges->size : 1);
            i = 0;
            for (Json* e = edges->child; e != nullptr; e = e->next) mesh->edges[i++] = e->valueInt;
        }
        // Needs regionUVs, and so comes after the list has been read.
        spMeshAttachment_updateUVs(mesh);
        spAttachmentLoader_configureAttachment(loader, attachment);
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX: {
        spBoundingBoxAttachment* box = reinterpret_cast<spBoundingBoxAttachment*>(attachment);
        // The list holds x and y for each vertex, so the count is doubled for Vertices. A negative
        // count is caught first and never reaches it.
        const int vertexCount = Json_getInt(map, "vertexCount", 0);
        if (vertexCount < 0 || !Vertices(map, &box->super, vertexCount * 2, name)) {
            spAttachment_dispose(attachment);
            // A negative count has no message yet and gets one here, while a failure inside
            // Vertices has already set its own. The name comes from the document, so it can still
            // be used after the attachment is disposed. The path and clipping cases do the same.
            return vertexCount < 0 ? Fail("Invalid vertices of attachment: ", name) : false;
        }
        SetColour(box->color, map);
        spAttachmentLoader_configureAttachment(loader, attachment);
        break;
    }
    case SP_ATTACHMENT_PATH: {
        spPathAttachment* p = reinterpret_cast<spPathAttachment*>(attachment);
        p->closed = Json_getInt(map, "closed", 0) != 0;
        p->constantSpeed = Json_getInt(map, "constantSpeed", 1) != 0;
        const int vertexCount = Json_getInt(map, "vertexCount", 0);
        if (vertexCount < 0 || !Vertices(map, &p->super, vertexCount * 2, name)) {
            spAttachment_dispose(attachment);
            return vertexCount < 0 ? Fail("Invalid vertices of attachment: ", name) : false;
        }
        // Three vertices go to each curve of the path, so 12 vertices need 4 lengths.
        p->lengthsCount = vertexCount / 3;
        p->lengths = SP_CALLOC(float, p->lengthsCount > 0 ? p->lengthsCount : 1);
        Json* lengths = Json_getItem(map, "lengths");
        // One length a curve: fewer would leave the path's curves without theirs.
        if (lengths == nullptr || lengths->size < p->lengthsCount) return failWith("Invalid path lengths: ");
        int i = 0;
        // Lengths are distances and are scaled like the vertices. Entries beyond the needed count
        // are ignored, which keeps the writes inside the array.
        for (Json* l = lengths->child; l != nullptr && i < p->lengthsCount; l = l->next) p->lengths[i++] = l->valueFloat * m_scale;
        SetColour(p->color, map);
        break;
    }
    case SP_ATTACHMENT_POINT: {
        spPointAttachment* point = reinterpret_cast<spPointAttachment*>(attachment);
        point->x = Json_getFloat(map, "x", 0) * m_scale;
        point->y = Json_getFloat(map, "y", 0) * m_scale;
        point->rotation = Json_getFloat(map, "rotation", 0);
        SetColour(point->color, map);
        break;
    }
    case SP_ATTACHMENT_CLIPPING: {
        spClippingAttachment* clip = reinterpret_cast<spClippingAttachment*>(attachment);
        // The slot at which clipping ends is found by name, which works because all slots are read
        // before the skins.
        clip->endSlot = spSkeletonData_findSlot(m_data, Json_getString(map, "end", nullptr));
        const int vertexCount = Json_getInt(map, "vertexCount", 0);
        if (vertexCount < 0 || !Vertices(map, &clip->super, vertexCount * 2, name)) {
            spAttachment_dispose(attachment);
            return vertexCount < 0 ? Fail("Invalid vertices of attachment: ", name) : false;
        }
        SetColour(clip->color, map);
        spAttachmentLoader_configureAttachment(loader, attachment);
        break;
    }
    default: break;
    }
    // Stored under its key in the skin, not under its "name". Linked meshes and deform timelines
    // find it by this key and the slot index. From here the skin owns the attachment.
    spSkin_setAttachment(skin, slotIndex, skinKey, attachment);
    return true;
}

// Gives each queued mesh its parent's geometry, then finishes the steps that Attachment left out
// for it. It has to run before the animations, because a deform timeline reads the vertices of the
// mesh it deforms and a linked mesh has none until now.
bool Reading::LinkedMeshes()
{
    for (const LinkedMesh& link : *Impl(m_json)->linkedMeshes) {
        // A link without a skin name looks in the default skin. The slot is that of the linked
        // mesh itself, so a parent in another slot is not found.
        spSkin* skin = link.skin == nullptr ? m_data->defaultSkin : spSkeletonData_findSkin(m_data, link.skin);
        if (skin == nullptr) return Fail("Skin not found: ", link.skin);
        spAttachment* parent = spSkin_getAttachment(skin, link.slotIndex, link.parent);
        // Only another mesh can lend its vertices.
        if (parent == nullptr || parent->type != SP_ATTACHMENT_MESH || parent == &link.mesh->super.super)
            return Fail("Parent mesh not found: ", link.parent);
        spMeshAttachment* parentMesh = reinterpret_cast<spMeshAttachment*>(parent);
        // The attachment whose deform timelines also move this mesh: the parent when deforms are
        // inherited, otherwise the mesh itself.
        link.mesh->super.deformAttachment = link.inheritDeform ? parent : &link.mesh->super.super;
        // This must come before the UV update, which works on the region UVs taken over from the
        // parent.
        spMeshAttachment_setParentMesh(link.mesh, parentMesh);
        spMeshAttachment_updateUVs(link.mesh);
        spAttachmentLoader_configureAttachment(m_json->attachmentLoader, &link.mesh->super.super);
    }
    return true;
}

// Reads the event definitions, whose names are the keys of the section. Their values serve as
// defaults for the keys of EventTimeline, so they are read before any animation.
bool Reading::Events(Json* events)
{
    if (events == nullptr) return true;
    m_data->events = Array<spEventData>(events->size);
    for (Json* map = events->child; map != nullptr; map = map->next) {
        spEventData* e = spEventData_create(map->name);
        e->intValue = Json_getInt(map, "int", 0);
        e->floatValue = Json_getFloat(map, "float", 0);
        e->stringValue = _spStrdup(Json_getString(map, "string", nullptr));
        // Volume and balance mean something only with a sound, so they are read only when there is
        // an audio path.
        if (const char* audio = Json_getString(map, "audio", nullptr)) {
            e->audioPath = _spStrdup(audio);
            e->volume = Json_getFloat(map, "volume", 1);
            e->balance = Json_getFloat(map, "balance", 0);
        }
        m_data->events[m_data->eventsCount++] = e;
    }
    return true;
}

// ---------------------------------------------------------------- animations

bool Reading::Curve(Json* curve, spTimeline* timeline, int& bezier, int frame, int value, float time1, float time2,
                    float value1, float value2, float scale)
{
    // A text curve holds for the whole key, so a timeline of several channels may come here once
    // per channel and set the same thing again. Any text other than "stepped" leaves the frame's
    // curve as it is.
    if (curve->type == Json_String) {
        if (Same(curve->valueString, "stepped")) spCurveTimeline_setStepped(reinterpret_cast<spCurveTimeline*>(timeline), frame);
        return true;
    }
    // Each channel has four numbers: the time and value of the first handle, then of the second.
    // Channel 1 of a translate key therefore uses entries 4 to 7 of the list, and a list of only
    // four numbers is refused for it.
    const int i = value << 2;
    Json* cx1 = Json_getItemAtIndex(curve, i);
    Json* cy1 = Json_getItemAtIndex(curve, i + 1);
    Json* cx2 = Json_getItemAtIndex(curve, i + 2);
    Json* cy2 = Json_getItemAtIndex(curve, i + 3);
    if (cx1 == nullptr || cy1 == nullptr || cx2 == nullptr || cy2 == nullptr) return Fail("Invalid curve of timeline");
    // The curves array starts with one entry per frame, followed by SP_BEZIER_SIZE numbers for
    // each bezier the timeline was created for. Taking off the frames and dividing gives that
    // bezier count back, which bounds the write below.
    const int beziers = (reinterpret_cast<spCurveTimeline*>(timeline)->curves->size - timeline->frameCount) / SP_BEZIER_SIZE;
    if (bezier >= beziers) return Fail("Invalid curve of timeline");
    // The handle values are scaled like the key values they lie between; the handle times are not
    // scaled. The counter moves on only after all checks have passed.
    spTimeline_setBezier(timeline, bezier++, frame, float(value), time1, value1, cx1->valueFloat, cy1->valueFloat * scale,
                         cx2->valueFloat, cy2->valueFloat * scale, time2, value2);
    return true;
}

// Reads a timeline of one value per key. The keys list must not be empty, because the first key is
// read without a test; callers pass over empty lists before they create the timeline. The default
// value is multiplied by the scale too.
bool Reading::Timeline1(Json* keys, spCurveTimeline* timeline, float defaultValue, float scale, const char* valueName)
{
    Json* key = keys->child;
    float time = Json_getFloat(key, "time", 0), value = Json_getFloat(key, valueName, defaultValue) * scale;
    int bezier = 0;
    for (int frame = 0;; ++frame) {
        // The frame is set before its successor is looked at, so a list of one key still gives one
        // frame. A curve on the last key is not read, as it has no following key to run to.
        spCurveTimeline1_setFrame(timeline, frame, time, value);
        Json* next = key->next;
        if (next == nullptr) break;
        const float time2 = Json_getFloat(next, "time", 0), value2 = Json_getFloat(next, valueName, defaultValue) * scale;
        // The curve belongs to the key where the stretch starts and runs to the next key, which is
        // why both times and both values are needed at once. A key without a curve keeps the
        // timeline's initial setting.
        if (Json* curve = Json_getItem(key, "curve"))
            if (!Curve(curve, &timeline->super, bezier, frame, 0, time, time2, value, value2, scale)) return false;
        time = time2;
        value = value2;
        key = next;
    }
    return true;
}

// The two-value form of Timeline1, with the same need for at least one key. Both values share the
// default and the scale.
bool Reading::Timeline2(Json* keys, spCurveTimeline* timeline, const char* name1, const char* name2, float defaultValue,
                        float scale)
{
    Json* key = keys->child;
    float time = Json_getFloat(key, "time", 0);
    float v1 = Json_getFloat(key, name1, defaultValue) * scale, v2 = Json_getFloat(key, name2, defaultValue) * scale;
    int bezier = 0;
    for (int frame = 0;; ++frame) {
        spCurveTimeline2_setFrame(timeline, frame, time, v1, v2);
        Json* next = key->next;
        if (next == nullptr) break;
        const float time2 = Json_getFloat(next, "time", 0);
        const float n1 = Json_getFloat(next, name1, defaultValue) * scale, n2 = Json_getFloat(next, name2, defaultValue) * scale;
        if (Json* curve = Json_getItem(key, "curve")) {
            // The beziers of a key are numbered x first, then y, through the one counter. A key
            // with numeric curves uses two, and callers create the timeline with room for two per
            // frame.
            if (!Curve(curve, &timeline->super, bezier, frame, 0, time, time2, v1, n1, scale) ||
                !Curve(curve, &timeline->super, bezier, frame, 1, time, time2, v2, n2, scale))
                return false;
        }
        time = time2;
        v1 = n1;
        v2 = n2;
        key = next;
    }
    return true;
}

// A timeline kept by the array, or disposed when reading its keys failed.
bool Keep(spTimelineArray* timelines, spTimeline* timeline, bool ok)
{
    // Settles who owns the timeline: on success the array, which Animation releases if a later
    // part fails; on failure nobody, so it is disposed here and stays out of the array. Either way
    // it is released once.
    if (ok) spTimelineArray_add(timelines, timeline);
    else spTimeline_dispose(timeline);
    return ok;
}

// Frames of a colour timeline: each key's colour texts into channels, with curves.
bool ColourFrames(Reading& r, Json* keys, spCurveTimeline* timeline, const char* lightKey, int lightChannels,
                  const char* darkKey, int& bezierOut,
                  bool (Reading::*curveFn)(Json*, spTimeline*, int&, int, int, float, float, float, float, float))
{
    // Writes the light channels and then, when there is a dark key, the red, green and blue of the
    // dark colour. Four light channels with a dark colour make 7, three make 6, matching the
    // beziers per frame that SlotTimelines asks for. The result is the number written.
    const auto channels = [&](Json* key, float* out) {
        const spColor light = Colour(Json_getString(key, lightKey, nullptr));
        // All four components are read, but a timeline of three channels copies the first three,
        // so the alpha of a six-digit text is not used there.
        const float l[4] = {light.r, light.g, light.b, light.a};
        int n = 0;
        for (int k = 0; k < lightChannels; ++k) out[n++] = l[k];
        if (darkKey != nullptr) {
            const spColor dark = Colour(Json_getString(key, darkKey, nullptr));
            out[n++] = dark.r;
            out[n++] = dark.g;
            out[n++] = dark.b;
        }
        return n;
    };
    Json* key = keys->child;
    // Seven is the largest case, a light colour with alpha plus a dark colour without.
    float values[7], next[7];
    float time = Json_getFloat(key, "time", 0);
    const int n = channels(key, values);
    int bezier = 0;
    for (int frame = 0;; ++frame) {
        // Frames are written straight into the timeline's array: the time first, then the
        // channels, frameEntries apart. With 5 entries a frame, frame 2 starts at item 10.
        float* f = timeline->super.frames->items + frame * timeline->super.frameEntries;
        f[0] = time;
        for (int k = 0; k < n; ++k) f[k + 1] = values[k];
        Json* nextKey = key->next;
        if (nextKey == nullptr) break;
        const float time2 = Json_getFloat(nextKey, "time", 0);
        channels(nextKey, next);
        if (Json* curve = Json_getItem(key, "curve")) {
            // Curve is private to Reading, and this is a free function, so it comes in as a member
            // pointer from SlotTimelines. Each channel has its own bezier, and the scale is 1
            // because colours are not lengths.
            for (int k = 0; k < n; ++k)
                if (!(r.*curveFn)(curve, &timeline->super, bezier, frame, k, time, time2, values[k], next[k], 1)) return false;
        }
        time = time2;
        std::memcpy(values, next, sizeof values);
        key = nextKey;
    }
    bezierOut = bezier;
    return true;
}

// Goes through slot name, then timeline kind, then keys. Each timeline is created with room for
// one bezier per channel per frame, the most its keys can ask for, and then handed to the array
// through Keep.
bool Reading::SlotTimelines(Json* slots, spTimelineArray* timelines)
{
    for (Json* slotMap = slots != nullptr ? slots->child : nullptr; slotMap != nullptr; slotMap = slotMap->next) {
        const spSlotData* slot = spSkeletonData_findSlot(m_data, slotMap->name);
        if (slot == nullptr) return Fail("Slot not found: ", slotMap->name);
        const int index = slot->index;
        for (Json* map = slotMap->child; map != nullptr; map = map->next) {
            const int frames = map->size;
            // The readers need a first key, and a timeline without frames has no last time for the
            // duration. The test comes before the kind is looked at, so an empty timeline of an
            // unknown kind is passed over and not refused.
            if (frames == 0) continue;
            const char* kind = map->name;
            int bezier = 0;
            if (Same(kind, "attachment")) {
                spAttachmentTimeline* t = spAttachmentTimeline_create(frames, index);
                int frame = 0;
                // A key without a name passes null, which stands for showing no attachment from
                // that time on. Attachment changes are not blended, so no curve is read.
                for (Json* key = map->child; key != nullptr; key = key->next, ++frame)
                    spAttachmentTimeline_setFrame(t, frame, Json_getFloat(key, "time", 0), Json_getString(key, "name", nullptr));
                spTimelineArray_add(timelines, &t->super);
            } else if (Same(kind, "rgba")) {
                spRGBATimeline* t = spRGBATimeline_create(frames, frames << 2, index);
                if (!Keep(timelines, &t->super.super, ColourFrames(*this, map, &t->super, "color", 4, nullptr, bezier, &Reading::Curve)))
                    return false;
            } else if (Same(kind, "rgb")) {
                spRGBTimeline* t = spRGBTimeline_create(frames, frames * 3, index);
                if (!Keep(timelines, &t->super.super, ColourFrames(*this, map, &t->super, "color", 3, nullptr, bezier, &Reading::Curve)))
                    return false;
            } else if (Same(kind, "alpha")) {
                spAlphaTimeline* t = spAlphaTimeline_create(frames, frames, index);
                if (!Keep(timelines, &t->super.super, Timeline1(map, &t->super, 0, 1))) return false;
            } else if (Same(kind, "rgba2")) {
                // Seven channels: four of the light colour and three of the dark.
                spRGBA2Timeline* t = spRGBA2Timeline_create(frames, frames * 7, index);
                if (!Keep(timelines, &t->super.super, ColourFrames(*this, map, &t->super, "light", 4, "dark", bezier, &Reading::Curve)))
                    return false;
            } else if (Same(kind, "rgb2")) {
                spRGB2Timeline* t = spRGB2Timeline_create(frames, frames * 6, index);
                if (!Keep(timelines, &t->super.super, ColourFrames(*this, map, &t->super, "light", 3, "dark", bezier, &Reading::Curve)))
                    return false;
            } else {
                return Fail("Invalid timeline type for a slot: ", kind);
            }
        }
    }
    return true;
}

// Works like SlotTimelines, by bone. Each branch creates the timeline for its kind and reads the
// keys at once, and one Keep at the end takes it or disposes it. The defaults are those of no
// change: 0 for rotation, translation and shear, 1 for scale.
bool Reading::BoneTimelines(Json* bones, spTimelineArray* timelines)
{
    for (Json* boneMap = bones != nullptr ? bones->child : nullptr; boneMap != nullptr; boneMap = boneMap->next) {
        const spBoneData* bone = spSkeletonData_findBone(m_data, boneMap->name);
        if (bone == nullptr) return Fail("Bone not found: ", boneMap->name);
        const int index = bone->index;
        for (Json* map = boneMap->child; map != nullptr; map = map->next) {
            const int frames = map->size;
            if (frames == 0) continue;
            const char* kind = map->name;
            spCurveTimeline* t = nullptr;
            bool ok = true;
            if (Same(kind, "rotate")) {
                t = &spRotateTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 0, 1);
            } else if (Same(kind, "translate")) {
                t = &spTranslateTimeline_create(frames, frames << 1, index)->super;
                // Translations are distances and take the loader's scale, as the bones' setup
                // positions did; the two would disagree otherwise. The other kinds pass 1.
                ok = Timeline2(map, t, "x", "y", 0, m_scale);
            } else if (Same(kind, "translatex")) {
                t = &spTranslateXTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 0, m_scale);
            } else if (Same(kind, "translatey")) {
                t = &spTranslateYTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 0, m_scale);
            } else if (Same(kind, "scale")) {
                t = &spScaleTimeline_create(frames, frames << 1, index)->super;
                // A key without "x" or "y" means a factor of 1 on that axis; a default of 0 would
                // collapse the bone.
                ok = Timeline2(map, t, "x", "y", 1, 1);
            } else if (Same(kind, "scalex")) {
                t = &spScaleXTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 1, 1);
            } else if (Same(kind, "scaley")) {
                t = &spScaleYTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 1, 1);
            } else if (Same(kind, "shear")) {
                t = &spShearTimeline_create(frames, frames << 1, index)->super;
                ok = Timeline2(map, t, "x", "y", 0, 1);
            } else if (Same(kind, "shearx")) {
                t = &spShearXTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 0, 1);
            } else if (Same(kind, "sheary")) {
                t = &spShearYTimeline_create(frames, frames, index)->super;
                ok = Timeline1(map, t, 0, 1);
            } else {
                return Fail("Invalid timeline type for a bone: ", kind);
            }
            if (!Keep(timelines, &t->super, ok)) return false;
        }
    }
    return true;
}

bool Reading::ConstraintTimelines(Json* root, spTimelineArray* timelines)
{
    // IK: mix and softness curved; bend, compress and stretch per key.
    Json* ik = Json_getItem(root, "ik");
    // An IK timeline hangs directly under the constraint's name. One with no keys is passed over
    // before the name is looked up.
    for (Json* map = ik != nullptr ? ik->child : nullptr; map != nullptr; map = map->next) {
        if (map->size == 0) continue;
        const spIkConstraintData* c = spSkeletonData_findIkConstraint(m_data, map->name);
        if (c == nullptr) return Fail("IK constraint not found: ", map->name);
        // The timeline stores the constraint's place in the array, while the lookup gives a
        // pointer. That pointer came from this same array, so the search below ends at it. The
        // transform and path parts do the same.
        int index = 0;
        while (m_data->ikConstraints[index] != c) ++index;
        spIkConstraintTimeline* t = spIkConstraintTimeline_create(map->size, map->size << 1, index);
        Json* key = map->child;
        float time = Json_getFloat(key, "time", 0), mix = Json_getFloat(key, "mix", 1);
        float softness = Json_getFloat(key, "softness", 0) * m_scale;
        int bezier = 0;
        bool ok = true;
        for (int frame = 0; ok; ++frame) {
            // The bend direction becomes 1 or -1, as in the setup data. It and the two flags
            // belong to the key alone, and the curves below do not touch them.
            spIkConstraintTimeline_setFrame(t, frame, time, mix, softness, Json_getInt(key, "bendPositive", 1) ? 1 : -1,
                                            Json_getInt(key, "compress", 0), Json_getInt(key, "stretch", 0));
            Json* next = key->next;
            if (next == nullptr) break;
            const float time2 = Json_getFloat(next, "time", 0), mix2 = Json_getFloat(next, "mix", 1);
            const float softness2 = Json_getFloat(next, "softness", 0) * m_scale;
            // Channel 0 is the mix and channel 1 the softness. Only the softness handles are
            // scaled, matching the softness values. When a curve fails, ok ends the loop and Keep
            // disposes the timeline.
            if (Json* curve = Json_getItem(key, "curve"))
                ok = Curve(curve, &t->super.super, bezier, frame, 0, time, time2, mix, mix2, 1) &&
                     Curve(curve, &t->super.super, bezier, frame, 1, time, time2, softness, softness2, m_scale);
            time = time2;
            mix = mix2;
            softness = softness2;
            key = next;
        }
        if (!Keep(timelines, &t->super.super, ok)) return false;
    }

    Json* transform = Json_getItem(root, "transform");
    for (Json* map = transform != nullptr ? transform->child : nullptr; map != nullptr; map = map->next) {
        if (map->size == 0) continue;
        const spTransformConstraintData* c = spSkeletonData_findTransformConstraint(m_data, map->name);
        if (c == nullptr) return Fail("Transform constraint not found: ", map->name);
        int index = 0;
        while (m_data->transformConstraints[index] != c) ++index;
        spTransformConstraintTimeline* t = spTransformConstraintTimeline_create(map->size, map->size * 6, index);
        // The six mixes of one key, with the fallbacks of the setup data. A missing y mix takes
        // the x mix of the same key, not the value of the key before it.
        const auto values = [](Json* key, float* v) {
            v[0] = Json_getFloat(key, "mixRotate", 1);
            v[1] = Json_getFloat(key, "mixX", 1);
            v[2] = Json_getFloat(key, "mixY", v[1]);
            v[3] = Json_getFloat(key, "mixScaleX", 1);
            v[4] = Json_getFloat(key, "mixScaleY", v[3]);
            v[5] = Json_getFloat(key, "mixShearY", 1);
        };
        Json* key = map->child;
        float time = Json_getFloat(key, "time", 0), v[6], n[6];
        values(key, v);
        int bezier = 0;
        bool ok = true;
        for (int frame = 0; ok; ++frame) {
            spTransformConstraintTimeline_setFrame(t, frame, time, v[0], v[1], v[2], v[3], v[4], v[5]);
            Json* next = key->next;
            if (next == nullptr) break;
            const float time2 = Json_getFloat(next, "time", 0);
            values(next, n);
            // Beziers are numbered through all six channels of a key before the next key, and the
            // channel number picks the four numbers to read: channel 5 uses entries 20 to 23. The
            // loop stops at the first channel that fails.
            if (Json* curve = Json_getItem(key, "curve"))
                for (int k = 0; k < 6 && ok; ++k) ok = Curve(curve, &t->super.super, bezier, frame, k, time, time2, v[k], n[k], 1);
            time = time2;
            std::memcpy(v, n, sizeof v);
            key = next;
        }
        if (!Keep(timelines, &t->super.super, ok)) return false;
    }

    Json* paths = Json_getItem(root, "path");
    for (Json* constraintMap = paths != nullptr ? paths->child : nullptr; constraintMap != nullptr;
         constraintMap = constraintMap->next) {
        const spPathConstraintData* c = spSkeletonData_findPathConstraint(m_data, constraintMap->name);
        if (c == nullptr) return Fail("Path constraint not found: ", constraintMap->name);
        int index = 0;
        while (m_data->pathConstraints[index] != c) ++index;
        // Path constraints have one more level than IK and transform: several timelines by kind
        // under each name. A kind other than the three below is passed over without an error.
        for (Json* map = constraintMap->child; map != nullptr; map = map->next) {
            const int frames = map->size;
            if (frames == 0) continue;
            if (Same(map->name, "position")) {
                spPathConstraintPositionTimeline* t = spPathConstraintPositionTimeline_create(frames, frames, index);
                // The same rule as in PathConstraints: a fixed position is a distance and is
                // scaled, a percentage is not. Setup value and keys have to agree, since the
                // timeline blends between them.
                const float scale = c->positionMode == SP_POSITION_MODE_FIXED ? m_scale : 1;
                if (!Keep(timelines, &t->super.super, Timeline1(map, &t->super, 0, scale))) return false;
            } else if (Same(map->name, "spacing")) {
                spPathConstraintSpacingTimeline* t = spPathConstraintSpacingTimeline_create(frames, frames, index);
                // Spacing likewise follows the choice made for the setup data: length and fixed
                // are scaled, the other modes are not.
                const float scale =
                    c->spacingMode == SP_SPACING_MODE_LENGTH || c->spacingMode == SP_SPACING_MODE_FIXED ? m_scale : 1;
                if (!Keep(timelines, &t->super.super, Timeline1(map, &t->super, 0, scale))) return false;
            } else if (Same(map->name, "mix")) {
                spPathConstraintMixTimeline* t = spPathConstraintMixTimeline_create(frames, frames * 3, index);
                Json* key = map->child;
                float time = Json_getFloat(key, "time", 0);
                float v[3] = {Json_getFloat(key, "mixRotate", 1), Json_getFloat(key, "mixX", 1), 0};
                // Set in a second step because the default for y is the x value just stored.
                v[2] = Json_getFloat(key, "mixY", v[1]);
                int bezier = 0;
                bool ok = true;
                for (int frame = 0; ok; ++frame) {
                    spPathConstraintMixTimeline_setFrame(t, frame, time, v[0], v[1], v[2]);
                    Json* next = key->next;
                    if (next == nullptr) break;
                    const float time2 = Json_getFloat(next, "time", 0);
                    float n[3] = {Json_getFloat(next, "mixRotate", 1), Json_getFloat(next, "mixX", 1), 0};
                    n[2] = Json_getFloat(next, "mixY", n[1]);
                    if (Json* curve = Json_getItem(key, "curve"))
                        for (int k = 0; k < 3 && ok; ++k)
                            ok = Curve(curve, &t->super.super, bezier, frame, k, time, time2, v[k], n[k], 1);
                    time = time2;
                    std::memcpy(v, n, sizeof v);
                    key = next;
                }
                if (!Keep(timelines, &t->super.super, ok)) return false;
            }
        }
    }
    return true;
}

// Goes through skin, slot, attachment key, then keys. Each frame holds a full set of numbers for
// the attachment, even when the key lists only a few of them.
bool Reading::DeformTimelines(Json* deform, spTimelineArray* timelines)
{
    for (Json* skinMap = deform != nullptr ? deform->child : nullptr; skinMap != nullptr; skinMap = skinMap->next) {
        spSkin* skin = spSkeletonData_findSkin(m_data, skinMap->name);
        if (skin == nullptr) return Fail("Skin not found: ", skinMap->name);
        for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
            const spSlotData* slot = spSkeletonData_findSlot(m_data, slotMap->name);
            if (slot == nullptr) return Fail("Slot not found: ", slotMap->name);
            for (Json* map = slotMap->child; map != nullptr; map = map->next) {
                if (map->size == 0) continue;
                spAttachment* a = spSkin_getAttachment(skin, slot->index, map->name);
                const bool vertexKind = a != nullptr && (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_BOUNDING_BOX ||
                                                         a->type == SP_ATTACHMENT_PATH || a->type == SP_ATTACHMENT_CLIPPING);
                // A region or point attachment has no vertices to deform: reading it as
                // a vertex attachment would read past its end.
                if (!vertexKind) return Fail("Attachment not found: ", map->name);
                const spVertexAttachment* attachment = reinterpret_cast<spVertexAttachment*>(a);
                const bool weighted = attachment->bones != nullptr;
                // A weighted attachment stores x, y and weight for each bone of a vertex, and only
                // x and y can be deformed. Six stored numbers, for two bones, give a frame length
                // of 4. An unweighted attachment has one entry for each coordinate.
                const int length = weighted ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
                spDeformTimeline* t = spDeformTimeline_create(map->size, length, map->size, slot->index, a);
                std::vector<float> vertices(size_t(length > 0 ? length : 1));
                Json* key = map->child;
                float time = Json_getFloat(key, "time", 0);
                int bezier = 0;
                bool ok = true;
                for (int frame = 0; ok; ++frame) {
                    Json* values = Json_getItem(key, "vertices");
                    // The buffer is shared by all keys, so it is cleared first; entries the key
                    // does not list then count as no offset.
                    std::fill(vertices.begin(), vertices.end(), 0.0f);
                    if (values == nullptr) {
                        // A key without vertices means the setup shape. Unweighted frames hold
                        // positions and need the setup vertices copied in; weighted frames hold
                        // offsets, so zeros already say it.
                        if (!weighted)
                            for (int i = 0; i < length; ++i) vertices[size_t(i)] = attachment->vertices[i];
                    } else {
                        int v = Json_getInt(key, "offset", 0);
                        // "offset" is the index of the first number listed, so a key can leave out
                        // unchanged entries at either end. With a length of 8, an offset of 6 and
                        // three numbers, the first two land in entries 6 and 7 and the third is
                        // dropped.
                        for (Json* n = values->child; n != nullptr; n = n->next, ++v)
                            if (v >= 0 && v < length) vertices[size_t(v)] = n->valueFloat * m_scale;
                        // The setup vertices were scaled when they were read, so the offsets are
                        // scaled before the two are added. For a setup value of 10 and an offset
                        // of 3, an unweighted frame stores 13 and a weighted one stores 3.
                        if (!weighted)
                            for (int i = 0; i < length; ++i) vertices[size_t(i)] += attachment->vertices[i];
                    }
                    spDeformTimeline_setFrame(t, frame, time, vertices.data());
                    Json* next = key->next;
                    if (next == nullptr) break;
                    const float time2 = Json_getFloat(next, "time", 0);
                    // The curve runs from 0 to 1 because it describes how far to blend from one
                    // frame's shape to the next, not a coordinate. One bezier therefore serves all
                    // vertices of the key.
                    if (Json* curve = Json_getItem(key, "curve")) ok = Curve(curve, &t->super.super, bezier, frame, 0, time, time2, 0, 1, 1);
                    time = time2;
                    key = next;
                }
                if (!Keep(timelines, &t->super.super, ok)) return false;
            }
        }
    }
    return true;
}

// Turns each key's list of moved slots into a complete order of slot indices. The listed slots
// take their new places first, and the others fill the gaps in their setup order.
bool Reading::DrawOrderTimeline(Json* drawOrder, spTimelineArray* timelines)
{
    // An empty array makes no timeline: one of no frames has no last frame for the
    // animation's duration to read.
    if (drawOrder == nullptr || drawOrder->size == 0) return true;
    const int slotCount = m_data->slotsCount;
    spDrawOrderTimeline* t = spDrawOrderTimeline_create(drawOrder->size, slotCount);
    std::vector<int> order(size_t(slotCount > 0 ? slotCount : 1)), unchanged;
    int frame = 0;
    for (Json* key = drawOrder->child; key != nullptr; key = key->next, ++frame) {
        Json* offsets = Json_getItem(key, "offsets");
        if (offsets == nullptr) {
            // A null order stands for the setup draw order.
            spDrawOrderTimeline_setFrame(t, frame, Json_getFloat(key, "time", 0), nullptr);
            continue;
        }
        // A place holding -1 is still free. The array is reused from key to key and has to be
        // reset for each.
        std::fill(order.begin(), order.end(), -1);
        unchanged.clear();
        // The next slot index not yet dealt with. Every index below it is either placed in order
        // or waiting in unchanged.
        int original = 0;
        for (Json* o = offsets->child; o != nullptr; o = o->next) {
            const spSlotData* slot = spSkeletonData_findSlot(m_data, Json_getString(o, "slot", nullptr));
            if (slot == nullptr) {
                spTimeline_dispose(&t->super);
                return Fail("Slot not found: ", Json_getString(o, "slot", nullptr));
            }
            // Listed slots come in ascending order and move to a free place among the slots.
            const int to = slot->index + Json_getInt(o, "offset", 0);
            // Refusing a slot below original rejects both a slot listed twice and a list out of
            // order, and lets the loop below count up to the slot's index and stop there. The
            // tests on the target keep the write inside the array and stop two slots from claiming
            // one place.
            if (slot->index < original || to < 0 || to >= slotCount || order[size_t(to)] != -1) {
                spTimeline_dispose(&t->super);
                return Fail("Invalid draw order offset of slot: ", slot->name);
            }
            while (original != slot->index) unchanged.push_back(original++);
            // With 4 slots and slot 1 moved by 2, slot 0 goes to unchanged and place 3 gets slot
            // 1. Slots 2 and 3 then follow, leaving 0, 2, 3 in unchanged.
            order[size_t(to)] = original++;
        }
        while (original < slotCount) unchanged.push_back(original++);
        // Filled from the back, taking the last unchanged slot each time, so the unmoved slots
        // keep their relative order. The example continues with place 2 getting 3, place 1 getting
        // 2 and place 0 getting 0, for an order of 0, 2, 3, 1. Each slot is either placed or in
        // unchanged, so there are as many left as free places.
        for (int i = slotCount - 1; i >= 0; --i) {
            if (order[size_t(i)] != -1) continue;
            order[size_t(i)] = unchanged.back();
            unchanged.pop_back();
        }
        spDrawOrderTimeline_setFrame(t, frame, Json_getFloat(key, "time", 0), order.data());
    }
    spTimelineArray_add(timelines, &t->super);
    return true;
}

// Makes one timeline for all events of the animation, each key naming a definition read by Events.
// It is added to the array only when complete, so a failure has to dispose it here.
bool Reading::EventTimeline(Json* events, spTimelineArray* timelines)
{
    // An empty array makes no timeline, as for the draw order.
    if (events == nullptr || events->size == 0) return true;
    spEventTimeline* t = spEventTimeline_create(events->size);
    int frame = 0;
    for (Json* key = events->child; key != nullptr; key = key->next, ++frame) {
        spEventData* data = spSkeletonData_findEvent(m_data, Json_getString(key, "name", nullptr));
        if (data == nullptr) {
            spTimeline_dispose(&t->super);
            return Fail("Event not found: ", Json_getString(key, "name", nullptr));
        }
        spEvent* e = spEvent_create(Json_getFloat(key, "time", 0), data);
        // A key states only what differs from the event's definition; number and text values it
        // leaves out come from there.
        e->intValue = Json_getInt(key, "int", data->intValue);
        e->floatValue = Json_getFloat(key, "float", data->floatValue);
        // Each fired event gets its own copy of the text, apart from both the definition's and the
        // document's.
        e->stringValue = _spStrdup(Json_getString(key, "string", data->stringValue));
        if (data->audioPath != nullptr) {
            e->volume = Json_getFloat(key, "volume", 1);
            e->balance = Json_getFloat(key, "balance", 0);
        }
        spEventTimeline_setFrame(t, frame, e);
    }
    spTimelineArray_add(timelines, &t->super);
    return true;
}

// Collects the timelines of every section in one array and makes the animation from it, or returns
// null with the error set. The sections are read in a fixed order, and the first failure skips the
// rest.
spAnimation* Reading::Animation(Json* map)
{
    spTimelineArray* timelines = spTimelineArray_create(8);
    const bool ok = SlotTimelines(Json_getItem(map, "slots"), timelines) && BoneTimelines(Json_getItem(map, "bones"), timelines) &&
                    ConstraintTimelines(map, timelines) && DeformTimelines(Json_getItem(map, "deform"), timelines) &&
                    DrawOrderTimeline(Json_getItem(map, "drawOrder"), timelines) &&
                    EventTimeline(Json_getItem(map, "events"), timelines);
    if (!ok) {
        // The array holds only complete timelines, since those that failed were disposed where
        // they were read. No animation exists yet to own them, so they and the array are released
        // here.
        for (int i = 0; i < timelines->size; ++i) spTimeline_dispose(timelines->items[i]);
        spTimelineArray_dispose(timelines);
        return nullptr;
    }
    // The animation lasts until the latest of its timelines ends, for example 2 seconds for
    // timelines of 0.5, 2 and 1. Without timelines it lasts 0.
    float duration = 0;
    for (int i = 0; i < timelines->size; ++i) {
        const float d = spTimeline_getDuration(timelines->items[i]);
        if (d > duration) duration = d;
    }
    // The array and its timelines go to the animation, so they are not released on this path.
    return spAnimation_create(map->name, timelines, duration);
}

// Common part of the two create functions. The struct starts zeroed, so there is no error text
// yet, and the scale is set to 1 so that an untouched loader keeps the document's sizes. The
// caller may change the scale before reading.
spSkeletonJson* MakeJson(spAttachmentLoader* loader, int owns)
{
    JsonImpl* impl = SP_CALLOC(JsonImpl, 1);
    impl->super.scale = 1;
    impl->super.attachmentLoader = loader;
    impl->ownsLoader = owns;
    impl->linkedMeshes = new std::vector<LinkedMesh>();
    return &impl->super;
}

}  // namespace

// The attachment loader is made here and is unknown to the caller, so it is marked as owned and
// goes away with spSkeletonJson_dispose.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    return MakeJson(&spAtlasAttachmentLoader_create(atlas)->super, 1);
}

// The given attachment loader stays the caller's. It has to last as long as this loader reads, and
// it is not disposed with it.
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader) { return MakeJson(attachmentLoader, 0); }

void spSkeletonJson_dispose(spSkeletonJson* self)
{
    // The struct came from SP_CALLOC and the list from new, so each is released in its own way.
    // The list goes before the struct that holds its pointer.
    JsonImpl* impl = Impl(self);
    if (impl->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
    delete impl->linkedMeshes;
    SP_FREE(self->error);
    SP_FREE(impl);
}

// Parses the text, lets Reading build the data from the parsed tree, and frees the tree. Returns
// data that the caller owns, or null with self->error set. Nothing half-built is handed out: every
// failure disposes the data, and with it all that Reading had added.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json)
{
    // Clears what an earlier read left, so a loader can be used again and a null error after a
    // read means success.
    SP_FREE(self->error);
    self->error = nullptr;
    Impl(self)->linkedMeshes->clear();
    spSkeletonData* data = spSkeletonData_create();
    Reading reading(self, data);
    Json* root = Json_create(json);
    if (root == nullptr) {
        const char* at = Json_getError();
        // The parser gives the place where it stopped, or null; Fail copies that text and cuts it
        // to its limit.
        reading.Fail("Invalid skeleton JSON: ", at != nullptr ? at : "");
        spSkeletonData_dispose(data);
        return nullptr;
    }
    // An array or a bare value can be valid JSON and still be no skeleton, so only an object is
    // read further.
    const bool ok = root->type == Json_Object ? reading.Skeleton(root) : reading.Fail("Invalid skeleton JSON: ", json);
    Json_dispose(root);
    // The queued entries point into the tree just disposed, so they must not outlast this read.
    Impl(self)->linkedMeshes->clear();
    if (!ok) {
        spSkeletonData_dispose(data);
        return nullptr;
    }
    return data;
}

// Reads the whole file and passes its text to spSkeletonJson_readSkeletonData. An empty file
// counts as unreadable and is reported as such, not as bad JSON.
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path)
{
    int length = 0;
    char* json = _spUtil_readFile(path, &length);
    if (json == nullptr || length == 0) {
        _spFree(json);
        SP_FREE(self->error);
        const std::string text = std::string("Unable to read skeleton file: ") + (path != nullptr ? path : "");
        // Cut to the same 255 characters as Fail. No Reading exists at this point, so the message
        // is set directly after the old one is freed.
        self->error = _spStrdup(text.substr(0, 255).c_str());
        return nullptr;
    }
    spSkeletonData* data = spSkeletonJson_readSkeletonData(self, json);
    // The text can go as soon as the read returns, whether or not it gave data.
    _spFree(json);
    return data;
}
