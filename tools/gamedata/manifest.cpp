// Manifest reading over json-c: a small typed accessor that knows each value's place in
// the manifest, so every error can name it.
#include "gamedata/manifest.h"

#include <json-c/json.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <set>

#include "gamedata/error.h"

namespace gamedata {

namespace {

// ---------------------------------------------------------------- typed access

class Node {
public:
    // Borrows the json-c value without taking a reference, so a Node must not outlive the tree
    // ParseManifest owns. The path is carried along purely for error texts.
    Node(json_object* value, std::string path) : m_value(value), m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // Prefixes the node's place, giving for instance game.json.window.width: expected a number.
    // Being noreturn, it lets callers end a branch with it and return nothing.
    [[noreturn]] void Fail(const std::string& message) const { throw Error(m_path + ": " + message); }

    bool IsObject() const { return json_object_get_type(m_value) == json_type_object; }
    bool IsString() const { return json_object_get_type(m_value) == json_type_string; }
    // json-c represents a JSON null as a null pointer; its type query accepts that and answers
    // json_type_null, so the other tests are simply false.
    bool IsNull() const { return m_value == nullptr; }

    std::string AsString() const
    {
        if (!IsString()) {
            Fail("expected a text");
        }
        return std::string(json_object_get_string(m_value), static_cast<size_t>(json_object_get_string_len(m_value)));
    }
    double AsNumber() const
    {
        const json_type type = json_object_get_type(m_value);
        if (type != json_type_int && type != json_type_double) {
            Fail("expected a number");
        }
        return json_object_get_double(m_value);
    }
    // Accepts three spellings: an integer literal, a quoted hexadecimal word, and a fractional
    // literal with a whole value such as 3.0. The result is held against low and high, both
    // inclusive.
    int64_t AsInteger(int64_t low, int64_t high) const
    {
        int64_t value = 0;
        if (json_object_get_type(m_value) == json_type_int) {
            errno = 0;
            value = json_object_get_int64(m_value);
            // json-c flags through errno a literal too big for int64_t. Such a value is compared
            // again as unsigned, since the signed reading has been clamped.
            if (errno != 0) {
                value = high;
                if (json_object_get_uint64(m_value) > static_cast<uint64_t>(high)) {
                    Fail("number out of range");
                }
            }
        } else if (IsString()) {  // hexadecimal colours and flags read better as text
            const std::string text = AsString();
            char* end = nullptr;
            errno = 0;
            // Base 0 lets strtoull read the 0x prefix, and would also read plain decimal or octal;
            // the hexadecimal flag is what shuts those out. "0xFF" gives 255, while "0x" stops at
            // the x and is refused.
            const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
            const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            if (text.empty() || *end != 0 || errno != 0 || text[0] == '-' || !hexadecimal) {
                // "640" in quotes is most likely a slip; only 0x... words are meant as text.
                Fail(!text.empty() && *end == 0 && !hexadecimal
                         ? "\"" + text + "\" is a number given as text (only hexadecimal 0x... may be quoted)"
                         : "\"" + text + "\" is not a whole number");
            }
            // Tested before the cast, as a word above INT64_MAX would turn negative as int64_t.
            if (parsed > static_cast<unsigned long long>(high)) {
                Fail("number out of range");
            }
            value = static_cast<int64_t>(parsed);
        } else {
            const double number = AsNumber();
            // 3.0 and 1e3 pass as 3 and 1000, 2.5 does not. A boolean, list, object or null has
            // already failed in AsNumber.
            if (number != std::floor(number)) {
                Fail("expected a whole number");
            }
            value = static_cast<int64_t>(number);
        }
        if (value < low || value > high) {
            Fail(std::to_string(value) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        }
        return value;
    }
    bool AsBool() const
    {
        if (json_object_get_type(m_value) != json_type_boolean) {
            Fail("expected true or false");
        }
        return json_object_get_boolean(m_value) != 0;
    }
    // Numbers the children from 0 in their paths, so the third room is rooms[2]. An empty list
    // gives no items; null is refused like any other non-list.
    std::vector<Node> Items() const
    {
        if (json_object_get_type(m_value) != json_type_array) {
            Fail("expected a list");
        }
        std::vector<Node> items;
        const size_t count = json_object_array_length(m_value);
        for (size_t i = 0; i < count; i++) {
            items.emplace_back(json_object_array_get_idx(m_value, i), m_path + "[" + std::to_string(i) + "]");
        }
        return items;
    }
    // json-c iterates in the order the keys were added, so members come out in manifest order,
    // which fixes the order of language texts and option constants.
    std::vector<std::pair<std::string, Node>> Members() const
    {
        if (!IsObject()) {
            Fail("expected an object");
        }
        std::vector<std::pair<std::string, Node>> members;
        json_object_iterator it = json_object_iter_begin(m_value), end = json_object_iter_end(m_value);
        for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
            const std::string key = json_object_iter_peek_name(&it);
            members.emplace_back(key, Node(json_object_iter_peek_value(&it), m_path + "." + key));
        }
        return members;
    }

    // Members of an object, refusing keys the reader does not know (typos would
    // otherwise pass silently).
    void Allow(std::initializer_list<const char*> keys) const
    {
        // Members fails on anything but an object, so a reader that starts with Allow also gets
        // its type check from it.
        for (const auto& [key, value] : Members()) {
            bool known = false;
            for (const char* allowed : keys) {
                known = known || key == allowed;
            }
            if (!known) {
                Fail("unknown key \"" + key + "\"");
            }
        }
    }

