/*
 * Turns script calls about sprites, single textures and texture groups into prefetch, flush, load,
 * unload and status requests. Texture arguments are first reduced to a texture id, the id to an
 * entry in the texture table, and only entries with a texture object and no internal group are
 * acted on. Group calls look the name up in the texture group table and then walk the group's id
 * list, while load and unload go through g_pTexLoadMan, which is tested for null before use. After
 * a prefetch the state of the group concerned is refreshed. The last part builds a group at run
 * time: texture entries come first, then the sprites that its definition describes.
 */
#include "builtins/texture_streaming.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/arrays.h"
#include "builtins/resources.h"
#include "builtins/sprite_definitions.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/json_encode.h"
#include "data/load_save.h"
#include "draw/sprite.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "skeleton/skeleton_instance.h"

using Args = RValue*;

// Small numbers are taken as ids before any lookup: with tex_numb at 40, the value 12 comes back
// as 12, while 5000 is treated as an address and looked up among the page entries. An address that
// matches none yields -1.
int32_t GetRTextureIDFromPtrOrInt(int64_t value)
{
    if (value == 0 || value == -1 || value < tex_numb) return int32_t(value);
    const QFTPageEntry* page = GR_Texture_PageEntryAt(value);
    if (page == nullptr) return -1;
    // The id is copied out by bytes as a signed 16-bit number, so the read does not depend on the
    // field's alignment, and stored bits 0xFFFF come out as -1.
    int16_t id;
    std::memcpy(&id, &page->tp, sizeof id);
    return id;
}

// A null pointer value means no texture and gives -1. It has to be caught here, because as the
// plain number 0 it would pass the other overload as texture id 0.
int32_t GetRTextureIDFromPtrOrInt(RValue* args, int i)
{
    if ((args[i].kind & MASK_KIND_RVALUE) == VALUE_PTR && args[i].ptr == nullptr) return -1;
    return GetRTextureIDFromPtrOrInt(QFGetPtrOrInt(args, i));
}

