// Small skeleton data built in code for the pose, constraint and animation tests:
// bones with parents and setup values, slots, and room for constraints and skins.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_skin.h"

// Each row becomes one bone in list order, so a row's position is the index that parents, slots
// and constraints use later. A parent must stand earlier in the list, because the builder looks it
// up among the bones already made: {{"root", -1}, {"arm", 0, 10}} makes bone 1 with a length of 10
// and bone 0 as its parent.
struct BoneSpec {
    const char* name;
    int parent;   // index, -1 for none
    float length = 0, x = 0, y = 0, rotation = 0;
    int transformMode = SP_TRANSFORMMODE_NORMAL;
};

// Owns the data it builds; the skeleton tests dispose skeletons before it goes.
class SkeletonDataBuilder {
public:
    explicit SkeletonDataBuilder(std::initializer_list<BoneSpec> bones)
    {
        m_data = spSkeletonData_create();
        // Sized once for the whole list, with at least one entry even when the list is empty. The
        // loop relies on bonesCount starting at zero, as it is both the next index and the running
        // count.
        m_data->bones = SP_CALLOC(spBoneData*, bones.size() > 0 ? bones.size() : 1);
        for (const BoneSpec& b : bones) {
            spBoneData* parent = b.parent >= 0 ? m_data->bones[b.parent] : nullptr;
            spBoneData* d = spBoneData_create(m_data->bonesCount, b.name, parent);
            d->length = b.length;
            d->x = b.x;
            d->y = b.y;
            d->rotation = b.rotation;
            d->transformMode = b.transformMode;
            m_data->bones[m_data->bonesCount++] = d;
        }
    }
    ~SkeletonDataBuilder() { spSkeletonData_dispose(m_data); }
    // A copy would hold the same m_data, and both destructors would dispose it.
    SkeletonDataBuilder(const SkeletonDataBuilder&) = delete;
    SkeletonDataBuilder& operator=(const SkeletonDataBuilder&) = delete;

    // The bone is an unchecked index into the constructor's list. The returned slot still belongs
    // to the data, so a test may change its values but must not dispose it.
    spSlotData* AddSlot(const char* name, int bone, const char* setupAttachment = nullptr)
    {
        Grow(m_data->slots, m_data->slotsCount);
        spSlotData* slot = spSlotData_create(m_data->slotsCount, name, m_data->bones[bone]);
        spSlotData_setAttachmentName(slot, setupAttachment);
        m_data->slots[m_data->slotsCount++] = slot;
        return slot;
    }
    spSkin* AddSkin(const char* name)
    {
        Grow(m_data->skins, m_data->skinsCount);
        spSkin* skin = spSkin_create(name);
        m_data->skins[m_data->skinsCount++] = skin;
        // A second skin called "default" takes over defaultSkin, while the first one stays in the
        // skins array.
        if (std::string(name) == "default") m_data->defaultSkin = skin;
        return skin;
    }
    spIkConstraintData* AddIk(const char* name, std::initializer_list<int> bones, int target, int order = 0)
    {
        Grow(m_data->ikConstraints, m_data->ikConstraintsCount);
        spIkConstraintData* c = spIkConstraintData_create(name);
        FillBones(c, bones);
        c->target = m_data->bones[target];
        c->order = order;
        m_data->ikConstraints[m_data->ikConstraintsCount++] = c;
        return c;
    }
    spTransformConstraintData* AddTransform(const char* name, std::initializer_list<int> bones, int target, int order = 0)
    {
        Grow(m_data->transformConstraints, m_data->transformConstraintsCount);
        spTransformConstraintData* c = spTransformConstraintData_create(name);
        FillBones(c, bones);
        c->target = m_data->bones[target];
        c->order = order;
        m_data->transformConstraints[m_data->transformConstraintsCount++] = c;
        return c;
    }
    // The target here is a slot index, not a bone index as in AddIk and AddTransform, so the slot
    // must have been added first.
    spPathConstraintData* AddPath(const char* name, std::initializer_list<int> bones, int slot, int order = 0)
    {
        Grow(m_data->pathConstraints, m_data->pathConstraintsCount);
        spPathConstraintData* c = spPathConstraintData_create(name);
        FillBones(c, bones);
        c->target = m_data->slots[slot];
        c->order = order;
        m_data->pathConstraints[m_data->pathConstraintsCount++] = c;
        return c;
    }
    spSkeletonData* Data() const { return m_data; }

private:
    // Makes room for one more pointer, where count is the number in use before the add. The new
    // entry is uninitialised until the caller stores into it and raises the count. The array may
    // move, so a saved copy of the old array pointer goes stale, but the objects it points to stay
    // put.
    template <class T>
    static void Grow(T**& items, int count)
    {
        items = static_cast<T**>(_spRealloc(items, sizeof(T*) * size_t(count + 1)));
    }
    // A template so that the three kinds of constraint data can share it. It relies on a newly
    // created constraint having a bonesCount of zero.
    template <class C>
    void FillBones(C* c, std::initializer_list<int> bones)
    {
        c->bones = SP_CALLOC(spBoneData*, bones.size());
        for (int b : bones) c->bones[c->bonesCount++] = m_data->bones[b];
    }

    spSkeletonData* m_data = nullptr;
};
