// The script-visible handle of a layer effect (EffectInstance, object kind 22) and the
// built-in effect object of filters (FilterHost, object kind 21), which draws a layer,
// or everything drawn before it, through the filter's shader and a temporary surface.
// The effect's parameters live as members of the effect object.
#pragma once

#include <cstdint>

#include "core/object_base.h"
#include "gfx/qf_matrix.h"

class EffectInfo;
struct Shader;
struct RValue;

constexpr int32_t OBJECT_KIND_FILTER_HOST = 21;
constexpr int32_t OBJECT_KIND_EFFECT_INSTANCE = 22;

extern int32_t g_CurrEffectID;                    // the id of the last instance made

class EffectInstance : public QFObjectBase {
public:
    QFObjectBase* m_pEffectObj;                   // filter host or script struct; kept alive by this
    EffectInfo* m_pInfo;                          // not owned
    int32_t m_id;
    int32_t m_lastStepped = -1;                   // effects-manager frame of the last step

    EffectInstance(QFObjectBase* effectObj, EffectInfo* info);
    ~EffectInstance() override = default;
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // One parameter member of the effect object from raw values of the type (1 float,
    // 2 int32, 3 byte, 4 sprite name): a single value below 2, an array from 2 on.
    void SetParam(const char* name, int32_t type, int32_t count, const void* data);
    void SetDefaultValues();
    RValue* GetVar(const char* name);             // the effect object's member, or null
    RValue* GetParamVar(const char* name);        // declared parameters only (made when missing)
    QFObjectBase* GetParamVars();                 // a new struct of every parameter's value
    void GetParamNames(RValue& out);              // out unchanged without parameters
    bool SetParamVar(const char* name, RValue* value);
    bool SetParamVars(QFObjectBase* source);

    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;
};

class FilterHost : public QFObjectBase {
public:
    Shader* m_pShader;
    EffectInfo* m_pInfo;                          // not owned
    int32_t m_tempSurface = -1;                   // the layer's surface between layer_begin and layer_end
    int64_t m_startTime = -1;                     // microseconds at the first step
    int64_t m_elapsed = 0;                        // microseconds from the first to the latest step
    int32_t m_commonHandles[6];                   // tw_vTime, tw_pTime, tw_pSurfaceDimensions,
                                                  // tw_pSurfaceTexelSize, tw_pCamOffset, tw_pPreMultiplyAlpha
    int32_t* m_pParamHandles = nullptr;           // per parameter: uniform handle or sampler index
    int32_t* m_pSizeHandles = nullptr;            // samplers' "<name>Dimensions", else -1
    int32_t* m_pTexelHandles = nullptr;           // samplers' "<name>TexelSize", else -1
    float m_savedWorld[16] = {};
    qfMatrix m_savedView, m_savedProj;

    FilterHost(Shader* shader, EffectInfo* info);
    ~FilterHost() override;
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    void Step();
    void LayerBegin();
    void LayerEnd();
    void RoomEnd();

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
};

// A float parameter's value as sent at `seconds`: with a time modulus m > 0 and v not 0
// nor NaN, the phase fmod(t, m / |v|) / (m / |v|), negated for a negative v; else v.
double TimeModulated(double value, float modulus, double seconds);
