// The collector's proxies seen from their owners: a camera, a layer, a time source,
// a sprite and every data structure that outlives the end of every object (the
// proxy freed while still attached) forgets the proxy and what it kept alive, so
// letting go afterwards (detaching or being destroyed) touches nothing freed. The
// address sanitizer reports any such touch. Run again under TW_GC_STRESS and
// TW_GC_VERIFY (suite.cmake).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/gc.h"
#include "core/layer_elements.h"
#include "core/object_base.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "draw/camera.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "sequence/time_source.h"
#include "support/gc_support.h"

namespace {

QFRValue& Callback(CInstance*, CInstance*, QFRValue& result, int, QFRValue**) { return result; }

// A fresh method value: a collected object only a proxy keeps alive.
RValue Method()
{
    RValue method;
    SetUndefined(&method);
    QFSetScriptRef(&method, Callback, nullptr);
    return method;
}

RValue Struct() { return ObjectValue(NewStruct()); }

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

bool HoldsObject(const RValue& v) { return v.Kind() == VALUE_OBJECT; }

struct OwnerCase {
    const char* name;
    std::function<void()> attach;                 // the owner stores a collected value: its proxy is made
    std::function<bool()> forgot;                 // the owner holds no link to the proxy or what it kept
    std::function<void()> letGo;                  // the owner detaches the proxy, or is destroyed
};

// A data structure that stores a fresh struct, and has forgot once its proxy pointer is null.
OwnerCase Structure(const char* name, std::function<void(RValue*)> store, DS_GCProxy* const& proxy,
                    std::function<void()> letGo)
{
    return {name, [store] { RValue v = Struct(); store(&v); }, [&proxy] { return proxy == nullptr; }, std::move(letGo)};
}

class GCProxyOwners : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }
};

TEST_F(GCProxyOwners, OwnersOutlivingEveryObjectForgetTheirFreedProxy)
{
    auto camera = std::make_unique<CCamera>();
    auto layer = std::make_unique<CLayer>();
    std::unique_ptr<CConfigurableTimeSource> source;
    CSprite keptSprite;
    auto sprite = std::make_unique<CSprite>();
    CDS_List list;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    auto grid = std::make_unique<CDS_Grid>(2, 2);
    const OwnerCase cases[] = {
        {"camera, destroyed",
         [&] {
             RValue m = Method();
             ASSERT_TRUE(camera->SetUpdateScript(&m));
         },
         [&] { return !HoldsObject(*camera->GetUpdateScript()); }, [&] { camera.reset(); }},
        {"layer, destroyed",
         [&] {
             RValue m = Method(), effect = Struct();
             layer->SetEndScript(&m);
             layer->SetEffect(&effect);
         },
         [&] {
             return layer->m_pProxy == nullptr && !HoldsObject(layer->m_endScript) && !HoldsObject(layer->m_effect);
         },
         [&] { layer.reset(); }},
        {"time source, destroyed",
         [&] {
             RValue m = Method();
             source = std::make_unique<CConfigurableTimeSource>(nullptr, 1.0, TIMESOURCE_UNITS_FRAMES, &m, nullptr, -1,
                                                                TIMESOURCE_EXPIRY_AFTER);
         },
         [&] { return source->m_proxy == nullptr && source->m_callback.Kind() == VALUE_UNSET; },
         [&] { source.reset(); }},
        {"sprite, settings dropped", [&] { keptSprite.Set_NineSliceData(new CNineSliceData); },
         [&] { return keptSprite.i_gcproxy == nullptr && keptSprite.Get_NineSliceData() == nullptr; },
         [&] { keptSprite.Set_NineSliceData(nullptr); }},
        {"sprite, destroyed", [&] { sprite->Set_NineSliceData(new CNineSliceData); },
         [&] { return sprite->i_gcproxy == nullptr; }, [&] { sprite.reset(); }},
        Structure("list, cleared", [&](RValue* v) { list.Add(v); }, list.m_pProxy, [&] { list.Clear(); }),
        Structure("map, cleared", [&](RValue* v) { RValue k = Number(1); map.Add(&k, v); }, map.m_pProxy,
                  [&] { map.Clear(); }),
        Structure("stack, cleared", [&](RValue* v) { stack.Push(v); }, stack.m_pProxy, [&] { stack.Clear(); }),
        Structure("queue, cleared", [&](RValue* v) { queue.Enqueue(v); }, queue.m_pProxy, [&] { queue.Clear(); }),
        Structure("priority, cleared", [&](RValue* v) { RValue p = Number(1); priority.Add(v, &p); },
                  priority.m_pProxy, [&] { priority.Clear(); }),
        Structure("grid, destroyed", [&](RValue* v) { grid->Set(1, 1, v); }, grid->m_pProxy, [&] { grid.reset(); }),
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.attach();
        CollectAcrossGenerations();               // the proxy ages like any root
        FreeEveryObject();                        // the game's end, with the owner still alive
        EXPECT_TRUE(c.forgot());
        c.letGo();
        MakeGlobalRoot();                         // the next case's, and the fixture's own end
    }
}

}  // namespace
