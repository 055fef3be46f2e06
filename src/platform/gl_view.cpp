// The OpenGL view (see gl_view.h): context, sizes, splash, frame bracket.
#include "platform/gl_view.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/timing.h"
#include "data/ds_tables.h"
#include "gfx/gl_context_hooks.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/image_writing.h"
#include "gfx/shader_load.h"
#include "gfx/texture_decompress.h"
#include "gfx/vertex_batch.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/shell.h"
#include "runner/main_loop.h"

// Looks after the window's OpenGL context and what is drawn with it directly: one off-screen
// render target, the splash texture and the program that draws it. GLView_Create makes and checks
// the context, loads the splash, builds the target and draws a first picture. GLView_BeginRender
// and GLView_EndRender then bracket each frame, and GLView_Destroy deletes the objects before the
// context goes. The frame, splash and render-size calls return early when there is no context.
// Whether a swap really waits for the display is measured by setWaitForVBlank and used by
// GLView_EndRender.
double g_backingScaleFactor = 1.0;
// When true, device sizes come from the drawable and the render target is multiplied by
// g_backingScaleFactor. GLView_Create sets it from the bundle's info file.
bool g_bSupportRetina = false;

namespace {

// ---------------------------------------------------------------- state

// A framebuffer object of the render size (colour texture, depth-stencil buffer).
struct GLRenderTarget {
    double width = 0, height = 0;
    GLuint textureName = 0;
    GLuint depthTextureName = 0;                  // the depth-stencil render buffer
    GLuint renderBuffer = 0;                      // the framebuffer object
    bool bOk = false;

    // The target's size read back from the bound framebuffer (binding it does nothing),
    // rows turned top first, written as a PNG file at the path.
    bool saveToPNGNamed(const char* path) const;
};

bool s_contextCreated = false;                    // bContextCreated
// Asks the next GLView_BeginRender for one full clear. Creation, a reshape and a new render size
// set it; the clear resets it.
bool s_requiresClear = false;
bool s_trackWindowSize = false;
// The size as asked for, before any Retina scaling, while s_primary holds the scaled one.
// GLView_SetRenderSize compares against this pair to skip needless rebuilds.
double s_renderWidth = 0, s_renderHeight = 0;
GLRenderTarget s_primary;
_tTexture s_splash;
// -1 means none given yet in this context, which is also what lets setWaitForVBlank run its
// measurement.
int s_appliedInterval = -1;                       // swap interval last given to the driver

// Built when a splash is first drawn with shaders and kept until GLView_Destroy; 0 means not
// built.
GLuint s_splashProgram = 0;
GLint s_positionAttr = -1, s_texcoordAttr = -1, s_samplerUniform = -1;

const char* const kSplashVertex =
    "#version 120\n"
    "attribute vec2 i_vPosition;\n"
    "attribute vec2 i_vTexcoord;\n"
    "varying vec2 v_vTexcoord;\n"
    "void main() {\n"
    "    v_vTexcoord = i_vTexcoord;\n"
    "    gl_Position = vec4(i_vPosition, 0.0, 1.0);\n"
    "}\n";
const char* const kSplashFragment =
    "#version 120\n"
    "uniform sampler2D s_TexSampler;\n"
    "varying vec2 v_vTexcoord;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(s_TexSampler, v_vTexcoord);\n"
    "}\n";

// glGetError hands back a recorded error and clears it, so the place named is where the error was
// noticed; the call that caused it may lie anywhere since the previous check.
void CheckGL(const char* where)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", where, unsigned(error));
}

// ---------------------------------------------------------------- render target

void DeleteRenderTarget(GLRenderTarget& target)
{
    if (target.renderBuffer) glDeleteFramebuffers(1, &target.renderBuffer);
    if (target.depthTextureName) glDeleteRenderbuffers(1, &target.depthTextureName);
    if (target.textureName) glDeleteTextures(1, &target.textureName);
    // Resetting the struct zeroes the names, so a second call deletes nothing.
    target = GLRenderTarget{};
}

