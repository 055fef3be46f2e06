// The skeleton's parts as scripts see them: name lists of the data, slot colours and
// the maps that describe slots, the attachments slots show, and bones read and written
// through ds maps (setup data, and the posed state in room space).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/tw_assert.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/code_error.h"
#include "skeleton_animation.h"
#include "skeleton_atlas.h"
#include "skeleton_sprite_loading.h"
#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_data.h"
#include "skeleton_instance.h"
#include "skeleton_skeleton.h"
#include "skeleton_skin.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A null text is stored as an empty string, so the list still gains one entry per item and its
// positions match the data's indices.
void AppendText(CDS_List* list, const char* text)
{
    RValue v;
    QFSetString(&v, text != nullptr ? text : "");
    list->Add(&v);
    FREE_RValue(&v);
}

// Unlike the text version there is nothing to free afterwards, because a real holds no allocated
// memory.
void AppendNumber(CDS_List* list, double number)
{
    RValue v;
    SetReal(&v, number);
    list->Add(&v);
}

// A ds map of the slot's name, bone and attachment ("(none)" when empty).
void AppendSlotMap(CDS_List* list, const spSlotData* slot, const char* attachment)
{
    // The slot must have a bone, since its name is read without a check. A map entry is a key, a
    // number and a text; here the text carries the value and the number stays 0.
    const DsMapEntry entries[3] = {{"name", 0.0, slot->name},
                                   {"bone", 0.0, slot->boneData->name},
                                   {"attachment", 0.0, attachment != nullptr ? attachment : "(none)"}};
    // The list receives the new map's id as a plain number. Each call creates another map, so
    // filling a list for ten slots leaves ten maps behind it.
    AppendNumber(list, CreateDsMap(3, entries));
}

// The map's number under key, when it has one.
bool MapNumber(CDS_Map* map, const char* key, float* out)
{
    // The key is a temporary string value, released before the result is tested so that both
    // return paths leave nothing allocated. The entry found belongs to the map and is not freed
    // here.
    RValue k;
    QFSetString(&k, key);
    const MapStore* found = map->Find(&k);
    FREE_RValue(&k);
    if (found == nullptr) return false;
    *out = float(REAL_RValue(&found->v));
    // On a missing key the function returns earlier and out keeps its old value. The setters below
    // rely on this: they pass the bone's own fields and ignore the result, so a map holding only
    // "x" changes only x.
    return true;
}

// The null text makes this a number entry; the "parent" entries call Add directly because they
// carry a name.
void Put(CDS_Map* map, const char* key, double value) { map->Add(key, value, nullptr); }

}  // namespace

// ---------------------------------------------------------------- the data's lists

void CSkeletonSprite::GetAnimationList(CDS_List* list) const
{
    // The four name lists append in the data's own order and do not clear the list first, so
    // entries already in it stay in front. With no list or no loaded data they do nothing.
    if (list == nullptr || m_pSkeletonData == nullptr) return;
    for (int i = 0; i < m_pSkeletonData->animationsCount; ++i) AppendText(list, m_pSkeletonData->animations[i]->name);
}

void CSkeletonSprite::GetSkinList(CDS_List* list) const
{
    if (list == nullptr || m_pSkeletonData == nullptr) return;
    for (int i = 0; i < m_pSkeletonData->skinsCount; ++i) AppendText(list, m_pSkeletonData->skins[i]->name);
}

void CSkeletonSprite::GetBoneList(CDS_List* list) const
{
    if (list == nullptr || m_pSkeletonData == nullptr) return;
    for (int i = 0; i < m_pSkeletonData->bonesCount; ++i) AppendText(list, m_pSkeletonData->bones[i]->name);
}

void CSkeletonSprite::GetSlotList(CDS_List* list) const
{
    if (list == nullptr || m_pSkeletonData == nullptr) return;
    for (int i = 0; i < m_pSkeletonData->slotsCount; ++i) AppendText(list, m_pSkeletonData->slots[i]->name);
}

