// scr_music: the music's initialiser.
#include "music/music.h"

namespace {

// Running the unit's script only binds audio_init; calling that function is what sets the starting
// volumes (0.8 and 0.9), turns sfx_on on and puts -1 in music_inst.
GameVar v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"}, v_music_inst{"music_inst"},
    v_audio_init{"audio_init"};

}  // namespace

QFRValue& tws_Script_audio_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_audio_init", 1);
    SetGlobal(v_vol_music, 0.8);
    SetGlobal(v_vol_sfx, 0.9);
    SetGlobal(v_sfx_on, true);
    SetGlobal(v_music_inst, -1);
    return result;
}

QFRValue& tws_GlobalScript_scr_music(SCRIPT_PARAMS)
{
    BindGlobal(v_audio_init, tws_Script_audio_init);
    return result;
}
