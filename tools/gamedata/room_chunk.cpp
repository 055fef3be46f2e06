// ROOM: room records in version 4 (layers, sequences and the creation order are read),
// each with its eight views, its stored instances (ids handed out from 100001 across
// the game), empty legacy background and tile lists, the creation order (the stored
// instances in order), the layer block and an empty sequence list.
#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr int kRoomRecordVersion = 4;
// Twenty-five four-byte fields. WriteRoom measures the record against this, so a field added or
// dropped there needs this number changed with it.
constexpr int kRoomRecordBytes = 100;

// Checks a room's values and references and throws with the full path of the entry at fault.
// WriteRoomChunk runs it before writing, because WriteView, WriteInstance and the layer block
// repeat the lookups with bare labels such as "view" and do not test the index they get back.
void CheckRoom(const WriteContext& context, size_t r)
{
    const Room& room = context.game.rooms[r];
    const std::string where = context.Path(WriteContext::Entry("rooms", r, room.name));
    if (room.width < 1 || room.height < 1 || room.speed < 1) {
        throw Error(where + ": width, height and speed must be at least 1");
    }
    if (room.views.size() > kViewCount) {
        throw Error(where + ": " + std::to_string(room.views.size()) + " views; a room has at most 8");
    }
    for (size_t v = 0; v < room.views.size(); v++) {
        // The index is discarded, so a negative one is accepted here, whereas an instance below
        // must name an object.
        context.Find(context.objects, room.views[v].follow, "object", where + ".views[" + std::to_string(v) + "].follow");
    }
    for (size_t l = 0; l < room.layers.size(); l++) {
        const Layer& layer = room.layers[l];
        const std::string at = where + "." + WriteContext::Entry("layers", l, layer.name);
        if (layer.name.empty()) {
            throw Error(where + ": layer " + std::to_string(l) + " has no name");
        }
        // Looks back at the earlier layers, so the second of two equal names is the one reported.
        // Names must differ because instances choose their layer by name: with two instance layers
        // of one name, the layer block would list the same instance in both.
        for (size_t k = 0; k < l; k++) {
            if (room.layers[k].name == layer.name) {
                throw Error(at + " is defined twice");
            }
        }
        switch (layer.kind) {
        case LayerKind::kBackground:
            context.Find(context.sprites, layer.background.sprite, "sprite", at + ".sprite");
            break;
        case LayerKind::kAssets:
            for (size_t k = 0; k < layer.sprites.size(); k++) {
                const std::string sprite = at + "." + WriteContext::Entry("sprites", k, layer.sprites[k].name);
                if (context.Find(context.sprites, layer.sprites[k].sprite, "sprite", sprite + ".sprite") < 0) {
                    throw Error(sprite + ": the sprite element names no sprite");
                }
            }
            for (size_t k = 0; k < layer.texts.size(); k++) {
                const TextElement& element = layer.texts[k];
                const std::string text = at + "." + WriteContext::Entry("texts", k, element.name);
                context.Find(context.fonts, element.font, "font", text + ".font");
                if (element.halign < 0 || element.halign > 3 || element.valign < 0 || element.valign > 2 ||
                    element.origin < 0 || element.origin > 9 || element.wrapMode < 0 || element.wrapMode > 1) {
                    throw Error(text + ": alignment, origin or wrap mode out of range");
                }
            }
            break;
        case LayerKind::kTilemap:
            if (context.Find(context.backgrounds, layer.tilemap.tileset, "background", at + ".tileset") < 0) {
                throw Error(at + ": the tilemap names no background");
            }
            // The sides are tested first so that no negative number reaches the cast, and the cast
            // makes the product a size_t rather than an int that could overflow. A 20 x 15 map
            // needs 300 cells; the encoded form carries no cell count, so a mismatch would not
            // show in the output.
            if (layer.tilemap.width < 1 || layer.tilemap.height < 1 ||
                layer.tilemap.cells.size() != static_cast<size_t>(layer.tilemap.width) * layer.tilemap.height) {
                throw Error(at + ": the tilemap holds " + std::to_string(layer.tilemap.cells.size()) +
                            " cells, not width x height = " + std::to_string(layer.tilemap.width) + " x " +
                            std::to_string(layer.tilemap.height));
            }
            break;
        case LayerKind::kInstances:
            break;
        }
    }
    for (size_t i = 0; i < room.instances.size(); i++) {
        const Instance& instance = room.instances[i];
        const std::string at = where + ".instances[" + std::to_string(i) + "]";
        if (context.Find(context.objects, instance.object, "object", at + ".object") < 0) {
            throw Error(at + ": names no object");
        }
        bool found = false;
        // An instance without a layer name is content with any instance layer. One with a name
        // needs an instance layer of exactly that name; a background layer so named does not
        // count. A room with no instances may lack an instance layer.
        for (const Layer& layer : room.layers) {
            if (layer.kind == LayerKind::kInstances && (instance.layer.empty() || layer.name == instance.layer)) {
                found = true;
                break;
            }
        }
        if (!found) {
            throw Error(at + (instance.layer.empty() ? ": the room has no instance layer"
                                                     : ": no instance layer named \"" + instance.layer + "\""));
        }
    }
}

