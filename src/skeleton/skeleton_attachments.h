// What a slot shows or carries: textured quads (region), deformable meshes, hit
// polygons (bounding box), curves (path), points and clipping polygons. Skins hold
// them by reference count; attachment loaders make them for the JSON loader.
#pragma once

#include <cstdint>

#include "skeletal_base.h"

// These structs are declared by name so that the header can use pointers to them. Code that reads
// their fields has to include the headers that define them, as the bounds and clipping sources do.
struct spBone;
struct spSlot;
struct spSlotData;
struct spSkin;

// The tag tells which struct stands behind an spAttachment pointer. The bounds code compares it
// with SP_ATTACHMENT_BOUNDING_BOX before it casts, so a wrong tag would make such a cast read
// another kind's layout.
enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0,
    SP_ATTACHMENT_BOUNDING_BOX = 1,
    SP_ATTACHMENT_MESH = 2,
    SP_ATTACHMENT_LINKED_MESH = 3,   // only a request to a loader: the result is a mesh with a parent
    SP_ATTACHMENT_PATH = 4,
    SP_ATTACHMENT_POINT = 5,
    SP_ATTACHMENT_CLIPPING = 6,
};

struct spAttachment;
// Hand-made virtual functions. Both take the common head, so an implementation has to cast back to
// its own kind to reach the fields that follow it.
struct _spAttachmentVtable {
    void (*dispose)(spAttachment* self);
    spAttachment* (*copy)(spAttachment* self);
};

// Head of every kind below. It is the first member, directly or through spVertexAttachment, so a
// kind and its head share one address and casts work both ways. Placing a field before super would
// break those casts.
struct spAttachment {
    char* name;
    int32_t type;
    _spAttachmentVtable* vtable;
    int32_t refCount;
};

// Second-level head for the kinds outlined by vertices: mesh, bounding box, path and clipping. It
// must stay first in them for the same reason as spAttachment.
struct spVertexAttachment {
    spAttachment super;
    int32_t bonesCount;
    int32_t* bones;          // per vertex: n, then n bone indices; null when unweighted
    int32_t verticesCount;
    float* vertices;
    // Counts floats, not vertices: each vertex takes an x and a y, so a four-cornered outline has
    // 8. The bounds and clipping code size their buffers with it.
    int32_t worldVerticesLength;
    spAttachment* deformAttachment;
    int32_t id;
};

struct spRegionAttachment {
    spAttachment super;
    char* path;
    float x, y, scaleX, scaleY, rotation, width, height;
    spColor color;
    void* rendererObject;
    int32_t regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOrigWidth, regionOrigHeight;
    float offset[8];   // corners bottom-left, upper-left, upper-right, bottom-right
    float uvs[8];
};

struct spMeshAttachment {
    spVertexAttachment super;
    void* rendererObject;
    int32_t regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOrigWidth, regionOrigHeight;
    float regionU, regionV, regionU2, regionV2;
    int32_t regionDegrees;
    char* path;
    float* regionUVs;
    float* uvs;
    int32_t trianglesCount;
    uint16_t* triangles;
    spColor color;
    int32_t hullLength;
    // A linked mesh has no struct of its own; it is this type with a parent set.
    spMeshAttachment* parentMesh;
    int32_t edgesCount;
    int32_t* edges;
    float width, height;
};

// The outline itself lies in super. The skeleton bounds turn it into a world polygon for hit
// tests.
struct spBoundingBoxAttachment {
    spVertexAttachment super;
    spColor color;
};

struct spPathAttachment {
    spVertexAttachment super;
    int32_t lengthsCount;
    float* lengths;
    int32_t closed;
    int32_t constantSpeed;
    spColor color;
};

struct spPointAttachment {
    spAttachment super;
    float x, y, rotation;
    spColor color;
};

// The outline may be concave: the clipper cuts it into convex pieces before use.
struct spClippingAttachment {
    spVertexAttachment super;
    // Clipping ends when spSkeletonClipping_clipEnd is called with the slot whose data is this
    // very pointer; the comparison is by address, not by name.
    spSlotData* endSlot;
    spColor color;
};

// ---- head and lifetime
void _spAttachment_init(spAttachment* self, const char* name, int32_t type, void (*dispose)(spAttachment*),
                        spAttachment* (*copy)(spAttachment*));
void _spAttachment_deinit(spAttachment* self);
spAttachment* spAttachment_copy(spAttachment* self);
// Releases one reference; the attachment goes with the last.
void spAttachment_dispose(spAttachment* self);

void _spVertexAttachment_init(spVertexAttachment* self);
void _spVertexAttachment_deinit(spVertexAttachment* self);
// Source first, destination second, the reverse of memcpy.
void spVertexAttachment_copyTo(spVertexAttachment* from, spVertexAttachment* to);
// start and count are in floats. A caller that wants the whole outline tightly packed passes 0,
// worldVerticesLength, its buffer, 0 and 2, and needs room for worldVerticesLength floats.
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride);

// ---- kinds
spRegionAttachment* spRegionAttachment_create(const char* name);
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int degrees);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
// Takes a bone where the vertex version takes a slot, since a region has no bone list of its own.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* worldVertices, int offset,
                                             int stride);

spMeshAttachment* spMeshAttachment_create(const char* name);
void spMeshAttachment_updateUVs(spMeshAttachment* self);
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parentMesh);
spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* self);

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name);
spPathAttachment* spPathAttachment_create(const char* name);

spPointAttachment* spPointAttachment_create(const char* name);
void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y);
float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone);

spClippingAttachment* spClippingAttachment_create(const char* name);

// ---- attachment loaders: create reports a failure through error1 (the message) and
// error2 (its subject); none without errors means "skip this attachment".
struct spAttachmentLoader;
struct _spAttachmentLoaderVtable {
    spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin, int32_t type, const char* name,
                                      const char* path);
    void (*configureAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*disposeAttachment)(spAttachmentLoader* self, spAttachment* attachment);
    void (*dispose)(spAttachmentLoader* self);
};

struct spAttachmentLoader {
    char* error1;
    char* error2;
    _spAttachmentLoaderVtable* vtable;
};

// The hooks come in another order than in the vtable: dispose leads here but stands last there.
// configureAttachment and disposeAttachment have the same signature, so swapping them still
// compiles.
void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*createAttachment)(spAttachmentLoader*, spSkin*, int32_t, const char*,
                                                                const char*),
                              void (*configureAttachment)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*));
void _spAttachmentLoader_deinit(spAttachmentLoader* self);
void spAttachmentLoader_dispose(spAttachmentLoader* self);
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, int32_t type,
                                                  const char* name, const char* path);
void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment);
void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment);
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2);
void _spAttachmentLoader_setUnknownTypeError(spAttachmentLoader* self, int32_t type);