namespace {

// ---------------------------------------------------------------- entries

// An entry fetched for prefetching (made when needed): null when absent, internal or
// without a texture object.
RTexture* FetchForPrefetch(int32_t id)
{
    RTexture* e = GR_Texture_Get(id, true, true, false, false);
    return e != nullptr && e->internalGroup == 0 && e->pTexture != nullptr ? e : nullptr;
}

// An entry as it stands (nothing is loaded): null when absent, internal or without a
// texture object.
RTexture* PresentEntry(int32_t id)
{
    RTexture* e = GR_Texture_Get_NoLoad(id);
    return e != nullptr && e->internalGroup == 0 && e->pTexture != nullptr ? e : nullptr;
}

// Looks the entry up without loading it, so asking about a texture does not change its state. An
// entry that is absent or internal counts as not ready.
bool IsReady(int32_t id)
{
    const RTexture* e = PresentEntry(id);
    return e != nullptr && (e->pTexture->flags & kTextureResident) != 0;
}

// Prefetches the entry; its group, or -1 when nothing was prefetched.
int32_t PrefetchEntry(int32_t id)
{
    RTexture* e = FetchForPrefetch(id);
    if (e == nullptr) return -1;
    Graphics::PrefetchTexture(e->pTexture);
    // The group is handed back so that the caller can refresh that group's state; this function
    // does not do it itself.
    return e->group;
}

// Uses the lookup that does not load, since fetching an entry merely to flush it would be wasted
// work. Ids without a usable entry are passed over silently.
void FlushEntry(int32_t id)
{
    RTexture* e = PresentEntry(id);
    if (e != nullptr) Graphics::FlushTexture(e->pTexture);
}

// The vertex batch may still draw with a texture about to leave video memory.
void FlushBatch()
{
    if (g_GraphicsInitialised) Graphics::Flush();
}

// ---------------------------------------------------------------- sprites

enum class SpriteKind { Missing, Vector, Skeleton, Bitmap };

// Prefetches (or flushes) one sprite's textures, reporting under the built-in's name.
SpriteKind StreamSprite(int32_t index, const char* name, bool flush)
{
    // The kinds are sorted out before any texture is touched: missing and vector sprites get a
    // console line and nothing else, skeleton sprites go through their atlas textures, and all
    // other kinds through their frames.
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
        return SpriteKind::Missing;
    }
    if (sprite->i_kind == SPRITE_KIND_SWF || sprite->i_kind == SPRITE_KIND_VECTOR) {
        dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return SpriteKind::Vector;
    }
    if (sprite->i_kind == SPRITE_KIND_SKELETON) {
        if (sprite->i_skeleton == nullptr) {
            dbg_csol->Output("%s: ostrel sprite does not have skeleton (sprite id %d)\n", name, index);
            return SpriteKind::Skeleton;
        }
        // Atlas pages are handled one by one, and a page with id -1 is reported without stopping
        // the rest. On a prefetch the group is refreshed after each page, as the pages need not
        // share one group.
        for (int32_t id : sprite->i_skeleton->m_atlasTextures) {
            if (id == -1) {
                dbg_csol->Output("%s: ostrel sprite atlas texture not valid (sprite id %d)\n", name, index);
            } else if (flush) {
                FlushEntry(id);
            } else {
                TextureGroupInfo_RefreshTextureState(PrefetchEntry(id));
            }
        }
        return SpriteKind::Skeleton;
    }
    // Holds the group of the last frame that was prefetched, so a sprite with many frames costs a
    // single refresh after the loop. It stays -1 when no frame had a usable entry.
    int32_t group = -1;
    for (int frame = 0; frame < sprite->i_numb; ++frame) {
        // A frame's texture may be an id or a page entry's address, so it is converted before the
        // table is consulted.
        const int32_t id = GetRTextureIDFromPtrOrInt(sprite->GetTexture(frame));
        if (flush) {
            FlushEntry(id);
        } else if (RTexture* e = FetchForPrefetch(id)) {
            Graphics::PrefetchTexture(e->pTexture);
            group = e->group;
        }
    }
    if (!flush) TextureGroupInfo_RefreshTextureState(group);
    return SpriteKind::Bitmap;
}

// Reads element i as a sprite reference, checked against the sprite table. It serves both an
// argument list and the elements of a script array.
int32_t SpriteValue(RValue* values, int i)
{
    return QFGetRef(values, i, REF_SPRITE, g_NumberOfSprites, reinterpret_cast<void* const*>(g_SpriteItems.items),
                    false, false);
}

void StreamOne(RValue& result, int argc, Args args, const char* name, bool flush)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = SpriteValue(a.get(), 0);
    // Must come before StreamSprite, while the textures that the batched vertices use are still in
    // video memory.
    if (flush) FlushBatch();
    const SpriteKind kind = StreamSprite(index, name, flush);
    // The result tells the kinds apart rather than success from failure: a bitmap sprite and an
    // unknown index both give 0, a vector or skeleton sprite gives -1.
    SetResultReal(result, kind == SpriteKind::Missing || kind == SpriteKind::Bitmap ? 0.0 : -1.0);
}