    // True for a key set to null as well. Asking a value that is no object is allowed and answers
    // false.
    bool Has(const char* key) const
    {
        json_object* value = nullptr;
        return IsObject() && json_object_object_get_ex(m_value, key, &value);
    }
    // For required keys: absence is an error here, whereas the accessors below that take a
    // fallback ask Has first.
    Node operator[](const char* key) const
    {
        json_object* value = nullptr;
        if (!IsObject() || !json_object_object_get_ex(m_value, key, &value)) {
            Fail(std::string("missing key \"") + key + "\"");
        }
        return Node(value, m_path + "." + key);
    }
    // A key whose value is null counts as given: it says "none" where a default exists.
    std::string Text(const char* key, const std::string& fallback = "") const
    {
        // Null yields the fallback here, while the numeric, boolean, word and list accessors
        // refuse it. With the fallback left empty, null and a missing key look the same; a caller
        // that must tell them apart asks Has, as ReadObject does for "code".
        return Has(key) && !(*this)[key].IsNull() ? (*this)[key].AsString() : fallback;
    }
    double Number(const char* key, double fallback) const { return Has(key) ? (*this)[key].AsNumber() : fallback; }
    float Float(const char* key, float fallback) const
    {
        return static_cast<float>(Number(key, static_cast<double>(fallback)));
    }
    // The range applies to a given value, not to the fallback. ReadFont uses that: cell_width has
    // the range 1..32767 and the fallback 0, so a stored 0 can mean only that the key is absent.
    int Int(const char* key, int fallback, int low = std::numeric_limits<int>::min(),
            int high = std::numeric_limits<int>::max()) const
    {
        return Has(key) ? static_cast<int>((*this)[key].AsInteger(low, high)) : fallback;
    }
    // Takes a 32-bit word, either as a number or quoted: "0xFFFFFFFF" gives 4294967295. Negative
    // numbers are refused. Also used for the window flags.
    uint32_t Colour(const char* key, uint32_t fallback) const
    {
        return Has(key) ? static_cast<uint32_t>((*this)[key].AsInteger(0, UINT32_MAX)) : fallback;
    }
    bool Bool(const char* key, bool fallback) const { return Has(key) ? (*this)[key].AsBool() : fallback; }
    // The place of the key's word among the given words.
    int Word(const char* key, std::initializer_list<const char*> words, int fallback) const
    {
        // The index goes straight into a field, so reordering the words at a call changes the
        // stored value: with left, centre, right, justify the word "right" gives 2. Matching is
        // case-sensitive.
        if (!Has(key)) {
            return fallback;
        }
        const std::string given = (*this)[key].AsString();
        std::string expected;
        int index = 0;
        for (const char* word : words) {
            if (given == word) {
                return index;
            }
            expected += std::string(index++ == 0 ? "" : ", ") + "\"" + word + "\"";
        }
        (*this)[key].Fail("expected one of " + expected);
    }
    std::vector<std::string> Texts(const char* key) const
    {
        std::vector<std::string> texts;
        if (Has(key)) {
            for (const Node& item : (*this)[key].Items()) {
                texts.push_back(item.AsString());
            }
        }
        return texts;
    }
    std::vector<Node> List(const char* key) const { return Has(key) ? (*this)[key].Items() : std::vector<Node>{}; }

    // "sprites[2] "spr_car"": the path with the entry's name, for its children's errors.
    std::string Named() const { return Has("name") && (*this)["name"].IsString() ? m_path + " \"" + Text("name") + "\"" : m_path; }
    // Same value under a new path; used with Named so that errors in an entry's members quote its
    // name as well as its index.
    Node Rename(const std::string& path) const { return Node(m_value, path); }

private:
    json_object* m_value;
    std::string m_path;
};

// ---------------------------------------------------------------- files

struct Reader {
    std::string base;

    std::string Resolve(const std::string& path) const
    {
        // With base proj, img/car.png becomes proj/img/car.png, while /data/car.png stays as it
        // is. So does an empty name, which then fails on opening.
        return path.empty() || path[0] == '/' || base.empty() ? path : base + "/" + path;
    }
    // The node itself is passed rather than its text so that a missing file is reported at the
    // place in the manifest that names it.
    std::vector<uint8_t> Bytes(const Node& node) const
    {
        const std::string path = Resolve(node.AsString());
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            node.Fail("cannot open \"" + path + "\"");
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            node.Fail("cannot read \"" + path + "\"");
        }
        return bytes;
    }
    std::string Text(const Node& node) const
    {
        const std::vector<uint8_t> bytes = Bytes(node);
        return std::string(bytes.begin(), bytes.end());
    }
    Image Png(const Node& node) const
    {
        // ReadPng's error knows the file but not the manifest entry; catching it and failing
        // through the node puts both in one message.
        try {
            return ReadPng(Resolve(node.AsString()));
        } catch (const Error& error) {
            node.Fail(error.what());
        }
    }
};

// Turns the text into code points. The lead byte gives the number of continuation bytes: 0 below
// 0x80, 1 for 110xxxxx, 2 for 1110xxxx, 3 for 11110xxx; a stray continuation byte gives -1.
std::vector<uint32_t> DecodeUtf8(const Node& node)
{
    const std::string text = node.AsString();
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        int extra = byte < 0x80 ? 0 : (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : -1;
        // The sequence has to end inside the text; extra is known to be non-negative when it is
        // cast, as the first test stops the second.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            node.Fail("not valid UTF-8");
        }
        // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07. For the
        // bytes C3 A9, 0xC3 gives 3, and 3 << 6 | 0x29 is 0xE9.
        uint32_t code = extra == 0 ? byte : byte & (0x3Fu >> extra);
        for (int k = 1; k <= extra; k++) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                node.Fail("not valid UTF-8");
            }
            code = code << 6 | (next & 0x3F);
        }
        codes.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return codes;
}