// Completeness is checked twice, first with the colour texture alone and then with the
// depth-stencil buffer, so the log shows which attachment brought the failure; bOk keeps the
// second answer. The names in the struct are overwritten, so objects it already holds must be
// deleted first, as GLView_SetRenderSize does.
bool CreateRenderTarget(GLRenderTarget& target, double width, double height)
{
    target.width = width;
    target.height = height;
    // A size of no width or height is made all the same: its framebuffer is incomplete,
    // and the two checks below say so.
    const GLsizei w = GLsizei(width), h = GLsizei(height);
    glGenTextures(1, &target.textureName);
    glBindTexture(GL_TEXTURE_2D, target.textureName);
    SetLastTextureDirty();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer only reserves storage; the contents are undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &target.depthTextureName);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthTextureName);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &target.renderBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.renderBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.textureName, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    target.bOk = status == GL_FRAMEBUFFER_COMPLETE;
    if (!target.bOk) dbg_csol->Output("Frame buffer error prior to depth generation 0x%04x (%d)\n", status, status);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depthTextureName);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    target.bOk = status == GL_FRAMEBUFFER_COMPLETE;
    if (!target.bOk) dbg_csol->Output("Ooops frame buffer Kaput 0x%04x (%d)\n", status, status);
    // Binds the window's own framebuffer again, so that later drawing does not land in the new
    // target by accident.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return target.bOk;
}

// Takes the encoder's output piece by piece; a short write, as on a full disk, counts as failure.
bool FileSink(void* file, const uint8_t* bytes, size_t length)
{
    return std::fwrite(bytes, 1, length, static_cast<FILE*>(file)) == length;
}

bool GLRenderTarget::saveToPNGNamed(const char* path) const
{
    const int w = int(width), h = int(height);
    if (path == nullptr || w <= 0 || h <= 0) return false;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> rows(pixels.size());
    const size_t stride = size_t(w) * 4;
    // glReadPixels gives the bottom row first, while the picture is written from the top: with h =
    // 3, row 0 is copied from row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y) std::memcpy(&rows[size_t(y) * stride], &pixels[size_t(h - 1 - y) * stride], stride);
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = EncodePNG32(rows.data(), w, h, FileSink, file, false);
    // fclose stands first so that the file is closed even after a failed write. Its own result
    // counts too, because buffered bytes may reach the disk only at that point.
    return std::fclose(file) == 0 && written;
}

// ---------------------------------------------------------------- splash

void LoadTextureData(const unsigned char* bytes, int width, int height, int bpp, _tTexture* into)
{
    into->width = width;
    into->height = height;
    glGenTextures(1, &into->tid);
    glBindTexture(GL_TEXTURE_2D, into->tid);
    // bpp is in bytes: 1 is grey, 2 grey with alpha, 4 RGBA, and any other number is read as
    // three-byte RGB.
    const GLenum format = bpp == 1 ? GL_LUMINANCE : bpp == 2 ? GL_LUMINANCE_ALPHA : bpp == 4 ? GL_RGBA : GL_RGB;
    // Put back as found: the graphics device keeps 1 for its own tightly packed rows.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows have no padding. Three pixels of three bytes make 9 bytes, but with an alignment of
    // 4 the driver would step 12 bytes per row and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    SetLastTextureDirty();
}

// Appends to bytes without emptying it first. An empty file gives true with nothing added, which
// is why LoadTextureFile tests for empty data itself.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + n);
    std::fclose(file);
    return true;
}

