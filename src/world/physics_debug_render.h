// The library's debug view of a world, drawn through the drawing front end in
// room units. Each call keeps the script's drawing colour as it found it.
#pragma once

#include <array>
#include <cstdint>

#include <box2d/b2_draw.h>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}

    // Each of red, green and blue times 256, cut to 8 bits (so 1.0 gives 0).
    static uint32_t TranslateColour(const b2Color& colour);

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // The stock library has no particles, so nothing calls this; each colour is r, g, b, a
    // as the particle system keeps them.
    void DrawParticles(const b2Vec2* centres, float radius, const std::array<uint8_t, 4>* colours, int32 count);

private:
    CPhysicsWorld* m_pWorld;
};