// ---------------------------------------------------------------- assets

Tags ReadTags(const Node& node) { return node.Texts("tags"); }

// Fills a Sprite whose frames come from separate PNGs or from one strip cut into equal columns.
// Either way the order in the manifest or strip is the frame order of the sprite.
Sprite ReadSprite(const Node& node, const Reader& files)
{
    node.Allow({"name", "frames", "strip", "origin", "bbox", "collision", "separate_masks", "transparent", "smooth",
                "preload", "speed", "speed_type", "group", "tags"});
    Sprite sprite;
    sprite.name = node["name"].AsString();
    if (node.Has("frames") == node.Has("strip")) {
        node.Fail("give either \"frames\" (a list of PNG files) or \"strip\"");
    }
    if (node.Has("frames")) {
        for (const Node& frame : node["frames"].Items()) {
            sprite.frames.push_back(files.Png(frame));
        }
    } else {
        const Node strip = node["strip"];
        strip.Allow({"image", "frames"});
        const Image image = files.Png(strip["image"]);
        const int count = strip.Int("frames", 1, 1, 4096);
        // Also catches more frames than pixels, because the width then is its own non-zero
        // remainder.
        if (image.width % count != 0) {
            strip.Fail("a strip " + std::to_string(image.width) + " pixels wide does not divide into " +
                       std::to_string(count) + " frames");
        }
        // A strip 640 wide with 4 frames gives w = 160, and frame 2 is copied from x = 320.
        const int w = image.width / count;
        for (int f = 0; f < count; f++) {
            Image frame(w, image.height);
            Blit(image, f * w, 0, w, image.height, frame, 0, 0);
            sprite.frames.push_back(frame);
        }
    }
    if (node.Has("origin")) {
        const std::vector<Node> origin = node["origin"].Items();
        if (origin.size() != 2) {
            node["origin"].Fail("expected [x, y]");
        }
        sprite.originX = static_cast<int>(origin[0].AsInteger(INT32_MIN, INT32_MAX));
        sprite.originY = static_cast<int>(origin[1].AsInteger(INT32_MIN, INT32_MAX));
    }
    // bboxMode becomes 0 for automatic, 1 for full and 2 for a given rectangle; the four edges are
    // set only in the last case. Without the key the Sprite keeps its own default.
    if (node.Has("bbox")) {
        const Node bbox = node["bbox"];
        if (bbox.IsString()) {
            const std::string mode = bbox.AsString();
            if (mode != "automatic" && mode != "full") {
                bbox.Fail("expected \"automatic\", \"full\" or [left, top, right, bottom]");
            }
            sprite.bboxMode = mode == "full" ? 1 : 0;
        } else {
            const std::vector<Node> box = bbox.Items();
            if (box.size() != 4) {
                bbox.Fail("expected [left, top, right, bottom]");
            }
            sprite.bboxMode = 2;
            sprite.bboxLeft = static_cast<int>(box[0].AsInteger(0, INT32_MAX));
            sprite.bboxTop = static_cast<int>(box[1].AsInteger(0, INT32_MAX));
            sprite.bboxRight = static_cast<int>(box[2].AsInteger(0, INT32_MAX));
            sprite.bboxBottom = static_cast<int>(box[3].AsInteger(0, INT32_MAX));
        }
    }
    const std::string collision = node.Text("collision", "precise");
    if (collision == "rectangle") {
        sprite.collisionKind = 0;
    } else if (collision == "precise") {
        sprite.collisionKind = 1;
    } else if (collision == "rotated") {
        sprite.collisionKind = 2;
    } else {
        // Reached only if the key was given a text, since the fallback is a known word; the lookup
        // therefore cannot fail with a missing key.
        node["collision"].Fail("expected \"rectangle\", \"precise\" or \"rotated\"");
    }
    sprite.separateMasks = node.Bool("separate_masks", true);
    sprite.transparent = node.Bool("transparent", true);
    sprite.smooth = node.Bool("smooth", false);
    sprite.preload = node.Bool("preload", true);
    sprite.playbackSpeed = node.Float("speed", 30.0f);
    sprite.playbackSpeedType = node.Int("speed_type", 0, 0, 1);
    sprite.group = node.Text("group");
    sprite.tags = ReadTags(node);
    return sprite;
}

Background ReadBackground(const Node& node, const Reader& files)
{
    node.Allow({"name", "image", "tile_width", "tile_height", "separation", "output_border", "tile_count",
                "frames_per_tile", "frame_length", "frame_table", "transparent", "smooth", "preload", "group", "tags"});
    Background background;
    background.name = node["name"].AsString();
    background.image = files.Png(node["image"]);
    background.tileWidth = node["tile_width"].AsInteger(1, 32767);
    background.tileHeight = node["tile_height"].AsInteger(1, 32767);
    if (node.Has("separation")) {
        const std::vector<Node> separation = node["separation"].Items();
        if (separation.size() != 2) {
            node["separation"].Fail("expected [x, y]");
        }
        background.separationX = static_cast<int>(separation[0].AsInteger(0, 32767));
        background.separationY = static_cast<int>(separation[1].AsInteger(0, 32767));
    }
    background.outputBorder = node.Int("output_border", 2, 0, 64);
    background.tileCount = node.Int("tile_count", 0, 0, 0x7FFFF);
    background.framesPerTile = node.Int("frames_per_tile", 1, 1, 1024);
    // Read as a number and then cut to an integer, so 33333.9 becomes 33333.
    background.frameLength = static_cast<int64_t>(node.Number("frame_length", 1000000.0));
    for (const Node& entry : node.List("frame_table")) {
        background.frameTable.push_back(static_cast<uint32_t>(entry.AsInteger(0, UINT32_MAX)));
    }
    background.transparent = node.Bool("transparent", false);
    background.smooth = node.Bool("smooth", false);
    background.preload = node.Bool("preload", false);
    background.group = node.Text("group");
    background.tags = ReadTags(node);
    return background;
}

