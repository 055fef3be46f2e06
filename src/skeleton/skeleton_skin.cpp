/*
 * Keeps a skin's attachments in two linked structures: a list that owns the entries, and hash
 * chains that merely point at them. Lookups by slot and name use the hash, while merging, copying
 * and switching a posed skeleton walk the list. Attachments are stored through
 * spSkin_setAttachment alone, which keeps the reference counts right for the merging calls too.
 * Callers hold a pointer to the public head of a larger private block, so a skin must come from
 * spSkin_create.
 */
#include "skeleton_skin.h"

#include <cstring>

#include "skeleton_attachments.h"
#include "skeleton_skeleton.h"

namespace {

constexpr int kBuckets = 100;

// Borrows its entry: freeing a node leaves the entry to the list.
struct HashNode {
    spSkinEntry* entry;
    HashNode* next;
};

// The skin with its private entry list and hash of (slot index mod 100) chains.
struct SkinImpl {
    // Must stay the first member, because Impl casts a spSkin pointer straight to the whole block.
    spSkin super;
    spSkinEntry* entries;
    HashNode* buckets[kBuckets];
};

SkinImpl* Impl(spSkin* skin) { return reinterpret_cast<SkinImpl*>(skin); }
const SkinImpl* Impl(const spSkin* skin) { return reinterpret_cast<const SkinImpl*>(skin); }

// The cast keeps a negative index inside the table: -1 becomes 4294967295 and lands in bucket 95,
// where a signed remainder would give -1.
int Bucket(int slotIndex) { return int(unsigned(slotIndex) % kBuckets); }

// Slots 5 and 105 share chain 5, so the slot index is compared as well as the name.
spSkinEntry* Find(const SkinImpl* skin, int slotIndex, const char* name)
{
    for (HashNode* n = skin->buckets[Bucket(slotIndex)]; n != nullptr; n = n->next)
        if (n->entry->slotIndex == slotIndex && std::strcmp(n->entry->name, name) == 0) return n->entry;
    return nullptr;
}

void DropEntries(SkinImpl* skin)
{
    for (spSkinEntry* e = skin->entries; e != nullptr;) {
        // Read before the entry is freed, since the link lives inside it.
        spSkinEntry* next = e->next;
        if (e->attachment != nullptr) spAttachment_dispose(e->attachment);
        SP_FREE(e->name);
        SP_FREE(e);
        e = next;
    }
    skin->entries = nullptr;
    // The nodes' entries are already gone here, so this loop must not look through n->entry.
    // Taking each head by reference lets the reset reach the table itself, which spSkin_clear
    // needs as the skin stays in use.
    for (HashNode*& head : skin->buckets) {
        for (HashNode* n = head; n != nullptr;) {
            HashNode* next = n->next;
            SP_FREE(n);
            n = next;
        }
        head = nullptr;
    }
}

// Membership is tested against the growing target, so an item listed twice in the source is added
// once: {A, B} merged with {B, C, C} gives {A, B, C}.
template <class Array, class Item>
void AppendMissing(Array* to, const Array* from, int32_t (*contains)(Array*, Item), void (*add)(Array*, Item))
{
    for (int i = 0; i < from->size; ++i)
        if (!contains(to, from->items[i])) add(to, from->items[i]);
}

void MergeArrays(spSkin* self, const spSkin* other)
{
    AppendMissing(self->bones, other->bones, spBoneDataArray_contains, spBoneDataArray_add);
    AppendMissing(self->ikConstraints, other->ikConstraints, spIkConstraintDataArray_contains,
                  spIkConstraintDataArray_add);
    AppendMissing(self->transformConstraints, other->transformConstraints, spTransformConstraintDataArray_contains,
                  spTransformConstraintDataArray_add);
    AppendMissing(self->pathConstraints, other->pathConstraints, spPathConstraintDataArray_contains,
                  spPathConstraintDataArray_add);
}

}  // namespace

spSkin* spSkin_create(const char* name)
{
    // Zeroed memory gives the empty list and the null chain heads that Find and DropEntries rely
    // on.
    SkinImpl* impl = SP_CALLOC(SkinImpl, 1);
    spSkin* self = &impl->super;
    self->name = _spStrdup(name);
    self->bones = spBoneDataArray_create(4);
    self->ikConstraints = spIkConstraintDataArray_create(4);
    self->transformConstraints = spTransformConstraintDataArray_create(4);
    self->pathConstraints = spPathConstraintDataArray_create(4);
    return self;
}