// Streams an array of sprites in order until one stops the walk. Given bitmap, skeleton, bitmap,
// the first two are streamed, the third is left alone and the result is -1. A missing sprite is
// only reported and the walk goes on, so bitmap, missing, bitmap ends with 0.
void StreamMany(RValue& result, int argc, Args args, const char* name, bool flush)
{
    PaddedArgs<1> a(argc, args);
    // Set first so that each early return below leaves -1; only a walk that reaches the end
    // replaces it with 0.
    SetResultReal(result, -1.0);
    const RValue& arg = a.get()[0];
    if (arg.Kind() != VALUE_ARRAY || arg.pArray == nullptr) {
        dbg_csol->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    RefDynamicArrayOfRValue* array = arg.pArray;
    if (array->length <= 0) {
        dbg_csol->Output("%s: array parameter invalid\n", name);
        return;
    }
    // One batch flush covers the whole array, because nothing is drawn between the sprites.
    if (flush) FlushBatch();
    for (int i = 0; i < array->length; ++i) {
        const SpriteKind kind = StreamSprite(SpriteValue(array->m_Array, i), name, flush);
        // A skeleton sprite ends the walk as a vector one does.
        if (kind == SpriteKind::Vector || kind == SpriteKind::Skeleton) return;
    }
    SetResultReal(result, 0.0);
}

// ---------------------------------------------------------------- groups

bool IsGroupName(Args args) { return args[0].Kind() == VALUE_STRING; }

// The index is set to -1 before the search, so the caller holds a defined value even when the name
// is unknown.
const STextureGroupInfo* FindGroup(Args args, int32_t* index)
{
    *index = -1;
    return TextureGroupInfo_Find(QFGetString(args, 0), index);
}

// The group a string argument names; null, after the console line (a format taking the
// name), when there is none.
const STextureGroupInfo* NamedGroup(Args args, const char* notFound, int32_t* index)
{
    const STextureGroupInfo* group = FindGroup(args, index);
    if (group == nullptr) dbg_csol->Output(notFound, QFGetString(args, 0));
    return group;
}

// Passes each texture id of the group to the callable in list order. There is no early stop; a
// callable that has seen enough must skip the remaining ids itself.
template <class Each>
void ForEachGroupTexture(const STextureGroupInfo* group, Each each)
{
    for (int32_t t = 0; t < group->textureCount; ++t) each(group->textures[t]);
}

// A new array of one value per member of the named group (empty for a missing group).
template <class List, class Make>
void GroupList(RValue& result, int argc, Args args, const char* name, List list, Make make)
{
    // Exactly one argument is required. The result is set before the error is raised, so it holds
    // -1 whatever the error does.
    if (argc != 1) {
        SetResultReal(result, -1.0);
        QFError("%s() - needs the name of the texture group", name);
        return;
    }
    int32_t index;
    const STextureGroupInfo* group = FindGroup(args, &index);
    int32_t count = 0;
    const int32_t* members = group != nullptr ? list(*group, &count) : nullptr;
    // Covers both a missing group and a group whose list is null: the script then gets an empty
    // array, not an error.
    if (members == nullptr) count = 0;
    // The old content of the result is released before the new array overwrites it. The array is
    // then sized once, so the loop can write its elements directly.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    ResizeArray(result.pArray, count);
    // A data-file group's lists lie in the image at any offset: read word by word.
    const auto* bytes = reinterpret_cast<const uint8_t*>(members);
    // Offsets are in bytes, four per member, so member 3 is read from bytes 12 to 15. The cast to
    // a signed number turns a stored 0xFFFFFFFF into -1.
    for (int32_t i = 0; i < count; ++i) result.pArray->m_Array[i] = make(int32_t(ReadU32(bytes + 4 * size_t(i))));
}

// Packs a texture id into a pointer value. The pointer is only a carrier for the number and must
// not be followed; GetRTextureIDFromPtrOrInt compares such a value with tex_numb before it tries
// it as an address.
RValue PointerValue(int32_t id)
{
    RValue v;
    v.ptr = reinterpret_cast<void*>(intptr_t(id));
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
}

}  // namespace

// ---------------------------------------------------------------- built-ins

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StreamOne(result, argc, args, "sprite_prefetch", false);
}

void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StreamMany(result, argc, args, "sprite_prefetch_multi", false);
}

void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StreamOne(result, argc, args, "sprite_flush", true);
}

