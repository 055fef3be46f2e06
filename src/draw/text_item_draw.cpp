// Text items: layout in a frame, the stencil clip to the frame, and the clip-state queue.
#include "draw/text_item_draw.h"

#include "draw/draw_state.h"
#include "draw/text_draw.h"
#include "draw/transforms.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"

// Lays a text out in a frame, draws it in its own font, colour and alpha, and confines it to the
// frame through the stencil when the wrapped block is too big. A push draws the frame into the
// stencil and leaves a test against it, the text is drawn, and a pop draws the frame again and
// puts the render states back. Push and pop share a list of clip states and one recorded copy of
// the states outside any clip, so they must be paired and given the same size.
ClippingMaskStack* g_clippingMaskStack = nullptr;
ClippingMaskState* g_globalClippingMaskState = nullptr;

namespace {

constexpr uint32_t kUntouched = ClippingMaskState::kClipStateUntouched;
// Stencil and comparison function numbers of the render-state cache.
constexpr uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5;
constexpr uint32_t kOpZero = 2, kOpReplace = 3, kOpIncrement = 7;

// A field holding the untouched mark leaves its render state as it is, so a clip state can change
// some states and keep the others.
void SetIfTouched(eRenderState state, uint32_t value)
{
    if (value != kUntouched) g_States.SetRenderState(state, value);
}

// The frame with a pixel to spare on the right and below, opaque white, at the draw depth.
void DrawFrameQuad(float w, float h)
{
    struct V16 {
        float x, y, z;
        uint32_t colour;
    };
    // Four vertices of 16 bytes each, matching V16; when none can be had, nothing is drawn and the
    // stencil stays unmarked.
    auto* v = static_cast<V16*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 16, 4));
    if (v == nullptr) return;
    v[0] = {0.0f, 0.0f, GR_Depth, 0xFFFFFFFFu};
    v[1] = {0.0f, h + 1.0f, GR_Depth, 0xFFFFFFFFu};
    v[2] = {w + 1.0f, 0.0f, GR_Depth, 0xFFFFFFFFu};
    v[3] = {w + 1.0f, h + 1.0f, GR_Depth, 0xFFFFFFFFu};
    // Drawn at once, because the callers change the stencil and write states right after this
    // returns.
    Graphics::Flush();
}

ClippingMaskStack& Stack()
{
    if (g_clippingMaskStack == nullptr) g_clippingMaskStack = new ClippingMaskStack;
    return *g_clippingMaskStack;
}

ClippingMaskState& Saved()
{
    if (g_globalClippingMaskState == nullptr) g_globalClippingMaskState = new ClippingMaskState;
    return *g_globalClippingMaskState;
}

// Meaningful only once the outermost push has recorded the states. When alpha testing was already
// on, the caller's own reference and function stay in force.
bool SavedAlphaTestOff() { return Saved().alphaTestEnable == 0; }

// Pixels count only where the text's alpha is above zero while the stencil is written.
void AlphaTestForMask()
{
    g_States.SetRenderState(eRS_AlphaTestEnable, 1);
    g_States.SetRenderState(eRS_AlphaRef, 0);
    g_States.SetRenderState(eRS_AlphaFunc, kCmpGreater);
}

// Marks the frame in the stencil one level up and leaves the stencil testing for it.
void PushFrameClip(float w, float h)
{
    ClippingMaskStack& stack = Stack();
    ClippingMaskState& saved = Saved();
    // Recorded before the stencil is enabled and only by the outermost clip; later, the clip's own
    // states would be saved as the ones to go back to.
    if (stack.count == 0) {
        saved.Record();
        g_States.SetRenderState(eRS_StencilEnable, 1);
    }
    auto* state = new ClippingMaskState;
    state->stencilRef = uint32_t(stack.count + 1);
    // The reference must exceed the stored value: the first clip has reference 1, which passes
    // over 0 and replaces it with 1.
    state->stencilFunc = kCmpGreater;
    state->stencilPass = kOpReplace;
    state->colourWriteEnable = 0;
    state->zWriteEnable = 0;
    state->Apply();
    if (stack.last != nullptr) stack.last->next = state;
    else stack.first = state;
    stack.last = state;
    ++stack.count;
    if (SavedAlphaTestOff()) AlphaTestForMask();
    DrawFrameQuad(w, h);

    g_States.SetRenderState(eRS_StencilPass, kOpIncrement);
    // Each text pixel drawn raises its stencil value. At the first level a pixel gone from 1 to 2
    // still passes, as 1 <= 2, so overlapping glyphs and the pass after a drop shadow still draw;
    // a pixel at 0 fails.
    g_States.SetRenderState(eRS_StencilFunc, stack.count < 2 ? kCmpLessEqual : kCmpEqual);
    const bool outermost = stack.count <= 1;
    // The mask was drawn with colour and depth writes off; the outermost clip needs the recorded
    // values back or its text would not show.
    g_States.SetRenderState(eRS_ColorWriteEnable, outermost ? saved.colourWriteEnable : 0);
    g_States.SetRenderState(eRS_ZWriteEnable, outermost ? saved.zWriteEnable : 0);
    if (SavedAlphaTestOff()) {
        g_States.SetRenderState(eRS_AlphaTestEnable, 0);
        g_States.SetRenderState(eRS_AlphaRef, saved.alphaRef);
        g_States.SetRenderState(eRS_AlphaFunc, saved.alphaFunc);
    }
}

