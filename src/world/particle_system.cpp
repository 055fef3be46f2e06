// Particle systems and emitters: the id table, creation and destruction, depth changes,
// emitter timing, the transform and the per-step update. What happens to single
// particles is particle_motion.cpp; their elements on room layers, and carrying systems
// across rooms, are the layer manager's (layers/layer_manager.cpp).
#include "world/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/random.h"
#include "core/run_state.h"
#include "core/rvalue_convert.h"
#include "gfx/gl_device.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

// Number of live emitters over all systems: ParticleSystem_Emitter_Create adds one, and
// ParticleSystem_Emitter_Destroy or freeing the emitter array takes it off again. Dying emitters
// are already off it.
int32_t activeParticleEmitters = 0;
// Ids of systems whose depth was set but whose element has not been moved yet.
// ParticleSystem_Depth keeps an id from entering twice.
std::vector<int32_t> g_ParticleDepthChanges;
// With a hook left null the step it stands for is skipped, which is how a program without layers
// runs; each use tests its hook first.
ParticleLayerHooks g_ParticleLayerHooks = {};

namespace {

// A freed slot stays as a null entry, because erasing it would shift the later systems away from
// their ids.
std::vector<std::unique_ptr<RParticleSystem>> g_dense;    // index = id; null: free
std::vector<std::unique_ptr<RParticleSystem>> g_sorted;   // room ids, ascending
// Last room system found, so repeated lookups of one id skip the search. It does not own the
// record and must be cleared before that record goes.
RParticleSystem* g_lastHit = nullptr;

// Position of the first sorted entry whose id is not below id.
size_t LowerBound(int32_t id)
{
    // Half-open search over [low, high). With ids 5, 8, 12 a search for 8 gives 1, one for 9 gives
    // 2, and one for 20 gives 3, the size, so callers check the bound before they read the entry.
    size_t low = 0, high = g_sorted.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (g_sorted[middle]->id < id) low = middle + 1;
        else high = middle;
    }
    return low;
}

}  // namespace

// Hands out the lowest free id: with 0, 1 and 3 in use it returns 2, and it grows the table only
// when there is no gap. Ids are therefore reused soon after a system is destroyed.
RParticleSystem* RParticleSystemManager::GetNext()
{
    size_t id = 0;
    while (id < g_dense.size() && g_dense[id] != nullptr) ++id;
    if (id >= size_t(PARTICLE_ID_ROOM_MIN)) return nullptr;   // the dense ids are used up
    if (id == g_dense.size()) g_dense.emplace_back();
    g_dense[id] = std::make_unique<RParticleSystem>();
    g_dense[id]->id = int32_t(id);
    return g_dense[id].get();
}

// A room id: refused below the room range or when already present.
RParticleSystem* RParticleSystemManager::Insert(int32_t id)
{
    if (id < PARTICLE_ID_ROOM_MIN || RParticleSystemManager::Get(id) != nullptr) return nullptr;
    const size_t at = LowerBound(id);
    auto record = std::make_unique<RParticleSystem>();
    record->id = id;
    // The raw pointer is taken before the move. It stays valid when the vector grows or shifts,
    // since only the owning pointers move and not the records.
    RParticleSystem* out = record.get();
    // Inserting at the lower bound keeps the array ascending, which LowerBound depends on.
    g_sorted.insert(g_sorted.begin() + ptrdiff_t(at), std::move(record));
    return out;
}

// Looks up room ids only; a dense id gives false. The position counts within the sorted array,
// unlike the one At takes, which has the dense slots in front. On failure neither output is
// written.
bool RParticleSystemManager::Find(int32_t id, RParticleSystem** record, int32_t* position)
{
    if (id < PARTICLE_ID_ROOM_MIN) return false;
    const size_t at = LowerBound(id);
    if (at >= g_sorted.size() || g_sorted[at]->id != id) return false;
    g_lastHit = g_sorted[at].get();
    if (record != nullptr) *record = g_lastHit;
    if (position != nullptr) *position = int32_t(at);
    return true;
}

