// The game as the writer sees it: plain records filled from a manifest (manifest.h) or in
// code by tests, then handed to WriteGameData (game_data_writer.h). Assets refer to one
// another by name; the writer turns names into indices and reports unknown ones. An
// asset's index is its position in its list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/image.h"

namespace gamedata {

constexpr int kFormatVersion = 17;                // header version: newest record forms throughout
constexpr int kFirstInstanceId = 100001;          // ids below 100000 name objects
constexpr int kViewCount = 8;                     // a room always carries eight views

using Tags = std::vector<std::string>;

struct TextureGroup {
    std::string name{};
    std::string directory{};                      // external page files' folder; empty: none
    std::string extension{};                      // external page files' extension; empty: none
    int loadType = 0;                             // 0 default (pages in the file), 1 dynamic
};

struct Sprite {
    std::string name{};
    std::vector<Image> frames{};                  // all of one size
    int originX = 0, originY = 0;
    int bboxMode = 0;                             // 0 automatic, 1 full image, 2 manual
    int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;  // manual box, inclusive
    int collisionKind = 1;                        // 0 rectangle, 1 precise mask, 2 rotated rectangle
    bool separateMasks = true;                    // one mask per frame, else one for all
    bool transparent = true, smooth = false, preload = true;
    float playbackSpeed = 30.0f;
    int playbackSpeedType = 0;                    // 0 frames per second, 1 frames per step
    std::string group{};                          // texture group; empty: the first
    Tags tags{};
};

struct Background {                               // a tileset
    std::string name{};
    Image image{};                                // tiles in a grid, tile 0 top left
    int tileWidth = 0, tileHeight = 0;
    int separationX = 0, separationY = 0;         // pixels between tiles in the image
    int outputBorder = 2;                         // edge pixels repeated around each tile on the page
    int tileCount = 0;                            // 0: every tile of the grid
    int framesPerTile = 1;
    int64_t frameLength = 1000000;                // microseconds per animation frame
    std::vector<uint32_t> frameTable{};           // tileCount x framesPerTile; empty: tile t shows t
    bool transparent = false, smooth = false, preload = false;
    std::string group{};
    Tags tags{};
};

struct Font {
    std::string name{};                           // asset name
    std::string face{};                           // face name; empty: the asset name
    float size = 12.0f;
    bool bold = false, italic = false;
    Image strip{};                                // one cell per character, left to right
    std::vector<uint32_t> characters{};           // code points, in strip order
    int cellWidth = 0;                            // strip width / characters when 0
    int advance = 0;                              // cell width when 0
    int lineHeight = 0;                           // tallest glyph when 0
    int ascenderOffset = 0, ascender = 0;
    std::string group{};
    Tags tags{};
};

struct Sound {
    std::string name{};
    std::vector<uint8_t> data{};                  // a whole WAV or Ogg Vorbis file
    float gain = 1.0f;
    bool decodeWhole = false;                     // Ogg only: decoded into a buffer at load
    int group = 0;                                // audio group: 0 default, n the nth of audioGroups
    std::string streamFile{};                     // set: streamed from this bundle file, no data
    Tags tags{};
};

struct Event {
    int type = 0;                                 // 0 create ... 14 pre-create
    int number = 0;
    std::string other{};                          // collision events: the other object's name
    std::string code{};                           // compiled function; empty: no code
};

struct Object {
    std::string name{};
    std::string sprite{}, mask{}, parent{};       // empty: none
    bool visible = true, solid = false, persistent = false;
    int depth = 0;
    std::vector<Event> events{};
    Tags tags{};
};

struct View {
    bool visible = false;
    int x = 0, y = 0, width = 0, height = 0;      // 0 x 0: the room's size
    int portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    int borderX = 0, borderY = 0;
    int speedX = -1, speedY = -1;
    std::string follow{};                         // object name, empty: none
};

struct BackgroundLayer {
    std::string sprite{};                         // empty: colour only
    bool visible = true, foreground = false;
    bool tileX = false, tileY = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;                 // 0xAABBGGRR
    float firstImage = 0.0f, animationSpeed = 1.0f;
    int animationSpeedType = 1;
};

struct SpriteElement {
    std::string name{};
    std::string sprite{};
    int x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float animationSpeed = 1.0f;
    int animationSpeedType = 1;
    float firstImage = 0.0f, rotation = 0.0f;
};

// Text in a frame; the text may overflow the frame, and with wrap set it is then clipped
// to the frame.
struct TextElement {
    std::string name{};
    std::string font{};                           // font name; empty: the runner's default font
    std::string text{};
    int x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f, angle = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    float originX = 0.0f, originY = 0.0f;
    int halign = 0, valign = 0;                   // 0 left / top, 1 centre / middle, 2 right / bottom; halign 3 justified
    float charSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
    float frameWidth = 0.0f, frameHeight = 0.0f;
    bool wrap = false;
    int wrapMode = 0;                             // 0 words kept whole, 1 words wider than the frame cut
    int origin = 0;                               // anchor: 0 top left ... 8 bottom right, 9 custom
};

struct Tilemap {
    std::string tileset{};                        // background name
    int width = 0, height = 0;                    // in cells
    std::vector<uint32_t> cells{};                // width x height values, row by row
};

enum class LayerKind { kBackground = 1, kInstances = 2, kAssets = 3, kTilemap = 4 };

struct Layer {
    std::string name{};
    LayerKind kind = LayerKind::kInstances;
    int depth = 0;
    float offsetX = 0.0f, offsetY = 0.0f, speedX = 0.0f, speedY = 0.0f;
    bool visible = true;
    BackgroundLayer background{};
    std::vector<SpriteElement> sprites{};
    std::vector<TextElement> texts{};
    Tilemap tilemap{};
};

struct Instance {
    std::string object{};
    std::string layer{};                          // instance layer; empty: the room's first
    int x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float imageSpeed = 1.0f;
    int imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;                 // blend colour low 24 bits, alpha high 8
    float angle = 0.0f;
    std::string creationCode{}, preCreateCode{};  // compiled functions; empty: none
};

struct Room {
    std::string name{};
    std::string caption{};                        // empty: none
    int width = 640, height = 480;
    int speed = 60;
    bool persistent = false;
    std::string creationCode{};
    bool enableViews = false, clearViewBackground = false, clearDisplay = true;
    std::vector<View> views{};                    // at most eight; the rest are written hidden
    std::vector<Layer> layers{};
    std::vector<Instance> instances{};
    Tags tags{};
};

struct Script {
    std::string name{};                           // as scripts call it, e.g. road_render
    std::string code{};                           // empty: tws_Script_ + name
    bool constructor = false;                     // callable through new and struct literals
    Tags tags{};
};

struct Moment {
    int step = 0;
    std::string code{};
};

struct Timeline {
    std::string name{};
    std::vector<Moment> moments{};
    Tags tags{};
};

struct Shader {
    std::string name{};
    int kind = 0;                                 // carried, not used by the runner
    std::string vertexSource{}, fragmentSource{}; // GLSL
    std::vector<std::string> attributes{};
    Tags tags{};
};

struct Language {
    std::string name{}, region{};
    std::vector<std::pair<std::string, std::string>> texts{}; // string id, text
};

struct EmbeddedImage {
    std::string name{};
    Image image{};
    std::string group{};
};

struct ExtensionFunction {
    std::string name{};                           // as scripts call it
    std::string externalName{};                   // the symbol in the native module
    int id = 0;                                   // index in the runner's extension call tables
    int kind = 12;                                // 12 the plain call type, else the std one
    int returnType = 2;                           // 1 string, 2 real
    std::vector<int> argTypes{};                  // each 1 string or 2 real
};

struct ExtensionFile {
    std::string fileName{};                       // a native module ("x.so") or a script file
    std::string initFunction{}, finalFunction{};  // empty: none
    int kind = 1;                                 // 5: its functions are never called
    std::vector<ExtensionFunction> functions{};
};

struct ExtensionOption {
    std::string name{};
    std::string value{};                          // as the author set it; the file holds it in base64
    int kind = 2;                                 // 0 bool, 1 real, 2 string
};

struct Extension {
    std::string folder{}, name{}, version{}, className{};
    std::vector<ExtensionFile> files{};
    std::vector<ExtensionOption> options{};
};

struct Options {
    uint64_t flags = (1u << 4) | (1u << 9);       // the runner's defaults: show cursor, screen key
    uint32_t windowColour = 0xFF000000;
    std::vector<std::pair<std::string, std::string>> constants{};
};

struct Game {
    std::string source{};                         // the manifest it was read from, for errors; empty when made in code
    std::string name = "Game";                    // project name
    std::string displayName{};                    // empty: the project name
    std::string configuration = "Default";
    bool debug = false;
    int gameId = 0;
    std::array<uint8_t, 16> guid{};
    int windowWidth = 640, windowHeight = 480;
    uint32_t windowFlags = 0;
    float frameRate = 60.0f;
    int64_t buildTime = 0;                        // seconds since 1970
    uint64_t functionClassification = 0;
    uint32_t debuggerPort = 6502;
    std::vector<std::string> roomOrder{};         // empty: every room in list order
    Options options{};
    int texturePageSize = 2048;                   // largest side an image is packed within
    int textureSheetSize = 0;                     // side of the textures packed pages are tiled onto; 0: one page each

