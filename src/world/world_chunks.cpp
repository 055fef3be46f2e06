// Particle-system resources and their chunks: see world_chunks.h.
#include "world/world_chunks.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/game_chunk.h"
#include "world/particle_system.h"
#include "world/particle_type.h"

namespace {

// Turns the two particle chunks into resources and makes running systems from them. A load first
// checks each record and only then fills g_PSEmitters or instances, so a refused chunk changes
// neither. Systems refer to emitters by index into g_PSEmitters, and an emitter refers to its
// particle type by index, so both lists keep empty entries to hold later indices in place.
// MakeInstance follows those indices at the time it is called and copies each emitter's settings
// into a new running system.
std::vector<std::unique_ptr<SEmitter>> g_PSEmitters;      // null: a free entry
std::vector<CParticleSystem*> instances;                  // owned; null: missing or deleted

constexpr uint32_t kEmitterRecord = 236;
constexpr uint32_t kSystemHeader = 24;

int32_t S32(const uint8_t* p) { return int32_t(ReadU32(p)); }
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}
// A float from a file as a whole number: truncated, NaN and out-of-range values made 0 or saturated.
int32_t WholeOf(float f)
{
    if (!(f == f)) return 0;
    // 2147483647 has no exact float and rounds up to 2147483648, so this catches each value too
    // large for the cast below, whose result would be undefined. 12.9 gives 12 and -12.9 gives
    // -12.
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* out = new char[n];
    std::memcpy(out, text, n);
    return out;
}

// The header both chunks share: an unread word, a count and the record offsets.
bool ReadHeader(const char* tag, const uint8_t* chunk, uint32_t length, uint32_t& count)
{
    if (length < 8) {
        GameData_Error("chunk \"%s\" has no count (%u bytes)", tag, length);
        return false;
    }
    const int32_t n = S32(chunk + 4);
    // The offsets start 8 bytes in: a length of 20 leaves 12 bytes, so a count of 3 passes and 4
    // is refused. The product is taken in 64 bits, as 0x40000000 times 4 would be 0 in 32.
    if (n < 0 || uint64_t(n) * 4 > uint64_t(length) - 8) {
        GameData_Error("chunk \"%s\" is shorter than its count of %d records says", tag, n);
        return false;
    }
    count = uint32_t(n);
    return true;
}

// What the checking pass keeps for the making pass. r points into the loaded file and stays null
// for a zero offset, which becomes an empty entry.
struct EmitterRecord {
    std::string name;
    bool hasName = false;
    const uint8_t* r = nullptr;                   // the record's 236 bytes
};

// Reads bytes 72 to 235 of an emitter record; EmitterFrom reads the settings before them. The
// caller must have checked that the whole record is there.
void FillType(int32_t index, const uint8_t* r)
{
    RParticleType* t = ParticleType_Get(index);
    if (t == nullptr) return;
    t->sprite = S32(r + 72);
    t->shape = S32(r + 76);
    t->subimage = WholeOf(F32(r + 80));
    t->animate = S32(r + 84) != 0;
    t->stretch = S32(r + 88) != 0;
    t->random = S32(r + 92) != 0;
    t->colourMode = 2;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = ReadU32(r + 96 + 4 * k);
        t->colour[k] = c;
        // The top byte of the colour word is its alpha: 0x80 gives 128 / 255, about 0.502. colour
        // keeps the whole word, alpha byte included.
        t->alpha[k] = float(c >> 24) / 255.0f;
    }
    t->additive = S32(r + 108) != 0;
    t->lifeMin = WholeOf(F32(r + 112));
    t->lifeMax = WholeOf(F32(r + 116));
    t->xScale = F32(r + 120);
    t->yScale = F32(r + 124);
    t->sizeXMin = F32(r + 128);
    t->sizeXMax = F32(r + 132);
    t->sizeYMin = F32(r + 136);
    t->sizeYMax = F32(r + 140);
    t->sizeXIncr = F32(r + 144);
    t->sizeYIncr = F32(r + 148);
    t->sizeXWiggle = F32(r + 152);
    t->sizeYWiggle = F32(r + 156);
    t->speedMin = F32(r + 160);
    t->speedMax = F32(r + 164);
    t->speedIncr = F32(r + 168);
    t->speedWiggle = F32(r + 172);
    t->gravAmount = F32(r + 176);
    t->gravDir = F32(r + 180);
    t->dirMin = F32(r + 184);
    t->dirMax = F32(r + 188);
    t->dirIncr = F32(r + 192);
    t->dirWiggle = F32(r + 196);
    t->angMin = F32(r + 200);
    t->angMax = F32(r + 204);
    t->angIncr = F32(r + 208);
    t->angWiggle = F32(r + 212);
    t->angRelative = S32(r + 216) != 0;
    t->deathType = S32(r + 220);
    t->deathNumber = S32(r + 224);
    t->stepType = S32(r + 228);
    t->stepNumber = S32(r + 232);
}