Font ReadFont(const Node& node, const Reader& files)
{
    node.Allow({"name", "face", "size", "bold", "italic", "image", "characters", "first", "last", "cell_width",
                "advance", "line_height", "ascender", "ascender_offset", "group", "tags"});
    Font font;
    font.name = node["name"].AsString();
    font.face = node.Text("face");
    // The sign is dropped: a size of -12 is stored as 12.
    font.size = std::fabs(node.Float("size", 12.0f));
    font.bold = node.Bool("bold", false);
    font.italic = node.Bool("italic", false);
    font.strip = files.Png(node["image"]);
    if (node.Has("characters")) {
        // Two ways to name the characters: a text listing them, or an inclusive range of codes.
        // Without "characters", both "first" and "last" are required.
        if (node.Has("first") || node.Has("last")) {
            node.Fail("give either \"characters\" or \"first\" and \"last\"");
        }
        font.characters = DecodeUtf8(node["characters"]);
    } else {
        const int first = node["first"].AsInteger(0, 0xFFFF);
        // Using first as the lower bound refuses a reversed range; 32 to 126 gives 95 characters.
        const int last = node["last"].AsInteger(first, 0xFFFF);
        for (int c = first; c <= last; c++) {
            font.characters.push_back(static_cast<uint32_t>(c));
        }
    }
    font.cellWidth = node.Int("cell_width", 0, 1, 32767);
    font.advance = node.Int("advance", 0, 1, 32767);
    font.lineHeight = node.Int("line_height", 0, 1, 32767);
    font.ascender = node.Int("ascender", 0);
    font.ascenderOffset = node.Int("ascender_offset", 0);
    font.group = node.Text("group");
    font.tags = ReadTags(node);
    return font;
}

Sound ReadSound(const Node& node, const Reader& files)
{
    node.Allow({"name", "file", "gain", "decode_whole", "tags"});
    Sound sound;
    sound.name = node["name"].AsString();
    // The file's bytes are kept as read; nothing here looks at the audio format.
    sound.data = files.Bytes(node["file"]);
    sound.gain = node.Float("gain", 1.0f);
    sound.decodeWhole = node.Bool("decode_whole", false);
    sound.tags = ReadTags(node);
    return sound;
}

Object ReadObject(const Node& node)
{
    node.Allow({"name", "sprite", "mask", "parent", "visible", "solid", "persistent", "depth", "events", "tags"});
    Object object;
    object.name = node["name"].AsString();
    // Sprite, mask and parent are stored as names, empty when absent or null. Whether such an
    // asset exists is not checked here.
    object.sprite = node.Text("sprite");
    object.mask = node.Text("mask");
    object.parent = node.Text("parent");
    object.visible = node.Bool("visible", true);
    object.solid = node.Bool("solid", false);
    object.persistent = node.Bool("persistent", false);
    object.depth = node.Int("depth", 0);
    for (const Node& item : node.List("events")) {
        item.Allow({"type", "number", "object", "code"});
        Event event;
        const std::string type = item["type"].AsString();
        // A negative type marks an unknown name. Type, other and number all have to be set before
        // DefaultEventCode is called below, since the event is passed to it.
        event.type = EventTypeFromName(type);
        if (event.type < 0) {
            item["type"].Fail("unknown event type \"" + type + "\"");
        }
        // Type 4 is the collision event: the other object is required there and forbidden
        // elsewhere.
        if (event.type == 4) {
            event.other = item["object"].AsString();
        } else if (item.Has("object")) {
            item["object"].Fail("only collision events name an object");
        }
        event.number = item.Int("number", 0, 0);
        // No "code" key: the handler's usual name; "code": null: an event without code.
        event.code = item.Has("code") ? item.Text("code") : DefaultEventCode(object.name, event);
        object.events.push_back(event);
    }
    object.tags = ReadTags(node);
    return object;
}

// Every key is optional. Widths and heights are held to 0 or more, positions and borders may be
// negative, and speeds default to -1.
View ReadView(const Node& node)
{
    node.Allow({"visible", "x", "y", "width", "height", "port_x", "port_y", "port_width", "port_height", "border_x",
                "border_y", "speed_x", "speed_y", "follow"});
    View view;
    view.visible = node.Bool("visible", true);
    view.x = node.Int("x", 0);
    view.y = node.Int("y", 0);
    view.width = node.Int("width", 0, 0);
    view.height = node.Int("height", 0, 0);
    view.portX = node.Int("port_x", 0);
    view.portY = node.Int("port_y", 0);
    view.portWidth = node.Int("port_width", 0, 0);
    view.portHeight = node.Int("port_height", 0, 0);
    view.borderX = node.Int("border_x", 0);
    view.borderY = node.Int("border_y", 0);
    view.speedX = node.Int("speed_x", -1);
    view.speedY = node.Int("speed_y", -1);
    view.follow = node.Text("follow");
    return view;
}