void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StreamMany(result, argc, args, "sprite_flush_multi", true);
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    bool ready = false;
    if (IsGroupName(a.get())) {
        int32_t index;
        const STextureGroupInfo* group =
            NamedGroup(a.get(), "texture_is_ready(): Texture group %s not found\n", &index);
        if (group != nullptr) {
            // Starts true and is cleared by the first texture that is not resident, after which
            // the && skips further lookups. A group without textures therefore counts as ready,
            // while an unknown group leaves the answer at 0.
            ready = true;
            ForEachGroupTexture(group, [&](int32_t id) { ready = ready && IsReady(id); });
        }
    } else {
        ready = IsReady(GetRTextureIDFromPtrOrInt(a.get(), 0));
    }
    SetResultReal(result, ready ? 1.0 : 0.0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The result is -1 on every path, so scripts cannot tell from it whether anything was
    // prefetched.
    SetResultReal(result, -1.0);
    if (IsGroupName(a.get())) {
        int32_t index;
        const STextureGroupInfo* group =
            NamedGroup(a.get(), "texture_prefetch(): Texture group %s not found\n", &index);
        if (group == nullptr) return;
        // The group returned for each texture is ignored here, because the index is already known
        // and one refresh after the loop serves the whole group.
        ForEachGroupTexture(group, [](int32_t id) { PrefetchEntry(id); });
        TextureGroupInfo_RefreshTextureState(index);
        return;
    }
    TextureGroupInfo_RefreshTextureState(PrefetchEntry(GetRTextureIDFromPtrOrInt(a.get(), 0)));
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, -1.0);
    if (IsGroupName(a.get())) {
        int32_t index;
        const STextureGroupInfo* group = NamedGroup(a.get(), "texture_flush(): Texture group %s not found\n", &index);
        if (group == nullptr) return;
        // Pending load requests are dropped before the flush; one that completed afterwards could
        // bring a flushed texture back. The single-texture path below keeps the same order.
        if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureGroupLoadRequests(index, true);
        ForEachGroupTexture(group, FlushEntry);
        return;
    }
    const int32_t id = GetRTextureIDFromPtrOrInt(a.get(), 0);
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureLoadRequests(id, true);
    FlushEntry(id);
}

void F_TexturegroupGetTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The first lambda hands GroupList the list and its length, the second turns each number into
    // a script value. The three built-ins that follow differ only in these two.
    GroupList(
        result, argc, args, "texturegroup_get_textures",
        [](const STextureGroupInfo& g, int32_t* n) -> const int32_t* { *n = g.textureCount; return g.textures; },
        PointerValue);
}

void F_TexturegroupGetSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(
        result, argc, args, "texturegroup_get_sprites",
        [](const STextureGroupInfo& g, int32_t* n) { *n = g.spriteCount; return g.sprites; },
        [](int32_t i) { return MakeRef(REF_SPRITE, i); });
}

void F_TexturegroupGetFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(
        result, argc, args, "texturegroup_get_fonts",
        [](const STextureGroupInfo& g, int32_t* n) { *n = g.fontCount; return g.fonts; },
        [](int32_t i) { return MakeRef(REF_ASSET + eAssetType_Font, i); });
}

void F_TexturegroupGetTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(
        result, argc, args, "texturegroup_get_tilesets",
        [](const STextureGroupInfo& g, int32_t* n) { *n = g.tilesetCount; return g.tilesets; },
        [](int32_t i) { return MakeRef(REF_ASSET + eAssetType_Tileset, i); });
}

// Slots may have gaps, so the walk runs from the last slot down and fills the array from its end,
// which keeps the names in slot order. With slots 0 and 2 in use, slot 2 is written to index 1
// first and slot 0 to index 0. When no group is in use the result is not touched.
void F_TexturegroupGetNames(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int32_t c = g_NumTextureGroupInfo - 1;
    // The test on c keeps the write index from going below 0 should more slots be in use than the
    // count says.
    for (int32_t slot = g_CapacityTextureGroupInfo - 1; slot >= 0 && c >= 0; --slot) {
        const STextureGroupInfo& group = g_TextureGroupInfo[slot];
        if (!group.inUse) continue;
        RValue name;
        SetUndefined(&name);
        QFSetString(&name, group.name != nullptr ? group.name : "");
        // The array is made on the first name, at its full length.
        if (result.Kind() != VALUE_ARRAY) {
            FREE_RValue(&result);
            MakeArrayValue(&result, nullptr);
        }
        SET_RValue_Array(&result, &name, nullptr, c--);
        FREE_RValue(&name);
    }
}

