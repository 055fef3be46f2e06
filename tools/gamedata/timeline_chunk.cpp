// TMLN: time lines, their moments in ascending step order, each moment an action list
// naming its compiled function.
#include <algorithm>

#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

// Each record holds the name, the moment count and pairs of step and offset, followed by the
// action lists those offsets point at.
void WriteTimelineChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "TMLN", [&] {
        out.U32(static_cast<uint32_t>(game.timelines.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.timelines.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.timelines.size(); i++) {
            const Timeline& timeline = game.timelines[i];
            // Sorting a copy leaves the game data as it was given. Code ids are not affected,
            // since CodeTable walks the moments in their given order.
            std::vector<Moment> moments = timeline.moments;
            std::stable_sort(moments.begin(), moments.end(),
                             [](const Moment& a, const Moment& b) { return a.step < b.step; });
            // Equal steps are neighbours once sorted, so comparing adjacent moments is enough:
            // steps 30, 10, 30 become 10, 30, 30 and fail at k = 2.
            for (size_t k = 1; k < moments.size(); k++) {
                if (moments[k].step == moments[k - 1].step) {
                    throw Error("time line \"" + timeline.name + "\": two moments at step " +
                                std::to_string(moments[k].step));
                }
            }
            out.Place(records[i]);
            out.Ref(out.String(timeline.name));
            out.S32(static_cast<int32_t>(moments.size()));
            std::vector<Label> events;
            for (const Moment& moment : moments) {
                out.S32(moment.step);
                events.push_back(out.NewLabel());
                out.Ref(events.back());
            }
            for (size_t k = 0; k < moments.size(); k++) {
                out.Place(events[k]);
                // A moment without code gets id -1 and so an empty action list; its offset still
                // points at something.
                WriteActionList(out, context.CodeId(moments[k].code));
            }
        }
    });
}

}  // namespace gamedata