// Clears the frame's stencil again and goes back to the state before the clip.
void PopFrameClip(float w, float h)
{
    ClippingMaskStack& stack = Stack();
    if (SavedAlphaTestOff()) AlphaTestForMask();
    g_States.SetRenderState(eRS_StencilPass, kOpZero);
    g_States.SetRenderState(eRS_StencilFunc, kCmpEqual);
    // The quad is opaque white and would otherwise cover the text just drawn.
    g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
    DrawFrameQuad(w, h);
    ClippingMaskState* head = stack.first;
    if (head != nullptr) {
        stack.first = head->next;
        // An emptied list must forget its tail too, or the next push would link its state to a
        // deleted one.
        if (stack.first == nullptr) stack.last = nullptr;
        --stack.count;
        head->Apply();
        delete head;
    }
    // Must follow the head's Apply, which switches colour and depth writes off again.
    if (stack.count == 0) Saved().Apply();
}

}  // namespace

void ClippingMaskState::Apply() const
{
    SetIfTouched(eRS_StencilRef, stencilRef);
    SetIfTouched(eRS_StencilEnable, stencilEnable);
    SetIfTouched(eRS_StencilFunc, stencilFunc);
    SetIfTouched(eRS_StencilPass, stencilPass);
    SetIfTouched(eRS_ColorWriteEnable, colourWriteEnable);
    SetIfTouched(eRS_ZWriteEnable, zWriteEnable);
    SetIfTouched(eRS_AlphaTestEnable, alphaTestEnable);
    SetIfTouched(eRS_AlphaRef, alphaRef);
    SetIfTouched(eRS_AlphaFunc, alphaFunc);
}

void ClippingMaskState::Record()
{
    stencilRef = g_States.GetRenderState(eRS_StencilRef);
    stencilEnable = g_States.GetRenderState(eRS_StencilEnable);
    stencilFunc = g_States.GetRenderState(eRS_StencilFunc);
    stencilPass = g_States.GetRenderState(eRS_StencilPass);
    colourWriteEnable = g_States.GetRenderState(eRS_ColorWriteEnable);
    zWriteEnable = g_States.GetRenderState(eRS_ZWriteEnable);
    alphaTestEnable = g_States.GetRenderState(eRS_AlphaTestEnable);
    alphaRef = g_States.GetRenderState(eRS_AlphaRef);
    alphaFunc = g_States.GetRenderState(eRS_AlphaFunc);
}

void DrawTextItem(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth, float frameHeight,
                  int32_t alignment, bool wrap, int32_t wrapMode, float charSpacing, float lineSpacing,
                  float paragraphSpacing, FontEffectParams* effects, bool flag)
{
    const int32_t savedFont = GR_Text_Get_Font();
    // Raw values, put back at the end without a conversion through the setters.
    const uint32_t savedColour = Draw_Color, savedAlpha = Draw_Alpha;
    GR_Text_Set_Font(font);
    QFTWS_draw_set_colour(colour);
    QFTWS_draw_set_alpha(alpha);
    SetFont();

    // The frame's size is used in whole pixels.
    const float w = float(int32_t(frameWidth)), h = float(int32_t(frameHeight));
    TStringList lines;
    float blockW = 0.0f, blockH = 0.0f;
    Split_TextBlock_IDEstyle(text, lines, w, h, alignment, wrap, wrapMode, charSpacing, lineSpacing, paragraphSpacing,
                             blockW, blockH);
    // Two pixels of overflow are tolerated: in a frame 100 wide a block of 102 is drawn unclipped,
    // one of 103 is clipped. Unwrapped text is not clipped at all.
    const bool clip = wrap && (blockW > frameWidth + 2.0f || blockH > frameHeight + 2.0f);
    if (clip) PushFrameClip(frameWidth, frameHeight);
    // Drawn from (0, 0), the corner the frame quad starts at, so text and mask line up.
    GR_StringList_Draw_IDEstyle(0.0f, 0.0f, lines, charSpacing, 0.0f, frameWidth, effects, flag);
    if (clip) PopFrameClip(frameWidth, frameHeight);

    // Restores the selected id only; the resolved font stays the item's until the next SetFont.
    GR_Text_Set_Font(savedFont);
    Draw_Color = savedColour;
    Draw_Alpha = savedAlpha;
}

// Frees the memory without applying any state; both pointers return to null, so a later clip makes
// them anew.
void FreeClippingMaskStates()
{
    if (g_clippingMaskStack != nullptr) {
        for (ClippingMaskState* s = g_clippingMaskStack->first; s != nullptr;) {
            ClippingMaskState* next = s->next;
            delete s;
            s = next;
        }
        delete g_clippingMaskStack;
        g_clippingMaskStack = nullptr;
    }
    delete g_globalClippingMaskState;
    g_globalClippingMaskState = nullptr;
}