// The type is read early because it settles which keys are legal. The key check then precedes the
// reading of the remaining fields, which lets the code below read background, sprite and text keys
// without testing the kind.
Layer ReadLayer(const Node& node)
{
    Layer layer;
    layer.name = node["name"].AsString();
    const std::string type = node["type"].AsString();
    static const std::initializer_list<const char*> common = {"name", "type", "depth", "x", "y", "speed_x",
                                                             "speed_y", "visible"};
    std::vector<const char*> keys(common);
    if (type == "background") {
        layer.kind = LayerKind::kBackground;
        keys.insert(keys.end(), {"sprite", "foreground", "tile_x", "tile_y", "stretch", "colour", "first_image",
                                 "animation_speed", "animation_speed_type"});
    } else if (type == "instances") {
        layer.kind = LayerKind::kInstances;
    } else if (type == "assets") {
        layer.kind = LayerKind::kAssets;
        keys.insert(keys.end(), {"sprites", "texts"});
    } else if (type == "tilemap") {
        layer.kind = LayerKind::kTilemap;
        keys.insert(keys.end(), {"tileset", "width", "height", "cells"});
    } else {
        node["type"].Fail("expected \"background\", \"instances\", \"assets\" or \"tilemap\"");
    }
    // Does the work of Allow with a list built at run time, and names the layer type in the
    // message.
    for (const auto& [key, value] : node.Members()) {
        bool known = false;
        for (const char* allowed : keys) {
            known = known || key == allowed;
        }
        if (!known) {
            node.Fail("unknown key \"" + key + "\" for a " + type + " layer");
        }
    }
    layer.depth = node.Int("depth", 0);
    layer.offsetX = node.Float("x", 0.0f);
    layer.offsetY = node.Float("y", 0.0f);
    layer.speedX = node.Float("speed_x", 0.0f);
    layer.speedY = node.Float("speed_y", 0.0f);
    layer.visible = node.Bool("visible", true);
    // On a layer of another kind each of these lookups takes its fallback, as such a key was
    // refused above.
    BackgroundLayer& b = layer.background;
    b.sprite = node.Text("sprite");
    b.foreground = node.Bool("foreground", false);
    b.tileX = node.Bool("tile_x", false);
    b.tileY = node.Bool("tile_y", false);
    b.stretch = node.Bool("stretch", false);
    b.colour = node.Colour("colour", 0xFFFFFFFF);
    b.firstImage = node.Float("first_image", 0.0f);
    b.animationSpeed = node.Float("animation_speed", 1.0f);
    b.animationSpeedType = node.Int("animation_speed_type", 1, 0, 1);
    for (const Node& item : node.List("sprites")) {
        item.Allow({"name", "sprite", "x", "y", "scale_x", "scale_y", "colour", "animation_speed",
                    "animation_speed_type", "first_image", "rotation"});
        SpriteElement e;
        e.name = item.Text("name");
        e.sprite = item["sprite"].AsString();
        e.x = item.Int("x", 0);
        e.y = item.Int("y", 0);
        e.scaleX = item.Float("scale_x", 1.0f);
        e.scaleY = item.Float("scale_y", 1.0f);
        e.colour = item.Colour("colour", 0xFFFFFFFF);
        e.animationSpeed = item.Float("animation_speed", 1.0f);
        e.animationSpeedType = item.Int("animation_speed_type", 1, 0, 1);
        e.firstImage = item.Float("first_image", 0.0f);
        e.rotation = item.Float("rotation", 0.0f);
        layer.sprites.push_back(e);
    }
    for (const Node& item : node.List("texts")) {
        item.Allow({"name", "font", "text", "x", "y", "scale_x", "scale_y", "angle", "colour", "origin_x", "origin_y",
                    "halign", "valign", "char_spacing", "line_spacing", "paragraph_spacing", "frame_width",
                    "frame_height", "wrap", "wrap_mode", "origin"});
        TextElement e;
        e.name = item.Text("name");
        e.font = item.Text("font");
        // The text is required but may be empty; the font may be left out and is then an empty
        // name.
        e.text = item["text"].AsString();
        e.x = item.Int("x", 0);
        e.y = item.Int("y", 0);
        e.scaleX = item.Float("scale_x", 1.0f);
        e.scaleY = item.Float("scale_y", 1.0f);
        e.angle = item.Float("angle", 0.0f);
        e.colour = item.Colour("colour", 0xFFFFFFFF);
        e.originX = item.Float("origin_x", 0.0f);
        e.originY = item.Float("origin_y", 0.0f);
        // "left", "top", "words" and "TopLeft" stand first in their lists, so a missing key means
        // the same as writing them.
        e.halign = item.Word("halign", {"left", "centre", "right", "justify"}, 0);
        e.valign = item.Word("valign", {"top", "middle", "bottom"}, 0);
        e.charSpacing = item.Float("char_spacing", 0.0f);
        e.lineSpacing = item.Float("line_spacing", 0.0f);
        e.paragraphSpacing = item.Float("paragraph_spacing", 0.0f);
        e.frameWidth = item.Float("frame_width", 0.0f);
        e.frameHeight = item.Float("frame_height", 0.0f);
        e.wrap = item.Bool("wrap", false);
        e.wrapMode = item.Word("wrap_mode", {"words", "cut_words"}, 0);
        e.origin = item.Word("origin", {"TopLeft", "TopCentre", "TopRight", "MiddleLeft", "MiddleCentre", "MiddleRight",
                                        "BottomLeft", "BottomCentre", "BottomRight", "Custom"}, 0);
        layer.texts.push_back(e);
    }
    // Tested because the lookups below are for required keys and would fail on the other kinds of
    // layer.
    if (layer.kind == LayerKind::kTilemap) {
        layer.tilemap.tileset = node["tileset"].AsString();
        layer.tilemap.width = node["width"].AsInteger(1, 1 << 20);
        layer.tilemap.height = node["height"].AsInteger(1, 1 << 20);
        // Each cell is a full 32-bit word, taken unchanged in list order.
        for (const Node& cell : node.List("cells")) {
            layer.tilemap.cells.push_back(static_cast<uint32_t>(cell.AsInteger(0, UINT32_MAX)));
        }
    }
    return layer;
}

