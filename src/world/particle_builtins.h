// The particle built-ins (part_type_*, particle_*, part_system_*, part_particles_*,
// part_emitter_*, effect_*), registered in their fixed order.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

// Reference kinds of the particle handles.
constexpr int32_t REF_PARTICLE_SYSTEM = 0x4000004;
constexpr int32_t REF_PARTICLE_EMITTER = 0x4000008;
constexpr int32_t REF_PARTICLE_TYPE = 0x4000010;
constexpr int32_t REF_PARTICLE_RESOURCE = 0x100000B;

void InitParticlesFunctions();

// The resource built-ins (particle_asset_builtins.cpp).
void F_ParticleAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ParticleDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ParticleExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ParticleGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The description struct of a running system (runtime) or of a resource; nothing for
// an unknown one.
void BuildParticleSystemInfo(RValue& result, CInstance* self, CInstance* other, int32_t index, bool runtime);