// Describes the setup pose: the attachment named is the one the slot starts with. The instance's
// method of the same name reports what each slot shows at the moment.
void CSkeletonSprite::GetSlotData(CDS_List* list) const
{
    if (list == nullptr || m_pSkeletonData == nullptr) return;
    for (int i = 0; i < m_pSkeletonData->slotsCount; ++i)
        AppendSlotMap(list, m_pSkeletonData->slots[i], m_pSkeletonData->slots[i]->attachmentName);
}

// Collects the names that any skin offers for the slot, whether or not that skin is in use. An
// unknown slot or missing data gives an empty result.
std::vector<std::string> CSkeletonSprite::GetAttachmentsForSlot(const char* slot) const
{
    if (slot == nullptr) TWAssertFailed("_slotName != NULL", __FILE__, __LINE__);
    std::vector<std::string> names;
    if (m_pSkeletonData == nullptr) return names;
    const spSlotData* data = spSkeletonData_findSlot(m_pSkeletonData, slot);
    if (data == nullptr) return names;
    // Skin entries are keyed by slot index rather than slot name, so the slot is resolved once
    // above and every skin's linked list is then filtered by that index.
    for (int s = 0; s < m_pSkeletonData->skinsCount; ++s)
        for (const spSkinEntry* e = spSkin_getAttachments(m_pSkeletonData->skins[s]); e != nullptr; e = e->next)
            if (e->slotIndex == data->index && e->name != nullptr) names.emplace_back(e->name);
    std::sort(names.begin(), names.end());   // std::string compares by byte value
    // Two skins usually offer the same name for one slot, and unique drops only neighbours that
    // are equal, so the sort has to come first. For example "hat", "cap", "hat" sorts to "cap",
    // "hat", "hat" and ends as "cap", "hat".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// ---------------------------------------------------------------- the setup pose's box

bool GetSkeletonBounds(spSkeleton* skeleton, tagQFRECT* box)
{
    // The edges start inverted, at plus and minus two to the power 31, so that the first vertex
    // replaces all four.
    float l = 2147483648.0f, t = 2147483648.0f, r = -2147483648.0f, b = -2147483648.0f;
    bool seen = false;
    std::vector<float> world;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->drawOrder[i];
        spAttachment* a = slot->attachment;
        if (a == nullptr) continue;
        if (a->type == SP_ATTACHMENT_REGION) {
            // A region has four corners with an x and a y each, hence eight floats written with a
            // stride of 2.
            world.resize(8);
            spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(a), slot->bone, world.data(),
                                                    0, 2);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            auto* m = reinterpret_cast<spMeshAttachment*>(a);
            // The length counts floats, not vertices. A negative one is raised to 0 before the
            // cast, which would otherwise turn it into a huge size.
            world.resize(size_t(std::max(m->super.worldVerticesLength, 0)));
            spVertexAttachment_computeWorldVertices(&m->super, slot, 0, int(world.size()), world.data(), 0, 2);
        } else {
            continue;
        }
        seen = true;
        // Each step truncates toward zero, so the edges are whole numbers. Vertices with x of -3.7
        // and 10.9 give a left edge of -3 and a right edge of 10.
        for (size_t k = 0; k + 1 < world.size(); k += 2) {
            l = std::trunc(std::min(l, world[k]));
            r = std::trunc(std::max(r, world[k]));
            t = std::trunc(std::min(t, world[k + 1]));
            b = std::trunc(std::max(b, world[k + 1]));
        }
    }
    if (seen) *box = {l, t, r, b};
    return seen;
}