Instance ReadInstance(const Node& node)
{
    node.Allow({"object", "layer", "x", "y", "scale_x", "scale_y", "image_speed", "image_index", "colour", "angle",
                "creation_code", "precreate_code"});
    Instance instance;
    instance.object = node["object"].AsString();
    instance.layer = node.Text("layer");
    instance.x = node.Int("x", 0);
    instance.y = node.Int("y", 0);
    instance.scaleX = node.Float("scale_x", 1.0f);
    instance.scaleY = node.Float("scale_y", 1.0f);
    instance.imageSpeed = node.Float("image_speed", 1.0f);
    instance.imageIndex = node.Int("image_index", 0);
    instance.colour = node.Colour("colour", 0xFFFFFFFF);
    instance.angle = node.Float("angle", 0.0f);
    // Code left out and code set to null both become an empty name here, unlike in events.
    instance.creationCode = node.Text("creation_code");
    instance.preCreateCode = node.Text("precreate_code");
    return instance;
}

Room ReadRoom(const Node& node)
{
    node.Allow({"name", "caption", "width", "height", "speed", "persistent", "creation_code", "enable_views",
                "clear_view_background", "clear_display", "views", "layers", "instances", "tags"});
    Room room;
    room.name = node["name"].AsString();
    room.caption = node.Text("caption");
    room.width = node.Int("width", 640, 1);
    room.height = node.Int("height", 480, 1);
    room.speed = node.Int("speed", 60, 1);
    room.persistent = node.Bool("persistent", false);
    room.creationCode = node.Text("creation_code");
    room.enableViews = node.Bool("enable_views", false);
    room.clearViewBackground = node.Bool("clear_view_background", false);
    room.clearDisplay = node.Bool("clear_display", true);
    for (const Node& view : node.List("views")) {
        room.views.push_back(ReadView(view));
    }
    for (const Node& layer : node.List("layers")) {
        // Layers have names, so an error can read rooms[0] "rm_a".layers[1] "Ground".depth; the
        // instances below go by index, as a name is not among their keys.
        room.layers.push_back(ReadLayer(layer.Rename(layer.Named())));
    }
    for (const Node& instance : node.List("instances")) {
        room.instances.push_back(ReadInstance(instance));
    }
    room.tags = ReadTags(node);
    return room;
}

Script ReadScript(const Node& node)
{
    Script script;
    // Short form: a bare text is a script's name, with the code left empty and no tags. Testing
    // this first matters, as Allow would refuse a text.
    if (node.IsString()) {
        script.name = node.AsString();
        return script;
    }
    node.Allow({"name", "code", "constructor", "tags"});
    script.name = node["name"].AsString();
    script.code = node.Text("code");
    script.constructor = node.Bool("constructor", false);
    script.tags = ReadTags(node);
    return script;
}

Timeline ReadTimeline(const Node& node)
{
    node.Allow({"name", "moments", "tags"});
    Timeline timeline;
    timeline.name = node["name"].AsString();
    for (const Node& item : node.List("moments")) {
        item.Allow({"step", "code"});
        // The step has to be given; moments stay in manifest order, unsorted, and one without code
        // gets an empty name.
        timeline.moments.push_back({static_cast<int>(item["step"].AsInteger(0, INT32_MAX)), item.Text("code")});
    }
    timeline.tags = ReadTags(node);
    return timeline;
}

Shader ReadShader(const Node& node, const Reader& files)
{
    node.Allow({"name", "kind", "vertex", "fragment", "attributes", "tags"});
    Shader shader;
    shader.name = node["name"].AsString();
    shader.kind = node.Int("kind", 0, 0, 0x7FFFFFFF);
    // "vertex" and "fragment" name files; the shader keeps their contents, not the paths.
    shader.vertexSource = files.Text(node["vertex"]);
    shader.fragmentSource = files.Text(node["fragment"]);
    shader.attributes = node.Texts("attributes");
    shader.tags = ReadTags(node);
    return shader;
}

Language ReadLanguage(const Node& node)
{
    node.Allow({"name", "region", "texts"});
    Language language;
    language.name = node["name"].AsString();
    language.region = node.Text("region");
    if (node.Has("texts")) {
        // The pairs keep manifest order, and WriteLanguageChunk lists ids in order of first use,
        // so the order written here reaches the file.
        for (const auto& [key, value] : node["texts"].Members()) {
            language.texts.emplace_back(key, value.AsString());
        }
    }
    return language;
}

