// The OpenGL view that fills the main window: its context, the render and device
// sizes the renderer draws to, the splash image shown while the game loads, and the
// frame bracket (BeginRender before the renderer draws, EndRender to wait for the
// GPU, pace to the display and present).
//
// Relies on: the platform back end (context, swap), libepoxy for OpenGL's entry
// points, the PNG reader of the renderer for the splash.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/display_size.h"

struct _tTexture {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t tid = 0;                             // OpenGL texture name; 0 none
};

extern double g_backingScaleFactor;               // pixels per point of the window (1.0 on X11)
extern bool g_bSupportRetina;                     // render at the backing scale

// Creates the context on the window (with a fallback of fewer attributes), loads the
// splash from the resources folder, sets the sizes from the frame and draws the splash
// stretched once. False when no context could be made, or it lacks what the renderer
// needs (named on standard error); every frame operation then does nothing.
bool GLView_Create(int width, int height);
void GLView_Destroy();
bool GLView_ContextCreated();
// Makes the view's context current for the renderer; false when there is none.
bool CreateOpenGLContext(void* view, int b);

void GLView_SetRenderSize(double width, double height);
// The view changed size (the window was resized): the next BeginRender clears colour
// and depth, as what the drawable holds beyond the old size is undefined.
void GLView_Reshape();
void GLView_GetRenderSize(double* width, double* height);
uint32_t GLView_RenderTargetTexture();            // colour texture of the render-size target; 0 none
// The render-size target's rectangle of the bound framebuffer as a PNG file at the path
// (saveToPNGNamed); false when nothing could be written.
bool GLView_SaveRenderTargetPNG(const char* path);

// The frame bracket. BeginRender with the splash clears and draws it letter-boxed.
void GLView_BeginRender(bool splash);
void GLView_EndRender(bool flip, bool flush);

// The bundle's information stand-in: "key = value" lines in Info.ini of the resources
// folder. A "QFMacUseRetina" key, whatever its value, asks for full-resolution drawing.
std::string GLView_BundleInfoFile();
// The value of the first line whose key, blanks trimmed, is key (blanks trimmed, empty
// for a key alone); false when no line has it.
bool GLView_BundleInfoValue(const std::string& infoFile, const char* key, std::string* value);
bool GLView_BundleUsesRetina(const std::string& infoFile);

// Replaces the splash with a PNG file (a name without a folder is looked up in the
// resources folder). False when it cannot be read; the view then has no splash.
bool GLView_SetSplashFile(const char* path);
// The same from an encoded image (PNG) in memory.
bool GLView_SetSplashData(const unsigned char* data, int size);
const _tTexture& GLView_Splash();
void GLView_FreeSplash();
void GLView_ClearToBlack();                       // colour opaque black, depth 1.0

// The rectangle the game picture fills in the view: the whole view when tracking
// the window size, else the largest centred one with the render target's aspect.
struct GLViewRect {
    float x, y, w, h;
};
void GLView_SetTrackWindowSize(bool track);
GLViewRect GLView_GetTrackingFillRect();

void setWaitForVBlank(bool wait);                 // swap interval 1 or 0
void* GetOglContext();                            // non-null once the context exists
void* GetWindow();                                // the main window; null without one
// A new data-structure map with "gl_vendor_string", "gl_renderer_string" and
// "gl_version_string" (each at most 2,047 characters; empty without a context); its id.
int Os_Get_Info();

// Decodes a PVRTC page (a legacy PVR file, gfx/texture_decompress.h) on the CPU and
// uploads it as level 0 of the bound texture, 8-bit RGBA. The two sizes are not read:
// the header's are. False, uploading nothing, for data the decoder refuses. The
// renderer calls it through g_pUploadPVRTexture (gfx/graphics_texture.h).
bool GLUploadPVRTTexture(int width, int height, const uint8_t* data, uint32_t length);
