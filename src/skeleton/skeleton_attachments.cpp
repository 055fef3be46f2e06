/*
 * Creates, copies and disposes of the attachment kinds, and turns their local geometry into world
 * positions and page coordinates. Each create function zeroes the struct and stores its kind's
 * dispose and copy functions in a vtable, through which spAttachment_copy and spAttachment_dispose
 * reach them. Regions need setUVs and updateOffset before their vertices are computed; meshes need
 * their region fields and regionUVs before updateUVs. Linked meshes borrow their parent's arrays,
 * so the parent must outlive their use. The loader functions at the end dispatch in the same way
 * and keep the error text of the last creation.
 */
#include "skeleton_attachments.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "skeleton_pose.h"

namespace {

// One counter serves all kinds with vertices. A copy is made through its create function, so it
// gets an id of its own.
int32_t g_nextVertexAttachmentId = 0;

constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.295776f;

// Copies bytes, so T must be a plain type. A null source or a count of 0 gives null, which for
// bones has a meaning: the vertices are unweighted.
template <class T>
T* CopyOf(const T* from, int32_t count)
{
    if (from == nullptr || count <= 0) return nullptr;
    T* to = SP_MALLOC(T, count);
    if (to != nullptr) std::memcpy(to, from, sizeof(T) * size_t(count));
    return to;
}

// ---- the kinds' dispose and copy operations

void DisposeRegion(spAttachment* attachment)
{
    // The casts between a kind and its head work because super is the first member of each struct;
    // the same holds for the kinds below.
    spRegionAttachment* self = reinterpret_cast<spRegionAttachment*>(attachment);
    _spAttachment_deinit(attachment);
    SP_FREE(self->path);
    SP_FREE(self);
}

spAttachment* CopyRegion(spAttachment* attachment)
{
    spRegionAttachment* self = reinterpret_cast<spRegionAttachment*>(attachment);
    // The create function supplies a vtable, a name of its own and a zero reference count; the
    // fields after it are copied one by one.
    spRegionAttachment* copy = spRegionAttachment_create(attachment->name);
    copy->path = _spStrdup(self->path);
    copy->x = self->x;
    copy->y = self->y;
    copy->scaleX = self->scaleX;
    copy->scaleY = self->scaleY;
    copy->rotation = self->rotation;
    copy->width = self->width;
    copy->height = self->height;
    copy->color = self->color;
    copy->rendererObject = self->rendererObject;
    copy->regionOffsetX = self->regionOffsetX;
    copy->regionOffsetY = self->regionOffsetY;
    copy->regionWidth = self->regionWidth;
    copy->regionHeight = self->regionHeight;
    copy->regionOrigWidth = self->regionOrigWidth;
    copy->regionOrigHeight = self->regionOrigHeight;
    // The computed corners are copied too, so the copy can be drawn without calling updateOffset
    // or setUVs again.
    std::memcpy(copy->offset, self->offset, sizeof copy->offset);
    std::memcpy(copy->uvs, self->uvs, sizeof copy->uvs);
    return &copy->super;
}

void DisposeMesh(spAttachment* attachment)
{
    spMeshAttachment* self = reinterpret_cast<spMeshAttachment*>(attachment);
    SP_FREE(self->path);
    SP_FREE(self->uvs);
    // Path and uvs belong to each mesh, but the other arrays belong to the mesh without a parent.
    // Freeing them for a linked mesh would pull them from under the parent and its other links.
    if (self->parentMesh == nullptr) {
        _spVertexAttachment_deinit(&self->super);
        SP_FREE(self->regionUVs);
        SP_FREE(self->triangles);
        SP_FREE(self->edges);
    } else {
        _spAttachment_deinit(attachment);   // the vertex data is the parent's
    }
    SP_FREE(self);
}

void CopyRegionFields(spMeshAttachment* to, const spMeshAttachment* from)
{
    to->rendererObject = from->rendererObject;
    to->regionU = from->regionU;
    to->regionV = from->regionV;
    to->regionU2 = from->regionU2;
    to->regionV2 = from->regionV2;
    to->regionDegrees = from->regionDegrees;
    to->regionOffsetX = from->regionOffsetX;
    to->regionOffsetY = from->regionOffsetY;
    to->regionWidth = from->regionWidth;
    to->regionHeight = from->regionHeight;
    to->regionOrigWidth = from->regionOrigWidth;
    to->regionOrigHeight = from->regionOrigHeight;
    // The path is duplicated because each mesh frees its own. The old one is not freed, so the
    // target must be newly created.
    to->path = _spStrdup(from->path);
    to->color = from->color;
}

spAttachment* CopyMesh(spAttachment* attachment)
{
    spMeshAttachment* self = reinterpret_cast<spMeshAttachment*>(attachment);
    // A linked mesh is copied as another link to the same parent, without duplicating the shared
    // arrays.
    if (self->parentMesh != nullptr) return &spMeshAttachment_newLinkedMesh(self)->super.super;
    spMeshAttachment* copy = spMeshAttachment_create(attachment->name);
    CopyRegionFields(copy, self);
    // Brings over bones, vertices and worldVerticesLength. The copy's deformAttachment stays the
    // copy itself, as its create function set it.
    spVertexAttachment_copyTo(&self->super, &copy->super);
    // Counts floats, two per vertex, so it is also the length of both UV arrays: 4 vertices give
    // 8.
    const int32_t length = self->super.worldVerticesLength;
    copy->regionUVs = CopyOf(self->regionUVs, length);
    copy->uvs = CopyOf(self->uvs, length);
    copy->trianglesCount = self->trianglesCount;
    copy->triangles = CopyOf(self->triangles, self->trianglesCount);
    copy->hullLength = self->hullLength;
    // Otherwise the zeroed struct already says that there are no edges.
    if (self->edgesCount > 0) {
        copy->edgesCount = self->edgesCount;
        copy->edges = CopyOf(self->edges, self->edgesCount);
    }
    copy->width = self->width;
    copy->height = self->height;
    return &copy->super.super;
}

// Serves the kinds that own nothing beyond bones and vertices. The pointer to the head is also
// that of the whole struct, so freeing it frees everything.
void DisposeVertexKind(spAttachment* attachment)
{
    _spVertexAttachment_deinit(reinterpret_cast<spVertexAttachment*>(attachment));
    SP_FREE(attachment);
}

spAttachment* CopyBoundingBox(spAttachment* attachment)
{
    spBoundingBoxAttachment* copy = spBoundingBoxAttachment_create(attachment->name);
    spVertexAttachment_copyTo(reinterpret_cast<spVertexAttachment*>(attachment), &copy->super);
    return &copy->super.super;
}

void DisposePath(spAttachment* attachment)
{
    // Must come first, as DisposeVertexKind frees the struct that holds the pointer.
    SP_FREE(reinterpret_cast<spPathAttachment*>(attachment)->lengths);
    DisposeVertexKind(attachment);
}

spAttachment* CopyPath(spAttachment* attachment)
{
    spPathAttachment* self = reinterpret_cast<spPathAttachment*>(attachment);
    spPathAttachment* copy = spPathAttachment_create(attachment->name);
    spVertexAttachment_copyTo(&self->super, &copy->super);
    // Count and array go together; with a count of 0 the array is null.
    copy->lengthsCount = self->lengthsCount;
    copy->lengths = CopyOf(self->lengths, self->lengthsCount);
    copy->closed = self->closed;
    copy->constantSpeed = self->constantSpeed;
    return &copy->super.super;
}

void DisposePoint(spAttachment* attachment)
{
    _spAttachment_deinit(attachment);
    SP_FREE(attachment);
}

spAttachment* CopyPoint(spAttachment* attachment)
{
    spPointAttachment* self = reinterpret_cast<spPointAttachment*>(attachment);
    spPointAttachment* copy = spPointAttachment_create(attachment->name);
    copy->x = self->x;
    copy->y = self->y;
    copy->rotation = self->rotation;
    copy->color = self->color;
    return &copy->super;
}

spAttachment* CopyClipping(spAttachment* attachment)
{
    spClippingAttachment* self = reinterpret_cast<spClippingAttachment*>(attachment);
    spClippingAttachment* copy = spClippingAttachment_create(attachment->name);
    spVertexAttachment_copyTo(&self->super, &copy->super);
    // Taken over as it stands: disposing of a clipping attachment does not free it.
    copy->endSlot = self->endSlot;
    return &copy->super.super;
}

// Needed because a zeroed colour would be fully transparent black.
void SetWhite(spColor& color) { color = {1, 1, 1, 1}; }

}  // namespace

