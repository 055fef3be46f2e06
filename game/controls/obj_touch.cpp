// obj_touch's Draw GUI event: the on-screen buttons over everything else.
#include "controls/controls.h"

void tws_Object_obj_touch_Draw_64(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_touch_Draw_64", 1);
    Run(self, other, tws_Script_touch_draw);
}
