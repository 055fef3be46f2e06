// Particle-system resources: the "PSEM" (emitters with their particle types) and
// "PSYS" (systems naming their emitters) chunks, resources added at run time, and
// making a running system from a resource.
//
// Both chunks are checked before they are trusted: a damaged chunk is refused with a
// message naming it, and leaves no resources behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SEmitter;
class CLayerParticleElement;

bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After the embedded images are loaded: the shape images found by name.
void Part_SetupEmbeddedImages();
// Frees every resource and resource emitter (a new game file, shut-down).
void ParticleResources_Clear();

// The resource emitters: settings only, indexed as the PSEM chunk lists them.
SEmitter* PSEmitter_Get(int32_t index);           // null outside or for an empty entry
int32_t PSEmitter_Add(SEmitter* emitter);         // owned; the first empty entry, else appended
void PSEmitter_Delete(int32_t index);
int32_t PSEmitter_Number();

// A particle system resource.
class CParticleSystem {
public:
    const char* m_pName = nullptr;                // owned copy; null none
    int32_t m_xorigin = 0, m_yorigin = 0;
    int32_t m_drawOrder = 0;                      // 0 old to new
    bool m_globalSpace = false;
    std::vector<int32_t> m_ownedEmitters;         // deleted with the resource
    std::vector<int32_t> m_ownedTypes;            // particle types destroyed with it
    int32_t m_index = -1;
    std::vector<int32_t> m_emitters;              // into the resource emitters, in order

    CParticleSystem() = default;
    ~CParticleSystem();                           // empties its slot; frees its owned emitters and types
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    static CParticleSystem* Create();             // appended, empty
    static void CreateNull();                     // an empty slot
    // Appended, from a record of the "PSYS" chunk the loader has checked: name (its
    // offset from base, 0 none), origin, draw order, space and emitter indices.
    static CParticleSystem* CreateFromWAD(const uint8_t* record, const uint8_t* base);
    static CParticleSystem* Get(int32_t index);   // the resource in that slot; null out of range or empty
    static int32_t Find(const char* name);        // first slot whose resource has that name; -1
    static void List(std::vector<int32_t>& indices);  // appends every filled slot, in order
    static int32_t Number();                      // slots
    void AddEmitter(int32_t index) { m_emitters.push_back(index); }
    // A running system (emitters reversed); -1 when it cannot be made.
    int32_t MakeInstance(int32_t layer, bool persistent, CLayerParticleElement* element, int32_t id);
};
