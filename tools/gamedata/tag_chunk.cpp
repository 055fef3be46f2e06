// TAGS: every distinct tag text once, then one record per tagged asset whose tag offsets
// are those same texts. Asset keys are the asset type in the top 8 bits and the index
// in the low 24.
#include <algorithm>

#include "gamedata/write_context.h"

namespace gamedata {

namespace {

// Asset type numbers of tag keys.
enum AssetType { kObject = 0, kSprite = 1, kSound = 2, kRoom = 3, kScript = 5, kFont = 6, kTimeline = 7, kShader = 8, kTileset = 13 };

// One tagged asset on its way to a record; Collect creates it only with at least one tag, so tags
// is never empty.
struct Tagged {
    uint32_t key;
    std::vector<std::string> tags;
};

// Walks one asset list and appends to out, so the order of the calls in WriteTagChunk is the order
// of the records. Empty and repeated tags are dropped, the first occurrence keeping its place; an
// asset left with none gets no record, but still uses up its index.
template <typename Asset>
void Collect(const std::vector<Asset>& assets, AssetType type, std::vector<Tagged>& out)
{
    for (size_t i = 0; i < assets.size(); i++) {
        std::vector<std::string> tags;
        for (const std::string& tag : assets[i].tags) {
            if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
                tags.push_back(tag);
            }
        }
        if (!tags.empty()) {
            // The sixth sprite, i = 5, gets 1 << 24 | 5 = 0x01000005. The mask keeps index bits
            // out of the type byte.
            out.push_back({static_cast<uint32_t>(type) << 24 | (static_cast<uint32_t>(i) & 0xFFFFFFu), tags});
        }
    }
}

}  // namespace

void WriteTagChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    std::vector<Tagged> assets;
    Collect(game.objects, kObject, assets);
    Collect(game.sprites, kSprite, assets);
    Collect(game.sounds, kSound, assets);
    Collect(game.rooms, kRoom, assets);
    Collect(game.scripts, kScript, assets);
    Collect(game.fonts, kFont, assets);
    Collect(game.timelines, kTimeline, assets);
    Collect(game.shaders, kShader, assets);
    Collect(game.backgrounds, kTileset, assets);
    // Distinct texts in the order they are first met, found by a linear search.
    std::vector<std::string> texts;
    for (const Tagged& asset : assets) {
        for (const std::string& tag : asset.tags) {
            if (std::find(texts.begin(), texts.end(), tag) == texts.end()) {
                texts.push_back(tag);
            }
        }
    }
    WriteChunk(out, "TAGS", [&] {
        out.U32(1);
        out.S32(static_cast<int32_t>(texts.size()));
        for (const std::string& text : texts) {
            out.Ref(out.String(text));
        }
        out.S32(static_cast<int32_t>(assets.size()));
        // The offsets come before the records they point at, so the labels are made and referred
        // to first and placed in the second loop.
        std::vector<Label> records;
        for (size_t i = 0; i < assets.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < assets.size(); i++) {
            out.Place(records[i]);
            out.U32(assets[i].key);
            out.S32(static_cast<int32_t>(assets[i].tags.size()));
            for (const std::string& tag : assets[i].tags) {
                out.Ref(out.String(tag));
            }
        }
    });
}

}  // namespace gamedata