// Poses a throwaway instance of this sprite, so no live instance is disturbed; it is destroyed on
// every return path. The box comes from the setup pose without a chosen skin or, if that shows
// nothing measurable, from the first skin that does.
bool CSkeletonSprite::GetSkeletonSpriteBounds(tagQFRECT* box) const
{
    if (m_pSkeletonData == nullptr) return false;
    CSkeletonInstance temporary(const_cast<CSkeletonSprite*>(this));
    spSkeleton* skeleton = temporary.m_pSkeleton;
    if (skeleton == nullptr) return false;
    spSkeleton_setToSetupPose(skeleton);
    // Vertices are computed from bone world transforms, which setting the pose alone does not
    // refresh. Without this update the box would be measured from stale transforms.
    spSkeleton_updateWorldTransform(skeleton);
    if (GetSkeletonBounds(skeleton, box)) return true;
    for (int k = 0; k < m_pSkeletonData->skinsCount; ++k) {
        spSkeleton_setSkin(skeleton, m_pSkeletonData->skins[k]);
        // A skin change on a posed skeleton moves over only the attachments the old skin
        // showed: after a default skin that showed none, no later skin would show any, and
        // the sprite would have no box. Each skin is posed from its setup attachments.
        spSkeleton_setSlotsToSetupPose(skeleton);
        spSkeleton_updateWorldTransform(skeleton);
        if (GetSkeletonBounds(skeleton, box)) return true;
    }
    return false;
}

// Width and height are written only on success. With a left edge of -3 and a right edge of 10 the
// width is int(13.5), which is 13.
bool CSkeletonSprite::GetSkeletonSpriteSize(int* width, int* height) const
{
    tagQFRECT box;
    if (!GetSkeletonSpriteBounds(&box)) return false;
    *width = int(box.right - box.left + 0.5f);
    *height = int(box.bottom - box.top + 0.5f);
    return true;
}

// ---------------------------------------------------------------- slots

void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour)
{
    spSlot* s = m_pSkeleton != nullptr && slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    if (s == nullptr) return;
    s->color.r = float(colour & 0xFF) / 255.0f;
    s->color.g = float((colour >> 8) & 0xFF) / 255.0f;
    s->color.b = float((colour >> 16) & 0xFF) / 255.0f;
}

// The value is stored unclamped, and GetSlotAlpha returns it just as it was stored.
void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha)
{
    spSlot* s = m_pSkeleton != nullptr && slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    if (s != nullptr) s->color.a = alpha;
}

// Returns -1 for an unknown slot. A real colour cannot be mistaken for that: the top byte is
// always set and the unsigned 32-bit value is widened to 64 bits, so white comes back as
// 4294967295.
int64_t CSkeletonInstance::GetSlotColour(const char* slot) const
{
    const spSlot* s = m_pSkeleton != nullptr && slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    if (s == nullptr) return -1;
    // Clamping comes before the scaling because a channel outside 0 to 1 would spill into the
    // neighbouring byte once shifted. The fraction is cut off, so 0.5 becomes 127.
    const auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return int64_t(0xFF000000u | channel(s->color.b) << 16 | channel(s->color.g) << 8 | channel(s->color.r));
}

// An unknown slot reads as fully opaque, so the result alone does not show whether the slot
// exists.
float CSkeletonInstance::GetSlotAlpha(const char* slot) const
{
    const spSlot* s = m_pSkeleton != nullptr && slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    return s != nullptr ? s->color.a : 1.0f;
}

void CSkeletonInstance::GetSlotData(CDS_List* list) const
{
    if (list == nullptr || m_pSkeleton == nullptr) return;
    for (int i = 0; i < m_pSkeleton->slotsCount; ++i) {
        const spSlot* s = m_pSkeleton->slots[i];
        AppendSlotMap(list, s->data, s->attachment != nullptr ? s->attachment->name : nullptr);
    }
}

// ---------------------------------------------------------------- attachments

