// The OpenGL device: the one context's state, opening it over the platform's view
// and its resources, the frame bracket, viewport and scissor, the five
// transformation matrices, clears, the translation of render states into GL calls
// and the stack of render targets. This is the header the rest of the runtime
// includes to draw; everything here runs on the context's thread.
#pragma once

#include <cstdint>

#include "gfx/render_state.h"

struct Texture;

// ---------------------------------------------------------------- device state
extern bool g_GraphicsInitialised;
extern int32_t begin_end;                         // 1 inside a scene
extern int32_t g_SceneBegin;                      // scenes begun
extern bool g_fFlip;                              // false after scene begin, true once flipped
extern int32_t old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h;
struct ScissorRect { int32_t x, y, w, h; };
extern ScissorRect g_scissorRect;
extern int32_t g_RenderTargetActive;              // 1: the window; -1: a surface
extern int32_t g_CurrentFrameBuffer;
extern int32_t g_CurrentDepthTexture;
extern int32_t g_CurrentFrameBufferFormat;
extern int32_t g_CurrFBOWidth, g_CurrFBOHeight;   // -1 x -1 once the window is bound at frame end
extern int32_t g_maxColAttachments;
extern int32_t g_defaultDrawBuffer;
extern bool g_SupportPackedDepthStencil;
extern const char* g_DBG_context;
extern int32_t g_DBG_line;
extern bool g_KeepAspectRatio;                    // bit 4 of the window flags
extern bool g_bForceSurfaceFlush;                 // a texture flush also releases surfaces' GPU objects

// ---------------------------------------------------------------- matrices and fixed-function state
enum eMatrix : int { eMatrix_View = 0, eMatrix_Projection = 1, eMatrix_World = 2, eMatrix_WorldView = 3,
                     eMatrix_WorldViewProjection = 4, eMatrix_MAX = 5 };
enum eClearFlags : int { eClear_Colour = 1, eClear_Depth = 2, eClear_Stencil = 4 };

extern float m_CurrentMatrix[eMatrix_MAX][16];    // row-vector matrices, GL's uniform layout
extern int32_t g_MatrixSetID;
extern bool g_bManualClear;
extern bool g_AlphaTestEnable;
extern int32_t g_AlphaRef;
extern bool g_FogState;
extern float g_FogCol[4];
extern float g_FogStart, g_FogEnd;
extern bool g_LightingEnable;
extern int32_t g_SrcBlend, g_DestBlend, g_SrcBlendAlpha, g_DestBlendAlpha;
extern int32_t g_BlendEquation, g_BlendEquationAlpha;
extern bool g_ZEnable;
extern uint32_t g_CullMode;
extern int32_t g_ColourWriteEnable;
extern uint32_t g_StencilFunc, g_StencilRef, g_StencilMask, g_StencilFail, g_StencilZFail, g_StencilPass;
extern uint32_t g_LastClearColour;

int ConvertBlend(uint32_t blend, int* out);
int ConvertBlendAlpha(uint32_t blend, int* out);
int ConvertBlendEquation(uint32_t equation);
int ConvertComparison(uint32_t func);
int ConvertCull(uint32_t cull);
float ConvertFogMode(uint32_t fog);
int ConvertStencilOp(uint32_t op);

// ---------------------------------------------------------------- version and extensions
extern int32_t g_GLVersionMajor, g_GLVersionMinor;
bool ParseVersionString(const char* text);        // the first two numbers in the text
bool CheckGLVersion(int major, int minor);        // detected version at least major.minor
bool HasExtension(const char* list, const char* name);
void GetOpenGLInfo();                             // version and features of the current context
// What the runner cannot draw without (OpenGL 2.1 with GLSL 1.20, framebuffer objects),
// judged from the version and extension strings: the name of the first thing missing,
// or null when nothing is.
const char* MissingGLRequirement(const char* version, const char* extensions);
// The same for the current context; what is missing is named on the consoles and on
// standard error.
bool GLContextMeetsRequirements();
class CDS_Map;
// The context's strings and maximum texture size as entries of a script's map; false
// for a null map.
bool AddGraphicsInfo(CDS_Map* map);
extern int32_t MAX_TEXTURE_SIZE;
extern bool g_SupportVBOs, g_SupportNPOT, g_Support24bitDepth, g_SupportDepthTexture, g_SupportMinMaxLOD,
    g_SupportLODBias, g_SupportSeparate8bitStencil, g_SupportAniso;
extern int32_t g_MaxAniso;
extern bool g_SupportHalfFloatSurfs, g_SupportSubFourChannelHalfFloatSurfs, g_HalfFloatSurfsUseSizedFormats;
extern bool g_SupportFloatSurfs, g_SupportSubFourChannelFloatSurfs, g_FloatSurfsUseSizedFormats;
extern bool g_SupportSubFourChannelIntSurfs, g_IntSurfsUseSizedFormats;