std::unique_ptr<SEmitter> EmitterFrom(const EmitterRecord& rec, int32_t type)
{
    const uint8_t* r = rec.r;
    auto e = std::make_unique<SEmitter>();
    e->name = rec.name;
    e->enabled = S32(r + 4) != 0;
    e->mode = S32(r + 8);
    e->number = F32(r + 12);
    e->relative = S32(r + 16) != 0;
    e->delayMin = F32(r + 20);
    e->delayMax = F32(r + 24);
    e->delayUnit = S32(r + 28);
    e->intervalMin = F32(r + 32);
    e->intervalMax = F32(r + 36);
    e->intervalUnit = S32(r + 40);
    e->distribution = S32(r + 44);
    e->shape = S32(r + 48);
    const float cx = F32(r + 52), cy = F32(r + 56), w = F32(r + 60), h = F32(r + 64);
    // The record holds a centre and a size, the emitter its edges: a centre x of 100 and a width
    // of 40 give 80 and 120.
    e->xmin = cx - w / 2.0f;
    e->xmax = cx + w / 2.0f;
    e->ymin = cy - h / 2.0f;
    e->ymax = cy + h / 2.0f;
    e->type = type;
    return e;
}

}  // namespace

// ---------------------------------------------------------------- chunks

bool ParticleSystem_Emitters_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    if (!ReadHeader("PSEM", chunk, length, count)) return false;
    ChunkBudget budget("PSEM", length);
    if (!budget.Distinct(chunk + 8, count, "emitter")) return false;
    std::vector<EmitterRecord> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 8 + 4 * size_t(i));
        if (at == 0) continue;
        const uint8_t* r = budget.Range(base, g_nWADSize, at, kEmitterRecord);
        const char* name = r != nullptr && ReadU32(r) != 0 ? budget.Text(base, g_nWADSize, ReadU32(r)) : nullptr;
        // A null r ends the test before ReadU32 would read it. A name offset of 0 means no name
        // and is accepted, while a nonzero offset that yields no text refuses the chunk.
        if (r == nullptr || (ReadU32(r) != 0 && name == nullptr) ||
            !budget.Make(sizeof(SEmitter) + sizeof(RParticleType) + (name != nullptr ? std::strlen(name) : 0))) {
            if (!budget.Over())
                GameData_Error("chunk \"PSEM\": emitter %u is damaged (its record or name lies outside the file)", i);
            return false;
        }
        records[i].r = r;
        records[i].hasName = name != nullptr;
        if (name != nullptr) records[i].name = name;
    }
    // Nothing is refused from here on. Each record adds one entry, so if the list was empty
    // before, record i gets index i, the number by which a system's emitter list finds it.
    for (const EmitterRecord& rec : records) {
        if (rec.r == nullptr) {
            g_PSEmitters.emplace_back();
            continue;
        }
        const int32_t type = ParticleType_Create();
        FillType(type, rec.r);
        g_PSEmitters.push_back(EmitterFrom(rec, type));
    }
    return true;
}