void CSkeletonInstance::SetAttachment(const char* slot, const char* attachment, bool createdOnly)
{
    if (m_pSkeleton == nullptr) {
        dbg_csol->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                         attachment != nullptr ? attachment : "", slot != nullptr ? slot : "");
        return;
    }
    // This test precedes everything else, so without a skin even a created attachment cannot be
    // shown, nor can a slot be cleared.
    if (m_pSkeleton->skin == nullptr) {
        dbg_csol->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                         attachment != nullptr ? attachment : "", slot != nullptr ? slot : "");
        return;
    }
    spSlot* s = slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    if (s == nullptr) return;
    // A null name is the request to empty the slot, as distinct from an unknown name, which
    // changes nothing.
    if (attachment == nullptr) {
        spSlot_setAttachment(s, nullptr);
        return;
    }
    const int index = s->data->index;
    spAttachment* found = nullptr;
    if (!createdOnly) {
        found = spSkin_getAttachment(m_pSkeleton->skin, index, attachment);
        // The active skin was already tried above, so it is skipped here; the loop ends as soon as
        // something is found.
        for (int k = 0; found == nullptr && k < m_pSkeletonData->skinsCount; ++k)
            if (m_pSkeletonData->skins[k] != m_pSkeleton->skin)
                found = spSkin_getAttachment(m_pSkeletonData->skins[k], index, attachment);
    }
    if (found == nullptr)
        if (spRegionAttachment* created = FindCreatedAttachment(attachment)) found = &created->super;
    if (found != nullptr) spSlot_setAttachment(s, found);
}

// Returns the attachment's own copy of the name rather than the caller's pointer, so the result is
// valid only while that attachment lives. The slot may be null only with createdOnly, where it is
// not used.
const char* CSkeletonInstance::FindAttachment(const char* slot, const char* attachment, bool createdOnly) const
{
    if (!createdOnly && slot == nullptr) TWAssertFailed("_slotName != NULL", __FILE__, __LINE__);
    if (m_pSkeletonData == nullptr || attachment == nullptr) return nullptr;
    if (!createdOnly) {
        const spSlotData* data = spSkeletonData_findSlot(m_pSkeletonData, slot);
        const int index = data != nullptr ? data->index : -1;
        for (int k = 0; k < m_pSkeletonData->skinsCount; ++k)
            if (const spAttachment* a = spSkin_getAttachment(m_pSkeletonData->skins[k], index, attachment))
                return a->name;
    }
    const spRegionAttachment* created = FindCreatedAttachment(attachment);
    return created != nullptr ? created->super.name : nullptr;
}

// An empty string stands both for an unknown slot and for a slot that shows nothing. The name is
// copied, so the result outlives the attachment.
std::string CSkeletonInstance::GetAttachment(const char* slot) const
{
    const spSlot* s = m_pSkeleton != nullptr && slot != nullptr ? spSkeleton_findSlot(m_pSkeleton, slot) : nullptr;
    return s != nullptr && s->attachment != nullptr ? s->attachment->name : "";
}

// ---------------------------------------------------------------- bones

bool CSkeletonInstance::GetBoneData(const char* bone, int mapId) const
{
    // The lock is taken before the map is looked up and held until return, so the pointer stays
    // usable while the map is read or filled.
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapId);
    const spBoneData* b = m_pSkeletonData != nullptr && bone != nullptr ? spSkeletonData_findBone(m_pSkeletonData, bone)
                                                                        : nullptr;
    if (map == nullptr || b == nullptr) return false;
    map->Clear();
    Put(map, "length", b->length);
    Put(map, "x", b->x);
    Put(map, "y", b->y);
    Put(map, "angle", b->rotation);
    Put(map, "xscale", b->scaleX);
    Put(map, "yscale", b->scaleY);
    map->Add("parent", 0.0, b->parent != nullptr ? b->parent->name : "");
    return true;
}

// Writes to the setup data, not to the posed bone, which SetBoneState changes. Keys missing from
// the map keep their present values, and "parent" is not read, so the hierarchy cannot be altered
// this way.
bool CSkeletonInstance::SetBoneData(const char* bone, int mapId)
{
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapId);
    spBoneData* b = m_pSkeletonData != nullptr && bone != nullptr ? spSkeletonData_findBone(m_pSkeletonData, bone)
                                                                  : nullptr;
    if (map == nullptr || b == nullptr) return false;
    MapNumber(map, "length", &b->length);
    MapNumber(map, "x", &b->x);
    MapNumber(map, "y", &b->y);
    MapNumber(map, "angle", &b->rotation);
    MapNumber(map, "xscale", &b->scaleX);
    MapNumber(map, "yscale", &b->scaleY);
    return true;
}

