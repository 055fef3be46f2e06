// Preparing a write: name tables, the code table, texture pages and instance ids, with
// every reference checked before a byte is written.
#include "gamedata/write_context.h"

#include <algorithm>
#include <set>

#include "gamedata/error.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/texture_packer.h"

namespace gamedata {

namespace {

// Maps each name to its position in the list, the number by which other data refers to the asset.
// Empty and repeated names are refused, because Find treats an empty name as no reference and a
// repeated one would be ambiguous.
template <typename Asset>
NameIndex IndexNames(const std::vector<Asset>& assets, const char* kind)
{
    NameIndex table;
    for (size_t i = 0; i < assets.size(); i++) {
        const std::string& name = assets[i].name;
        if (name.empty()) {
            throw Error(std::string(kind) + " " + std::to_string(i) + " has no name");
        }
        // emplace leaves an existing entry alone and reports false, which is how a duplicate shows
        // itself.
        if (!table.emplace(name, static_cast<int>(i)).second) {
            throw Error(std::string(kind) + " \"" + name + "\" is defined twice");
        }
    }
    return table;
}

// The id is the table size before the push, so it equals the name's position. An empty or already
// known name changes nothing, which lets CodeTable offer names without checking them first.
void AddCode(std::vector<std::string>& table, std::map<std::string, int>& ids, const std::string& name)
{
    if (!name.empty() && ids.emplace(name, static_cast<int>(table.size())).second) {
        table.push_back(name);
    }
}

// Fills the map that CodeId searches; ids are positions in context.code, so the two must not be
// changed separately.
void BuildCodeTable(WriteContext& context)
{
    context.code = CodeTable(context.game);
    for (size_t i = 0; i < context.code.size(); i++) {
        context.codeIds.emplace(context.code[i], static_cast<int>(i));
    }
}

// A background's tiles re-laid on a grid of cells with `border` pixels around each tile,
// the tile's edge pixels repeated into them so that filtering never reaches a neighbour.
Image LayOutTileset(const Background& background, int columns)
{
    // Callers pass a tileCount and columns of at least 1, already checked against the image by
    // CheckBackground.
    const int b = background.outputBorder;
    // 16x16 tiles with a border of 2 give cells of 20x20.
    const int cellW = background.tileWidth + 2 * b, cellH = background.tileHeight + 2 * b;
    // Rounded up so that a last, partly filled row gets its place: 10 tiles in 4 columns need (10
    // + 3) / 4 = 3 rows. The cells after the last tile are not drawn into.
    const int rows = (background.tileCount + columns - 1) / columns;
    Image laid(columns * cellW, rows * cellH);
    for (int t = 0; t < background.tileCount; t++) {
        // The source grid steps by tile plus separation, the new one by whole cells. Tile 5 of 4
        // columns, 16 wide with separation 1, is read from x = 17 and, with a border of 2, goes to
        // the cell at x = 20.
        const int sx = (t % columns) * (background.tileWidth + background.separationX);
        const int sy = (t / columns) * (background.tileHeight + background.separationY);
        const int cx = (t % columns) * cellW, cy = (t / columns) * cellH;
        for (int y = 0; y < cellH; y++) {
            // Clamping makes the border: with b = 2 and a height of 16, rows 0 and 1 repeat tile
            // row 0, rows 2 to 17 copy rows 0 to 15, and rows 18 and 19 repeat row 15. Columns
            // work the same way, so corners repeat the corner pixel.
            const int from = sy + std::clamp(y - b, 0, background.tileHeight - 1);
            for (int x = 0; x < cellW; x++) {
                const int fromX = sx + std::clamp(x - b, 0, background.tileWidth - 1);
                std::copy_n(background.image.Pixel(fromX, from), 4, laid.Pixel(cx + x, cy + y));
            }
        }
    }
    return laid;
}

// Throws on values the layout or the tileset chunk cannot work with, and hands back the number of
// tile columns. The checks on tile size and separation come first because the divisions below need
// a divisor above zero.
void CheckBackground(const Background& background, int& columns)
{
    const std::string where = "background \"" + background.name + "\"";
    const Image& image = background.image;
    if (background.tileWidth < 1 || background.tileHeight < 1) {
        throw Error(where + ": tile width and height must be at least 1");
    }
    if (background.separationX < 0 || background.separationY < 0 || background.outputBorder < 0) {
        throw Error(where + ": separations and the output border cannot be negative");
    }
    // The last tile needs no separation after it, so one is added to the image size. A width of 67
    // with tiles of 16 and separation 1 gives 68 / 17 = 4 columns, where 67 / 17 would give 3.
    // Leftover pixels are ignored.
    columns = (image.width + background.separationX) / (background.tileWidth + background.separationX);
    const int rows = (image.height + background.separationY) / (background.tileHeight + background.separationY);
    if (columns < 1 || rows < 1) {
        throw Error(where + ": the image (" + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    ") holds no whole tile of " + std::to_string(background.tileWidth) + "x" +
                    std::to_string(background.tileHeight));
    }
    // A count of 0 passes; PrepareContext then takes it as the whole grid.
    if (background.tileCount < 0 || background.tileCount > columns * rows) {
        throw Error(where + ": tile count " + std::to_string(background.tileCount) + " exceeds the " +
                    std::to_string(columns * rows) + " tiles of the image");
    }
    if (background.framesPerTile < 1 || background.frameLength < 1) {
        throw Error(where + ": frames per tile and frame length must be at least 1");
    }
}

// Packs every image of each texture group onto that group's pages and records a page
// entry per image.
void BuildTexturePages(WriteContext& context)
{
    const Game& game = context.game;
    // groupMembers already has its final size here, one element per group, and its length decides
    // how many groups are packed.
    const int groupCount = static_cast<int>(context.groupMembers.size());

    // One image to pack. entry points at the slot in the context that receives the image's index
    // in context.entries, so those vectors must not be resized once an Item refers to them.
    struct Item {
        const Image* image;
        int group;
        std::string what;
        int* entry;
    };
    std::vector<Item> items;
    // An empty group name means group 0, which PrepareContext guarantees to exist. The path in the
    // error message is built only for a named group.
    auto groupOf = [&](const std::string& name, const char* list, size_t index, const std::string& entry) {
        return name.empty() ? 0
                            : context.Find(context.groups, name, "texture group",
                                           context.Path(WriteContext::Entry(list, index, entry)) + ".group");
    };

    // Resized in full before the loop, and each inner vector before its frames are visited, since
    // the items keep addresses of the elements.
    context.spriteFrameEntries.resize(game.sprites.size());
    for (size_t s = 0; s < game.sprites.size(); s++) {
        const Sprite& sprite = game.sprites[s];
        const std::string where = "sprite \"" + sprite.name + "\"";
        const int group = groupOf(sprite.group, "sprites", s, sprite.name);
        // A sprite is listed once in its group, however many frames it has; its frames all go to
        // that group.
        context.groupMembers[static_cast<size_t>(group)].sprites.push_back(static_cast<int>(s));
        context.spriteFrameEntries[s].resize(sprite.frames.size());
        for (size_t f = 0; f < sprite.frames.size(); f++) {
            items.push_back({&sprite.frames[f], group, where + " frame " + std::to_string(f),
                             &context.spriteFrameEntries[s][f]});
        }
    }
    context.backgroundEntries.resize(game.backgrounds.size());
    for (size_t i = 0; i < game.backgrounds.size(); i++) {
        const std::string where = "background \"" + game.backgrounds[i].name + "\"";
        const int group = groupOf(game.backgrounds[i].group, "backgrounds", i, game.backgrounds[i].name);
        context.groupMembers[static_cast<size_t>(group)].tilesets.push_back(static_cast<int>(i));
        // The laid-out image is packed, not the one in the game data, so tilesetImages must be
        // complete before this function runs.
        items.push_back({&context.tilesetImages[i], group, where, &context.backgroundEntries[i]});
    }
    context.fontEntries.resize(game.fonts.size());
    for (size_t i = 0; i < game.fonts.size(); i++) {
        const std::string where = "font \"" + game.fonts[i].name + "\"";
        const int group = groupOf(game.fonts[i].group, "fonts", i, game.fonts[i].name);
        context.groupMembers[static_cast<size_t>(group)].fonts.push_back(static_cast<int>(i));
        items.push_back({&game.fonts[i].strip, group, where, &context.fontEntries[i]});
    }
    context.embeddedEntries.resize(game.embeddedImages.size());
    for (size_t i = 0; i < game.embeddedImages.size(); i++) {
        const std::string where = "embedded image \"" + game.embeddedImages[i].name + "\"";
        // Embedded images take up page space in a group but appear in none of its member lists.
        items.push_back({&game.embeddedImages[i].image, groupOf(game.embeddedImages[i].group, "embedded_images", i, game.embeddedImages[i].name), where,
                         &context.embeddedEntries[i]});
    }

    // Entry i belongs to item i: sprite frames first, then backgrounds, fonts and embedded images.
    // The groups fill their own entries in turn, so the order does not depend on the packing.
    context.entries.resize(items.size());
    for (int group = 0; group < groupCount; group++) {
        // Positions in items of this group's images. packItems and packing.placements run parallel
        // to it, which ties a placement back to its item.
        std::vector<size_t> members;
        std::vector<PackItem> packItems;
        for (size_t i = 0; i < items.size(); i++) {
            if (items[i].group == group) {
                members.push_back(i);
                packItems.push_back({items[i].image->width, items[i].image->height, items[i].what});
            }
        }
        // A group without images yields no pages, hence no sheets and an empty texture list.
        const Packing packing = PackRectangles(packItems, game.texturePageSize);
        // Packed pages are tiled onto sheets, page by page in cells of the page side, so
        // an image keeps its neighbours and fewer textures change while a frame draws.
        const int side = game.texturePageSize;
        // A sheet size of 4096 with pages of 1024 gives 4 cells per row and 16 per sheet. When the
        // sheet size is below the page side, max keeps it at one page per sheet.
        const int perRow = std::max(1, game.textureSheetSize / side), perSheet = perRow * perRow;
        // Rounded up: 17 pages at 16 per sheet need 2 sheets.
        const size_t sheets = (packing.pages.size() + size_t(perSheet) - 1) / size_t(perSheet);
        // Top left corner of a page within its sheet, cells running row by row. With 4 per row, 16
        // per sheet and a side of 1024, page 21 is cell 5 of sheet 1, at x = 1024, y = 1024.
        const auto cell = [&](int page) { return std::pair{page % perSheet % perRow * side, page % perSheet / perRow * side}; };
        // Right and bottom edge of what each sheet holds, so that a partly filled sheet is not
        // made at full size.
        std::vector<std::pair<int, int>> extent(sheets, {0, 0});
        for (size_t p = 0; p < packing.pages.size(); p++) {
            auto& [w, h] = extent[p / size_t(perSheet)];
            const auto [x, y] = cell(int(p));
            w = std::max(w, x + packing.pages[p].width);
            h = std::max(h, y + packing.pages[p].height);
        }
        const int firstPage = static_cast<int>(context.pages.size());
        for (size_t p = 0; p < sheets; p++) {
            // Two pages side by side, 1024 and 512 wide, reach x = 1536, so the sheet becomes 2048
            // wide.
            const Image sheet(PowerOfTwoAtLeast(extent[p].first), PowerOfTwoAtLeast(extent[p].second));
            context.pages.push_back({sheet, group, static_cast<int>(p)});
            // Texture numbers run on across groups, so firstPage is added; the page's own index in
            // its group, above, starts at 0.
            context.groupMembers[static_cast<size_t>(group)].textures.push_back(firstPage + static_cast<int>(p));
        }
        for (size_t m = 0; m < members.size(); m++) {
            const Item& item = items[members[m]];
            const Placement& at = packing.placements[m];
            const int sheet = firstPage + at.page / perSheet;
            const auto [cx, cy] = cell(at.page);
            // This group's sheets have all been appended by now, so the reference stays valid
            // while the image is copied in.
            TexturePage& page = context.pages[static_cast<size_t>(sheet)];
            Blit(*item.image, 0, 0, item.image->width, item.image->height, page.image, cx + at.x, cy + at.y);
            PageEntry& entry = context.entries[members[m]];
            // The position is the page's cell plus the place within the page. The label is made
            // here, before any chunk is written, so chunks can refer to the entry whether they
            // come before or after TPAG.
            entry = {cx + at.x, cy + at.y, item.image->width, item.image->height, sheet, context.out.NewLabel()};
            *item.entry = static_cast<int>(members[m]);
        }
    }
}

// Checks sprites and fonts before any layout or packing is done. Image sizes below 1 are left to
// PackRectangles, which refuses them by name.
void CheckImages(const Game& game)
{
    for (const Sprite& sprite : game.sprites) {
        const std::string where = "sprite \"" + sprite.name + "\"";
        if (sprite.frames.empty()) {
            throw Error(where + ": no frames");
        }
        for (size_t f = 0; f < sprite.frames.size(); f++) {
            if (sprite.frames[f].width != sprite.frames[0].width || sprite.frames[f].height != sprite.frames[0].height) {
                throw Error(where + ": frame " + std::to_string(f) + " is " + std::to_string(sprite.frames[f].width) +
                            "x" + std::to_string(sprite.frames[f].height) + ", frame 0 is " +
                            std::to_string(sprite.frames[0].width) + "x" + std::to_string(sprite.frames[0].height));
            }
        }
        if (sprite.bboxMode < 0 || sprite.bboxMode > 2) {
            throw Error(where + ": bounding-box mode must be 0, 1 or 2");
        }
        // The manual box includes its right and bottom edge, so a frame 32 wide allows bboxRight
        // up to 31. frames[0] can stand for all frames because their sizes were compared above.
        if (sprite.bboxMode == 2 &&
            (sprite.bboxLeft < 0 || sprite.bboxTop < 0 || sprite.bboxRight < sprite.bboxLeft ||
             sprite.bboxBottom < sprite.bboxTop || sprite.bboxRight >= sprite.frames[0].width ||
             sprite.bboxBottom >= sprite.frames[0].height)) {
            throw Error(where + ": the manual bounding box does not lie inside the frame");
        }
        if (sprite.collisionKind < 0 || sprite.collisionKind > 2) {
            throw Error(where + ": collision kind must be 0, 1 or 2");
        }
    }
    for (const Font& font : game.fonts) {
        const std::string where = "font \"" + font.name + "\"";
        const int count = static_cast<int>(font.characters.size());
        if (count == 0) {
            throw Error(where + ": no characters");
        }
        // Without a cell width the strip is divided evenly: 760 pixels for 95 characters give
        // cells of 8. At 761 the division still gives 8, but 8 * 95 = 760 no longer matches the
        // width, so the strip is refused.
        const int cell = font.cellWidth > 0 ? font.cellWidth : font.strip.width / count;
        if (cell < 1 || font.strip.width != cell * count) {
            throw Error(where + ": the strip is " + std::to_string(font.strip.width) + "x" +
                        std::to_string(font.strip.height) + " pixels, which does not divide into " +
                        std::to_string(count) + " cells" +
                        (font.cellWidth > 0 ? " of " + std::to_string(font.cellWidth) + " pixels" : std::string()));
        }
        // 32767 is the largest signed 16-bit value.
        if (font.strip.height > 32767 || cell > 32767) {
            throw Error(where + ": glyph cells larger than 32767 pixels");
        }
        std::set<uint32_t> seen;
        for (uint32_t c : font.characters) {
            if (c > 0xFFFF) {
                throw Error(where + ": character U+" + std::to_string(c) + " lies beyond U+FFFF");
            }
            // insert reports false for a character already in the set.
            if (!seen.insert(c).second) {
                throw Error(where + ": character " + std::to_string(c) + " appears twice");
            }
        }
    }
}

}  // namespace

// Resolves a reference by name. An empty name is a valid way to say none and gives -1, so callers
// must handle that before using the result as an index; where is used only in the error message.
int WriteContext::Find(const NameIndex& table, const std::string& name, const char* kind, const std::string& where) const
{
    if (name.empty()) {
        return -1;
    }
    auto found = table.find(name);
    if (found == table.end()) {
        throw Error(where + ": unknown " + kind + " \"" + name + "\"");
    }
    return found->second;
}

// An empty name gives -1. For any other name at() throws std::out_of_range if CodeTable did not
// collect it, so a new place that can name code has to be added there too. Works only after
// BuildCodeTable.
int WriteContext::CodeId(const std::string& name) const
{
    if (name.empty()) {
        return -1;
    }
    return codeIds.at(name);
}

// Expects a fresh context, as several lists are appended to. The order matters: group names and
// groupMembers must exist before BuildTexturePages resolves groups, and the tilesets must be laid
// out before it packs them.
void PrepareContext(WriteContext& context)
{
    const Game& game = context.game;
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 & 999 is
    // 992.
    if (game.texturePageSize < 16 || game.texturePageSize > 16384 ||
        (game.texturePageSize & (game.texturePageSize - 1)) != 0) {
        throw Error("texture page size " + std::to_string(game.texturePageSize) +
                    " must be a power of two from 16 to 16384");
    }
    context.sprites = IndexNames(game.sprites, "sprite");
    context.backgrounds = IndexNames(game.backgrounds, "background");
    context.fonts = IndexNames(game.fonts, "font");
    context.sounds = IndexNames(game.sounds, "sound");
    context.objects = IndexNames(game.objects, "object");
    context.rooms = IndexNames(game.rooms, "room");
    context.scripts = IndexNames(game.scripts, "script");
    context.timelines = IndexNames(game.timelines, "time line");
    context.shaders = IndexNames(game.shaders, "shader");
    // Called for its checks alone; the table is dropped.
    IndexNames(game.embeddedImages, "embedded image");
    if (game.textureGroups.empty()) {
        // Group 0 must exist even when the game defines none, as images without a group name go
        // there.
        context.groups.emplace("default", 0);
        context.groupMembers.resize(1);
    } else {
        context.groups = IndexNames(game.textureGroups, "texture group");
        context.groupMembers.resize(game.textureGroups.size());
    }

    CheckImages(game);
    for (const Background& background : game.backgrounds) {
        int columns = 0;
        CheckBackground(background, columns);
        // The tile count is filled in on a copy, so the game data keeps its 0.
        Background laid = background;
        if (laid.tileCount == 0) {
            // Same row count as in CheckBackground, times the columns: the whole grid.
            laid.tileCount = columns * ((background.image.height + background.separationY) /
                                        (background.tileHeight + background.separationY));
        }
        // These three lists gain one element per background in the same pass, so they share the
        // background's index.
        context.tilesetImages.push_back(LayOutTileset(laid, columns));
        context.tilesetColumns.push_back(columns);
        context.tilesetTiles.push_back(laid.tileCount);
    }
    BuildTexturePages(context);
    BuildCodeTable(context);

    // Ids continue from room to room instead of restarting. With 3 and 2 instances the rooms get
    // kFirstInstanceId + 0 to + 2 and + 3 to + 4, and the highest is kFirstInstanceId + 4.
    int nextId = kFirstInstanceId;
    int nextLayerId = 1;
    for (const Room& room : game.rooms) {
        std::vector<int> ids;
        for (size_t i = 0; i < room.instances.size(); i++) {
            ids.push_back(nextId++);
        }
        // Added for a room without instances too, so that the outer index stays the room's index.
        context.instanceIds.push_back(ids);
        std::vector<int> layers;
        for (size_t i = 0; i < room.layers.size(); i++) {
            layers.push_back(nextLayerId++);
        }
        context.layerIds.push_back(layers);
    }
    // One below kFirstInstanceId when no room has an instance.
    context.highestInstanceId = nextId - 1;
}

// Writes a list of one action or none. A negative id, which CodeId returns for an empty name,
// gives just a count of 0.
void WriteActionList(BinaryBuilder& out, int codeId)
{
    if (codeId < 0) {
        out.U32(0);
        return;
    }
    out.U32(1);
    const Label action = out.NewLabel();
    out.Ref(action);
    out.Place(action);
    // The code id fills the last 4 bytes of the record, so the zeros before it are 4 short of the
    // record size.
    out.Zeros(kActionRecordBytes - 4);
    out.S32(codeId);
}

// Code ids in the order the game names them: the explicit table first, then every other
// compiled function in the order the chunks refer to it.
std::vector<std::string> CodeTable(const Game& game)
{
    // The order of the calls below decides the ids: moving one renumbers functions the explicit
    // table does not list.
    std::vector<std::string> table;
    std::map<std::string, int> ids;
    for (const std::string& name : game.code) {
        if (name.empty()) {
            throw Error("code table: an empty function name");
        }
        // Tested before AddCode, which would skip the repeat silently. Only the explicit table is
        // strict; in the lists below an empty or repeated name is ordinary.
        if (ids.count(name) != 0) {
            throw Error("code table: \"" + name + "\" is listed twice");
        }
        AddCode(table, ids, name);
    }
    for (const Script& script : game.scripts) {
        // Scripts go through ScriptCode, so one without a code name still gets an entry.
        AddCode(table, ids, ScriptCode(script));
    }
    for (const std::string& name : game.globalScripts) {
        AddCode(table, ids, name);
    }
    for (const std::string& name : game.gameEndScripts) {
        AddCode(table, ids, name);
    }
    for (const Object& object : game.objects) {
        for (const Event& event : object.events) {
            AddCode(table, ids, event.code);
        }
    }
    for (const Room& room : game.rooms) {
        AddCode(table, ids, room.creationCode);
        for (const Instance& instance : room.instances) {
            AddCode(table, ids, instance.creationCode);
            AddCode(table, ids, instance.preCreateCode);
        }
    }
    for (const Timeline& timeline : game.timelines) {
        // Moments are visited in the order given, not the step order in which WriteTimelineChunk
        // writes them.
        for (const Moment& moment : timeline.moments) {
            AddCode(table, ids, moment.code);
        }
    }
    return table;
}

// A script "jump" without a code name becomes "tws_Script_jump". Looking up a script's id needs
// this name; the empty field itself would make CodeId return -1.
std::string ScriptCode(const Script& script) { return script.code.empty() ? "tws_Script_" + script.name : script.code; }

}  // namespace gamedata