// Option flag names and their bits in the options chunk.
struct OptionBit {
    const char* name;
    int bit;
};
// A name missing here is refused by ReadOptions. Bits go up to 36, so the word of flags needs 64
// bits.
constexpr OptionBit kOptionBits[] = {
    {"fullscreen", 0},
    {"interpolate", 1},
    {"noborder", 3},
    {"showcursor", 4},
    {"sizeable", 5},
    {"screenkey", 9},
    {"freeze", 15},
    {"writeerrors", 20},
    {"aborterrors", 21},
    {"variableerrors", 22},
    {"collision_compatibility", 27},
    {"disable_sandbox", 28},
    {"copy_on_write_arrays", 29},
    {"lax_json", 30},
    {"lax_string_number_conversion", 31},
    {"lax_method_other", 32},
    {"quiet_audio_errors", 33},
    {"change_object_type", 34},
    {"legacy_primitive_drawing", 35},
    {"raw_mouse", 36},
};

Options ReadOptions(const Node& node)
{
    node.Allow({"flags", "window_colour", "constants"});
    Options options;
    if (node.Has("flags")) {
        // A given list replaces the default flags rather than adding to them, so an empty list
        // clears them all.
        options.flags = 0;
        for (const Node& flag : node["flags"].Items()) {
            const std::string name = flag.AsString();
            bool known = false;
            for (const OptionBit& option : kOptionBits) {
                if (name == option.name) {
                    // The one is widened before the shift, since shifting a 32-bit one by 32 or
                    // more is undefined. "interpolate" with "noborder" gives 2 | 8 = 10; naming a
                    // flag twice changes nothing.
                    options.flags |= uint64_t(1) << option.bit;
                    known = true;
                }
            }
            if (!known) {
                flag.Fail("unknown option flag \"" + name + "\"");
            }
        }
    }
    options.windowColour = node.Colour("window_colour", options.windowColour);
    if (node.Has("constants")) {
        for (const auto& [key, value] : node["constants"].Members()) {
            options.constants.emplace_back(key, value.AsString());
        }
    }
    return options;
}

// Reads each entry of a root list with the given function, after renaming its node, so errors
// inside it show index and name. A missing key gives an empty list.
template <typename Asset, typename Read>
std::vector<Asset> ReadList(const Node& root, const char* key, Read read)
{
    std::vector<Asset> assets;
    for (const Node& item : root.List(key)) {
        assets.push_back(read(item.Rename(item.Named())));
    }
    return assets;
}

// Builds the Game from the root object. The asset lists could be read in another order, because
// entries name one another by text and nothing here resolves the names.
Game ReadGame(const Node& root, const Reader& files)
{
    root.Allow({"name", "display_name", "configuration", "debug", "game_id", "guid", "window", "frame_rate",
                "build_time", "debugger_port", "texture_page_size", "texture_sheet_size", "options", "room_order", "code", "texture_groups",
                "languages", "sprites", "backgrounds", "fonts", "sounds", "objects", "rooms", "scripts",
                "global_scripts", "game_end_scripts", "timelines", "shaders", "features", "embedded_images"});
    Game game;
    game.source = root.Path();
    // Passing the member as its own fallback keeps the default from the Game type when the key is
    // absent.
    game.name = root.Text("name", game.name);
    game.displayName = root.Text("display_name");
    game.configuration = root.Text("configuration", game.configuration);
    game.debug = root.Bool("debug", false);
    game.gameId = root.Int("game_id", 0);
    if (root.Has("guid")) {
        const std::string hex = root["guid"].AsString();
        // This check makes the conversion below certain to succeed, as std::stoul throws on text
        // it cannot read as a number.
        if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            root["guid"].Fail("expected 32 hexadecimal digits");
        }
        for (size_t i = 0; i < 16; i++) {
            // Two digits make one byte, in the order written: a guid starting 0a1b gives 10 and
            // then 27.
            game.guid[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        }
    }
    if (root.Has("window")) {
        const Node window = root["window"];
        window.Allow({"width", "height", "flags"});
        game.windowWidth = window.Int("width", game.windowWidth, 1);
        game.windowHeight = window.Int("height", game.windowHeight, 1);
        game.windowFlags = window.Colour("flags", 0);
    }
    game.frameRate = root.Float("frame_rate", game.frameRate);
    // Three sources in falling priority: the manifest, SOURCE_DATE_EPOCH, the clock. The time goes
    // into the header chunk, so the clock makes two builds of one manifest differ; fixing either
    // of the first two avoids that difference.
    if (root.Has("build_time")) {
        game.buildTime = root["build_time"].AsInteger(0, INT64_MAX);
    } else if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        game.buildTime = std::strtoll(epoch, nullptr, 10);
    } else {
        game.buildTime = static_cast<int64_t>(std::time(nullptr));
    }
    game.debuggerPort = static_cast<uint32_t>(root.Int("debugger_port", 6502, 0, 65535));
    game.texturePageSize = root.Int("texture_page_size", game.texturePageSize);
    game.textureSheetSize = root.Int("texture_sheet_size", game.textureSheetSize);
    if (root.Has("options")) {
        game.options = ReadOptions(root["options"]);
    }
    game.roomOrder = root.Texts("room_order");
    game.code = root.Texts("code");
    for (const std::string& name : root.Texts("texture_groups")) {
        game.textureGroups.push_back({name});
    }
    game.languages = ReadList<Language>(root, "languages", ReadLanguage);
    // Readers that open files need the Reader too, hence the lambdas; the rest are passed as they
    // are.
    game.sprites = ReadList<Sprite>(root, "sprites", [&](const Node& n) { return ReadSprite(n, files); });
    game.backgrounds = ReadList<Background>(root, "backgrounds", [&](const Node& n) { return ReadBackground(n, files); });
    game.fonts = ReadList<Font>(root, "fonts", [&](const Node& n) { return ReadFont(n, files); });
    game.sounds = ReadList<Sound>(root, "sounds", [&](const Node& n) { return ReadSound(n, files); });
    game.objects = ReadList<Object>(root, "objects", ReadObject);
    game.rooms = ReadList<Room>(root, "rooms", ReadRoom);
    game.scripts = ReadList<Script>(root, "scripts", ReadScript);
    game.globalScripts = root.Texts("global_scripts");
    game.gameEndScripts = root.Texts("game_end_scripts");
    game.timelines = ReadList<Timeline>(root, "timelines", ReadTimeline);
    game.shaders = ReadList<Shader>(root, "shaders", [&](const Node& n) { return ReadShader(n, files); });
    game.features = root.Texts("features");
    game.embeddedImages = ReadList<EmbeddedImage>(root, "embedded_images", [&](const Node& n) {
        n.Allow({"name", "image", "group"});
        return EmbeddedImage{n["name"].AsString(), files.Png(n["image"]), n.Text("group")};
    });
    return game;
}

