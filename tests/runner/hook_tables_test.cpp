// The hook tables through which the libraries below the runner reach it, and the UI
// layers' table of the layer built-ins: a program that links the runner has every
// entry filled by the file that answers it, and an entry left empty stops the program
// instead of the call doing nothing.
#include <gtest/gtest.h>

#include "core/run_state.h"
#include "layers/ui_layer_hooks.h"
#include "runner/collision_queries.h"
#include "runner/event_state.h"
#include "runner/layer_element_draw.h"
#include "runner/run_command.h"
#include "ui/ui_layers.h"

namespace {

TEST(HookTables, TheRunnerAndTheUILayersFillEveryEntry)
{
    EXPECT_EQ(g_EventHooks.perform, &Perform_Event);
    EXPECT_EQ(g_EventHooks.performAll, &Perform_Event_All);
    EXPECT_EQ(g_InstanceCommandHooks.createDepth, &Command_Create_Depth);
    EXPECT_NE(g_InstanceCommandHooks.createLayer, nullptr);
    EXPECT_EQ(g_InstanceCommandHooks.destroy, &Command_Destroy);
    EXPECT_EQ(g_InstanceCommandHooks.draw, &DrawInstance);
    EXPECT_EQ(g_CollisionQueryHooks.meeting, &Command_IsMeeting);
    EXPECT_EQ(g_CollisionQueryHooks.empty, &Command_IsEmpty);
    EXPECT_EQ(g_CollisionQueryHooks.free, &Command_IsFree);
    EXPECT_EQ(g_UILayerHooks.getOffset, &UILayers_GetOffset);
    EXPECT_EQ(g_UILayerHooks.setOffset, &UILayers_SetOffset);
    EXPECT_EQ(g_UILayerHooks.layerShown, &UILayers_LayerShown);
    EXPECT_EQ(g_UILayerHooks.flexpanelNodeByName, &UILayers_FlexpanelNodeByName);
    EXPECT_EQ(g_UILayerHooks.moveElement, &UILayers_MoveElement);
    EXPECT_EQ(g_UILayerHooks.scaleText, &UILayers_ScaleText);
}

// Each case empties one entry in the dying child and calls through it; the console's
// message goes to standard output, so only the stop itself is checked.
struct EmptyEntry {
    const char* name;
    void (*call)();
};

TEST(HookTablesDeathTest, AnEmptyEntryStopsTheProgram)
{
    const EmptyEntry cases[] = {
        {"event", [] { g_EventHooks.perform = nullptr; EventPerform(nullptr, nullptr, EVENT_OTHER, 10); }},
        {"every instance's event", [] { g_EventHooks.performAll = nullptr; EventPerformAll(EVENT_OTHER, 10); }},
        {"create at a depth",
         [] { g_InstanceCommandHooks.createDepth = nullptr; InstanceCreateDepth(0, 0.0f, 0.0f, 0, nullptr, nullptr); }},
        {"destroy", [] { g_InstanceCommandHooks.destroy = nullptr; InstanceDestroy(nullptr); }},
        {"draw", [] { g_InstanceCommandHooks.draw = nullptr; InstanceDraw(nullptr); }},
        {"free place", [] { g_CollisionQueryHooks.free = nullptr; CollisionFree(nullptr, 0.0f, 0.0f); }},
        {"UI layer offset", [] { g_UILayerHooks.setOffset = nullptr; UILayerSetOffset(nullptr, false, 0.0f); }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the runtime's threads are running
    for (const EmptyEntry& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.call(), "");
    }
}

}  // namespace