void F_TexturegroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 for a missing or non-string argument, an unknown group, an absent manager or a
    // refused load. Only a load that the manager accepts gives 0.
    SetResultReal(result, -1.0);
    if (argc < 1 || !IsGroupName(args)) return;
    int32_t index;
    if (NamedGroup(args, "texturegroup_load(): Texture group \"%s\" not found\n", &index) == nullptr) return;
    // Prefetching is the default and is turned off only by an explicit false second argument.
    const bool prefetch = argc > 1 ? QFGetBool(args, 1) : true;
    if (g_pTexLoadMan != nullptr && g_pTexLoadMan->LoadGroup(index, prefetch, g_pTexLoadMan->m_async))
        SetResultReal(result, 0.0);
}

void F_TexturegroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 1 || !IsGroupName(args)) return;
    int32_t index;
    if (NamedGroup(args, "texturegroup_load(): Texture group %s not found\n", &index) == nullptr) return;
    // The result becomes 0 only when the manager confirms the unload.
    if (g_pTexLoadMan != nullptr && g_pTexLoadMan->UnloadGroup(index)) SetResultReal(result, 0.0);
}

void F_TexturegroupGetStatus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The value -1 covers a bad argument, an unknown group and a status that cannot be determined.
    // The last two also write a console line, the first is silent.
    SetResultReal(result, -1.0);
    if (argc < 1 || !IsGroupName(args)) return;
    int32_t index;
    if (NamedGroup(args, "texturegroup_load(): Texture group %s not found\n", &index) == nullptr) return;
    const int32_t status = TextureGroupInfo_GetStatus(index);
    if (status == -1)
        dbg_csol->Output("texturegroup_load(): Texture group %s status can't be determined\n", QFGetString(args, 0));
    SetResultReal(result, status);
}

void F_TexturegroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 1) return;
    TextureLoadManager* manager = g_pTexLoadMan;
    // The script's flag is the opposite of the stored one: passing true switches m_autoLoad off.
    // Options that are left out keep their present values, and the call gives -1 in each case.
    const bool automatic = !QFGetBool(args, 0);
    if (manager != nullptr) manager->m_autoLoad = automatic;
    if (argc >= 2) {
        const bool debug = QFGetBool(args, 1);
        if (manager != nullptr) manager->m_groupDebug = debug;
        // The display flags are changed even without a manager. Turning debug on sets two bits,
        // turning it off clears just 0x80 and leaves 0x40000000 as it is.
        if (debug) GraphicsPerf::ms_DisplayFlags |= 0x80u | 0x40000000u;
        else GraphicsPerf::ms_DisplayFlags &= ~0x80u;
    }
    if (argc >= 3) {
        int32_t sprite = QFGetInt32(args, 2);
        // An index that names no sprite is stored as -1, which stands for the default placeholder,
        // so the manager is not left holding an index that failed this test.
        if (!Sprite_Exists(sprite)) {
            dbg_csol->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                             sprite);
            sprite = -1;
        }
        if (manager != nullptr) manager->m_placeholderSprite = sprite;
    }
}

void F_TexturegroupExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    int32_t index = -1;
    // The type is tested first, so a number is answered with false instead of being read as a
    // name.
    SetBoolResult(result, IsGroupName(a.get()) && FindGroup(a.get(), &index) != nullptr);
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    g_TextureDebugMessages = QFGetInt32(a.get(), 0);
    SetResultReal(result, -1.0);
}

// ---------------------------------------------------------------- groups built from structs