// json-c keeps the last of two equal keys without a word; the manifest refuses them, as
// the second would silently undo the first. The text has parsed as strict JSON already.
// Returns the line of the first duplicate (0: none) and the key.
std::pair<size_t, std::string> FindDuplicateKey(const std::string& text)
{
    // One per open bracket. expectKey tells a key from a text value: both are quoted, and only the
    // place after an opening brace or after a comma in an object makes it a key.
    struct Frame {
        bool object;
        bool expectKey;
        // Each object has a set of its own, so the same key in two sibling objects is no
        // duplicate.
        std::set<std::string> keys;
    };
    std::vector<Frame> frames;
    size_t line = 1;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '\n') {
            line++;
        } else if (c == '{' || c == '[') {
            // An opening brace expects a key at once, an opening square bracket does not.
            frames.push_back({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (!frames.empty()) {
                frames.pop_back();
            }
        } else if (c == ',') {
            // In a list a comma leads to another value, so expectKey stays false.
            if (!frames.empty() && frames.back().object) {
                frames.back().expectKey = true;
            }
        } else if (c == '"') {
            std::string value;
            // Starts after the opening quote and ends on the closing one, which the outer loop
            // then steps over. Brackets and commas inside texts are thereby passed by.
            for (i++; i < text.size() && text[i] != '"'; i++) {
                // Takes the character after a backslash together with it, so that \" does not end
                // the text. The key is collected as spelled.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    value += text[i];
                    i++;
                }
                value += text[i];
            }
            // In {"a": "b", "a": 1} the first a clears expectKey, so b is taken as a value; the
            // comma sets it again, and the second a fails to insert and is returned.
            if (!frames.empty() && frames.back().expectKey) {
                frames.back().expectKey = false;
                if (!frames.back().keys.insert(value).second) {
                    return {line, value};
                }
            }
        }
    }
    // Lines count from 1, which leaves 0 free to mean that no key is repeated.
    return {0, {}};
}

}  // namespace

// Parses the text, refuses malformed JSON and repeated keys, and turns the tree into a Game. The
// name stands for the file in messages and becomes the root of all paths.
Game ParseManifest(const std::string& text, const std::string& baseDirectory, const std::string& name)
{
    std::unique_ptr<json_tokener, decltype(&json_tokener_free)> tokener(json_tokener_new(), json_tokener_free);
    // Strict: a trailing comma or a comment is an error, as in any other JSON reader.
    json_tokener_set_flags(tokener.get(), JSON_TOKENER_STRICT);
    json_object* root = json_tokener_parse_ex(tokener.get(), text.c_str(), static_cast<int>(text.size()));
    const json_tokener_error status = json_tokener_get_error(tokener.get());
    const size_t end = json_tokener_get_parse_end(tokener.get());
    // Three failures: no value, a parser error, and more text after the first value. A document
    // that is just null parses well but has a null root, so it ends here too. A text cut off in
    // the middle leaves the status at json_tokener_continue, which is not success.
    if (root == nullptr || status != json_tokener_success ||
        text.find_first_not_of(" \t\r\n", end) != std::string::npos) {
        if (root != nullptr) {
            json_object_put(root);
        }
        const size_t at = std::min(end, text.size());
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        throw Error(name + ": line " + std::to_string(line) + ": " +
                    (status != json_tokener_success ? json_tokener_error_desc(status) : "not a single JSON value"));
    }
    // From here the tree is released automatically, after ReadGame has copied what it needs into
    // the Game.
    std::unique_ptr<json_object, decltype(&json_object_put)> owner(root, json_object_put);
    // Comes after parsing because the scan relies on well-formed JSON; it works on the text, as
    // the tree no longer shows a repeated key.
    if (const auto [line, key] = FindDuplicateKey(text); line != 0) {
        throw Error(name + ": line " + std::to_string(line) + ": the key \"" + key + "\" is given twice");
    }
    const Node node(root, name);
    if (!node.IsObject()) {
        node.Fail("expected an object");
    }
    return ReadGame(node, Reader{baseDirectory});
}

Game LoadManifest(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Error("cannot open manifest \"" + path + "\"");
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Relative file names start from the manifest's own directory, not the working directory:
    // proj/game.json gives proj, and a bare game.json gives the current directory.
    const size_t slash = path.find_last_of('/');
    return ParseManifest(text, slash == std::string::npos ? "." : path.substr(0, slash), path);
}

}  // namespace gamedata
