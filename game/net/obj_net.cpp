// obj_net: the game's one persistent object, which receives its asynchronous events.
// The save/load event answers the music folder's read-ahead of its next WAV file.
#include "music/music.h"
#include "net/net.h"

void tws_Object_obj_net_Other_72(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_net_Other_72", 1);
    Run(self, other, tws_Script_music_custom_loaded);
}