// Data that is not a PNG is read as an image of whatever other kind it is (JPEG or
// GIF, the kinds a desktop image reads that the back end has readers for).
bool LoadTextureOtherImage(const unsigned char* data, int size, _tTexture* into)
{
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    void (*release)(void*) = nullptr;
    switch (ImageKindOf(data, size)) {
    case eImageKind_JPEG:
        pixels = ReadJPEGFile(data, size, &width, &height);
        release = FreeJPEGFile;
        break;
    case eImageKind_GIF:
        pixels = ReadGIFFile(data, size, &width, &height, false, false);
        release = FreeGIFFile;
        break;
    default:
        return false;
    }
    const bool ok = pixels != nullptr && width > 0 && height > 0;
    if (ok) LoadTextureData(pixels, width, height, 4, into);
    // Each reader's memory must go back through its own free function, so release was chosen along
    // with the reader. This runs even when the size was unusable and nothing was uploaded.
    if (pixels != nullptr) release(pixels);
    return ok;
}

// An encoded image in memory, decoded and loaded as a texture: as a PNG first, then
// as any other image.
bool LoadTextureImage(const unsigned char* data, int size, _tTexture* into)
{
    if (data == nullptr || size <= 0) return false;
    int width = 0, height = 0;
    const unsigned char* pixels = ReadPNGFile(data, size, &width, &height, false);
    bool ok = pixels != nullptr && width > 0 && height > 0;
    if (ok) LoadTextureData(pixels, width, height, 4, into);
    else ok = LoadTextureOtherImage(data, size, into);
    // Called whatever the outcome, but only after the upload: glTexImage2D has copied the pixels
    // by then, and they are not needed any more.
    FreePNGFile();
    return ok;
}

bool LoadTextureFile(const char* path, _tTexture* into)
{
    std::string file = path;
    // The path is tried as given first. Only a bare name with no slash, such as splash.png, falls
    // back to the bundle's resources folder. The path must not be null, since a std::string is
    // built from it.
    FILE* probe = std::fopen(path, "rb");
    if (probe) std::fclose(probe);
    else if (std::strchr(path, '/') == nullptr) file = std::string(GetBundleResourcesDir()) + path;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(file, &bytes) || bytes.empty()) return false;
    return LoadTextureImage(bytes.data(), int(bytes.size()), into);
}

// Unbinding acts on the active texture unit, so unit 0 is selected first. Emptying s_splash leaves
// tid at 0, which the drawing code takes as no splash.
void DeleteSplash()
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (s_splash.tid) glDeleteTextures(1, &s_splash.tid);
    s_splash = _tTexture{};
    SetLastTextureDirty();
}

// Builds the program on first use and then returns at once. A failure deletes whatever was made
// and leaves s_splashProgram at 0, so the next splash drawn this way tries again.
bool PrepareSplashProgram()
{
    if (s_splashProgram) return true;
    std::string log;
    const GLuint vertex = LoadShader(GL_VERTEX_SHADER, kSplashVertex, &log);
    const GLuint fragment = LoadShader(GL_FRAGMENT_SHADER, kSplashFragment, &log);
    const GLuint program = glCreateProgram();
    if (program == 0 || vertex == 0 || fragment == 0) {
        if (!log.empty()) dbg_csol->Output("Splash shader: %s\n", log.c_str());
        if (program) glDeleteProgram(program);
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return false;
    }
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);                       // kept alive by the program until it goes
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        // The reported length counts the closing null, so a length of 1 is an empty log.
        if (length > 1) {
            std::string text(size_t(length), '\0');
            glGetProgramInfoLog(program, length, nullptr, text.data());
            dbg_csol->Output("Splash shader: %s\n", text.c_str());
        }
        glDeleteProgram(program);
        return false;
    }
    s_splashProgram = program;
    s_positionAttr = glGetAttribLocation(program, "i_vPosition");
    s_texcoordAttr = glGetAttribLocation(program, "i_vTexcoord");
    s_samplerUniform = glGetUniformLocation(program, "s_TexSampler");
    return true;
}

// The window's size, not the drawable's, which can be larger on a high-density display. That is
// enough for aspects and for the projection, as the viewport maps them onto the actual pixels.
void ViewSize(float* w, float* h)
{
    int iw = 0, ih = 0;
    Backend::GetSize(&iw, &ih);
    *w = float(iw);
    *h = float(ih);
}

