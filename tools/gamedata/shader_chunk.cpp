// SHDR: shaders with their GLSL vertex and pixel sources in the two slots the back end
// compiles, the other six source slots empty, and the attribute names; no extension block.
#include "gamedata/write_context.h"

namespace gamedata {

void WriteShaderChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "SHDR", [&] {
        out.U32(static_cast<uint32_t>(game.shaders.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.shaders.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.shaders.size(); i++) {
            const Shader& shader = game.shaders[i];
            out.Place(records[i]);
            out.Ref(out.String(shader.name));
            out.U32(static_cast<uint32_t>(shader.kind) & 0x7FFFFFFFu);
            out.U32(0);
            out.U32(0);
            out.Ref(out.String(shader.vertexSource));
            out.Ref(out.String(shader.fragmentSource));
            out.Zeros(16);
            out.S32(static_cast<int32_t>(shader.attributes.size()));
            for (const std::string& attribute : shader.attributes) {
                out.Ref(out.String(attribute));
            }
        }
    });
}

}  // namespace gamedata
