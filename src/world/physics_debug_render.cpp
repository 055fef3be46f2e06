// The library's debug view through our primitives.
#include "world/physics_debug_render.h"

#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "world/physics_world.h"

namespace {

// Sets the colour for one call and puts the script's back after it.
class ColourScope {
public:
    explicit ColourScope(uint32_t colour) : m_saved(GR_Draw_Get_Color()) { QFTWS_draw_set_colour(colour); }
    ~ColourScope() { QFTWS_draw_set_colour(m_saved); }

private:
    uint32_t m_saved;
};

}  // namespace

uint32_t CPhysicsDebugRender::TranslateColour(const b2Color& colour)
{
    // x 256, held to 0..255: cut to 8 bits, a full component of 1.0 came out as 0 and the
    // library's red and green axes drew black. Below 1 the bytes are the same.
    auto byte = [](float c) {
        const float scaled = c * 256.0f;
        return scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
    };
    return GR_Draw_Create_Color(byte(colour.r), byte(colour.g), byte(colour.b));
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2 a = vertices[i], b = vertices[(i + 1) % count];
        GR_Draw_Line(a.x / s, a.y / s, b.x / s, b.y / s);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    for (int32 i = 2; i < count; ++i)
        GR_Draw_Triangle(vertices[0].x / s, vertices[0].y / s, vertices[i - 1].x / s, vertices[i - 1].y / s,
                         vertices[i].x / s, vertices[i].y / s, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    GR_Draw_Ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s,
                    (centre.y + radius) / s, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    GR_Draw_Ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s,
                    (centre.y + radius) / s, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    GR_Draw_Line(p1.x / s, p1.y / s, p2.x / s, p2.y / s);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const uint32_t saved = GR_Draw_Get_Color();
    const float s = m_pWorld->m_pixelToMetreScale;
    const b2Vec2 p = xf.p;
    const b2Vec2 x = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 y = p + 0.4f * xf.q.GetYAxis();
    QFTWS_draw_set_colour(0x0000FF);
    GR_Draw_Line(p.x / s, p.y / s, x.x / s, x.y / s);
    QFTWS_draw_set_colour(0xFF0000);
    GR_Draw_Line(p.x / s, p.y / s, y.x / s, y.y / s);
    QFTWS_draw_set_colour(saved);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour)
{
    // The library marks broad-phase pairs and centres with points: a small outline circle.
    ColourScope scope(TranslateColour(colour));
    const float s = m_pWorld->m_pixelToMetreScale;
    const float r = size * 0.5f;
    GR_Draw_Ellipse(p.x / s - r, p.y / s - r, p.x / s + r, p.y / s + r, true);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const std::array<uint8_t, 4>* colours,
                                        int32 count)
{
    // One outline per particle in its own colour; the drawing alpha is the script's.
    ColourScope scope(GR_Draw_Get_Color());
    const float s = m_pWorld->m_pixelToMetreScale;
    for (int32 i = 0; i < count; ++i) {
        QFTWS_draw_set_colour(GR_Draw_Create_Color(colours[i][0], colours[i][1], colours[i][2]));
        const b2Vec2 c = centres[i];
        GR_Draw_Ellipse((c.x - radius) / s, (c.y - radius) / s, (c.x + radius) / s, (c.y + radius) / s, true);
    }
}