namespace {

// Puts every field back to its default except the id, the layer element and the room-local flag,
// so a cleared system keeps its identity and its place.
void ResetFields(RParticleSystem& s)
{
    const int32_t id = s.id, element = s.element;
    const bool roomLocal = s.roomLocal;
    s = RParticleSystem{};
    s.id = id;
    s.element = element;
    s.roomLocal = roomLocal;
}

// False when there are no layers or the hook finds no element; callers read the view only after
// true.
bool FindElement(const RParticleSystem& s, ParticleElementView* view)
{
    return g_ParticleLayerHooks.findElement != nullptr && g_ParticleLayerHooks.findElement(s, view);
}

// The stored element is reset after the hook, which gets the system while it still names its
// element.
void RemoveElementOf(RParticleSystem& s)
{
    if (g_ParticleLayerHooks.removeElement != nullptr) g_ParticleLayerHooks.removeElement(s);
    s.element = -1;
}

void PlaceAtDepth(RParticleSystem& s, int32_t depth)
{
    s.element = -1;
    if (g_ParticleLayerHooks.placeAtDepth != nullptr) g_ParticleLayerHooks.placeAtDepth(s, depth);
}

// Emitter lookup for calls that must ignore destroyed ones: a slot that is dying or free gives
// null here, while ParticleSystem_GetEmitter still returns it.
SEmitter* LiveEmitter(int32_t id, int32_t emitter)
{
    SEmitter* e = ParticleSystem_GetEmitter(id, emitter);
    return e != nullptr && e->live ? e : nullptr;
}

// low + a draw over the range, by unit; see EmitterRandomizeDelay.
double DrawTime(double a, double b, int32_t unit)
{
    // The bounds may come in either order: 9 and 5 draw over the same range as 5 and 9.
    const double low = std::min(a, b), high = std::max(a, b);
    // A fixed time takes no random number, so it leaves the random sequence where it was.
    if (high - low == 0.0) return low;
    if (unit == 1) {
        const int32_t h = RealToInt32(high - low);
        return h > 0 ? low + double(QFRandom(h)) : low;   // narrower than a step: low
    }
    return low + fQFRandom(high - low);
}

// How much one step takes off a countdown: 1 when the unit is 1, otherwise the frame time scaled
// by 1e-6, so a delta of 16667 takes off about 0.0167.
double StepOf(int32_t unit) { return unit == 1 ? 1.0 : double(float(g_TWS_DeltaTime * 1e-6)); }

// Rebuilds the system's matrix from its position, origin and angle plus the scale, angle and
// offset of its layer element. Without an element the scale is 1 and the offset 0.
void SetTransform(RParticleSystem& s)
{
    float sx = 1.0f, sy = 1.0f, angle = s.angle, ex = 0.0f, ey = 0.0f;
    ParticleElementView e;
    if (FindElement(s, &e)) {
        sx = e.scaleX;
        sy = e.scaleY;
        angle += e.angle;
        ex = e.x;
        ey = e.y;
    }
    const double r = double(angle) * M_PI / 180.0;
    const float c = float(std::cos(r)), sn = float(std::sin(r));
    // Linear part S.R (row vectors), then p' = (p - d - o).L + d + e.
    const float l00 = sx * c, l01 = -sx * sn, l10 = sy * sn, l11 = sy * c;
    // The point at position plus origin is the pivot, and it lands on position plus element
    // offset. At position (100, 50), origin 0 and angle 90, the translation comes to (50, 150), so
    // the point (110, 50) goes to (100, 40): a positive angle turns x towards negative y.
    const float px = -(s.x + s.xorigin), py = -(s.y + s.yorigin);
    float* m = s.matrix;
    std::memset(m, 0, sizeof(s.matrix));
    m[0] = l00;
    m[1] = l01;
    m[4] = l10;
    m[5] = l11;
    m[10] = 1.0f;
    m[15] = 1.0f;
    m[12] = px * l00 + py * l10 + s.x + ex;
    m[13] = px * l01 + py * l11 + s.y + ey;
}

}  // namespace

// ---------------------------------------------------------------- the table

RParticleSystem* RParticleSystemManager::Get(int32_t id)
{
    if (id < 0) return nullptr;
    if (id < PARTICLE_ID_ROOM_MIN) return size_t(id) < g_dense.size() ? g_dense[size_t(id)].get() : nullptr;
    // Only room ids use the remembered record; a dense id is already a direct index.
    if (g_lastHit != nullptr && g_lastHit->id == id) return g_lastHit;
    const size_t at = LowerBound(id);
    if (at < g_sorted.size() && g_sorted[at]->id == id) return g_lastHit = g_sorted[at].get();
    return nullptr;
}