// The texture on the rectangle (x0, y0)-(x1, y1) of the view, top-left origin, with
// the fixed-function pipeline; the matrices are left as they were.
void DrawTextureFixed(const _tTexture& texture, float x0, float y0, float x1, float y1)
{
    float w, h;
    ViewSize(&w, &h);
    BindShader(0);                                // a program left current would replace the pipeline
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.tid);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are given in swapped order, so y grows downward: (0, 0) is the top left
    // corner and (w, h) the bottom right.
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(x0, y0);
    glTexCoord2f(1, 0); glVertex2f(x1, y0);
    glTexCoord2f(1, 1); glVertex2f(x1, y1);
    glTexCoord2f(0, 1); glVertex2f(x0, y1);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    SetLastTextureDirty();
}

// The texture stretched over the whole view.
void RenderFullScreen(const _tTexture& texture)
{
    // The image's own aspect is ignored here, unlike in the letter-boxed version; GLView_Create
    // uses this for the first picture.
    float w, h;
    ViewSize(&w, &h);
    DrawTextureFixed(texture, 0, 0, w, h);
}

// The splash letter-boxed: the whole image, centred, at the largest size that fits.
void RenderFullScreenProportional(const _tTexture& texture)
{
    if (texture.tid == 0 || texture.height <= 0) return;
    float w, h;
    ViewSize(&w, &h);
    if (h <= 0.0f) return;
    const float imageAspect = float(texture.width) / float(texture.height);
    const float viewAspect = w / h;
    if (g_UsingGL2 == 1) {
        if (!PrepareSplashProgram()) return;
        BindShader(s_splashProgram);
        CheckGL("RenderSplash 3");
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture.tid);
        SetLastTextureDirty();
        float x = 1.0f, y = 1.0f;
        // At 1 and 1 the strip covers the whole view, and the side that has room to spare is
        // shrunk. An image of 1000 by 250 (aspect 4) in a view of 800 by 400 (aspect 2) gets y = 2
        // / 4 = 0.5: full width, half the height.
        if (imageAspect > viewAspect) y = viewAspect / imageAspect;
        else if (imageAspect < viewAspect) x = imageAspect / viewAspect;
        const float strip[16] = {-x, y, 0, 0, x, y, 1, 0, -x, -y, 0, 1, x, -y, 1, 1};
        // With no array buffer bound, the pointers below are plain memory addresses; with one
        // bound, they would be taken as offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        ForgetVertexPointers();                   // the batch's arrays off, its pointers set again after
        // Each vertex is four floats, position then texture coordinate, hence the stride of 16
        // bytes and the coordinates starting two floats in. The array is read at glDrawArrays, so
        // it must live until then.
        glVertexAttribPointer(GLuint(s_positionAttr), 2, GL_FLOAT, GL_FALSE, 16, strip);
        glVertexAttribPointer(GLuint(s_texcoordAttr), 2, GL_FLOAT, GL_FALSE, 16, strip + 2);
        glEnableVertexAttribArray(GLuint(s_positionAttr));
        glEnableVertexAttribArray(GLuint(s_texcoordAttr));
        CheckGL("RenderSplash 4");
        glUniform1i(s_samplerUniform, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(GLuint(s_positionAttr));
        glDisableVertexAttribArray(GLuint(s_texcoordAttr));
    } else if (g_UsingGL2 == 0) {
        float x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (imageAspect > viewAspect) {
            // The same fit in view units, with margins cut to whole units. For 1000 by 250 in 800
            // by 400 the height is int(400 * 2 / 4) = 200, so m = (400 - 200) * 0.5 = 100 and the
            // picture runs from y 100 to 300.
            const float m = float(int((h - float(int(h * viewAspect / imageAspect))) * 0.5f));
            y0 = m;
            y1 = h - m;
        } else if (imageAspect < viewAspect) {
            const float m = float(int((w - float(int(w * imageAspect / viewAspect))) * 0.5f));
            x0 = m;
            x1 = w - m;
        }
        DrawTextureFixed(texture, x0, y0, x1, y1);
    }
}