bool ParticleSystems_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    if (!ReadHeader("PSYS", chunk, length, count)) return false;
    ChunkBudget budget("PSYS", length);
    if (!budget.Distinct(chunk + 8, count, "particle system")) return false;
    // Every record is checked before any is made: a damaged chunk leaves nothing.
    std::vector<const uint8_t*> records(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 8 + 4 * size_t(i));
        if (at == 0) continue;
        const uint8_t* r = budget.Range(base, g_nWADSize, at, kSystemHeader);
        // -1 stands for a missing record, so it and a negative stored count both leave list null
        // and are refused by one test below.
        const int32_t n = r != nullptr ? S32(r + 20) : -1;
        // With at 1000 and n 3 this asks for 12 bytes from 1024. The 64-bit arithmetic keeps a
        // large offset or count from wrapping to a small one that would pass.
        const uint8_t* list = n >= 0 ? budget.Range(base, g_nWADSize, uint64_t(at) + kSystemHeader, uint64_t(n) * 4) : nullptr;
        const char* name = r != nullptr && ReadU32(r) != 0 ? budget.Text(base, g_nWADSize, ReadU32(r)) : nullptr;
        if (list == nullptr || (ReadU32(r) != 0 && name == nullptr) ||
            !budget.Make(sizeof(CParticleSystem) + uint64_t(n) * 4 + (name != nullptr ? std::strlen(name) : 0))) {
            if (!budget.Over())
                GameData_Error("chunk \"PSYS\": particle system %u is damaged (its record, emitter list or name lies "
                               "outside the file)",
                               i);
            return false;
        }
        records[i] = r;
    }
    for (const uint8_t* r : records) {
        // CreateFromWAD repeats none of the checks above, so it may be given only records that
        // passed them.
        if (r == nullptr) CParticleSystem::CreateNull();
        else CParticleSystem::CreateFromWAD(r, base);
    }
    return true;
}

// The systems go first because their destructors delete owned emitters through g_PSEmitters. The
// loop uses an index, as each destructor writes to its slot in instances while the size stays the
// same.
void ParticleResources_Clear()
{
    // Deleting empties the slot; the list itself goes last.
    for (size_t i = 0; i < instances.size(); ++i) delete instances[i];
    instances.clear();
    g_PSEmitters.clear();
}

// ---------------------------------------------------------------- resource emitters

SEmitter* PSEmitter_Get(int32_t index)
{
    return index >= 0 && size_t(index) < g_PSEmitters.size() ? g_PSEmitters[size_t(index)].get() : nullptr;
}

int32_t PSEmitter_Add(SEmitter* emitter)
{
    // A gap is filled before the list grows: with entry 1 of 3 empty the result is 1, and a system
    // whose list names 1 then uses the new emitter.
    for (size_t i = 0; i < g_PSEmitters.size(); ++i)
        if (g_PSEmitters[i] == nullptr) {
            g_PSEmitters[i].reset(emitter);
            return int32_t(i);
        }
    g_PSEmitters.emplace_back(emitter);
    return int32_t(g_PSEmitters.size() - 1);
}

void PSEmitter_Delete(int32_t index)
{
    // The entry stays as a gap, so later emitters keep their indices. The particle type the
    // emitter names is not destroyed here.
    if (index >= 0 && size_t(index) < g_PSEmitters.size()) g_PSEmitters[size_t(index)].reset();
}

int32_t PSEmitter_Number() { return int32_t(g_PSEmitters.size()); }

// ---------------------------------------------------------------- resources

CParticleSystem::~CParticleSystem()
{
    delete[] m_pName;
    // Only a resource that holds its slot may clear it; one made without Create has index -1 and
    // is in no slot.
    if (m_index >= 0 && size_t(m_index) < instances.size() && instances[size_t(m_index)] == this)
        instances[size_t(m_index)] = nullptr;
    // m_emitters is not walked, since an emitter listed there but not owned may serve other
    // systems. CreateFromWAD fills neither owned list, so its emitters outlive the resource.
    for (int32_t e : m_ownedEmitters) PSEmitter_Delete(e);
    for (int32_t t : m_ownedTypes) ParticleType_Destroy(t);
}

CParticleSystem* CParticleSystem::Create()
{
    auto* s = new CParticleSystem();
    // The index is taken before the push, when the size is the number of the new slot. Gaps are
    // not reused here, unlike in PSEmitter_Add.
    s->m_index = int32_t(instances.size());
    instances.push_back(s);
    return s;
}