// Number of positions to walk, not of systems: freed dense slots count too, so At can return null
// for a position below this.
int32_t RParticleSystemManager::Count() { return int32_t(g_dense.size() + g_sorted.size()); }

RParticleSystem* RParticleSystemManager::At(int32_t position)
{
    if (position < 0) return nullptr;
    if (size_t(position) < g_dense.size()) return g_dense[size_t(position)].get();
    // Sorted entries follow the dense slots: with 3 dense slots, position 3 is the first room
    // system.
    const size_t p = size_t(position) - g_dense.size();
    return p < g_sorted.size() ? g_sorted[p].get() : nullptr;
}

void RParticleSystemManager::Remove(int32_t id)
{
    if (id < 0) return;
    if (id < PARTICLE_ID_ROOM_MIN) {
        // The slot is emptied and kept, so that GetNext can give the id out again.
        if (size_t(id) < g_dense.size()) g_dense[size_t(id)].reset();
        return;
    }
    // Must come before the erase, which frees the record that g_lastHit may point at.
    if (g_lastHit != nullptr && g_lastHit->id == id) g_lastHit = nullptr;
    const size_t at = LowerBound(id);
    if (at < g_sorted.size() && g_sorted[at]->id == id) g_sorted.erase(g_sorted.begin() + ptrdiff_t(at));
}

// Drops the records alone: no element is removed and no emitter is counted off.
// ParticleSystem_DestroyAll does that first and then calls this.
void RParticleSystemManager::RemoveAll()
{
    g_sorted.clear();
    g_dense.clear();
    g_lastHit = nullptr;
}

bool ParticleSystem_Exists(int32_t id) { return RParticleSystemManager::Get(id) != nullptr; }
int32_t ParticleSystem_Number() { return RParticleSystemManager::Count(); }

// Returns how many systems exist. The highest is a table position, not an id, and is -1 when there
// are none. With dense slots used, free, used and no room systems it returns 2, with highest 2 and
// total 3. Either output may be null.
int32_t CountParticleSystems(int32_t* highest, int32_t* total)
{
    int32_t used = 0, top = -1;
    for (int32_t p = 0; p < RParticleSystemManager::Count(); ++p)
        if (RParticleSystemManager::At(p) != nullptr) {
            ++used;
            top = p;
        }
    if (highest != nullptr) *highest = top;
    if (total != nullptr) *total = RParticleSystemManager::Count();
    return used;
}

// ---------------------------------------------------------------- systems

int32_t ParticleSystem_Create(int32_t layer, bool persistent, int32_t id)
{
    // A program without layers makes its systems without an element; with layers, no
    // room or a layer that takes no element makes none.
    CLayerParticleElement* e = nullptr;
    if (g_ParticleLayerHooks.newElement != nullptr) {
        bool refused = false;
        e = g_ParticleLayerHooks.newElement(layer, &refused);
        if (e == nullptr) return -1;
    } else if (layer != -1) {
        return -1;                                // no layers: the layer is not found
    }
    if (e == nullptr) {
        // An id of -1 asks for the next free dense id; another value must be an unused room id, or
        // creation fails with -1.
        RParticleSystem* s = id == -1 ? RParticleSystemManager::GetNext() : RParticleSystemManager::Insert(id);
        if (s == nullptr) return -1;
        ParticleSystem_Clear(s->id, false);
        s->element = -1;
        s->roomLocal = !persistent;
        return s->id;
    }
    return ParticleSystem_CreateInElement(layer, persistent, e, id);
}

int32_t ParticleSystem_CreateInElement(int32_t layer, bool persistent, CLayerParticleElement* element, int32_t id)
{
    RParticleSystem* s = id == -1 ? RParticleSystemManager::GetNext() : RParticleSystemManager::Insert(id);
    if (s == nullptr) return -1;
    s->element = -1;
    ParticleSystem_Clear(s->id, false);
    // Binding comes after the clear, so the hook gets a system that already has its default
    // fields.
    if (g_ParticleLayerHooks.bindElement != nullptr) g_ParticleLayerHooks.bindElement(*s, element, layer);
    s->roomLocal = !persistent;
    return s->id;
}