bool CSkeletonInstance::GetBoneState(CInstance* instance, const char* bone, int mapId) const
{
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapId);
    const spBone* b = m_pSkeleton != nullptr && bone != nullptr ? spSkeleton_findBone(m_pSkeleton, bone) : nullptr;
    if (map == nullptr || b == nullptr || instance == nullptr) return false;
    map->Clear();
    Put(map, "x", b->x);
    Put(map, "y", b->y);
    Put(map, "angle", b->rotation);
    Put(map, "xscale", b->scaleX);
    Put(map, "yscale", b->scaleY);
    // Room angles run counterclockwise while y points down, hence the negated angle. With an image
    // angle of 90 and the instance at (100, 100), a bone at world (10, 0) has c = 0 and s = -1 and
    // lands at (100, 90).
    const float theta = -instance->i_imageangle * kPi / 180.0f, c = std::cos(theta), s = std::sin(theta);
    Put(map, "worldX", b->worldX * c - b->worldY * s + instance->i_x);
    Put(map, "worldY", b->worldX * s + b->worldY * c + instance->i_y);
    Put(map, "worldAngleX", spBone_getWorldRotationX(b) - instance->i_imageangle);
    Put(map, "worldAngleY", spBone_getWorldRotationY(b) - instance->i_imageangle);
    Put(map, "worldScaleX", spBone_getWorldScaleX(b));
    Put(map, "worldScaleY", spBone_getWorldScaleY(b));
    Put(map, "appliedAngle", b->arotation);
    // The key is left out for a root bone, whereas GetBoneData stores an empty name, so a script
    // has to test for its presence.
    if (b->parent != nullptr) map->Add("parent", 0.0, b->parent->data->name);
    return true;
}

// Takes angle and scale from the map, then a position either in room space or relative to the
// parent. The world angles and scales, "appliedAngle" and "parent" that GetBoneState writes are
// not read back. Nothing here refreshes the world transform, so the new values reach it with the
// next update.
bool CSkeletonInstance::SetBoneState(CInstance* instance, const char* bone, int mapId)
{
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapId);
    spBone* b = m_pSkeleton != nullptr && bone != nullptr ? spSkeleton_findBone(m_pSkeleton, bone) : nullptr;
    if (map == nullptr || b == nullptr || instance == nullptr) return false;
    MapNumber(map, "angle", &b->rotation);
    MapNumber(map, "xscale", &b->scaleX);
    MapNumber(map, "yscale", &b->scaleY);
    // The wanted room position, then back into skeleton space by the image angle.
    const float theta = -instance->i_imageangle * kPi / 180.0f, c = std::cos(theta), s = std::sin(theta);
    // Both start at the bone's present room position, so a map without "worldX" or "worldY" asks
    // for no movement on that axis.
    float wx = b->worldX * c - b->worldY * s + instance->i_x;
    float wy = b->worldX * s + b->worldY * c + instance->i_y;
    MapNumber(map, "worldX", &wx);
    MapNumber(map, "worldY", &wy);
    const float a = instance->i_imageangle * kPi / 180.0f, ca = std::cos(a), sa = std::sin(a);
    const float dx = wx - instance->i_x, dy = wy - instance->i_y;
    // Undoes the rotation above by turning the other way. At an image angle of 90 an offset of (0,
    // -10) has ca = 0 and sa = 1 and returns to (10, 0).
    const float sx = dx * ca - dy * sa, sy = dx * sa + dy * ca;
    // The tolerance absorbs rounding from turning there and back. A map filled by GetBoneState and
    // returned with only "x" edited counts as unmoved, so its local "x" and "y" apply. If the room
    // position did change, it wins and the local values are ignored.
    if (std::fabs(sx - b->worldX) >= 0.01f || std::fabs(sy - b->worldY) >= 0.01f) {
        float lx = sx, ly = sy;
        spBone_worldToLocal(b->parent != nullptr ? b->parent : b, sx, sy, &lx, &ly);
        b->x = lx;
        b->y = ly;
    } else {
        MapNumber(map, "x", &b->x);
        MapNumber(map, "y", &b->y);
    }
    return true;
}

