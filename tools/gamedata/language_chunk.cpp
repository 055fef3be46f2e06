// LANG: the string ids (every id any language gives, in order of first use) and per
// language its name, region and one text per id; an id a language lacks is offset 0.
#include <map>

#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

void WriteLanguageChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    std::vector<std::string> ids;
    std::map<std::string, size_t> idIndex;
    std::vector<std::map<std::string, std::string>> texts(game.languages.size());
    for (size_t l = 0; l < game.languages.size(); l++) {
        const Language& language = game.languages[l];
        if (language.name.empty()) {
            throw Error("language " + std::to_string(l) + " has no name");
        }
        for (const auto& [id, text] : language.texts) {
            if (!texts[l].emplace(id, text).second) {
                throw Error("language \"" + language.name + "\": text \"" + id + "\" is given twice");
            }
            if (idIndex.emplace(id, ids.size()).second) {
                ids.push_back(id);
            }
        }
    }
    WriteChunk(out, "LANG", [&] {
        out.U32(0);
        out.S32(static_cast<int32_t>(game.languages.size()));
        out.S32(static_cast<int32_t>(ids.size()));
        for (const std::string& id : ids) {
            out.Ref(out.String(id));
        }
        for (size_t l = 0; l < game.languages.size(); l++) {
            out.Ref(out.String(game.languages[l].name));
            out.Ref(out.String(game.languages[l].region));
            for (const std::string& id : ids) {
                auto found = texts[l].find(id);
                out.Ref(found == texts[l].end() ? kNone : out.String(found->second));
            }
        }
    });
}

}  // namespace gamedata