void spSkin_dispose(spSkin* self)
{
    DropEntries(Impl(self));
    spBoneDataArray_dispose(self->bones);
    spIkConstraintDataArray_dispose(self->ikConstraints);
    spTransformConstraintDataArray_dispose(self->transformConstraints);
    spPathConstraintDataArray_dispose(self->pathConstraints);
    SP_FREE(self->name);
    SP_FREE(Impl(self));
}

void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment)
{
    SkinImpl* impl = Impl(self);
    spSkinEntry* existing = Find(impl, slotIndex, name);
    // Counted before anything is released, so putting the same attachment again is neutral.
    if (attachment != nullptr) ++attachment->refCount;
    // A replaced entry keeps its node and its place in the list, so the order seen by
    // spSkin_getAttachmentName does not change.
    if (existing != nullptr) {
        if (existing->attachment != nullptr) spAttachment_dispose(existing->attachment);
        existing->attachment = attachment;
        return;
    }
    spSkinEntry* entry = SP_CALLOC(spSkinEntry, 1);
    entry->slotIndex = slotIndex;
    entry->name = _spStrdup(name);
    entry->attachment = attachment;
    entry->next = impl->entries;
    impl->entries = entry;
    HashNode* node = SP_CALLOC(HashNode, 1);
    node->entry = entry;
    node->next = impl->buckets[Bucket(slotIndex)];
    impl->buckets[Bucket(slotIndex)] = node;
}

// Null can mean that no entry exists or that the entry holds a null attachment.
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name)
{
    const spSkinEntry* entry = Find(Impl(self), slotIndex, name);
    return entry != nullptr ? entry->attachment : nullptr;
}

const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int attachmentIndex)
{
    int i = 0;
    for (const spSkinEntry* e = Impl(self)->entries; e != nullptr; e = e->next) {
        if (e->slotIndex != slotIndex) continue;
        // The counter moves only on entries of this slot: with slots 2, 5, 2 in the list, index 1
        // for slot 2 names the third entry.
        if (i++ == attachmentIndex) return e->name;
    }
    return nullptr;
}

// Hands out the live list, still owned by the skin; spSkin_clear and spSkin_dispose free its
// entries.
spSkinEntry* spSkin_getAttachments(const spSkin* self) { return Impl(self)->entries; }

void spSkin_attachAll(const spSkin* self, spSkeleton* skeleton, const spSkin* oldSkin)
{
    for (const spSkinEntry* e = Impl(oldSkin)->entries; e != nullptr; e = e->next) {
        // A script skin may hold slot indices of a larger skeleton: those slots are not
        // read past the end of this skeleton's slots.
        if (e->slotIndex < 0 || e->slotIndex >= skeleton->slotsCount) continue;
        spSlot* slot = skeleton->slots[e->slotIndex];
        // Compares pointers, so a slot showing something other than the old skin's attachment is
        // left alone. An empty slot matches an old entry that holds null.
        if (slot->attachment != e->attachment) continue;
        spAttachment* attachment = spSkin_getAttachment(self, e->slotIndex, e->name);
        // Where this skin has nothing under the name, the slot goes on showing the old attachment.
        if (attachment != nullptr) spSlot_setAttachment(slot, attachment);
    }
}

// On a shared slot and name the other skin wins, even with a null attachment. Entries new to this
// skin end up in reverse order, as the walk is newest first and each insertion goes to the front.
void spSkin_addSkin(spSkin* self, const spSkin* other)
{
    MergeArrays(self, other);
    for (const spSkinEntry* e = Impl(other)->entries; e != nullptr; e = e->next)
        spSkin_setAttachment(self, e->slotIndex, e->name, e->attachment);
}

void spSkin_copySkin(spSkin* self, const spSkin* other)
{
    MergeArrays(self, other);
    for (const spSkinEntry* e = Impl(other)->entries; e != nullptr; e = e->next) {
        spAttachment* copy = nullptr;
        if (e->attachment != nullptr) {
            // Meshes go through a linked mesh instead of the general copy; super.super reaches the
            // attachment base inside the result.
            copy = e->attachment->type == SP_ATTACHMENT_MESH
                       ? &spMeshAttachment_newLinkedMesh(reinterpret_cast<spMeshAttachment*>(e->attachment))->super.super
                       : spAttachment_copy(e->attachment);
        }
        spSkin_setAttachment(self, e->slotIndex, e->name, copy);
    }
}

// Keeps the name and the four arrays allocated, so the skin can be filled again.
void spSkin_clear(spSkin* self)
{
    DropEntries(Impl(self));
    spBoneDataArray_clear(self->bones);
    spIkConstraintDataArray_clear(self->ikConstraints);
    spTransformConstraintDataArray_clear(self->transformConstraints);
    spPathConstraintDataArray_clear(self->pathConstraints);
}
