// Event type names and the default names of compiled event handlers.
#include "gamedata/game_data.h"

#include <cstring>

namespace gamedata {

namespace {

struct EventTypeName {
    const char* key;                              // manifest name
    const char* word;                             // in handler names
};

// The index is the event type number, so the order is fixed. The null entry holds place 11 open
// and keeps cleanup at 12.
constexpr EventTypeName kEventTypes[15] = {
    {"create", "Create"},     {"destroy", "Destroy"}, {"alarm", "Alarm"},         {"step", "Step"},
    {"collision", "Collision"}, {"keyboard", "Keyboard"}, {"mouse", "Mouse"},     {"other", "Other"},
    {"draw", "Draw"},         {"keypress", "KeyPress"}, {"keyrelease", "KeyRelease"}, {nullptr, nullptr},
    {"cleanup", "CleanUp"},   {"gesture", "Gesture"}, {"precreate", "PreCreate"},
};

}  // namespace

int EventTypeFromName(const std::string& name)
{
    for (int t = 0; t < 15; t++) {
        // The null test must come first, as comparing a std::string with a null pointer is
        // undefined. The match is case-sensitive: "Create" gives -1.
        if (kEventTypes[t].key != nullptr && name == kEventTypes[t].key) {
            return t;
        }
    }
    return -1;
}

const char* EventTypeWord(int type)
{
    return type >= 0 && type < 15 && kEventTypes[type].word != nullptr ? kEventTypes[type].word : "?";
}

std::string DefaultEventCode(const std::string& object, const Event& event)
{
    // Collision events are told apart by the other object's name, the rest by number: obj_a
    // hitting obj_b gives tws_Object_obj_a_Collision_obj_b.
    const std::string tail = event.type == 4 ? event.other : std::to_string(event.number);
    return "tws_Object_" + object + "_" + EventTypeWord(event.type) + "_" + tail;
}

}  // namespace gamedata