// ---------------------------------------------------------------- attachments made by scripts

namespace {

// A one-page atlas with one region over (u, v)-(u2, v2) of another sprite's texture.
spAtlas* RegionAtlas(const char* name, const char* pageName, int32_t texture, int width, int height, float u, float v,
                     float u2, float v2)
{
    // Zeroed memory leaves the fields not set below at null or 0. Page and region are then linked
    // in by hand, since no atlas text is parsed.
    spAtlas* atlas = SP_CALLOC(spAtlas, 1);
    spAtlasPage* page = spAtlasPage_create(atlas, pageName != nullptr ? pageName : "");
    const RTexture* t = GR_Texture_Get_NoLoad(texture);
    // The page takes the whole texture's size if the texture is known, and otherwise the region's
    // own size.
    page->width = t != nullptr ? t->textureWidth : width;
    page->height = t != nullptr ? t->textureHeight : height;
    auto* record = new OstrelPageTexture;
    record->textureId = texture;
    record->notOwned = true;
    page->rendererObject = record;
    atlas->pages = page;
    spAtlasRegion* region = spAtlasRegion_create();
    // The atlas keeps its own copy of the name. It must equal the path later given to the
    // attachment loader, which looks the region up by it.
    region->name = _spStrdup(name);
    region->page = page;
    region->width = region->origWidth = width;
    region->height = region->origHeight = height;
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    atlas->regions = region;
    return atlas;
}

// The attachment goes first because it points into the atlas. It may be null when the loader made
// none and only the atlas needs releasing.
void DisposeCreated(spRegionAttachment* attachment, spAtlas* atlas)
{
    if (attachment != nullptr) spAttachment_dispose(&attachment->super);
    g_bFreeingOstrelSprite = true;   // frees the page record; the texture is the sprite's
    spAtlas_dispose(atlas);
    // The flag is global, so it has to be cleared again at once, or later atlas disposals would
    // run under it too.
    g_bFreeingOstrelSprite = false;
}

}  // namespace

// Returns the oldest match. Names can repeat, because creating without replace appends even when
// the name is taken.
spRegionAttachment* CSkeletonInstance::FindCreatedAttachment(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (spRegionAttachment* a : m_createdAttachments)
        if (std::strcmp(a->super.name, name) == 0) return a;
    return nullptr;
}