void WriteView(WriteContext& context, const Room& room, const View& view)
{
    BinaryBuilder& out = context.out;
    // Width and height stand or fall together: in a 1024 x 768 room a view of 640 x 0 is written
    // as 1024 x 768, not 640 x 768. The port size follows the same rule on its own, so one can
    // fall back while the other is kept.
    const bool sized = view.width > 0 && view.height > 0;
    const bool portSized = view.portWidth > 0 && view.portHeight > 0;
    out.S32(view.visible ? 1 : 0);
    out.S32(view.x);
    out.S32(view.y);
    out.S32(sized ? view.width : room.width);
    out.S32(sized ? view.height : room.height);
    out.S32(view.portX);
    out.S32(view.portY);
    out.S32(portSized ? view.portWidth : room.width);
    out.S32(portSized ? view.portHeight : room.height);
    out.S32(view.borderX);
    out.S32(view.borderY);
    out.S32(view.speedX);
    out.S32(view.speedY);
    out.S32(context.Find(context.objects, view.follow, "object", "view"));
}

// The id comes from the caller because the same number must reappear in the creation order and in
// the instance layer's list, which refer to the instance by it.
void WriteInstance(WriteContext& context, const Instance& instance, int id)
{
    BinaryBuilder& out = context.out;
    out.S32(instance.x);
    out.S32(instance.y);
    out.S32(context.Find(context.objects, instance.object, "object", "instance"));
    out.S32(id);
    out.S32(context.CodeId(instance.creationCode));
    out.F32(instance.scaleX);
    out.F32(instance.scaleY);
    out.F32(instance.imageSpeed);
    out.S32(instance.imageIndex);
    out.U32(instance.colour);
    out.F32(instance.angle);
    out.S32(context.CodeId(instance.preCreateCode));
}

void WriteRoom(WriteContext& context, size_t r)
{
    const Room& room = context.game.rooms[r];
    BinaryBuilder& out = context.out;
    // The fixed record holds offsets to seven blocks that come after it, so the labels are made
    // and referenced first and placed when each block begins. A new block needs all three steps.
    const Label backgrounds = out.NewLabel(), views = out.NewLabel(), instances = out.NewLabel(),
                tiles = out.NewLabel(), order = out.NewLabel(), layers = out.NewLabel(), sequences = out.NewLabel();
    const size_t start = out.Position();
    out.Ref(out.String(room.name));
    out.Ref(room.caption.empty() ? kNone : out.String(room.caption));
    out.S32(room.width);
    out.S32(room.height);
    out.S32(room.speed);
    out.S32(room.persistent ? 1 : 0);
    out.Zeros(8);
    out.S32(context.CodeId(room.creationCode));
    // The last switch is inverted: the value 4 is added when the display is not cleared. Views on,
    // view background not cleared and display cleared give 0x40001; with display clearing off it
    // is 0x40005.
    out.S32(kRoomRecordVersion << 16 | (room.enableViews ? 1 : 0) | (room.clearViewBackground ? 2 : 0) |
            (room.clearDisplay ? 0 : 4));
    out.Ref(backgrounds);
    out.Ref(views);
    out.Ref(instances);
    out.Ref(tiles);
    out.Ref(order);
    out.S32(0);                                   // no physics world
    out.Zeros(16);
    out.F32(0.0f);
    out.F32(0.0f);
    out.F32(0.0f);
    out.Ref(layers);
    out.Ref(sequences);
    if (out.Position() - start != kRoomRecordBytes) {
        throw Error("internal: room record of " + std::to_string(out.Position() - start) + " bytes");
    }

    out.Place(backgrounds);
    out.U32(0);
    out.Place(views);
    // The number of records is fixed whatever the room defines: with two views given, the other
    // six are written from View{}.
    WriteRecordList(out, kViewCount, [&](size_t v) {
        WriteView(context, room, v < room.views.size() ? room.views[v] : View{});
    });
    // Parallel to room.instances: ids[i] belongs to instance i, so the two must agree in length
    // and order.
    const std::vector<int>& ids = context.instanceIds[r];
    out.Place(instances);
    WriteRecordList(out, room.instances.size(),
                    [&](size_t i) { WriteInstance(context, room.instances[i], ids[i]); });
    out.Place(tiles);
    out.U32(0);
    out.Place(order);
    out.U32(static_cast<uint32_t>(ids.size()));
    for (int id : ids) {
        out.S32(id);
    }
    out.Place(layers);
    WriteRoomLayers(context, r);
    out.Place(sequences);
    out.U32(0);
}

}  // namespace

void WriteRoomChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    // The rooms are all checked before the chunk is opened, so a bad last room throws before any
    // ROOM data is written.
    for (size_t r = 0; r < game.rooms.size(); r++) {
        CheckRoom(context, r);
    }
    WriteChunk(out, "ROOM", [&] {
        out.U32(static_cast<uint32_t>(game.rooms.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.rooms.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t r = 0; r < game.rooms.size(); r++) {
            out.Place(records[r]);
            WriteRoom(context, r);
        }
    });
}

}  // namespace gamedata
