// Animation curves: a curve is named channels of points; a channel samples its
// points into a polyline (linear, centripetal Catmull-Rom or cubic Bezier) that it
// rebuilds when it or a point changed, and evaluates by interpolating along it.
// The curve registry numbers the curves of the game data and those scripts make.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/sequence.h"

enum : int32_t { eAnimCurveType_Linear = 0, eAnimCurveType_CatmullRom = 1, eAnimCurveType_Bezier = 2 };

class CCurvePoint : public CSequenceBaseClass {
public:
    float m_x = 0.0f;                             // position, by convention 0 to 1
    float m_value = 0.0f;
    float m_inX = 0.0f, m_inValue = 0.0f;         // in-handle offset (Bezier)
    float m_outX = 0.0f, m_outValue = 0.0f;       // out-handle offset (Bezier)

    CCurvePoint();
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    char* m_name = nullptr;                       // owned copy
    int32_t m_type = eAnimCurveType_Linear;
    int32_t m_iterations = 16;
    int32_t m_numPoints = 0;
    CCurvePoint** m_points = nullptr;             // memory-manager block
    int32_t m_numCachedPoints = 0;
    int32_t m_cachedPointsCapacity = 0;
    CCachedPoint* m_cachedPoints = nullptr;       // memory-manager block

    CAnimCurveChannel();
    ~CAnimCurveChannel() override;

    float Evaluate(float x);
    const CCachedPoint* GetCachedPoints(int32_t& count);
    bool NeedsRegen();
    void Refresh();                               // rebuilds the cache when it is stale
    void UpdateCachedPoints(bool extend, bool clampX, bool normalise);
    void ComputeCatmullRom(bool extend, bool clampX, bool normalise);
    void ComputeBezier();
    CCachedPoint* AllocNewCachedPoint();
    void ScrubCachedPoints() { m_numCachedPoints = 0; }
    void SetPointCount(int32_t count);            // new entries null
    void SetPoint(int32_t index, CCurvePoint* point);

    void UpdateDirtiness() override;
    bool Mark4GC(uint32_t* map, int count) override;
};

class CAnimCurve : public CSequenceBaseClass {
public:
    int32_t m_id = -1;                            // registry slot, -1 when not registered
    char* m_name = nullptr;                       // owned copy
    int32_t m_numChannels = 0;
    CAnimCurveChannel** m_channels = nullptr;     // memory-manager block
    bool m_createdInIDE = false;                  // from the game data: scripts cannot destroy it

    CAnimCurve();
    ~CAnimCurve() override;

    void SetChannelCount(int32_t count);          // new entries null
    // Appends channel curveChannel's cached points to a track's row, stretched over
    // length frames from start and their values times scale.
    void Evaluate(CSequenceParameterTrack* track, int curveChannel, int row, float start, float length, float scale);
    void SetChannel(int32_t index, CAnimCurveChannel* channel);

    void UpdateDirtiness() override;
    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void PreFree() override;
};

class CAnimCurveManager {
public:
    int32_t m_numCurves = 0;                      // live count
    int32_t m_maxCurves = 0;                      // slot count
    CAnimCurve** m_curves = nullptr;              // memory-manager block; null for a free slot

    CAnimCurveManager() = default;
    ~CAnimCurveManager() { Clean(); }
    CAnimCurveManager(const CAnimCurveManager&) = delete;
    CAnimCurveManager& operator=(const CAnimCurveManager&) = delete;

    CAnimCurve* GetNewCurve();
    void FreeCurve(CAnimCurve* curve);
    CAnimCurve* GetCurveFromID(int32_t id) const;
    CAnimCurve* GetCurveFromName(const char* name) const;
    bool IsLiveCurve(const CAnimCurve* curve) const;
    void Clean();
    // Sets both counts to n and the slot array to n empty slots (the chunk loader).
    // Curves registered at run time (track curves of sequences read before the chunk,
    // curves scripts made) keep their objects and move to slots past the n.
    void Reset(int32_t n);
    // Empties the slot of a curve that is going away; false when no slot holds it.
    bool Unregister(CAnimCurve* curve);
};

extern CAnimCurveManager g_AnimCurveManager;

// Give an existing object the class and shared prototype of a curve point, a channel or
// a curve, as their constructors do.
void JS_CurvePointObjectConstructor(QFObjectBase* obj);
void JS_AnimCurveChannelObjectConstructor(QFObjectBase* obj);
void JS_AnimCurveObjectConstructor(QFObjectBase* obj);

double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float alpha);