// Turns one frame of a sprite into texture coordinates, size and offset, then hands over to the
// other overload. A cropped frame only draws a warning; the attachment is still made, at the
// cropped size.
void CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int image, uint32_t colour,
                                         bool replace, float xorigin, float yorigin, float xscale, float yscale,
                                         float rotation, float alpha)
{
    if (m_pSkeleton == nullptr || name == nullptr || sprite == nullptr) return;
    const char* spriteName = sprite->i_name != nullptr ? sprite->i_name : "";
    if (sprite->i_tpe.empty()) {
        dbg_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    const int count = sprite->i_numb;
    // The index wraps around the frame count: with 4 frames, index 6 picks frame 2, while -1 stays
    // -1 and is set to 0 below.
    int frame = count > 0 ? image % count : (count == 0 ? image : 0);
    // A negative index leaves the modulo negative, and with no frame count the index
    // itself may pass the entries: either would read outside the list, so the first
    // entry stands in.
    if (frame < 0 || size_t(frame) >= sprite->i_tpe.size()) frame = 0;
    const QFTPageEntry* entryPointer = sprite->i_tpe[size_t(frame)];
    if (entryPointer == nullptr) return;
    QFTPageEntry e;
    std::memcpy(&e, entryPointer, sizeof e);
    const RTexture* texture = GR_Texture_Get_NoLoad(e.tp);
    // These factors turn texel positions into texture coordinates: with tu at 1/1024, an entry at
    // x 256 and 128 wide spans 0.25 to 0.375. Without a texture both are 0 and so are all
    // coordinates.
    const float tu = texture != nullptr ? texture->texelW : 0.0f, tv = texture != nullptr ? texture->texelH : 0.0f;
    if (e.w != e.originalWidth || e.h != e.originalHeight)
        dbg_csol->Output("WARNING: Sprite '%s' is cropped, sprites used by Ostrel must be uncropped\n", spriteName);

    // The alpha as the script gave it: the colour's own setter would clamp it to 0 ... 1.
    spColor packed;
    packed.r = float(colour & 0xFF) / 255.0f;
    packed.g = float((colour >> 8) & 0xFF) / 255.0f;
    packed.b = float((colour >> 16) & 0xFF) / 255.0f;
    packed.a = alpha;
    CreateAttachment(name, spriteName, e.tp, e.w, e.h, replace, tu * e.x, tv * e.y, tu * (e.x + e.w), tv * (e.y + e.h),
                     xorigin - e.xOffset, yorigin - e.yOffset, xscale, yscale, rotation, packed);
}

// Builds a private atlas and a region attachment on it, then appends both or swaps them in for an
// older pair. The vectors m_createdAttachments and m_createdAtlases run in parallel: the atlas at
// index i belongs to the attachment at i, so every change must be made to both.
void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int width, int height,
                                         bool replace, float u, float v, float u2, float v2, float x, float y,
                                         float scaleX, float scaleY, float rotation, const spColor& colour)
{
    if (m_pSkeleton == nullptr || name == nullptr) return;
    // This is an index into m_createdAttachments, not a skeleton slot. It stays -1 when replace
    // finds no such name, and the attachment is then appended as a new one.
    int slot = -1;   // the created attachment this one replaces
    bool taken = false;   // another created attachment has the name already
    if (replace) {
        for (size_t i = 0; i < m_createdAttachments.size() && slot < 0; ++i)
            if (std::strcmp(m_createdAttachments[i]->super.name, name) == 0) slot = int(i);
    } else {
        for (const spRegionAttachment* other : m_createdAttachments)
            if (std::strcmp(other->super.name, name) == 0) taken = true;
    }
    // The name's clash is raised once the new attachment is appended all the same: the
    // error leaves the call on the main thread, so raised first it would stop the append.
    const auto raiseIfTaken = [&] {
        if (taken) QFError("Custom attachment with name '%s' already exists", name);
    };
    spAtlas* atlas = RegionAtlas(name, pageName, texture, width, height, u, v, u2, v2);
    spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    spSkin* skin = m_pSkeletonData->skinsCount > 0 ? m_pSkeletonData->skins[0] : nullptr;
    spAttachment* made = spAttachmentLoader_createAttachment(&loader->super, skin, SP_ATTACHMENT_REGION, name, name);
    // The loader is needed only for the creation. The atlas must stay, because the attachment
    // keeps pointing at its region.
    spAttachmentLoader_dispose(&loader->super);
    if (made == nullptr) {
        DisposeCreated(nullptr, atlas);
        raiseIfTaken();
        return;
    }
    auto* a = reinterpret_cast<spRegionAttachment*>(made);
    a->width = float(width);
    a->height = float(height);
    a->x = x;
    a->y = y;
    a->scaleX = scaleX;
    a->scaleY = scaleY;
    a->rotation = rotation;
    a->color = colour;
    // The corner offsets are derived from the size, position, scale and rotation set above, so
    // this has to come after them; any later change to those fields needs another call.
    spRegionAttachment_updateOffset(a);
    if (slot < 0) {
        m_createdAttachments.push_back(a);
        m_createdAtlases.push_back(atlas);
        raiseIfTaken();
        return;
    }
    spRegionAttachment* old = m_createdAttachments[size_t(slot)];
    // Slots showing the old attachment are moved to the new one before the old is freed; otherwise
    // they would keep a dangling pointer.
    for (int i = 0; i < m_pSkeleton->slotsCount; ++i)
        if (m_pSkeleton->slots[i]->attachment == &old->super) spSlot_setAttachment(m_pSkeleton->slots[i], &a->super);
    DisposeCreated(old, m_createdAtlases[size_t(slot)]);
    m_createdAttachments[size_t(slot)] = a;
    m_createdAtlases[size_t(slot)] = atlas;
}

