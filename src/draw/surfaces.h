// Surfaces: off-screen render targets that scripts create, draw into and draw
// with, kept in a 128-bucket table by id; the current colour and depth targets;
// the 17-deep stack that saves target, viewport, view and culling around
// surface_set_target / surface_reset_target; copies between surfaces. The
// application surface is one of them; the room drawer keeps its id.
#pragma once

#include <cstdint>

#include "core/hash_table.h"

class IBitmap;

struct RSurface {
    int32_t m_id;
    int32_t m_texture;                            // colour texture id; -1 while released for a resize
    int32_t m_textureDepth;                       // -1 none
    int32_t m_width, m_height;
};

constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);
constexpr int kSurfaceStackMax = 17;

extern int32_t g_ApplicationSurface;              // kNoApplicationSurface until the room drawer makes it
extern int32_t g_ApplicationWidth, g_ApplicationHeight;      // -1 until the header sets them
extern bool g_bUsingAppSurface;                   // the room draws into the application surface
extern bool g_AppSurfaceEnabled;
extern int32_t g_currSurfID;                      // next id to try
extern bool g_createsurfacedepthbuffers;
extern int32_t currenttargets[4];                 // surface ids per colour slot; -1 the screen
extern int32_t currentDepthBuffer;                // -1 none
extern int32_t StackSP;                           // stacked entries
Hash<RSurface>& SurfaceTable();                   // g_surfaces

// Texture maker of surfaces (GR_Texture_Create_Empty); tests replace it to make creation fail.
extern int32_t (*g_pSurfaceTextureCreate)(int width, int height, bool renderTarget, bool second, int format);

int32_t GR_Surface_Create(int width, int height, int32_t id, int format);
int32_t GR_Surface_Create_Special(int width, int height, int32_t id, int kind);
bool GR_Surface_Free(int32_t id, bool force);
void GR_Surface_FreeAll();
// Copies the source's rectangle (sx, sy, w, h) to (x, y) of the destination (surfaces'
// colour textures) as a quad under a projection over the destination; the current
// matrices and target come back after it. Nothing when either is missing or the
// graphics are not up. A device operation, but it draws through the front end's
// projection and quad, so it lives here.
namespace Graphics {
void SurfaceCopy(void* destination, int x, int y, void* source, int sx, int sy, int w, int h);
}
bool GR_Surface_Resize(int32_t id, int width, int height);
// Releases a surface's textures and keeps its record (no size, no colour texture);
// false when there is no such surface.
bool GR_Texture_Free_Only(int32_t id);
// Lets go of a surface as a target and frees its textures; the record stays in the
// table and is returned (null when there is none).
RSurface* _FreeSurfaceData(int32_t id);
bool GR_Surface_Exists(int32_t id);
RSurface* GR_Surface_Get(int32_t id);
int GR_Surface_Get_Width(int32_t id);             // -1 when missing
int GR_Surface_Get_Height(int32_t id);
int32_t GR_Surface_Get_Texture(int32_t id);       // -1 when missing
int32_t GR_Surface_Get_Texture_Depth(int32_t id);
bool GR_Surface_Has_Depth(int32_t id);
int GR_Surface_Get_Format(int32_t id);            // 0 when missing
bool GR_Surface_Is_Format_Supported(int format);
const char* GetSurfaceFormatName(int format);

bool QFTWS_surface_set_target_ext(int slot, int32_t id, int32_t depthId);
bool QFTWS_surface_reset_target();
int32_t QFTWS_surface_get_target();
int32_t QFTWS_surface_get_target_depth();
int32_t QFTWS_surface_get_target_ext(int slot);   // -1 outside 0..3
bool FindActiveSurface(int32_t id);               // a current or stacked target
void GR_handle_destroyed_camera(int32_t cameraId);

void GR_Surface_DrawSimple(int32_t id, float x, float y);
void GR_Surface_Draw(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool QFTWS_draw_surface_part_ext(int32_t id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileX, bool tileY, float a,
                          float b, float c, float d, uint32_t colour, float alpha);
// A new bitmap (owned by the caller) with a rectangle of the surface; outside parts stay clear. Null on failure.
IBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int w, int h);