// Client and device sizes are always set to the same pair. GLView_BeginRender calls this each
// frame before setting the viewport, so a resized window is picked up by the next frame.
void UpdateDeviceSizes()
{
    int w = 0, h = 0;
    if (g_bSupportRetina) Backend::GetDrawableSize(&w, &h);
    else Backend::GetSize(&w, &h);
    g_ClientWidth = g_DeviceWidth = w;
    g_ClientHeight = g_DeviceHeight = h;
}

void ApplySwapInterval(int interval)
{
    // GLView_EndRender can come here every frame, so the back end is called only when the interval
    // changes.
    if (interval == s_appliedInterval) return;
    Backend::SetSwapInterval(interval);
    s_appliedInterval = interval;
}

// Whether a swap with interval 1 waits for the display: a few swaps of a cleared
// frame, timed. A driver that does not wait returns at once.
bool MeasureSwapWaits()
{
    const float refresh = Backend::DisplayRefreshRate(Backend::WindowDisplay());
    if (refresh <= 0.0f || !Backend::SetSwapInterval(1)) return false;
    constexpr int kSwaps = 6;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // One swap is finished before the clock starts, so work already queued does not count towards
    // the time.
    Backend::SwapBuffers();
    glFinish();
    const int64_t start = Timing_Time();
    for (int i = 0; i < kSwaps; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        Backend::SwapBuffers();
        glFinish();
    }
    const double perSwap = double(Timing_Time() - start) / kSwaps;
    // The interval was set above without ApplySwapInterval, so the record is brought into line
    // here; otherwise the next request for 1 would be sent again.
    s_appliedInterval = 1;
    // The limit is half a refresh period in microseconds. At 60 Hz that is about 8333, so swaps of
    // about 16667 each count as waiting and swaps of a few hundred do not.
    return perSwap >= 0.5 * 1000000.0 / refresh;
}

}  // namespace

// ---------------------------------------------------------------- PVRTC uploads