// ---------------------------------------------------------------- head

void _spAttachment_init(spAttachment* self, const char* name, int32_t type, void (*dispose)(spAttachment*),
                        spAttachment* (*copy)(spAttachment*))
{
    // Each attachment has a vtable of its own, freed in _spAttachment_deinit. The reference count
    // is not touched and stays at the 0 of the zeroed struct.
    self->vtable = SP_CALLOC(_spAttachmentVtable, 1);
    self->vtable->dispose = dispose;
    self->vtable->copy = copy;
    self->name = _spStrdup(name);
    self->type = type;
}

// Frees what the head owns but not the struct; the kind's dispose function does that afterwards,
// once it has freed its own members.
void _spAttachment_deinit(spAttachment* self)
{
    SP_FREE(self->vtable);
    SP_FREE(self->name);
}

spAttachment* spAttachment_copy(spAttachment* self) { return self->vtable->copy(self); }

void spAttachment_dispose(spAttachment* self)
{
    // Compares the count before lowering it: 0, never shared, and 1, the last holder, both
    // dispose, while 2 drops to 1 and the attachment lives on.
    if (self->refCount-- <= 1) self->vtable->dispose(self);
}

void _spVertexAttachment_init(spVertexAttachment* self)
{
    self->id = g_nextVertexAttachmentId++;
    // An attachment takes its own deforms by default; spMeshAttachment_newLinkedMesh replaces this
    // with the source's value.
    self->deformAttachment = &self->super;
}

