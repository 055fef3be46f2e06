// The particle-element built-ins: see particle_layer_builtins.h. They act on the
// layer built-ins' target room and change only what the element stores.
#include "layers/particle_layer_builtins.h"

#include <strings.h>

#include "core/rvalue_convert.h"
#include "layers/layer_builtin_args.h"
#include "world/particle_builtins.h"
#include "world/particle_system.h"

namespace {

// Reads and changes the values stored in a layer's particle elements, and hands out the particle
// system or the asset behind one. Each plain property is a setter and getter pair stamped out by
// one macro; the pair passes small lambdas to Setter and Getter, which do the count check, the
// element lookup and the preset answer. The lookups by name, instance and asset are written out,
// since their answers are ids or references.
CLayerParticleElement* Element(RValue* args)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    return static_cast<CLayerParticleElement*>(ElementArg(room, args, 0, eLayerElementType_ParticleSystem));
}

// apply receives the whole argument array and picks the new value out of index 1 itself. It runs
// only when the count is right and the element exists, so it may use both without tests.
template <typename Apply>
void Setter(const char* name, RValue& result, int argc, RValue* args, Apply apply)
{
    // Stays the answer after a successful change too.
    SetReal(&result, -1.0);
    if (!LayerArgCount(name, argc, 2)) return;
    if (CLayerParticleElement* e = Element(args)) apply(e, args);
}

// Getters: -1 for a wrong count; then the value, or the preset when nothing is found.
template <typename Read>
void Getter(const char* name, RValue& result, int argc, RValue* args, double missing, Read read)
{
    SetReal(&result, -1.0);
    if (!LayerArgCount(name, argc, 1)) return;
    CLayerParticleElement* e = Element(args);
    // read is called only with an element, so the lambdas need no null test.
    SetReal(&result, e != nullptr ? read(e) : missing);
}

}  // namespace

// The reader text is pasted into a lambda whose argument array is called v, so each row must write
// its conversion in terms of v. The field name is pasted into both halves, which keeps a setter
// and its getter on the same member.
#define PARTICLE_PROPERTY(setter, sname, getter, gname, field, reader, missing)                                \
    void setter(RValue& r, CInstance*, CInstance*, int argc, RValue* a)                                        \
    {                                                                                                          \
        Setter(sname, r, argc, a, [](CLayerParticleElement* e, RValue* v) { e->field = reader; });             \
    }                                                                                                          \
    void getter(RValue& r, CInstance*, CInstance*, int argc, RValue* a)                                        \
    {                                                                                                          \
        Getter(gname, r, argc, a, missing, [](CLayerParticleElement* e) { return double(e->field); });         \
    }

// This row makes a setter that stores QFGetFloat(v, 1) in m_imageScaleX and a getter that answers
// -1 for a wrong count, 1 for a missing element and the stored scale otherwise.
PARTICLE_PROPERTY(F_LayerParticleXScale, "layer_particle_xscale", F_LayerParticleGetXScale, "layer_particle_get_xscale",
                  m_imageScaleX, QFGetFloat(v, 1), 1.0)
PARTICLE_PROPERTY(F_LayerParticleYScale, "layer_particle_yscale", F_LayerParticleGetYScale, "layer_particle_get_yscale",
                  m_imageScaleY, QFGetFloat(v, 1), 1.0)
PARTICLE_PROPERTY(F_LayerParticleAngle, "layer_particle_angle", F_LayerParticleGetAngle, "layer_particle_get_angle",
                  m_imageAngle, QFGetFloat(v, 1), 0.0)
PARTICLE_PROPERTY(F_LayerParticleBlend, "layer_particle_blend", F_LayerParticleGetBlend, "layer_particle_get_blend",
                  m_imageBlend, uint32_t(QFGetInt32(v, 1)), 0.0)
PARTICLE_PROPERTY(F_LayerParticleAlpha, "layer_particle_alpha", F_LayerParticleGetAlpha, "layer_particle_get_alpha",
                  m_imageAlpha, QFGetFloat(v, 1), 0.0)
PARTICLE_PROPERTY(F_LayerParticleX, "layer_particle_x", F_LayerParticleGetX, "layer_particle_get_x",
                  m_x, QFGetFloat(v, 1), 0.0)
PARTICLE_PROPERTY(F_LayerParticleY, "layer_particle_y", F_LayerParticleGetY, "layer_particle_get_y",
                  m_y, QFGetFloat(v, 1), 0.0)

#undef PARTICLE_PROPERTY

void F_LayerParticleGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!LayerArgCount("layer_particle_get_id", argc, 2)) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // Each step runs only if the one before it succeeded, so the single null test on name covers a
    // missing room, a missing layer and a missing string.
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    const char* name = layer != nullptr ? QFGetString(args, 1) : nullptr;
    if (name == nullptr) return;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_pName == nullptr || strcasecmp(e->m_pName, name) != 0) continue;
        // The first element whose name matches, ignoring case, ends the search. If it is not a
        // particle element, the answer stays -1, even if a later one has the same name.
        if (e->m_type == eLayerElementType_ParticleSystem) SetReal(&result, double(e->m_id));
        return;
    }
}

void F_LayerParticleGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failure is reported as a reference of the same kind holding -1, so the type of the answer
    // does not depend on success.
    SetResultRef(result, REF_PARTICLE_SYSTEM, -1);
    if (!LayerArgCount("layer_particle_get_instance", argc, 1)) return;
    // m_systemID can itself be -1, and such an element then gives the same answer as a missing
    // one.
    if (CLayerParticleElement* e = Element(args)) SetResultRef(result, REF_PARTICLE_SYSTEM, e->m_systemID);
}

void F_LayerParticleGetSystem(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_PARTICLE_RESOURCE, -1);
    if (!LayerArgCount("layer_particle_get_system", argc, 1)) return;
    CLayerParticleElement* e = Element(args);
    // An element without a system holds -1, and the manager is not asked about that id. A missing
    // element, an id of -1 and an id the manager does not know all end as null and leave the
    // preset.
    const RParticleSystem* s = e != nullptr && e->m_systemID != -1 ? RParticleSystemManager::Get(e->m_systemID) : nullptr;
    // The answer names the asset recorded in the system, under a different reference kind from the
    // one layer_particle_get_instance returns for the system itself.
    if (s != nullptr) SetResultRef(result, REF_PARTICLE_RESOURCE, s->asset);
}
