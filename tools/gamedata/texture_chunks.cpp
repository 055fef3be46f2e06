// TPAG, TGIN, TXTR and EMBI: the page entries (uncropped: offsets 0, cropped and
// original size the image's), the texture groups with their members, the pages as
// embedded PNG images, and the named images the runner keeps for itself.
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

// Placing the label here resolves the offset a group record wrote earlier. An empty list still
// writes its count of 0, so that offset has something to point at.
void WriteList(BinaryBuilder& out, Label at, const std::vector<int>& values)
{
    out.Place(at);
    out.U32(static_cast<uint32_t>(values.size()));
    for (int value : values) {
        out.S32(value);
    }
}

}  // namespace

// Needs context.entries complete, labels included, as BuildTexturePages leaves it. Sprites, fonts
// and tilesets reach their entries through these labels, so each one has to be placed here exactly
// once.
void WriteTexturePageChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "TPAG", [&] {
        out.U32(static_cast<uint32_t>(context.entries.size()));
        for (const PageEntry& entry : context.entries) {
            out.Ref(entry.label);
        }
        for (const PageEntry& entry : context.entries) {
            out.Place(entry.label);
            out.S16(static_cast<int16_t>(entry.x));
            out.S16(static_cast<int16_t>(entry.y));
            out.S16(static_cast<int16_t>(entry.width));
            out.S16(static_cast<int16_t>(entry.height));
            // Two zero offsets, then the size twice more: nothing is cropped, so the three sizes
            // agree. With the texture index that makes eleven 16-bit fields, 22 bytes an entry.
            out.S16(0);
            out.S16(0);
            out.S16(static_cast<int16_t>(entry.width));
            out.S16(static_cast<int16_t>(entry.height));
            out.S16(static_cast<int16_t>(entry.width));
            out.S16(static_cast<int16_t>(entry.height));
            // An index into context.pages; WriteTextureChunk writes the pages in that same order,
            // so the number holds across the two chunks.
            out.S16(static_cast<int16_t>(entry.texture));
        }
    });
}

// A group without a directory or extension writes offset 0 for it (none).
void WriteTextureGroupChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "TGIN", [&] {
        out.U32(1);
        WriteRecordList(out, context.groupMembers.size(), [&](size_t i) {
            const GroupMembers& members = context.groupMembers[i];
            Label lists[4];
            // PrepareContext makes one GroupMembers even when the game defines no groups.
            // textureGroups has no element 0 then, so a group named "default" takes its place,
            // matching the name PrepareContext registers.
            const TextureGroup group = game.textureGroups.empty() ? TextureGroup{"default"} : game.textureGroups[i];
            out.Ref(out.String(group.name));
            for (const std::string* text : {&group.directory, &group.extension}) {
                if (text->empty()) out.U32(0);
                else out.Ref(out.String(*text));
            }
            out.S32(group.loadType);
            // The four offsets belong to the fixed part of the record and the lists follow it.
            // Their order, textures, sprites, fonts, tilesets, must match the WriteList calls
            // below.
            for (Label& list : lists) {
                list = out.NewLabel();
                out.Ref(list);
            }
            WriteList(out, lists[0], members.textures);
            WriteList(out, lists[1], members.sprites);
            WriteList(out, lists[2], members.fonts);
            WriteList(out, lists[3], members.tilesets);
        });
    });
}

void WriteTextureChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "TXTR", [&] {
        const size_t count = context.pages.size();
        out.U32(static_cast<uint32_t>(count));
        // Two labels per page: one for its record, one for its image data, which is written after
        // the last record.
        std::vector<Label> records, images;
        for (size_t i = 0; i < count; i++) {
            records.push_back(out.NewLabel());
            images.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        // The PNGs are kept until the second loop because a record states the encoded size before
        // the data itself is written.
        std::vector<std::vector<uint8_t>> pngs;
        for (size_t i = 0; i < count; i++) {
            const TexturePage& page = context.pages[i];
            pngs.push_back(EncodePng(page.image));
            out.Place(records[i]);
            out.U32(0);                           // flags: no page flag
            out.U32(0);                           // no mips
            // The PNG's own length; the padding that Align adds after the data is not counted.
            out.U32(static_cast<uint32_t>(pngs.back().size()));
            out.S16(static_cast<int16_t>(page.image.width));
            out.U16(0);
            out.S16(static_cast<int16_t>(page.image.height));
            out.U16(0);
            // Restarts at 0 in each texture group, unlike the index that page entries use.
            out.S32(page.indexInGroup);
            out.Ref(images[i]);
        }
        for (size_t i = 0; i < count; i++) {
            out.Place(images[i]);
            out.Raw(pngs[i].data(), pngs[i].size());
            out.Align(4);
        }
    });
}

void WriteEmbeddedImageChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "EMBI", [&] {
        out.U32(1);
        out.U32(static_cast<uint32_t>(game.embeddedImages.size()));
        for (size_t i = 0; i < game.embeddedImages.size(); i++) {
            out.Ref(out.String(game.embeddedImages[i].name));
            // embeddedEntries[i] is a position in context.entries, set by BuildTexturePages, and
            // the label found there is placed in TPAG.
            out.Ref(context.entries[static_cast<size_t>(context.embeddedEntries[i])].label);
        }
    });
}

}  // namespace gamedata