// For attachments that own their arrays; DisposeMesh avoids it for linked meshes.
void _spVertexAttachment_deinit(spVertexAttachment* self)
{
    _spAttachment_deinit(&self->super);
    SP_FREE(self->bones);
    SP_FREE(self->vertices);
}

// Replaces the target's arrays with copies of its own. The old ones are freed first, so the two
// attachments must differ and the target must not be a linked mesh. Its id and deformAttachment
// are kept.
void spVertexAttachment_copyTo(spVertexAttachment* from, spVertexAttachment* to)
{
    SP_FREE(to->bones);
    to->bones = CopyOf(from->bones, from->bonesCount);
    to->bonesCount = from->bones != nullptr ? from->bonesCount : 0;
    SP_FREE(to->vertices);
    to->vertices = CopyOf(from->vertices, from->verticesCount);
    to->verticesCount = from->vertices != nullptr ? from->verticesCount : 0;
    to->worldVerticesLength = from->worldVerticesLength;
}

// Here start and count are in floats, two per vertex, and start must be even. Output begins at
// offset and moves by stride per vertex, leaving the floats between untouched for other vertex
// data.
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride)
{
    // With count 8, offset 0 and stride 5 the end is 20, so pairs are written at 0, 5, 10 and 15.
    const int end = offset + (count >> 1) * stride;
    const float* deform = slot->deform;
    const bool deformed = slot->deformCount > 0;
    if (self->bones == nullptr) {
        // Without weights a deform holds complete positions that replace the vertices; with
        // weights, further down, it holds differences to add. An unweighted vertex follows the
        // slot's bone alone.
        const float* vertices = deformed ? deform : self->vertices;
        const spBone* bone = slot->bone;
        for (int v = start, w = offset; w < end; v += 2, w += stride) {
            const float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * bone->a + vy * bone->b + bone->worldX;
            worldVertices[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        }
        return;
    }
    // For each vertex, bones holds a number n and then n bone indices, while vertices holds x, y
    // and weight for each of those bones. Since n varies, the place of start can be found only by
    // walking there.
    int v = 0, skip = 0;
    for (int i = 0; i < start; i += 2) {
        const int n = self->bones[v];
        v += n + 1;
        skip += n;
    }
    spBone** skeletonBones = slot->bone->skeleton->bones;
    // Three floats per skipped bone in vertices, two in the deform. With bones {2, 0, 1, 1, 3} and
    // start 2, the walk ends at v 3 and skip 2, so b is 6 and f is 4.
    for (int w = offset, b = skip * 3, f = skip << 1; w < end; w += stride) {
        float wx = 0, wy = 0;
        int n = self->bones[v++];
        // Turns n from a number of bones into the index just past this vertex's last one.
        n += v;
        for (; v < n; ++v, b += 3) {
            // The stored index refers to the skeleton's bone list, whose order must therefore
            // match the one the mesh was built for.
            const spBone* bone = skeletonBones[self->bones[v]];
            float vx = self->vertices[b], vy = self->vertices[b + 1];
            const float weight = self->vertices[b + 2];
            if (deformed) {
                vx += deform[f];
                vy += deform[f + 1];
                f += 2;
            }
            // Each bone transforms its own local copy of the point, and the results are mixed by
            // weight. Nothing is normalised here, so the weights of a vertex are expected to add
            // up to 1.
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

// ---------------------------------------------------------------- regions

spRegionAttachment* spRegionAttachment_create(const char* name)
{
    spRegionAttachment* self = SP_CALLOC(spRegionAttachment, 1);
    // A zero scale would collapse the region to a point.
    self->scaleX = 1;
    self->scaleY = 1;
    SetWhite(self->color);
    _spAttachment_init(&self->super, name, SP_ATTACHMENT_REGION, DisposeRegion, CopyRegion);
    return self;
}

// Stores the corners as bottom-right, bottom-left, upper-left, upper-right, the order in which
// computeWorldVertices writes positions, so the two arrays pair up by index. At 90 degrees the
// same four page corners are handed out one step round.
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, int degrees)
{
    float* uvs = self->uvs;
    if (degrees == 90) {
        const float corners[8] = {u2, v, u2, v2, u, v2, u, v};
        std::memcpy(uvs, corners, sizeof corners);
    } else {
        const float corners[8] = {u2, v2, u, v2, u, v, u2, v};
        std::memcpy(uvs, corners, sizeof corners);
    }
}

// Works out the four local corners once, so that each frame needs just the bone transform. Call it
// again after a change of size, scale, rotation, position or region; the original region size must
// not be 0.
void spRegionAttachment_updateOffset(spRegionAttachment* self)
{
    // Local units per image pixel: a width of 100 for an original 50 pixels wide gives 2 at scale
    // 1.
    const float sx = self->width / float(self->regionOrigWidth) * self->scaleX;
    const float sy = self->height / float(self->regionOrigHeight) * self->scaleY;
    // The untrimmed image is centred on the origin and the packed part placed inside it. With
    // width 100, original width 50, offset 5 and packed width 40, lx is -50 + 10 = -40 and lx2 is
    // -40 + 80 = 40.
    const float lx = -self->width / 2 * self->scaleX + float(self->regionOffsetX) * sx;
    const float ly = -self->height / 2 * self->scaleY + float(self->regionOffsetY) * sy;
    const float lx2 = lx + float(self->regionWidth) * sx;
    const float ly2 = ly + float(self->regionHeight) * sy;
    const float radians = self->rotation * kDegRad;
    const float c = std::cos(radians), s = std::sin(radians);
    const float x = self->x, y = self->y;
    float* o = self->offset;
    // Rotation about the origin comes first and the shift by x and y after it, so the position is
    // not rotated.
    o[0] = lx * c + x - ly * s;     // bottom-left
    o[1] = ly * c + y + lx * s;
    o[2] = lx * c + x - ly2 * s;    // upper-left
    o[3] = ly2 * c + y + lx * s;
    o[4] = lx2 * c + x - ly2 * s;   // upper-right
    o[5] = ly2 * c + y + lx2 * s;
    o[6] = lx2 * c + x - ly * s;    // bottom-right
    o[7] = ly * c + y + lx2 * s;
}

void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* worldVertices, int offset,
                                             int stride)
{
    static constexpr int kOrder[4] = {6, 0, 2, 4};   // bottom-right, bottom-left, upper-left, upper-right
    for (int corner = 0; corner < 4; ++corner, offset += stride) {
        // Offsets start at bottom-left but the output starts at bottom-right, to match the order
        // of uvs. Four pairs are written, stride floats apart.
        const float ox = self->offset[kOrder[corner]], oy = self->offset[kOrder[corner] + 1];
        worldVertices[offset] = ox * bone->a + oy * bone->b + bone->worldX;
        worldVertices[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
    }
}

// ---------------------------------------------------------------- meshes

spMeshAttachment* spMeshAttachment_create(const char* name)
{
    spMeshAttachment* self = SP_CALLOC(spMeshAttachment, 1);
    // Gives the mesh its id and makes it its own deformAttachment; the arrays stay null until a
    // reader, a copy or setParentMesh fills them.
    _spVertexAttachment_init(&self->super);
    SetWhite(self->color);
    _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_MESH, DisposeMesh, CopyMesh);
    return self;
}

// Maps regionUVs, which run from 0 to 1 across the untrimmed image, to page coordinates. Must run
// again after a change of region, regionUVs or worldVerticesLength; the old uvs array is freed, so
// pointers to it must not be kept.
void spMeshAttachment_updateUVs(spMeshAttachment* self)
{
    const int32_t length = self->super.worldVerticesLength;
    SP_FREE(self->uvs);
    self->uvs = length > 0 ? SP_MALLOC(float, length) : nullptr;
    if (self->uvs == nullptr || self->regionUVs == nullptr) return;
    float u = self->regionU, v = self->regionV;
    const float ox = float(self->regionOffsetX), oy = float(self->regionOffsetY);
    const float rw = float(self->regionWidth), rh = float(self->regionHeight);
    const float ow = float(self->regionOrigWidth), oh = float(self->regionOrigHeight);
    const float* r = self->regionUVs;
    float* uvs = self->uvs;
    float tw, th, w, h;
    switch (self->regionDegrees) {
    case 90:
        // Here tw and th are the page's size in pixels, recovered from the region's extent. A
        // quarter turn lays the region's height along u: height 40 from u 0.1 to 0.5 gives 40 /
        // 0.4 = 100.
        tw = rh / (self->regionU2 - u);
        th = rw / (self->regionV2 - v);
        // Moves the start back over the trimmed margin, so that u and v begin where the untrimmed
        // image would; w and h then span its full size.
        u -= (oh - oy - rh) / tw;
        v -= (ow - ox - rw) / th;
        w = oh / tw;
        h = ow / th;
        for (int i = 0; i + 1 < length; i += 2) {
            // The axes trade places: the image's vertical runs along u, and its horizontal runs
            // backwards along v.
            uvs[i] = u + r[i + 1] * w;
            uvs[i + 1] = v + (1 - r[i]) * h;
        }
        return;
    case 180:
        tw = rw / (self->regionU2 - u);
        th = rh / (self->regionV2 - v);
        // Upside down, the margin of the opposite side comes first, so the right and the bottom
        // one are taken off here, and both axes run backwards below.
        u -= (ow - ox - rw) / tw;
        v -= oy / th;
        w = ow / tw;
        h = oh / th;
        for (int i = 0; i + 1 < length; i += 2) {
            uvs[i] = u + (1 - r[i]) * w;
            uvs[i + 1] = v + (1 - r[i + 1]) * h;
        }
        return;
    case 270:
        // FinishRegion swaps the sides for 90 degrees alone, so u2 - u still spans regionWidth
        // here and the division gives the page's width again.
        tw = rw / (self->regionU2 - u);
        th = rh / (self->regionV2 - v);
        u -= oy / tw;
        v -= ox / th;
        w = oh / tw;
        h = ow / th;
        for (int i = 0; i + 1 < length; i += 2) {
            uvs[i] = u + (1 - r[i + 1]) * w;
            uvs[i + 1] = v + r[i] * h;
        }
        return;
    default:
        tw = rw / (self->regionU2 - u);
        th = rh / (self->regionV2 - v);
        // With u 0.1 and u2 0.4 for width 30, tw is 100; offset 5 and original width 50 move u to
        // 0.05 and make w 0.5. A point at 0.2 then lands on 0.15, which is pixel 15.
        u -= ox / tw;
        // The offset counts from the bottom of the image while v runs down from the top, so the
        // margin to remove is what remains above the packed part.
        v -= (oh - oy - rh) / th;
        w = ow / tw;
        h = oh / th;
        for (int i = 0; i + 1 < length; i += 2) {
            uvs[i] = u + r[i] * w;
            uvs[i + 1] = v + r[i + 1] * h;
        }
        return;
    }
}

// Shares the parent's arrays by pointer. Arrays that self already holds are not freed, so it
// should have none, and arrays given to the parent later are not seen here. Null clears the link
// without touching the arrays, and DisposeMesh then treats them as the mesh's own.
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parentMesh)
{
    self->parentMesh = parentMesh;
    if (parentMesh == nullptr) return;
    self->super.bones = parentMesh->super.bones;
    self->super.bonesCount = parentMesh->super.bonesCount;
    self->super.vertices = parentMesh->super.vertices;
    self->super.verticesCount = parentMesh->super.verticesCount;
    self->regionUVs = parentMesh->regionUVs;
    self->triangles = parentMesh->triangles;
    self->trianglesCount = parentMesh->trianglesCount;
    self->hullLength = parentMesh->hullLength;
    // Must be in place before updateUVs, which sizes the uvs array by it. That array is not
    // shared, since a linked mesh may lie on another region.
    self->super.worldVerticesLength = parentMesh->super.worldVerticesLength;
    self->edges = parentMesh->edges;
    self->edgesCount = parentMesh->edgesCount;
    self->width = parentMesh->width;
    self->height = parentMesh->height;
}

spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* self)
{
    spMeshAttachment* copy = spMeshAttachment_create(self->super.super.name);
    CopyRegionFields(copy, self);
    // Replaces the self-reference set by the create function, so the new mesh names the same
    // deform source as the one it came from.
    copy->super.deformAttachment = self->super.deformAttachment;
    // A link to a linked mesh goes to that one's parent, which owns the arrays, so it does not
    // depend on the mesh in between.
    spMeshAttachment_setParentMesh(copy, self->parentMesh != nullptr ? self->parentMesh : self);
    // Comes last because it needs both the region fields and the parent's regionUVs and length.
    spMeshAttachment_updateUVs(copy);
    return copy;
}

