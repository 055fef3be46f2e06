// The view object: carried through every room from the boot room on, drawing after every
// other instance, it puts the screen filter over each frame (its overlay in the Draw
// event, its shader pass in post-draw).
#include "road/road.h"

#include "core/instance.h"
#include "script/variable_builtin.h"

namespace {

BuiltinVar b_persistent{"persistent"}, b_depth{"depth"};

constexpr double kFrontDepth = -100000;

void SetBuiltin(CInstance* self, const BuiltinVar& var, QFRValue value)
{
    Variable_SetBuiltIn_Direct(self, var.id(), ARRAY_INDEX_NO_INDEX, &value);
}

}  // namespace

void tws_Object_obj_view_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_view_Create_0", 1);
    SetBuiltin(self, b_persistent, true);
    SetBuiltin(self, b_depth, kFrontDepth);
}

void tws_Object_obj_view_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_view_Draw_0", 1);
    Run(self, other, tws_Script_video_overlay_draw);
}

void tws_Object_obj_view_Draw_77(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_view_Draw_77", 1);
    Run(self, other, tws_Script_video_post_draw);
}
