// The layer block of a room: background, instance, asset (sprite and text elements) and
// tilemap layers, no effects. Tilemap cells are stored run-length encoded: runs of a repeated
// value (2 to 128) as one packet, everything else in literal packets of up to 127 values.
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

// The packet byte keeps the run length minus one in its low seven bits, so 128 becomes 0x80 | 127
// = 0xFF. The top bit tells a run from a literal packet.
constexpr int kMaxRun = 128;
// A literal packet's byte is the plain count with the top bit clear, which ends at 0x7F.
constexpr int kMaxLiteral = 127;

// Cells 5, 5, 5, 7, 8 become 0x82, 5, 0x02, 7, 8: 14 bytes instead of 20, each cell value taking
// four. Neither a length nor an end marker is written, so a reader has to count cells up to width
// x height. An empty list writes nothing.
void WriteCellsEncoded(BinaryBuilder& out, const std::vector<uint32_t>& cells)
{
    size_t i = 0;
    std::vector<uint32_t> literal;
    auto flush = [&] {
        if (!literal.empty()) {
            out.U8(static_cast<uint8_t>(literal.size()));
            for (uint32_t value : literal) {
                out.U32(value);
            }
            literal.clear();
        }
    };
    while (i < cells.size()) {
        size_t run = 1;
        // The bound on i + run comes first so that the lookup stays inside the vector. 300 equal
        // cells split into runs of 128, 128 and 44.
        while (i + run < cells.size() && run < kMaxRun && cells[i + run] == cells[i]) {
            run++;
        }
        if (run >= 2) {
            // Pending literals precede this run in the map, so they must go out first to keep the
            // cells in order.
            flush();
            out.U8(static_cast<uint8_t>(0x80 | (run - 1)));
            out.U32(cells[i]);
            i += run;
        } else {
            literal.push_back(cells[i]);
            if (literal.size() == kMaxLiteral) {
                flush();
            }
            i++;
        }
    }
    flush();
}

void WriteLayerData(WriteContext& context, size_t r, size_t l)
{
    const Room& room = context.game.rooms[r];
    const Layer& layer = room.layers[l];
    BinaryBuilder& out = context.out;
    switch (layer.kind) {
    case LayerKind::kBackground: {
        const BackgroundLayer& b = layer.background;
        out.S32(b.visible ? 1 : 0);
        out.S32(b.foreground ? 1 : 0);
        out.S32(context.Find(context.sprites, b.sprite, "sprite", "layer"));
        out.S32(b.tileX ? 1 : 0);
        out.S32(b.tileY ? 1 : 0);
        out.S32(b.stretch ? 1 : 0);
        out.U32(b.colour);
        out.F32(b.firstImage);
        out.F32(b.animationSpeed);
        out.S32(b.animationSpeedType);
        break;
    }
    case LayerKind::kInstances: {
        // No bound is needed: layer l is itself an instance layer, so the search stops at l at the
        // latest.
        size_t firstInstanceLayer = 0;
        while (room.layers[firstInstanceLayer].kind != LayerKind::kInstances) {
            firstInstanceLayer++;
        }
        std::vector<int> ids;
        for (size_t i = 0; i < room.instances.size(); i++) {
            const std::string& name = room.instances[i].layer;
            // An instance without a layer name belongs to the first instance layer alone; with
            // instance layers at 1 and 3 it is listed in 1. CheckRoom refuses empty layer names,
            // so the first comparison cannot match it.
            if (name == layer.name || (name.empty() && l == firstInstanceLayer)) {
                ids.push_back(context.instanceIds[r][i]);
            }
        }
        out.U32(static_cast<uint32_t>(ids.size()));
        for (int id : ids) {
            out.S32(id);
        }
        break;
    }
    case LayerKind::kAssets: {
        // Legacy tiles, sprites, sequences, particle systems and texts, in that order. The five
        // offsets stand together ahead of the lists, so a list is known by its place in the array.
        Label lists[5];
        for (Label& list : lists) {
            list = out.NewLabel();
            out.Ref(list);
        }
        out.Place(lists[0]);                      // legacy tiles
        out.U32(0);
        out.Place(lists[1]);
        WriteRecordList(out, layer.sprites.size(), [&](size_t i) {
            const SpriteElement& e = layer.sprites[i];
            out.Ref(out.String(e.name));
            out.S32(context.Find(context.sprites, e.sprite, "sprite", "layer"));
            out.S32(e.x);
            out.S32(e.y);
            out.F32(e.scaleX);
            out.F32(e.scaleY);
            out.U32(e.colour);
            out.F32(e.animationSpeed);
            out.S32(e.animationSpeedType);
            out.F32(e.firstImage);
            out.F32(e.rotation);
        });
        for (int k = 2; k < 4; k++) {             // sequences, particle systems
            out.Place(lists[k]);
            out.U32(0);
        }
        out.Place(lists[4]);
        WriteRecordList(out, layer.texts.size(), [&](size_t i) {
            const TextElement& e = layer.texts[i];
            out.Ref(out.String(e.name));
            out.S32(e.x);
            out.S32(e.y);
            out.S32(context.Find(context.fonts, e.font, "font", "layer"));
            out.F32(e.scaleX);
            out.F32(e.scaleY);
            out.F32(e.angle);
            out.U32(e.colour);
            out.F32(e.originX);
            out.F32(e.originY);
            out.Ref(out.String(e.text));
            // Horizontal alignment goes in the low byte, vertical in the next: halign 2 with
            // valign 1 gives 0x0102. CheckRoom has limited both, so the masks drop nothing.
            out.U32(static_cast<uint32_t>(e.halign & 0xFF) | static_cast<uint32_t>(e.valign & 0xFF) << 8);
            out.F32(e.charSpacing);
            out.F32(e.lineSpacing);
            out.F32(e.paragraphSpacing);
            out.F32(e.frameWidth);
            out.F32(e.frameHeight);
            out.S32(e.wrap ? 1 : 0);
            out.S32(e.wrapMode);
            out.S32(e.origin);
        });
        break;
    }
    case LayerKind::kTilemap:
        out.S32(context.Find(context.backgrounds, layer.tilemap.tileset, "background", "layer"));
        out.S32(layer.tilemap.width);
        out.S32(layer.tilemap.height);
        WriteCellsEncoded(out, layer.tilemap.cells);
        // One-byte packet headers can leave the position at any byte; 14 bytes of packets get 2 of
        // padding.
        out.Align(4);
        break;
    }
}

}  // namespace

void WriteRoomLayers(WriteContext& context, size_t r)
{
    const Room& room = context.game.rooms[r];
    BinaryBuilder& out = context.out;
    WriteRecordList(out, room.layers.size(), [&](size_t l) {
        const Layer& layer = room.layers[l];
        out.Ref(out.String(layer.name));
        out.S32(context.layerIds[r][l]);
        // The enumerator's number goes into the file as it is, so renumbering LayerKind changes
        // the output.
        out.S32(static_cast<int32_t>(layer.kind));
        out.S32(layer.depth);
        out.F32(layer.offsetX);
        out.F32(layer.offsetY);
        out.F32(layer.speedX);
        out.F32(layer.speedY);
        out.S32(layer.visible ? 1 : 0);
        out.S32(0);                               // effect disabled
        out.U32(0);                               // no effect
        out.S32(0);                               // no effect parameters
        WriteLayerData(context, r, l);
    });
}

}  // namespace gamedata
