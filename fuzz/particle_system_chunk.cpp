// The particle system chunk (ParticleSystems_Load) from outside bytes. The input is
// the game data image; its first word says where the chunk body starts
// (fuzz/chunk_image.py). Every resource it accepts must make a running system (its
// emitter indices are taken as they are, so indices naming nothing are skipped) and
// describe itself; a refused chunk leaves no resources.
#include <cstdint>

#include "core/game_chunk.h"
#include "core/room.h"
#include "layers/layer_manager.h"
#include "support/game_file_image.h"
#include "support/harness.h"
#include "world/particle_system.h"
#include "world/world_chunks.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    // A running system needs a room to hold its element.
    CLayerManager::Init();
    CRoom room;
    Run_Room = &room;
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{image.BodySize()});
        ChunkBudget account("PSYS", image.BodySize());
        INITIALIZE_Particle_Main();
        if (ParticleSystems_Load(image.Body(), image.BodySize(), image.Base())) {
            std::vector<int32_t> filled;
            CParticleSystem::List(filled);
            for (int32_t index : filled) {
                CParticleSystem* asset = CParticleSystem::Get(index);
                if (asset->m_pName != nullptr)
                    fuzz::Check(CParticleSystem::Find(asset->m_pName) <= index, "a name finds its resource or an earlier one");
                const int32_t system = asset->MakeInstance(-1, true, nullptr, -1);
                fuzz::Check(ParticleSystem_Exists(system), "a resource makes a running system");
                fuzz::Check(ParticleSystem_EmitterCount(system) == 0, "no emitters were loaded, so none are made");
                ParticleSystem_Update(system);
            }
        } else {
            fuzz::Check(CParticleSystem::Number() == 0, "a refused chunk leaves no resources");
        }
        ParticleResources_Clear();
        INITIALIZE_Particle_Main();
    }
    Run_Room = nullptr;
    g_LayerElementDeletedList.clear();
    GameData_ClearError();
    return 0;
}