// With the data's length: a header naming more than follows it is refused, not decoded.
bool GLUploadPVRTTexture(int, int, const uint8_t* data, uint32_t length)
{
    // The size comes from the data's own header, and the two integer arguments are ignored. The
    // pixels go to whichever texture the caller has bound; when decoding fails, that texture is
    // left as it was.
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    if (!PVRDecodeLegacyFile(data, length, &width, &height, pixels)) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

namespace {
// The renderer uploads its PVRTC pages through the platform.
const bool s_pvrUploadSet = (g_pUploadPVRTexture = GLUploadPVRTTexture, true);
// ... and the GL device makes the view's context current when it opens.
const bool g_glViewContextHooksFilled = (g_GLContextHooks.makeCurrent = CreateOpenGLContext, true);
}  // namespace

// ---------------------------------------------------------------- creation

bool GLView_Create(int width, int height)
{
    GLView_SetRenderSize(width, height);          // no context yet: only logs
    g_WindowWidth = g_ClientWidth = width;
    g_WindowHeight = g_ClientHeight = height;
    s_requiresClear = true;
    s_contextCreated = false;

    std::string error;
    if (!Backend::CreateGLContext(&error)) {
        dbg_csol->Output("OpenGL context could not be created: %s\n", error.c_str());
        return false;
    }
    // Checked before the first framebuffer call, which would end the process without it.
    if (!GLContextMeetsRequirements()) {
        // The context is taken down again so that the HasGLContext tests in the other functions
        // keep refusing work after this failure.
        Backend::DestroyGLContext();
        return false;
    }
    ResetBoundShader();
    // Has to be known before the render size is set below, since that scales the target by it.
    g_bSupportRetina = GLView_BundleUsesRetina(GLView_BundleInfoFile());
    s_appliedInterval = -1;
    if (!LoadTextureFile("splash.png", &s_splash)) s_splash = _tTexture{};   // no splash: nothing drawn
    s_requiresClear = true;
    // This call builds the target. The one at the top had no context, returned early and did not
    // record the size, so this one is not skipped as a repeat.
    GLView_SetRenderSize(width, height);
    s_contextCreated = true;
    g_WindowWidth = g_ClientWidth = width;
    g_WindowHeight = g_ClientHeight = height;
    UpdateDeviceSizes();
    glViewport(0, 0, g_DeviceWidth, g_DeviceHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (s_splash.tid) RenderFullScreen(s_splash);
    glFinish();
    return true;
}

void GLView_Destroy()
{
    if (!Backend::HasGLContext()) return;
    // Deleting GL objects needs their context to be current, so the target, the splash and the
    // program all go before the context is destroyed.
    Backend::MakeCurrent();
    DeleteRenderTarget(s_primary);
    DeleteSplash();
    if (s_splashProgram) glDeleteProgram(s_splashProgram);
    s_splashProgram = 0;
    ResetBoundShader();
    Backend::DestroyGLContext();
    g_GraphicsInitialised = false;                // the device has nothing to draw with now
    s_contextCreated = false;
    // Without this, a new context asked for the same size would take the early return in
    // GLView_SetRenderSize and have no render target.
    s_renderWidth = s_renderHeight = 0;
    g_bSwapWaitsForDisplay = false;
}

// The flag says that GLView_Create ran to its end, and the second test that the context still
// exists.
bool GLView_ContextCreated() { return s_contextCreated && Backend::HasGLContext(); }

// Replaces the primary target when the requested size differs from the last one. With Retina on
// and a scale factor of 2, a request for 640 by 480 makes a target of 1280 by 960, while the
// recorded size stays 640 by 480.
void GLView_SetRenderSize(double width, double height)
{
    if (!Backend::HasGLContext()) {
        dbg_csol->Output("Nil context detected \n");   // a logged line, as the render size's
        return;
    }
    if (width == s_renderWidth && height == s_renderHeight) return;
    s_requiresClear = true;
    Backend::MakeCurrent();
    DeleteRenderTarget(s_primary);
    s_renderWidth = width;
    s_renderHeight = height;
    double scaledW = width, scaledH = height;
    if (g_bSupportRetina) {
        scaledW *= g_backingScaleFactor;
        scaledH *= g_backingScaleFactor;
    }
    UpdateDeviceSizes();
    Backend::Rect screen;
    if (Backend::DisplayBounds(0, &screen)) {
        g_DisplayWidth = screen.w;
        g_DisplayHeight = screen.h;
    }
    dbg_csol->Output("!!!!########  rendersize=(%f,%f) - displayWidthHeight(%d,%d)\n", scaledW, scaledH,
                     g_DeviceWidth, g_DeviceHeight);
    CreateRenderTarget(s_primary, scaledW, scaledH);
}

void GLView_Reshape() { s_requiresClear = true; }

void GLView_GetRenderSize(double* width, double* height)
{
    *width = s_renderWidth;
    *height = s_renderHeight;
}

// 0 stands for no usable texture, including a target whose framebuffer came out incomplete.
uint32_t GLView_RenderTargetTexture() { return s_primary.bOk ? s_primary.textureName : 0; }

bool GLView_SaveRenderTargetPNG(const char* path)
{
    if (!Backend::HasGLContext()) return false;
    Backend::MakeCurrent();
    return s_primary.saveToPNGNamed(path);
}

// ---------------------------------------------------------------- frames

void GLView_BeginRender(bool splash)
{
    if (!Backend::HasGLContext()) return;
    Backend::MakeCurrent();
    UpdateDeviceSizes();
    CheckGL("beginRender 1");
    // Taken off again in GLView_EndRender, so the two calls must come in pairs. Both return early
    // without a context, which keeps the stack balanced in that case too.
    pushRenderBufferStack();
    CheckGL("beginRender 2");
    glViewport(0, 0, g_DeviceWidth, g_DeviceHeight);
    glScissor(0, 0, g_DeviceWidth, g_DeviceHeight);
    // glClear obeys the depth mask, the colour mask and the scissor test, so all three are opened
    // up before the clears below. The colour mask is saved and put back; depth writing stays on.
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    // Keeps the red, green and blue already in force and only forces alpha to 1, so a clear leaves
    // the frame opaque.
    glClearColor(colour[0], colour[1], colour[2], 1.0f);
    glClearDepth(1.0);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (s_requiresClear) {
        s_requiresClear = false;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (splash) {
        // Clears again even if the block above just did, so the bars beside a letter-boxed splash
        // do not show an earlier frame.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenderFullScreenProportional(s_splash);
    }
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    // Turned on after the splash, because the fixed-function splash drawing switches depth testing
    // off. The scissor box set above covers the whole device, so it cuts nothing until it is
    // changed.
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void GLView_EndRender(bool flip, bool flush)
{
    if (!Backend::HasGLContext()) return;
    popRenderBufferStack();
    CheckGL("endRender 1");
    // GL_BACK names a buffer of the window's own framebuffer, so framebuffer 0 has to be bound
    // before glDrawBuffer.
    bindFBO(0, -1, -1);
    glDrawBuffer(GL_BACK);
    CheckGL("endRender 2");
    if (flip) {
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        int w = 0, h = 0;
        // Uses the drawable's size whatever g_bSupportRetina says, so the viewport spans the whole
        // back buffer.
        Backend::GetDrawableSize(&w, &h);
        glViewport(0, 0, w, h);
        glScissor(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    // Waits until the GPU has finished the frame, so the wait for the blank and the swap below act
    // on complete work.
    glFinish();
    if (g_FrameTimingMethod == 1) WaitForVBlank(g_SyncInterval);
    if (flush) {
        // The interval follows g_SyncInterval only where swaps were found to wait for the display;
        // elsewhere it stays as setWaitForVBlank left it.
        if (g_bSwapWaitsForDisplay) ApplySwapInterval(g_SyncInterval);
        Backend::SwapBuffers();
    }
}

// ---------------------------------------------------------------- splash, swap interval, queries

std::string GLView_BundleInfoFile() { return std::string(GetBundleResourcesDir()) + "Info.ini"; }

bool GLView_BundleInfoValue(const std::string& infoFile, const char* key, std::string* value)
{
    // Whole lines, however long: a fixed line buffer would read a long line's tail as a
    // line of its own, and a tail that starts with the key would turn the setting on.
    std::ifstream file(infoFile, std::ios::binary);
    std::string line;
    // Cuts spaces and tabs from both ends of the range from up to but not including to. A blank or
    // empty range is caught first, so to - 1 is worked out only when to is at least 1.
    const auto trimmed = [](const std::string& text, size_t from, size_t to) {
        const size_t first = text.find_first_not_of(" \t", from);
        if (first == std::string::npos || first >= to) return std::string();
        return text.substr(first, text.find_last_not_of(" \t", to - 1) - first + 1);
    };
    while (std::getline(file, line)) {
        // A carriage return ends the line, so files with Windows line endings match too. In "Key =
        // 1" the equals sign is at 4, giving the name "Key" and the value "1". A line without an
        // equals sign is all name and has an empty value.
        const size_t end = line.find('\r') == std::string::npos ? line.size() : line.find('\r');
        const size_t equals = std::min(line.find('='), end);
        if (trimmed(line, 0, equals) != key) continue;
        if (value != nullptr) *value = equals < end ? trimmed(line, equals + 1, end) : std::string();
        // The first matching line wins; later ones with the same key are not read.
        return true;
    }
    return false;
}

bool GLView_BundleUsesRetina(const std::string& infoFile)
{
    // Only the key's presence counts: null is passed for the value, so whatever follows the equals
    // sign plays no part.
    return GLView_BundleInfoValue(infoFile, "QFMacUseRetina", nullptr);
}

bool GLView_SetSplashFile(const char* path)
{
    if (!Backend::HasGLContext()) return false;
    Backend::MakeCurrent();
    // The old splash is deleted before the new one is read, so a failed load leaves no splash at
    // all.
    DeleteSplash();
    return LoadTextureFile(path, &s_splash);
}

bool GLView_SetSplashData(const unsigned char* data, int size)
{
    if (!Backend::HasGLContext()) return false;
    Backend::MakeCurrent();
    DeleteSplash();
    // Null or empty data returns false, but by then the previous splash is already gone.
    return LoadTextureImage(data, size, &s_splash);
}

const _tTexture& GLView_Splash() { return s_splash; }

void GLView_FreeSplash()
{
    if (!Backend::HasGLContext()) return;
    Backend::MakeCurrent();
    DeleteSplash();
}

void GLView_ClearToBlack()
{
    if (!Backend::HasGLContext()) return;
    Backend::MakeCurrent();
    // Black stays behind as the clear colour, and GLView_BeginRender reuses whatever colour it
    // finds for its own clears.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// While on, GLView_GetTrackingFillRect gives the whole view instead of a rectangle with the
// target's aspect.
void GLView_SetTrackWindowSize(bool track) { s_trackWindowSize = track; }

GLViewRect GLView_GetTrackingFillRect()
{
    float w, h;
    ViewSize(&w, &h);
    // A target of no height has no aspect (a division by zero): the whole view.
    if (s_trackWindowSize || s_primary.height <= 0) return {0, 0, w, h};
    const float aspect = float(s_primary.width) / float(s_primary.height);
    // A target narrower than the view gets bars at the sides. For 600 by 600 in a view of 1600 by
    // 900, fw = 1 * 900 = 900 and the left edge is (1600 - 900) / 2 = 350. A wider target gets
    // bars above and below instead.
    if (aspect < w / h) {
        const float fw = aspect * h;
        return {(w - fw) / 2.0f, 0, fw, h};
    }
    const float fh = w / aspect;
    return {0, (h - fh) / 2.0f, w, fh};
}

void setWaitForVBlank(bool wait)
{
    if (!Backend::HasGLContext()) return;
    // The measurement swaps several black frames, so it runs only while no interval has been
    // applied in this context. ApplySwapInterval then records 0 or 1, which keeps it from running
    // again until GLView_Create resets the record.
    if (!g_bSwapWaitsForDisplay && wait && s_appliedInterval < 0) g_bSwapWaitsForDisplay = MeasureSwapWaits();
    ApplySwapInterval(wait ? 1 : 0);
}

void* GetOglContext() { return Backend::NativeGLContext(); }

void* GetWindow() { return Backend::NativeWindow(); }

int Os_Get_Info()
{
    auto text = [](GLenum name) {
        // glGetString can return null, and without a context it is not called; both cases end as
        // an empty string.
        const GLubyte* value = Backend::HasGLContext() ? glGetString(name) : nullptr;
        std::string s = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        if (s.size() > 2047) s.resize(2047);
        return s;
    };
    if (Backend::HasGLContext()) Backend::MakeCurrent();
    // The strings are kept in named locals because the entries below hold only pointers into them,
    // which must stay valid until CreateDsMap returns.
    const std::string vendor = text(GL_VENDOR), renderer = text(GL_RENDERER), version = text(GL_VERSION);
    const DsMapEntry entries[] = {{"gl_vendor_string", 0, vendor.c_str()},
                                  {"gl_renderer_string", 0, renderer.c_str()},
                                  {"gl_version_string", 0, version.c_str()}};
    DS_AutoMutex lock;
    return CreateDsMap(3, entries);
}

// Installed above as the device's makeCurrent hook. Both arguments are ignored, and false means
// there is no context to use.
bool CreateOpenGLContext(void*, int)
{
    // The context was made with the window; the device only needs it current.
    if (!Backend::HasGLContext()) return false;
    Backend::MakeCurrent();
    return true;
}
