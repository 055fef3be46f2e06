// A laid-out text block drawn in a frame, clipped to the frame with the stencil when
// it overflows, and the stack of stencil clip states that nests such clips.
#pragma once

#include <cstdint>

// Nine render states; a field holding kClipStateUntouched leaves its state alone.
struct ClippingMaskState {
    static constexpr uint32_t kClipStateUntouched = 0xCAFEBABE;
    uint32_t stencilRef = kClipStateUntouched;
    uint32_t stencilEnable = kClipStateUntouched;
    uint32_t stencilFunc = kClipStateUntouched;
    uint32_t stencilPass = kClipStateUntouched;
    uint32_t colourWriteEnable = kClipStateUntouched;
    uint32_t zWriteEnable = kClipStateUntouched;
    uint32_t alphaTestEnable = kClipStateUntouched;
    uint32_t alphaRef = kClipStateUntouched;
    uint32_t alphaFunc = kClipStateUntouched;
    ClippingMaskState* next = nullptr;

    void Apply() const;                           // through the render-state cache
    void Record();                                // every field from the current states
};

struct ClippingMaskStack {
    ClippingMaskState* first = nullptr;
    ClippingMaskState* last = nullptr;
    int32_t count = 0;
};
extern ClippingMaskStack* g_clippingMaskStack;             // made on first use
extern ClippingMaskState* g_globalClippingMaskState;       // made on first use, all untouched

struct FontEffectParams;

// Draws text in font with colour (0xBBGGRR) and alpha, laid out in a frame of the
// given size (alignment: low byte horizontal, next byte vertical) at (0, 0) of the
// world transform; a wrapped block more than 2 pixels larger than its frame is
// clipped to it. The font, colour and alpha are restored afterwards.
void DrawTextItem(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth, float frameHeight,
                  int32_t alignment, bool wrap, int32_t wrapMode, float charSpacing, float lineSpacing,
                  float paragraphSpacing, FontEffectParams* effects, bool flag);

// Frees the clip stack and the saved state (at shut-down).
void FreeClippingMaskStates();