void CParticleSystem::CreateNull() { instances.push_back(nullptr); }

CParticleSystem* CParticleSystem::CreateFromWAD(const uint8_t* record, const uint8_t* base)
{
    CParticleSystem* s = Create();
    const uint32_t nameAt = ReadU32(record);
    if (nameAt != 0) s->m_pName = CopyText(reinterpret_cast<const char*>(base + nameAt));
    s->m_xorigin = S32(record + 4);
    s->m_yorigin = S32(record + 8);
    s->m_drawOrder = S32(record + 12);
    s->m_globalSpace = S32(record + 16) != 0;
    const int32_t n = S32(record + 20);
    // The indices are not checked against the emitters; MakeInstance skips those that name none.
    for (int32_t k = 0; k < n; ++k) s->AddEmitter(S32(record + kSystemHeader + 4 * size_t(k)));
    return s;
}

CParticleSystem* CParticleSystem::Get(int32_t index)
{
    return index >= 0 && size_t(index) < instances.size() ? instances[size_t(index)] : nullptr;
}

int32_t CParticleSystem::Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < instances.size(); ++i)
        if (instances[i] != nullptr && instances[i]->m_pName != nullptr && std::strcmp(instances[i]->m_pName, name) == 0)
            return int32_t(i);
    return -1;
}

void CParticleSystem::List(std::vector<int32_t>& indices)
{
    for (size_t i = 0; i < instances.size(); ++i)
        if (instances[i] != nullptr) indices.push_back(int32_t(i));
}

int32_t CParticleSystem::Number() { return int32_t(instances.size()); }

int32_t CParticleSystem::MakeInstance(int32_t layer, bool persistent, CLayerParticleElement* element, int32_t id)
{
    const int32_t system = element != nullptr ? ParticleSystem_CreateInElement(-1, persistent, element, id)
                                              : ParticleSystem_Create(layer, persistent, id);
    RParticleSystem* s = RParticleSystemManager::Get(system);
    if (s == nullptr) return -1;
    s->asset = m_index;
    s->xorigin = float(m_xorigin);
    s->yorigin = float(m_yorigin);
    s->oldToNew = m_drawOrder == 0;
    s->globalSpace = m_globalSpace;
    // Testing j before lowering it lets an unsigned index stop at 0: three emitters are visited as
    // 2, 1, 0 and an empty list not at all.
    for (size_t j = m_emitters.size(); j-- > 0;) {
        const SEmitter* from = PSEmitter_Get(m_emitters[j]);
        if (from == nullptr) continue;
        const int32_t index = ParticleSystem_Emitter_Create(system);
        SEmitter* e = ParticleSystem_GetEmitter(system, index);
        e->name = from->name;
        e->enabled = from->enabled;
        e->mode = from->mode;
        e->number = from->number;
        e->relative = from->relative;
        e->xmin = from->xmin;
        e->xmax = from->xmax;
        e->ymin = from->ymin;
        e->ymax = from->ymax;
        e->distribution = from->distribution;
        e->shape = from->shape;
        e->type = from->type;
        ParticleSystem_Emitter_Delay(system, index, from->delayUnit, from->delayMin, from->delayMax);
        ParticleSystem_Emitter_Interval(system, index, from->intervalUnit, from->intervalMin, from->intervalMax);
        if (!e->enabled) continue;
        // Mode 0 starts streaming at once. Other modes burst now only when delay is 0 or less; it
        // is read after ParticleSystem_Emitter_Delay has been given the range, so that call must
        // stay first.
        if (from->mode == 0) ParticleSystem_Emitter_Stream(system, index, from->type, from->number);
        else if (e->delay <= 0.0) ParticleSystem_Emitter_Burst(system, index, from->type, from->number);
    }
    return system;
}

int32_t ParticleSystem_MakeInstance(CParticleSystem* asset, int32_t layer, bool persistent,
                                    CLayerParticleElement* element, int32_t id)
{
    return asset != nullptr ? asset->MakeInstance(layer, persistent, element, id) : -1;
}
