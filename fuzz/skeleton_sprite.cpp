// The skeleton block of a sprite record (version word, scrambled JSON and atlas texts,
// page records or an inline texture) from outside bytes, wrapped in a sprite record
// with one page entry. The record is accepted or refused as a whole; a skeleton built
// from it poses at any frame, scale and angle, answers bounds and collision queries and
// lists its slots' attachments, or has no data and does nothing. All it made is freed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gc.h"
#include "draw/sprite.h"
#include "skeleton/skeletal_hooks.h"
#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_animation_state.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_skin.h"
#include "support/harness.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// An extended record of kind 2 with one page entry (after the block) on texture -1.
std::vector<uint8_t> Record(const uint8_t* block, size_t size)
{
    std::vector<uint8_t> out;
    const int32_t words[15] = {0, 64, 64, 0, 63, 63, 0, 1, 0, 1, 1, 3, 32, 32, -1};
    for (int32_t w : words) PutU32(out, uint32_t(w));
    PutU32(out, 1);
    PutU32(out, 2);
    PutU32(out, 0x41F00000u);                      // 30 frames a second
    PutU32(out, 0);
    PutU32(out, 1);
    PutU32(out, uint32_t(out.size() + 4 + size));
    out.insert(out.end(), block, block + size);
    const int16_t entry[11] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, -1};
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry);
    out.insert(out.end(), bytes, bytes + sizeof entry);
    return out;
}

void Probe(CSkeletonSprite* skeleton)
{
    fuzz::Check(skeleton->GetNumAtlasTextures() == int(skeleton->m_atlasTextures.size()), "pages are counted");
    skeleton->GetAtlasTextureID(3);
    if (!skeleton->HasData()) return;
    CSkeletonInstance instance(skeleton);
    for (const float frame : {0.0f, 7.0f, 3.0f, 40.0f, -2.0f}) {
        instance.SetAnimationTransform(frame, 1.5f, -1.0f, 33.0f, nullptr, nullptr);
        tagQFRECT box;
        instance.ComputeBoundingBox(box, frame, 10, 10, 1, 1, 200);
        instance.PointCollision(frame, 0, 0, 1, 1, 0, 3, 4);
        instance.RectangleCollision(frame, 0, 0, 2, 2, 45, -20, -20, 20, 20);
        instance.EllipseCollision(frame, 0, 0, 1, 1, 10, -8, -8, 8, 8);
        instance.LineCollision(frame, 0, 0, 1, 1, 0, -50, 0, 50, 0);
    }
    CSkeletonInstance copy(instance);
    instance.SkeletonCollision(1, 0, 0, 1, 1, 0, &copy, 2, 5, 5, 1, 1, 90);
    const spSkeletonData* data = skeleton->m_pSkeletonData;
    for (int s = 0; s < data->slotsCount && s < 8; ++s) {
        // A slot without a name is one no script can name, and sprite_get_info lists it
        // without asking for its attachments: a null name is the lookups' fatal error.
        if (data->slots[s]->name == nullptr) continue;
        skeleton->GetAttachmentsForSlot(data->slots[s]->name);
        instance.SetAttachment(data->slots[s]->name, "a", false);
        instance.GetSlotColour(data->slots[s]->name);
    }
    for (int a = 0; a < data->animationsCount && a < 4; ++a) {
        instance.SelectAnimationExt(data->animations[a]->name, a, a % 2 == 0, nullptr);
        instance.GetAnimationEventFrames(data->animations[a]->name, "e");
        instance.SetImageIndex(a, 5.0f);
        instance.SetAnimationTransform(9.0f, 1, 1, 0, nullptr, nullptr);
    }
    for (int k = 0; k < data->skinsCount && k < 4; ++k) instance.SelectSkin(data->skins[k]->name);
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz::QuietRuntime();
    Skeleton_InstallMemoryHooks();
    static const bool emptyMade = (spAnimationState_dispose(spAnimationState_create(nullptr)), true);
    (void)emptyMade;
    const std::vector<uint8_t> record = Record(data, size);
    {
        fuzz::MemoryBudget budget(size);
        CSprite sprite;
        char error[256];
        if (sprite.LoadFromChunk(record.data(), record.size(), 0, error, sizeof error)) {
            fuzz::Check(sprite.i_kind == SPRITE_KIND_SKELETON, "the record stays a skeleton sprite");
            if (sprite.i_skeleton != nullptr) Probe(sprite.i_skeleton);
        } else {
            fuzz::Check(sprite.i_skeleton == nullptr, "a refused record builds no skeleton");
        }
        sprite.Clear();
    }
    return 0;
}
