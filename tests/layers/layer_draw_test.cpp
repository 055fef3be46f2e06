// The layer walk of the room pass: Draw events in layer order, back to front, only
// for drawable instances on layers the pass selects.
#include <string>
#include <vector>

#include "draw/transforms.h"
#include "layer_fixture.h"
#include "runner/layer_draw.h"
#include "runner/loaded_objects.h"

namespace {

std::vector<std::pair<int32_t, float>> g_drawn;   // instance id, depth at the call

// Stands in for the compiled Draw event of object a. It records GR_Depth as well as the id, so the
// test also proves that the walk has set the depth to the instance's own before the call.
void Draw(CInstance* self, CInstance*) { g_drawn.emplace_back(self->i_id, GR_Depth); }

TEST_F(LayerRoom, RoomPassSendsDrawEventsBackToFront)
{
    CodeStateScope code;
    CompiledTable table({CodeEntry("tws_Object_a_Draw_0", Draw)});
    LoadedObjects objects({{"a", -1, {{EVENT_DRAW, 0, 0}}}, {"b", -1, {}}});
    ASSERT_TRUE(objects.Loaded());
    Run_Room = m_room;
    auto make = [&](int32_t object, float depth, uint32_t flags) {
        CInstance* i = MakeInstance(depth);
        i->m_pObject = objects.Object(object);
        i->m_Instflags |= flags;
        CLayerManager::AddInstance(m_room, i);
        return i;
    };
    CInstance* front = make(0, -5, INSTFLAG_VISIBLE);
    CInstance* back = make(0, 50, INSTFLAG_VISIBLE);
    make(0, 10, 0);                                   // not visible
    make(0, 10, INSTFLAG_VISIBLE | INSTFLAG_MARKED);  // being destroyed
    make(1, 20, INSTFLAG_VISIBLE);                    // no Draw event
    CInstance* ui = MakeInstance(0);
    ui->m_pObject = objects.Object(0);
    ui->m_Instflags |= INSTFLAG_VISIBLE;
    // The UI layer has depth 0, between the two instances expected from the room pass, so a pass
    // that ignored the layer type would show it in the first list.
    CLayerManager::AddInstanceToLayer(m_room, CLayerManager::AddLayer(m_room, 0, nullptr, LAYER_TYPE_UI_FLEX), ui);
    CLayer* hidden = CLayerManager::AddLayer(m_room, 30, nullptr);
    CInstance* onHidden = MakeInstance(30);
    onHidden->m_pObject = objects.Object(0);
    onHidden->m_Instflags |= INSTFLAG_VISIBLE;
    CLayerManager::AddInstanceToLayer(m_room, hidden, onHidden);
    // Hidden only after the instance was added. At depth 30 it would be drawn between 50 and -5 if
    // layer visibility were not checked.
    hidden->m_visible = false;

    g_drawn.clear();
    tagQFRECT all{0, 0, 640, 480};
    DrawRoomLayers(&all, LAYER_PASS_ROOM);
    EXPECT_EQ(g_drawn, (std::vector<std::pair<int32_t, float>>{{back->i_id, 50.0f}, {front->i_id, -5.0f}}));
    g_drawn.clear();
    DrawRoomLayers(&all, LAYER_PASS_GUI);
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_EQ(g_drawn[0].first, ui->i_id);
    // The global must not keep pointing at the fixture's room once the test is over.
    Run_Room = nullptr;
}

}  // namespace
