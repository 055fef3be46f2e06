// The overlay's watch and asset windows: FPS (the frame's timing blocks), Audio (the
// mixed output and the sources), Memory (heap and collector), Texture (any texture
// table entry, its alpha, a zoom tooltip), Texture Groups (status, load, unload) and
// FlexPanel (a JSON flex layout drawn as boxes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/debug_overlay.h"

struct ImDrawList;
struct ImDrawCmd;
struct YGNode;

// A ring of plot points.
struct ScrollingBuffer {
    int32_t maxSize = 2000;
    int32_t offset = 0;                           // next point overwritten once full
    std::vector<float> xs, ys;
    void AddPoint(float x, float y);
};

class TWFPSWindow : public TWDebugWindowBase {
public:
    TWFPSWindow() : TWDebugWindowBase("FPS", 0x2) {}
    void Render() override;

    std::vector<ScrollingBuffer> m_buffers;       // one per timing block
    double m_yMax = 0.0;
    float m_elapsed = 0.0f;                       // seconds of GUI frame time drawn
    float m_history = 10.0f;                      // seconds shown
    bool m_stacked = false;
    int32_t m_framesToSkip = 5;
    int32_t m_blockCount = 0;
    std::vector<uint32_t> m_colormap;             // made once: white, the blocks' colours, white
};

class TWAudioWindow : public TWDebugWindowBase {
public:
    TWAudioWindow() : TWDebugWindowBase("Audio", 0x10) {}
    void Render() override;

    // The mix plot's source: the engine's interleaved copy, the range seen so far (never
    // reset) and the channel being plotted.
    struct SampleState {
        const float* samples = nullptr;
        int32_t count = 0;                        // per channel
        int32_t channels = 0;
        double minimum = 1.7976931348623157e308;
        double maximum = 2.2250738585072014e-308;
        int32_t channel = 0;
    };
    struct PlotPoint {
        double x, y;
    };
    // Point index of the current channel; widens the range to take its sample.
    static PlotPoint SampleGetter(int index, SampleState* state);
    // The mix plot's limits for the range seen so far and the samples per channel.
    struct PlotLimits {
        double xMax, yMin, yMax;
    };
    static PlotLimits MixPlotLimits(double minimum, double maximum, int32_t count);
};

class TWMemoryView : public TWDebugWindowBase {
public:
    TWMemoryView();
    void Render() override;

    std::vector<double> m_allocated, m_free;      // megabytes
    std::vector<int32_t> m_touched, m_collected;
    int32_t m_framesDrawn = 0;
    static constexpr int32_t kCapacity = 1000;
};

class TWTextureGroupView : public TWDebugWindowBase {
public:
    TWTextureGroupView() : TWDebugWindowBase("Texture Groups", 0x80) {}
    void Render() override;

    std::vector<uint8_t> m_prefetch;              // per group, 1 at first
};

class TWTextureView : public TWDebugWindowBase {
public:
    TWTextureView() : TWDebugWindowBase("Texture", 0x400) {}
    void Render() override;

    static void setNoTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);
    static void storeDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void setDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreDrawAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
    static void restoreTexFilter(const ImDrawList* list, const ImDrawCmd* cmd);

    int32_t m_textureId = 0;
    bool m_grid = true, m_drawAlpha = false, m_tooltipZoom = true;
    uint32_t m_blend[4] = {};                     // source, source alpha, destination, destination alpha
    uint32_t m_filter[2] = {};                    // min and mag filter of stage 0
    float m_dark[3] = {0.125f, 0.125f, 0.125f};
    float m_light[3] = {0.5f, 0.5f, 0.5f};
    int32_t m_zoom = 1;
    float m_imageRect[4] = {};                    // where the image was last drawn, GUI pixels
};

class TWFlexPanelView : public TWDebugWindowBase {
public:
    TWFlexPanelView();
    ~TWFlexPanelView();
    void Render() override;
    bool ConvertJSONToFLEXPANEL();
    // The largest right and bottom edges of the nodes below the root, from origin (ox, oy).
    static void GetFlexPanelChildMaxContentXY(YGNode* node, float ox, float oy, int* mx, int* my, bool root);
    // The node and its children as boxes, coloured in depth-first order from *counter.
    static void DrawFlexPanel(YGNode* node, ImDrawList* draw, int* counter, float x, float y, float scale);

    char* m_pBuffer;                              // 16,384 bytes, memory manager
    int32_t m_bufferSize = 16384;
    YGNode* m_pRoot = nullptr;
    const char* m_pError = nullptr;               // null: no error
    std::string m_errorText;                      // the text m_pError points at while there is an error
    bool m_needsConversion = true;
};

extern TWFPSWindow* g_pFPS;
extern TWDebugWindowBase* g_pLog;
extern TWAudioWindow* g_pAudio;
extern TWMemoryView* g_pGCView;
extern TWTextureGroupView* g_pTextureGroupView;
extern TWTextureView* g_pTextureView;
extern TWFlexPanelView* g_pFlexPanelView;

// The texture window's image area for a texture w x h in a region cw wide: K x L.
void TextureView_ImageSize(int cw, int w, int h, int* k, int* l);