// ---------------------------------------------------------------- other kinds

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name)
{
    spBoundingBoxAttachment* self = SP_CALLOC(spBoundingBoxAttachment, 1);
    // The colour is left at zero here, as for the path, point and clipping kinds; white is set for
    // regions and meshes.
    _spVertexAttachment_init(&self->super);
    _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_BOUNDING_BOX, DisposeVertexKind, CopyBoundingBox);
    return self;
}

spPathAttachment* spPathAttachment_create(const char* name)
{
    spPathAttachment* self = SP_CALLOC(spPathAttachment, 1);
    _spVertexAttachment_init(&self->super);
    // Lengths are null with a count of 0 until filled in; DisposePath frees them, so they must be
    // an allocation of the path's own.
    _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_PATH, DisposePath, CopyPath);
    return self;
}

spPointAttachment* spPointAttachment_create(const char* name)
{
    spPointAttachment* self = SP_CALLOC(spPointAttachment, 1);
    _spAttachment_init(&self->super, name, SP_ATTACHMENT_POINT, DisposePoint, CopyPoint);
    return self;
}

// Takes the point through the bone's matrix and then adds the bone's world position.
void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y)
{
    *x = self->x * bone->a + self->y * bone->b + bone->worldX;
    *y = self->x * bone->c + self->y * bone->d + bone->worldY;
}