// Removes the first created attachment of that name. If the name was used twice, the later one
// remains and becomes the one FindCreatedAttachment returns. A null or unknown name gives false.
bool CSkeletonInstance::DestroyAttachment(const char* name)
{
    spRegionAttachment* a = FindCreatedAttachment(name);
    if (a == nullptr) return false;
    // Every slot showing the attachment is emptied first, as its memory is released just below.
    for (int i = 0; i < m_pSkeleton->slotsCount; ++i)
        if (m_pSkeleton->slots[i]->attachment == &a->super) spSlot_setAttachment(m_pSkeleton->slots[i], nullptr);
    for (size_t i = 0; i < m_createdAttachments.size(); ++i)
        if (m_createdAttachments[i] == a) {
            DisposeCreated(a, m_createdAtlases[i]);
            m_createdAttachments.erase(m_createdAttachments.begin() + std::ptrdiff_t(i));
            m_createdAtlases.erase(m_createdAtlases.begin() + std::ptrdiff_t(i));
            // The erase has shifted the later elements down and the pointer is now freed, so the
            // search must not go on.
            break;
        }
    return true;
}

// Slots are not emptied here, unlike in DestroyAttachment, so the skeleton must not be drawn or
// posed afterwards while a slot still shows one of these attachments.
void CSkeletonInstance::DisposeCreatedAttachments()
{
    for (size_t i = 0; i < m_createdAttachments.size(); ++i) DisposeCreated(m_createdAttachments[i], m_createdAtlases[i]);
    m_createdAttachments.clear();
    m_createdAtlases.clear();
}

// Rebuilds each of the source's created attachments for this instance, with its own atlas and page
// record, so either instance can dispose its set without affecting the other. The texture itself
// is shared by id. Copies are appended to whatever is here already, and no slot is made to show
// them.
void CSkeletonInstance::CopyCreatedAttachments(const CSkeletonInstance& source)
{
    for (size_t i = 0; i < source.m_createdAttachments.size(); ++i) {
        const spRegionAttachment* from = source.m_createdAttachments[i];
        // An attachment's renderer object is its atlas region, and the region leads to the page
        // and its texture record; this is why the source's atlases must still be alive during the
        // copy.
        const spAtlasRegion* region = static_cast<const spAtlasRegion*>(from->rendererObject);
        const auto* record = static_cast<const OstrelPageTexture*>(region->page->rendererObject);
        spAtlas* atlas = RegionAtlas(from->super.name, region->page->name, record != nullptr ? record->textureId : -1,
                                     region->width, region->height, region->u, region->v, region->u2, region->v2);
        spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
        spAttachment* made = spAttachmentLoader_createAttachment(
            &loader->super, m_pSkeletonData->skinsCount > 0 ? m_pSkeletonData->skins[0] : nullptr,
            SP_ATTACHMENT_REGION, from->super.name, from->super.name);
        spAttachmentLoader_dispose(&loader->super);
        if (made == nullptr) {
            DisposeCreated(nullptr, atlas);
            // A failed copy is skipped in both vectors, which keeps their indices matched.
            continue;
        }
        auto* a = reinterpret_cast<spRegionAttachment*>(made);
        a->width = from->width, a->height = from->height, a->x = from->x, a->y = from->y;
        a->scaleX = from->scaleX, a->scaleY = from->scaleY, a->rotation = from->rotation;
        a->color = from->color;
        // Size, placement and scale were just copied over the loader's values, so the corner
        // offsets have to be computed again.
        spRegionAttachment_updateOffset(a);
        m_createdAttachments.push_back(a);
        m_createdAtlases.push_back(atlas);
    }
}