// Deletes every emitter of the system, counting the live ones off the active total, and
// gives back the emitter array.
static void ParticleSystem_FreeEmitters(RParticleSystem& s)
{
    // Emitters that are dying were counted off when they were destroyed, so only live ones are
    // taken off here.
    for (const auto& e : s.emitters)
        if (e->live) --activeParticleEmitters;
    // Swapping with an empty vector gives back the storage as well, which clear() would not
    // promise. Pointers to these emitters are dangling afterwards.
    std::vector<std::unique_ptr<SEmitter>>().swap(s.emitters);
}

// Removes the particles and emitters and restores the defaults, keeping the id. With
// resetPlacement the system also ends up at depth 0; without it the element is left alone, as
// creation and destruction need.
void ParticleSystem_Clear(int32_t id, bool resetPlacement)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    // Particles go first, while the emitters are still in place.
    ParticleSystem_Particles_Clear(id);
    ParticleSystem_FreeEmitters(*s);
    ResetFields(*s);
    if (!resetPlacement) return;
    ParticleElementView e;
    // Already on a layer at depth 0: the element stays where it is instead of being made anew.
    if (FindElement(*s, &e) && e.onLayer && e.layerDepth == 0) return;
    RemoveElementOf(*s);
    PlaceAtDepth(*s, 0);
}

void ParticleSystem_Destroy(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    ParticleSystem_Clear(id, false);
    // The clear above kept the element field, so the hook can still find what to remove. The
    // record itself must go last, as s points into it.
    RemoveElementOf(*s);
    RParticleSystemManager::Remove(id);
    // A queued depth change would otherwise be applied to the next system given this
    // id, moving it off the layer it was made on.
    std::erase(g_ParticleDepthChanges, id);
}

void ParticleSystem_DestroyAll()
{
    // The position advances past dense slots, which stay in the table, but not after a sorted
    // entry is removed. With 2 dense slots and 2 room systems, both room systems are destroyed at
    // position 2, and the count then drops to 2 and ends the loop.
    for (int32_t p = 0; p < RParticleSystemManager::Count();) {
        RParticleSystem* s = RParticleSystemManager::At(p);
        const bool sorted = p >= int32_t(g_dense.size());
        if (s != nullptr) ParticleSystem_Destroy(s->id);
        if (!(sorted && s != nullptr)) ++p;       // a removed sorted entry moves the later ones down
    }
    RParticleSystemManager::RemoveAll();
}

void ParticleSystem_Layer(int32_t id, int32_t layer)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    RemoveElementOf(*s);
    if (g_ParticleLayerHooks.moveToLayer != nullptr) g_ParticleLayerHooks.moveToLayer(*s, layer);
}

// Gives -1 for an unknown system, one without an element, and one whose element is not on a layer.
int32_t ParticleSystem_GetLayer(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    ParticleElementView e;
    if (s == nullptr || !FindElement(*s, &e) || !e.onLayer) return -1;
    return e.layerId;
}

// Records the depth and queues the id; the element does not move until ParticleSystem_ChangeDepth
// runs. Several calls before that leave one queue entry, and the last depth wins.
void ParticleSystem_Depth(int32_t id, float depth)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    s->depth = depth;
    if (std::find(g_ParticleDepthChanges.begin(), g_ParticleDepthChanges.end(), id) == g_ParticleDepthChanges.end())
        g_ParticleDepthChanges.push_back(id);
}

void ParticleSystem_ChangeDepth(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return;
    RemoveElementOf(*s);
    // The cast drops the fraction towards zero: 10.7 places at 10 and -10.7 at -10.
    PlaceAtDepth(*s, int32_t(s->depth));
}

// Declares s and leaves the function when the id is unknown, so it fits only functions returning
// void, once per scope. The caller writes the closing semicolon.
#define WITH_SYSTEM(id) \
    RParticleSystem* s = RParticleSystemManager::Get(id); \
    if (s == nullptr) return