// Sends the direction through the bone's matrix without its position and measures the resulting
// angle in degrees, from -180 to 180. Scale and shear are thus included: rotation 0 on a bone with
// a 0 and c 1 gives 90.
float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone)
{
    const float c = std::cos(self->rotation * kDegRad), s = std::sin(self->rotation * kDegRad);
    return std::atan2(c * bone->c + s * bone->d, c * bone->a + s * bone->b) * kRadDeg;
}

spClippingAttachment* spClippingAttachment_create(const char* name)
{
    spClippingAttachment* self = SP_CALLOC(spClippingAttachment, 1);
    _spVertexAttachment_init(&self->super);
    _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_CLIPPING, DisposeVertexKind, CopyClipping);
    return self;
}

// ---------------------------------------------------------------- loaders

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*createAttachment)(spAttachmentLoader*, spSkin*, int32_t, const char*,
                                                                const char*),
                              void (*configureAttachment)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*))
{
    // The struct must come zeroed, since the error texts are not set here but are freed later. The
    // first two functions are called without a check and must be given; the last two may be null.
    self->vtable = SP_CALLOC(_spAttachmentLoaderVtable, 1);
    self->vtable->dispose = dispose;
    self->vtable->createAttachment = createAttachment;
    self->vtable->configureAttachment = configureAttachment;
    self->vtable->disposeAttachment = disposeAttachment;
}