namespace {

// The slots of the definitions' key names, made at the first texturegroup_add.
void TEXGROUPADD_InitHashes()
{
    static const char* const kKeys[] = {
        "sprites", "frames", "width", "height", "xoffset", "yoffset", "tp", "x", "y", "w", "h", "x_offset",
        "y_offset", "crop_width", "crop_height", "original_width", "original_height", "texture", "bbox_left",
        "bbox_top", "bbox_right", "bbox_bottom", "frame_speed", "frame_type", "rotated_bounds", "nineslice", "left",
        "right", "top", "bottom", "tilemode_left", "tilemode_right", "tilemode_top", "tilemode_bottom",
        "tilemode_centre", "messages", "frame", "message", "duration", "image_index", "frame_info", "collision_mask",
        "collision_masks", "bbox_kind",
    };
    // The returned slot is not used; the call matters for the slot it allocates. This has to run
    // before a definition is read.
    for (const char* key : kKeys) Code_Variable_FindAlloc_Slot_From_Name(nullptr, key);
}

// The definition's sprites into the group; false when it holds a key other than
// "sprites" (the sprites are made all the same).
bool TEXGROUPADD_Init_From_Struct(STextureGroupInfo& group, const RValue& definition)
{
    // A definition that is no struct describes no sprites. This counts as success and leaves the
    // group's list alone.
    if (definition.Kind() != VALUE_OBJECT || definition.pObj == nullptr) return true;
    bool known = true;
    std::vector<int32_t> sprites;
    // The return leaves the callback for this one member only, so members after an unknown key are
    // still read and their sprites made.
    ForEachStructMember(definition.pObj, [&](const char* key, RValue& value) {
        if (std::strcmp(key, "sprites") != 0) {
            TexGroupDiagnostic(std::string("unknown texture group style key ") + key);
            known = false;
            return;
        }
        if (value.Kind() != VALUE_OBJECT || value.pObj == nullptr) return;
        ForEachStructMember(value.pObj, [&](const char* name, RValue& sprite) {
            if (sprite.Kind() != VALUE_OBJECT || sprite.pObj == nullptr) {
                TexGroupDiagnostic(std::string("sprite definition for \"") + name + "\" must be a struct");
                return;
            }
            const int32_t index = TEXGROUPADD_Init_SpriteFromStruct(group, name, sprite.pObj);
            // A definition without members makes no sprite (-1): listed, it would reach
            // scripts through texturegroup_get_sprites as a sprite that does not exist.
            if (index >= 0) sprites.push_back(index);
        });
    });
    // The old list is released through the MemoryManager, so it has to be null or one of its
    // blocks; a list lying inside the data-file image must not get here. The new list is an exact
    // copy owned by the group: three sprites take 12 bytes, and none leaves a null pointer with
    // count 0.
    MemoryManager::Free(const_cast<int32_t*>(group.sprites));
    group.sprites = nullptr;
    group.spriteCount = int32_t(sprites.size());
    if (!sprites.empty()) {
        auto* list = static_cast<int32_t*>(MemoryManager::Alloc(sprites.size() * 4, __FILE__, __LINE__, false));
        std::memcpy(list, sprites.data(), sprites.size() * 4);
        group.sprites = list;
    }
    return known;
}

// A texture file's path: the save area's copy, else the game's own; empty when neither.
std::string TexturePath(const char* name)
{
    char path[1024];
    // The save area is asked first, so a file there takes precedence over one of the same name
    // shipped with the game. If its path cannot be obtained, the search falls through to the
    // bundle.
    if (LoadSave::SaveFileExists(name) && LoadSave::_TryGetSaveFilePath(name, path, sizeof path)) return path;
    if (LoadSave::BundleFileExists(name) && LoadSave::_TryGetBundleFilePath(name, path, sizeof path)) return path;
    return {};
}

}  // namespace