// The matrix is not touched here: a new position or angle shows in it only after the next
// ParticleSystem_Update.
void ParticleSystem_Position(int32_t id, float x, float y)
{
    WITH_SYSTEM(id);
    s->x = x;
    s->y = y;
}

void ParticleSystem_Angle(int32_t id, float degrees)
{
    WITH_SYSTEM(id);
    s->angle = degrees;
}

void ParticleSystem_Color(int32_t id, uint32_t colour, float alpha)
{
    WITH_SYSTEM(id);
    s->colour = colour;
    s->alpha = alpha;
}

void ParticleSystem_DrawOrder(int32_t id, bool oldToNew)
{
    WITH_SYSTEM(id);
    s->oldToNew = oldToNew;
}

void ParticleSystem_GlobalSpace(int32_t id, bool on)
{
    WITH_SYSTEM(id);
    s->globalSpace = on;
}

// Read by ParticleSystem_UpdateAll alone; a direct ParticleSystem_Update still steps the system
// when this is off.
void ParticleSystem_AutomaticUpdate(int32_t id, bool on)
{
    WITH_SYSTEM(id);
    s->automaticUpdate = on;
}

// Only ParticleSystem_DrawElement obeys this; ParticleSystem_Draw draws either way.
void ParticleSystem_AutomaticDraw(int32_t id, bool on)
{
    WITH_SYSTEM(id);
    s->automaticDraw = on;
}

// Replaces the matrix until the next ParticleSystem_Update, which rebuilds it from the system's
// fields. A null matrix changes nothing.
void ParticleSystem_SetMatrix(int32_t id, const float* matrix)
{
    WITH_SYSTEM(id);
    if (matrix != nullptr) std::memcpy(s->matrix, matrix, sizeof(s->matrix));
}

// One step of a system: rebuild the matrix, then for each emitter age, move and shape its
// particles before new ones are emitted, so a fresh burst is not stepped in the turn that made it.
void ParticleSystem_Update(int32_t id)
{
    WITH_SYSTEM(id);
    SetTransform(*s);
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        SEmitter* e = s->emitters[i].get();
        // A disabled emitter is frozen, particles included. A destroyed one keeps taking turns
        // while it is dying, so its remaining particles can live out their time.
        if (!e->enabled || !(e->live || e->dying)) continue;
        HandleLife(*s, *e);
        HandleMotion(*s, *e);
        HandleShape(*s, *e);
        // A running delay ends this emitter's turn: a dying one is freed only by a turn
        // past its delay.
        const bool delaying = e->delay > 0.0;
        if (delaying) {
            e->delay -= StepOf(e->delayUnit);
            // The end of the delay itself fires a burst. With unit 1, delay 2 and interval 3,
            // bursts come on steps 2 and 5, since the interval starts counting on step 3. For a
            // dying emitter the call does nothing, as it is no longer live.
            if (e->delay <= 0.0) ParticleSystem_Emitter_Burst(id, int32_t(i), e->type, e->number);
        } else if (e->mode != 1) {
            e->interval -= StepOf(e->intervalUnit);
            // An interval of 0, the default, is at or below zero after each countdown, so the
            // emitter bursts on every step.
            if (e->interval <= 0.0) {
                ParticleSystem_Emitter_Burst(id, int32_t(i), e->type, e->number);
                // The new interval replaces the old one outright; time overshot is not carried
                // over.
                EmitterRandomizeInterval(*e);
            }
        }
        // Once the last particle is gone the slot is neither live nor dying, and
        // ParticleSystem_Emitter_Create may reuse it.
        if (!delaying && e->count == 0) e->dying = false;
        s = RParticleSystemManager::Get(id);      // spawning cannot free it, but stay safe
        if (s == nullptr) return;
    }
}