// ---------------------------------------------------------------- lights the shaders read
constexpr int kMaxLights = 8;
extern float g_LightAmbient[4];
extern float g_LightColour[kMaxLights][4];
extern float g_LightPos[kMaxLights][4];          // w: 0 a direction, 1 a position
extern float g_LightRange[kMaxLights];
extern int32_t g_LightTypes[kMaxLights];          // 0 directional, 1 point
extern uint32_t g_LightFlags;                     // bit i: light i enabled
extern int32_t g_HighestUsedLight, g_NumUsedDirectionalLights, g_NumUsedPointLights, g_MaxUsedLights;
void GR_3D_Set_Ambient(uint32_t colour);
void GR_3D_Light_Define_Direction(int light, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Define_Point(int light, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Enable(int light, bool enable);
// Nothing to do on this platform: the shaders read the light arrays as they stand.
void GR_3D_Light_Set_Ambient();
void GR_3D_Light_Update(int light);
void GR_3D_Light_Process();
void GR_D3D_Lights_Resume();

int GLViewportY(int y, int h);                    // a top-left-based y in GL's terms for the current target
int GLError(const char* label);                   // prints a pending GL error; answers its code
void GLErrorCheck(const char* label);             // the same, as a labelled step's check
void DBG_BIND_FRAMEBUFFER(int name);

// ---------------------------------------------------------------- render targets
struct RenderBufferEntry {
    int32_t framebuffer = 0;                      // 0: the window's framebuffer
    int32_t attachments[3] = {0, 0, 0};           // GL textures at colour attachments 1 to 3
    int32_t format = 6;
    int32_t width = -1, height = -1;
};
constexpr int kRenderBufferStackSize = 100;
extern bool g_RenderBufferStackInitialised;

bool pushRenderBufferStack();
void popRenderBufferStack();
int countRenderBufferStack();
RenderBufferEntry topRenderBufferStack();
int topRenderBufferStackFormat();
void initRenderBufferStack();
void clearRenderBufferStack();
void bindFBO(int framebuffer, int width, int height, int format);
void bindFBO(int framebuffer, int width, int height);
void _UpdateActiveDrawBuffers();
RenderBufferEntry* currentRenderBufferEntry();
void _SetupRenderTargetFBO(Texture* texture, int width, int height);   // gives the texture a framebuffer
bool isTextureBoundAsRenderTarget(const Texture* texture);
bool isSurfaceBoundAsTexture(int framebuffer);    // a stage holds a texture drawing into it

// ---------------------------------------------------------------- resources
void InitOGLResources();                          // blank texture, shader programs, built-in shaders
void InvalidateOGLResources();                    // releases them (a lost context, shut-down)
void DeleteOGLResources();
int Graphics_DisplayWidth();
int Graphics_DisplayHeight();

extern int32_t g_Sync;                            // configured swap interval

namespace Graphics {

// Opens the device on the platform's view: its context made current, the initial GL
// state, the version and features. False when the context lacks something the runner
// needs (named on the consoles); true without a context (a headless run), with the
// device left closed.
bool OpenWindow(void* view, int a, int b, int flags);
void Init();                                      // performance display, framebuffer size
bool GraphicsReset();
bool ShadersSupported();
void SetVSync(bool on);
// Nothing to do on this platform.
void UpdateWindowSize();
void Quit();
void SetMultiSample(int samples);
bool CheckDoFrameFirst();
int PickResolution(int width, int height);

bool SceneBegin();
bool SceneEnd();
bool Flip();
void SetViewPort(int x, int y, int w, int h);
void ScissorRect(int x, int y, int w, int h);

void GetMatrix(eMatrix m, float* out);
const float* GetMatrixPtr(eMatrix m);
void SetMatrix(eMatrix m, const float* values);
void SetMatrices(const float* world, const float* view, const float* projection);
void Clear(uint32_t colour, float depth, int stencil, int flags);
void SetRenderState(eRenderState state, uint32_t value);
void SetRenderStateEx(int state, uint32_t value);
// Nothing to do on this platform.
void SetTextureBlending(bool on);
void ResetBlends();
void PushRenderStates();
void PopRenderStates();
void SetSamplerStateEx(int stage, int state, uint32_t value);
void GetTiming();
void DrawNumber(float x, float y, int number);
void DrawChar(float x, float y, int character);
int64_t GetTimerFreq();                           // 0: no device timer
int64_t GetTimer();                               // 0
int FogType();                                    // 1: per-pixel (table) fog
extern bool m_ViewFrustumDirty;

bool SaveRenderTarget();
// A surface as the target: `glTexture` and `framebuffer` are the surface's GL names,
// `depthTexture` a depth texture to attach (0: none).
bool SetRenderTarget(int attachment, int glTexture, int framebuffer, int width, int height, int format,
                     int depthTexture);
// A surface's texture as the target of colour attachment 0 to 3; for attachment 0
// the depth source is `depthTexture`, else the texture itself, when it is a depth one.
bool SetRenderTarget(int attachment, Texture* texture, Texture* depthTexture);
bool RestoreRenderTarget();

// Owned by the vertex batch and the texture binder.
void Flush();
void SetSamplerState(int stage, eSamplerState state, uint32_t value);
void SetTexture(int stage, Texture* texture);

}  // namespace Graphics
