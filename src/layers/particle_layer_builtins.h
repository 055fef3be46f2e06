// The particle-element built-ins of the layer area (layer_particle_*): the placement
// values a particle element stores, its id by name, and its system and resource.
#pragma once

#include "core/rvalue.h"

// Declares the script entry points through which code places and queries particle elements. They
// share one signature: the answer goes into result, self and other are the calling instances, and
// args holds argc values. Seven placement values come as pairs, a name without Get and its Get
// partner, while id, instance and system can just be asked for. CInstance is needed here as a
// pointer alone, so a forward declaration is enough and users of the header don't pull in the
// instance class.
class CInstance;

void F_LayerParticleXScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleYScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetID(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetSystem(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetXScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetYScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerParticleGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