void _spAttachmentLoader_deinit(spAttachmentLoader* self)
{
    SP_FREE(self->vtable);
    SP_FREE(self->error1);
    SP_FREE(self->error2);
}

// The struct is freed here, so a loader's own dispose function must free its members and leave the
// struct alone. Attachments differ: their dispose functions free the struct too.
void spAttachmentLoader_dispose(spAttachmentLoader* self)
{
    self->vtable->dispose(self);
    SP_FREE(self);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, int32_t type,
                                                  const char* name, const char* path)
{
    // Clears the texts of the previous call, so that an error found afterwards belongs to this
    // one. The pointers are set to null because setError and deinit free them again.
    SP_FREE(self->error1);
    SP_FREE(self->error2);
    self->error1 = nullptr;
    self->error2 = nullptr;
    return self->vtable->createAttachment(self, skin, type, name, path);
}

void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment)
{
    // Optional step: a loader without this function, such as the atlas one, has nothing to do
    // here.
    if (self->vtable->configureAttachment != nullptr) self->vtable->configureAttachment(self, attachment);
}

void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment)
{
    if (self->vtable->disposeAttachment != nullptr) self->vtable->disposeAttachment(self, attachment);
}

// Keeps copies of both parts, a fixed message and its detail, such as "Region not found: " and the
// path, so the caller's strings may go away afterwards.
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2)
{
    SP_FREE(self->error1);
    SP_FREE(self->error2);
    self->error1 = _spStrdup(error1);
    self->error2 = _spStrdup(error2);
}

void _spAttachmentLoader_setUnknownTypeError(spAttachmentLoader* self, int32_t type)
{
    // The longest value, -2147483648, takes 11 characters and the terminator. The buffer may be
    // local because setError copies it.
    char number[16];
    std::snprintf(number, sizeof number, "%d", type);
    _spAttachmentLoader_setError(self, "Unknown attachment type: ", number);
}