// Builds the group in a fixed order: name check, group slot, texture entries, then sprites. The
// sprites come last because they are made against the group, which must hold its textures by then.
void F_TextureGroup_Add(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    static bool s_keySlotsMade = false;
    if (!s_keySlotsMade) {
        TEXGROUPADD_InitHashes();
        s_keySlotsMade = true;
    }
    PaddedArgs<3> a(argc, args);
    const std::string name = QFGetString(a.get(), 0);
    if (TextureGroupInfo_Find(name.c_str(), nullptr) != nullptr)
        QFError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name.c_str());
    // Collects pointers to the caller's values without copying them, so the array must not be
    // resized until the texture loop has ended. A single value that is no array counts as a list
    // of one.
    std::vector<RValue*> entries;
    RValue& textures = a.get()[1];
    if (textures.Kind() == VALUE_ARRAY) {
        if (textures.pArray != nullptr)
            for (int32_t i = 0; i < textures.pArray->length; ++i) entries.push_back(&textures.pArray->m_Array[i]);
    } else {
        entries.push_back(&textures);
    }
    int32_t index = -1;
    STextureGroupInfo* group = TextureGroupInfo_Create(&index);
    if (group == nullptr) return;
    // The group keeps its own copy of the name, as the local string ends with this call, and
    // ownsName records that.
    group->name = QFStrDup(name.c_str());
    group->ownsName = true;
    group->loadType = eTextureGroup_Runtime;
    const size_t n = entries.size();
    group->textureCount = int32_t(n);
    // The three lists run in parallel, with slot t describing texture t. At least one element is
    // requested, so an empty texture list does not ask for a block of zero bytes.
    group->fileNames = static_cast<char**>(MemoryManager::Alloc(std::max<size_t>(n, 1) * sizeof(char*), __FILE__, __LINE__, true));
    group->buffers = static_cast<IBuffer**>(MemoryManager::Alloc(std::max<size_t>(n, 1) * sizeof(IBuffer*), __FILE__, __LINE__, true));
    group->textures = static_cast<int32_t*>(MemoryManager::Alloc(std::max<size_t>(n, 1) * 4, __FILE__, __LINE__, true));
    for (size_t t = 0; t < n; ++t) {
        RValue* entry = entries[t];
        // A reference is taken as a buffer holding the texture, anything else as a file name. Each
        // slot thus gets a source in either buffers or fileNames, not in both.
        if (entry->Kind() == VALUE_REF) {
            IBuffer* buffer = GetIBuffer(QFGetRef(entry, 0, REF_BUFFER, nullptr, false, false));
            if (buffer != nullptr) {
                // The group counts as a user of the buffer, because it keeps the pointer after
                // this call returns.
                ++buffer->m_UseCount;
                group->buffers[t] = buffer;
            } else {
                QFError("invalid buffer reference");
            }
        } else {
            const char* file = QFGetString(entry, 0);
            const std::string path = TexturePath(file);
            if (path.empty()) QFError("unable to find texture %s\n", file);
            group->fileNames[t] = QFStrDup(path.c_str());
        }
        // The entry is created without image data. The group and indexInGroup set below lead from
        // it back to slot t, where its file name or buffer is kept.
        const int32_t id = GR_Texture_Create(nullptr, 0, false, true);
        group->textures[t] = id;
        if (RTexture* e = GR_Texture_Get_NoLoad(id)) {
            e->group = index;
            e->dataIndex = -2;
            e->indexInGroup = int32_t(t);
        }
    }

    // Set to undefined so that the release further down is valid even when no JSON was parsed.
    RValue parsed;
    SetUndefined(&parsed);
    const RValue* definition = &a.get()[2];
    // Text is parsed into a local tree and definition is pointed at it. If parsing fails,
    // definition stays on the argument, which is no struct and so yields no sprites.
    if (definition->Kind() != VALUE_OBJECT) {
        if (JsonParse(&parsed, QFGetString(a.get(), 2))) definition = &parsed;
        else QFError("json parsing error - %s", g_pJsonParseError != nullptr ? g_pJsonParseError : "");
    }
    // Earlier messages are cleared so that the one raised below belongs to this definition.
    TexGroupClearDiagnostic();
    const bool known = TEXGROUPADD_Init_From_Struct(*group, *definition);
    // The tree may be what definition points to, so it is released only after the sprites are
    // made, and before the error, so that raising it does not leave the tree behind.
    FREE_RValue(&parsed);
    if (!known) QFError("%s", TexGroupLastDiagnostic().c_str());
}

void F_TextureGroup_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    int32_t index = -1;
    // An unknown name is not reported on the console; the script just gets false. The index found
    // here is what the deletion works on.
    STextureGroupInfo* group = TextureGroupInfo_Find(QFGetString(a.get(), 0), &index);
    bool deleted = false;
    // The group's sprites go with it (each with its sequence).
    if (group != nullptr) deleted = TextureGroupInfo_Delete(index);
    SetBoolResult(result, deleted);
}
