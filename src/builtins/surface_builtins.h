// Surface built-ins: creating, resizing, querying and freeing surfaces, routing
// drawing into them, drawing them, copying between them, reading their pixels and
// saving them as PNG images. The surfaces themselves and the target stack belong to
// the drawing core (draw/surfaces.h); these check the script's arguments.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void InitSurfaceFunctions();

// Direct entry: surface_set_target; a depth surface of -1 means the surface itself.
bool QFTWS_surface_set_target(int32_t id, int32_t depthId);

void F_SurfaceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceResize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceSetTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceResetTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceStretched(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetPixelExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
