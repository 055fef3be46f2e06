// OBJT: object records with the physics block of format version 9 and later (physics
// off, points none), then an event table over all fifteen event types, each type's list
// of events, and each event's action list naming its compiled function.
#include <set>
#include <utility>

#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

// The event table written for each object has exactly this many slots, so valid type numbers run
// from 0 to 14. The same constant bounds the check on incoming events and both loops that write
// the table.
constexpr int kEventTypeCount = 15;

}  // namespace

void WriteObjectChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;

    // Resolve and check every reference first, so no error leaves a chunk half written.
    struct Resolved {
        // Indices into the sprite and object lists; a negative value means no such asset is named.
        int sprite, mask, parent;
        // Runs parallel to the object's events: entry e belongs to events[e]. The loop below
        // pushes one number per event or throws, which is what lets the writer index both with the
        // same e.
        std::vector<int> numbers;                 // per event
    };
    std::vector<Resolved> resolved;
    for (size_t o = 0; o < game.objects.size(); o++) {
        const Object& object = game.objects[o];
        const std::string where = context.Path(WriteContext::Entry("objects", o, object.name));
        // The braces fill the struct by position, so the lookups must stay in the order sprite,
        // mask, parent. All three are plain ints, and a swap would still compile.
        Resolved r{context.Find(context.sprites, object.sprite, "sprite", where + ".sprite"),
                   context.Find(context.sprites, object.mask, "sprite", where + ".mask"),
                   context.Find(context.objects, object.parent, "object", where + ".parent"),
                   {}};
        // Starts empty for each object, so two objects may handle the same event.
        std::set<std::pair<int, int>> seen;
        for (size_t e = 0; e < object.events.size(); e++) {
            const Event& event = object.events[e];
            // Type 11 lies inside the range but is refused, so its slot in the table is still
            // written, with a count of zero.
            if (event.type < 0 || event.type >= kEventTypeCount || event.type == 11) {
                throw Error(where + ": event type " + std::to_string(event.type) + " does not exist");
            }
            int number = event.number;
            if (event.type == 4) {
                // For type 4 the number is the index of the other object, looked up by name;
                // event.number is not read.
                number = context.Find(context.objects, event.other, "object",
                                      where + ".events[" + std::to_string(e) + "].object");
                if (number < 0) {
                    throw Error(where + ": a collision event names no object");
                }
            } else if (number < 0) {
                throw Error(where + ": event number " + std::to_string(number) + " is negative");
            }
            // The key is the type together with the resolved number. Number 0 may therefore appear
            // under two types, while two collision events with the same object clash.
            if (!seen.emplace(event.type, number).second) {
                throw Error(where + ": event " + EventTypeWord(event.type) + " " + std::to_string(number) +
                            " is defined twice");
            }
            r.numbers.push_back(number);
        }
        resolved.push_back(r);
    }
    // Parent chains must end: the loader walks them without a check.
    for (size_t i = 0; i < game.objects.size(); i++) {
        // A chain without a loop visits at most one entry per object, so a higher count proves a
        // loop. With one object that is its own parent, the second step gives 2 > 1 and throws.
        // The object reported is the one the walk started from, which may only lead into the loop.
        size_t steps = 0;
        for (int at = resolved[i].parent; at >= 0; at = resolved[static_cast<size_t>(at)].parent) {
            if (++steps > game.objects.size()) {
                throw Error("object \"" + game.objects[i].name + "\": its parent chain loops");
            }
        }
    }

    WriteChunk(out, "OBJT", [&] {
        out.S32(static_cast<int32_t>(game.objects.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.objects.size(); i++) {
            // The table of references comes before the records, so each label is referenced here
            // and placed later, when its record is written.
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.objects.size(); i++) {
            const Object& object = game.objects[i];
            const Resolved& r = resolved[i];
            out.Place(records[i]);
            out.Ref(out.String(object.name));
            out.S32(r.sprite);
            out.S32(object.visible ? 1 : 0);
            out.S32(0);                           // managed
            out.S32(object.solid ? 1 : 0);
            out.S32(object.depth);
            out.S32(object.persistent ? 1 : 0);
            out.S32(r.parent);
            out.S32(r.mask);
            out.S32(0);                           // uses physics
            out.S32(0);                           // sensor
            out.S32(0);                           // shape kind
            out.F32(0.0f);                        // density
            out.F32(0.0f);                        // restitution
            out.S32(0);                           // collision group
            out.F32(0.0f);                        // linear damping
            out.F32(0.0f);                        // angular damping
            out.S32(0);                           // shape points
            out.F32(0.2f);                        // friction, awake, kinematic: the loader's own defaults
            out.S32(1);
            out.S32(0);

            out.U32(kEventTypeCount);
            std::vector<Label> lists;
            // Every type gets a reference, even when the object has no events of that type.
            for (int t = 0; t < kEventTypeCount; t++) {
                lists.push_back(out.NewLabel());
                out.Ref(lists.back());
            }
            for (int t = 0; t < kEventTypeCount; t++) {
                // Holds positions in object.events rather than copies, because the position also
                // finds the resolved number. Events of types 3, 4, 3 give {0, 2} for type 3, in
                // their original order.
                std::vector<size_t> ofType;
                for (size_t e = 0; e < object.events.size(); e++) {
                    if (object.events[e].type == t) {
                        ofType.push_back(e);
                    }
                }
                out.Place(lists[static_cast<size_t>(t)]);
                out.S32(static_cast<int32_t>(ofType.size()));
                std::vector<Label> events;
                for (size_t k = 0; k < ofType.size(); k++) {
                    events.push_back(out.NewLabel());
                    out.Ref(events.back());
                }
                for (size_t k = 0; k < ofType.size(); k++) {
                    out.Place(events[k]);
                    out.S32(r.numbers[ofType[k]]);
                    WriteActionList(out, context.CodeId(object.events[ofType[k]].code));
                }
            }
        }
    });
}

}  // namespace gamedata
