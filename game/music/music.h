// The game's music and sound.
#pragma once

#include "support/game_support.h"

// Sounds of the game data file that the music and sound code names.
constexpr int kSndCoralHighway = 0;
constexpr int kSndNewRecord = 1;
constexpr int kSndNeonRush = 2;
constexpr int kSndFirstStage = 3;       // sounds 3 to 17: one track per stage position
constexpr int kStagePositions = 15;
constexpr int kSndSunsetDrive = 18;
constexpr int kSndMenu = 19;
constexpr int kSndEngineLoop = 26;
constexpr int kSndMenuMove = 30;
constexpr int kSndSirenLoop = 35;
constexpr int kSndRumbleLoop = 36;

constexpr int kChoiceCustom = 4;

// Sets the gain of a voice just started, unless it did not start (-1): the audio layer
// raises an id that names nothing as a script error (the game keeps audio errors
// raised), which would end the game whenever every voice is taken.
void SetNewVoiceGain(CInstance* self, CInstance* other, const QFRValue& voice, const QFRValue& gain);

DECLARE_SCRIPT(tws_Script_audio_init);
DECLARE_SCRIPT(tws_Script_stage_music);
DECLARE_SCRIPT(tws_Script_music_for_stage);
DECLARE_SCRIPT(tws_Script_music_menu_track);
DECLARE_SCRIPT(tws_Script_music_choice_name);
DECLARE_SCRIPT(tws_Script_music_play);
DECLARE_SCRIPT(tws_Script_music_switch);
DECLARE_SCRIPT(tws_Script_music_switch_soft);
DECLARE_SCRIPT(tws_Script_music_toggle);
DECLARE_SCRIPT(tws_Script_sfx_gain);
DECLARE_SCRIPT(tws_Script_sfx_play);
DECLARE_SCRIPT(tws_Script_sfx_toggle);
DECLARE_SCRIPT(tws_Script_audio_apply_volume);
DECLARE_SCRIPT(tws_Script_vol_bar);
DECLARE_SCRIPT(tws_Script_music_custom_scan);
DECLARE_SCRIPT(tws_Script_music_custom_active);
DECLARE_SCRIPT(tws_Script_music_custom_track);
DECLARE_SCRIPT(tws_Script_music_custom_advance);
DECLARE_SCRIPT(tws_Script_music_custom_free);
DECLARE_SCRIPT(tws_Script_music_custom_tick);
DECLARE_SCRIPT(tws_Script_music_wav_load);