void ParticleSystem_UpdateAll()
{
    for (int32_t p = 0; p < RParticleSystemManager::Count(); ++p) {
        RParticleSystem* s = RParticleSystemManager::At(p);
        if (s != nullptr && s->automaticUpdate) ParticleSystem_Update(s->id);
    }
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha)
{
    WITH_SYSTEM(id);
    float saved[16];
    // Global-space particles are drawn under an identity world matrix, so the system matrix set by
    // ParticleSystem_DrawElement does not affect them. The previous matrix is put back at the end.
    if (s->globalSpace) {
        Graphics::GetMatrix(eMatrix_World, saved);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Graphics::SetMatrix(eMatrix_World, identity);
    }
    // Liveness is not tested, so the particles of a destroyed emitter stay visible until they run
    // out.
    for (const auto& e : s->emitters) {
        if (!e->enabled) continue;
        // Arguments are start, end (not included) and step. With 3 particles this goes 0, 1, 2 and
        // the other branch 2, 1, 0; with none, both ranges are empty.
        if (s->oldToNew) DrawParticles(*s, *e, 0, e->count, 1, colour, alpha);
        else DrawParticles(*s, *e, e->count - 1, -1, -1, colour, alpha);
    }
    if (s->globalSpace) Graphics::SetMatrix(eMatrix_World, saved);
}

// Draws the system under its own matrix and then restores the world matrix, so what is drawn next
// is unaffected.
void ParticleSystem_DrawElement(int32_t id, uint32_t colour, float alpha)
{
    WITH_SYSTEM(id);
    if (!s->automaticDraw) return;
    float saved[16];
    Graphics::GetMatrix(eMatrix_World, saved);
    Graphics::SetMatrix(eMatrix_World, s->matrix);
    ParticleSystem_Draw(id, colour, alpha);
    Graphics::SetMatrix(eMatrix_World, saved);
}

void INITIALIZE_Particle_Main()
{
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    RParticleSystemManager::RemoveAll();
    activeParticleEmitters = 0;
}

void FINALIZE_Particle_Main()
{
    ParticleResources_Clear();
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    RParticleSystemManager::RemoveAll();
    activeParticleEmitters = 0;
    Part_FreeTextures();
}

// ---------------------------------------------------------------- emitters

SEmitter* ParticleSystem_GetEmitter(int32_t id, int32_t emitter)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr || emitter < 0 || size_t(emitter) >= s->emitters.size()) return nullptr;
    return s->emitters[size_t(emitter)].get();
}

// Counts slots, including dying and free ones, so it serves as a loop bound and not as the number
// of live emitters.
int32_t ParticleSystem_EmitterCount(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    return s != nullptr ? int32_t(s->emitters.size()) : 0;
}

int32_t ParticleSystem_Emitter_Create(int32_t id)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) return -1;
    // The slot index is the emitter's id. A dying slot is passed over because it still holds
    // particles: with slot 0 live, 1 dying and 2 free, the new emitter gets 2.
    size_t slot = 0;
    while (slot < s->emitters.size() && (s->emitters[slot]->live || s->emitters[slot]->dying)) ++slot;
    if (slot == s->emitters.size()) s->emitters.push_back(std::make_unique<SEmitter>());
    SEmitter& e = *s->emitters[slot];
    // Must be set before the clear, which ignores emitters that are not live.
    e.live = true;
    ParticleSystem_Emitter_Clear(id, int32_t(slot));
    ++activeParticleEmitters;
    return int32_t(slot);
}

// Restores the default settings only; existing particles, the live flag and the active total stay
// as they are.
void ParticleSystem_Emitter_Clear(int32_t id, int32_t emitter)
{
    SEmitter* e = LiveEmitter(id, emitter);
    if (e == nullptr) return;
    e->dying = false;
    e->name.clear();
    e->enabled = true;
    e->mode = -1;
    e->number = 0.0f;
    e->relative = false;
    e->delayMin = e->delayMax = e->delay = 0.0;
    e->delayUnit = 1;
    e->intervalMin = e->intervalMax = e->interval = 0.0;
    e->intervalUnit = 1;
    e->xmin = e->xmax = e->ymin = e->ymax = 0.0f;
    e->distribution = 0;
    e->shape = 0;
    e->type = 0;
}

// Ends emission but leaves the particles: the slot turns from live to dying and
// ParticleSystem_Update frees it once it is empty. A second call finds no live emitter, so the
// total drops just once.
void ParticleSystem_Emitter_Destroy(int32_t id, int32_t emitter)
{
    SEmitter* e = LiveEmitter(id, emitter);
    if (e == nullptr) return;
    e->name.clear();
    e->live = false;
    e->dying = true;
    --activeParticleEmitters;
}