    std::vector<std::string> code{};              // compiled functions in code-id order; more are appended as referenced
    std::vector<TextureGroup> textureGroups{};    // empty: one group "default"
    std::vector<Language> languages{};
    std::vector<Sprite> sprites{};
    std::vector<Background> backgrounds{};
    std::vector<Font> fonts{};
    std::vector<Sound> sounds{};
    // Audio groups after the default group 0, each with its data in a file of its own
    // (AudioGroupFileName, written by WriteAudioGroupFile).
    std::vector<std::string> audioGroups{};
    std::vector<Object> objects{};
    std::vector<Room> rooms{};
    std::vector<Script> scripts{};
    std::vector<std::string> globalScripts{};     // compiled functions run before the first room
    std::vector<std::string> gameEndScripts{};
    std::vector<Timeline> timelines{};
    std::vector<Shader> shaders{};
    std::vector<std::string> features{};
    std::vector<EmbeddedImage> embeddedImages{};
    std::vector<Extension> extensions{};
};

// Event type numbers and the words of compiled handler names (tws_Object_obj_Step_0).
int EventTypeFromName(const std::string& name);   // -1 when unknown
const char* EventTypeWord(int type);              // "?" outside 0..14 and for 11
std::string DefaultEventCode(const std::string& object, const Event& event);

}  // namespace gamedata
