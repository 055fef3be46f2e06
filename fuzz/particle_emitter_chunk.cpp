// The particle emitter chunk (ParticleSystem_Emitters_Load) from outside bytes. The
// input is the game data image; its first word says where the chunk body starts
// (fuzz/chunk_image.py). An accepted chunk gives one entry per slot, each emitter with
// a particle type of its own; a refused one leaves no emitters and no types.
#include <cstdint>

#include "core/game_chunk.h"
#include "support/game_file_image.h"
#include "support/harness.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{image.BodySize()});
        ChunkBudget account("PSEM", image.BodySize());
        if (ParticleSystem_Emitters_Load(image.Body(), image.BodySize(), image.Base())) {
            fuzz::Check(uint64_t(PSEmitter_Number()) * 4 + 8 <= image.BodySize(), "one entry per slot of the chunk");
            for (int32_t i = 0; i < PSEmitter_Number(); ++i)
                if (const SEmitter* e = PSEmitter_Get(i))
                    fuzz::Check(ParticleType_Exists(e->type), "every emitter has its own type");
        } else {
            fuzz::Check(PSEmitter_Number() == 0 && ParticleType_Number() == 0, "a refused chunk leaves nothing");
        }
        ParticleResources_Clear();
        ParticleType_DestroyAll();
    }
    GameData_ClearError();
    return 0;
}