void ParticleSystem_Emitter_DestroyAll(int32_t id)
{
    for (int32_t i = ParticleSystem_EmitterCount(id) - 1; i >= 0; --i) ParticleSystem_Emitter_Destroy(id, i);
}

bool ParticleSystem_Emitter_Exists(int32_t id, int32_t emitter) { return LiveEmitter(id, emitter) != nullptr; }

void ParticleSystem_Emitter_Enable(int32_t id, int32_t emitter, bool on)
{
    if (SEmitter* e = LiveEmitter(id, emitter)) e->enabled = on;
}

void ParticleSystem_Emitter_Relative(int32_t id, int32_t emitter, bool on)
{
    if (SEmitter* e = LiveEmitter(id, emitter)) e->relative = on;
}

// Takes effect from the next burst; particles already out are not moved.
void ParticleSystem_Emitter_Region(int32_t id, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution)
{
    SEmitter* e = LiveEmitter(id, emitter);
    if (e == nullptr) return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

// Only stores what to emit and how much; the bursts come from ParticleSystem_Update when the delay
// or interval runs out. An unknown system or slot is reported on the console.
void ParticleSystem_Emitter_Stream(int32_t id, int32_t emitter, int32_t type, float number)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    if (s == nullptr) {
        dbg_csol->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    SEmitter* e = ParticleSystem_GetEmitter(id, emitter);
    if (e == nullptr) {
        dbg_csol->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    e->number = number;
    e->type = type;
}

// Emits at once with the given type and number, leaving the stored ones alone; region, shape and
// distribution come from the emitter.
void ParticleSystem_Emitter_Burst(int32_t id, int32_t emitter, int32_t type, float number)
{
    RParticleSystem* s = RParticleSystemManager::Get(id);
    SEmitter* e = LiveEmitter(id, emitter);
    if (s == nullptr || e == nullptr || !e->enabled) return;
    // The region is passed as a corner and a size: xmin 10 and xmax 50 give a width of 40.
    EmitParticlesFromRegion(*s, *e, e->shape, e->distribution, type, e->xmin, e->ymin, e->xmax - e->xmin,
                            e->ymax - e->ymin, number);
}

void ParticleSystem_Emitter_Burst(int32_t id, int32_t emitter)
{
    SEmitter* e = ParticleSystem_GetEmitter(id, emitter);
    if (e != nullptr) ParticleSystem_Emitter_Burst(id, emitter, e->type, e->number);
}

// Draws a new delay and returns true when a mode 1 emitter got none. ParticleSystem_Update bursts
// that mode only when a positive delay runs out, so with a delay of 0 it would not fire from
// there.
bool ParticleSystem_Emitter_RedrawDelay(int32_t id, int32_t emitter)
{
    SEmitter* e = ParticleSystem_GetEmitter(id, emitter);
    if (e == nullptr) return false;
    EmitterRandomizeDelay(*e);
    return e->live && e->enabled && e->mode == 1 && e->delay <= 0.0;
}

// Restarts the countdown with a fresh draw, whatever was left of the old delay.
void ParticleSystem_Emitter_Delay(int32_t id, int32_t emitter, int32_t unit, double min, double max)
{
    SEmitter* e = LiveEmitter(id, emitter);
    if (e == nullptr) return;
    // The unit and both bounds must be stored before the draw below, which reads all three.
    e->delayUnit = unit;
    e->delayMin = min;
    e->delayMax = max;
    EmitterRandomizeDelay(*e);
}

// Also restarts the running interval. It counts down only once the delay is over.
void ParticleSystem_Emitter_Interval(int32_t id, int32_t emitter, int32_t unit, double min, double max)
{
    SEmitter* e = LiveEmitter(id, emitter);
    if (e == nullptr) return;
    e->intervalUnit = unit;
    e->intervalMin = min;
    e->intervalMax = max;
    EmitterRandomizeInterval(*e);
}

void EmitterRandomizeDelay(SEmitter& e) { e.delay = DrawTime(e.delayMin, e.delayMax, e.delayUnit); }
void EmitterRandomizeInterval(SEmitter& e) { e.interval = DrawTime(e.intervalMin, e.intervalMax, e.intervalUnit); }

#undef WITH_SYSTEM
