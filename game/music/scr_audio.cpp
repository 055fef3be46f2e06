// scr_audio: which music plays and how it is started, switched and stopped; sound
// effects at the effect volume and the volume bars; the player's own music folder and
// the WAV reader for its files.
//
// Sounds are the game data file's sounds by index; a custom track is a stream (Ogg or
// MP3) or a buffer sound (WAV) made from the player's file, one at a time.
#include "music/music.h"

#include "foundation/foundation.h"

namespace {

GameFunc f_audio_play_sound{"audio_play_sound"}, f_audio_is_playing{"audio_is_playing"},
    f_audio_stop_all{"audio_stop_all"}, f_audio_stop_sound{"audio_stop_sound"},
    f_audio_sound_gain{"audio_sound_gain"}, f_audio_create_stream{"audio_create_stream"},
    f_audio_destroy_stream{"audio_destroy_stream"}, f_audio_free_buffer_sound{"audio_free_buffer_sound"},
    f_audio_create_buffer_sound{"audio_create_buffer_sound"}, f_buffer_load{"buffer_load"},
    f_buffer_get_size{"buffer_get_size"}, f_buffer_peek{"buffer_peek"}, f_buffer_delete{"buffer_delete"},
    f_buffer_create{"buffer_create"}, f_buffer_copy{"buffer_copy"}, f_file_find_first{"file_find_first"},
    f_file_find_next{"file_find_next"}, f_file_find_close{"file_find_close"}, f_filename_ext{"filename_ext"},
    f_file_exists{"file_exists"},
    f_string_lower{"string_lower"}, f_irandom{"irandom"}, f_is_array{"is_array"}, f_array_length{"array_length"},
    f_array_push{"array_push"}, f_string{"string"}, f_clamp{"clamp"}, f_round{"round"};

GameVar v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"}, v_music_inst{"music_inst"},
    v_music_on{"music_on"}, v_music_choice{"music_choice"}, v_cur_stage{"cur_stage"}, v_eng{"eng"},
    v_custom_dir{"custom_dir"}, v_custom_files{"custom_files"}, v_custom_idx{"custom_idx"},
    v_custom_snd{"custom_snd"}, v_custom_buf{"custom_buf"}, v_custom_is_stream{"custom_is_stream"},
    v_custom_stalled{"custom_stalled"};

GameVar v_audio_init{"audio_init"}, v_stage_music{"stage_music"}, v_music_for_stage{"music_for_stage"},
    v_music_menu_track{"music_menu_track"}, v_music_choice_name{"music_choice_name"}, v_music_play{"music_play"},
    v_music_switch{"music_switch"}, v_music_switch_soft{"music_switch_soft"}, v_music_toggle{"music_toggle"},
    v_sfx_gain{"sfx_gain"}, v_sfx_play{"sfx_play"}, v_sfx_toggle{"sfx_toggle"},
    v_audio_apply_volume{"audio_apply_volume"}, v_vol_bar{"vol_bar"}, v_music_custom_scan{"music_custom_scan"},
    v_music_custom_active{"music_custom_active"}, v_music_custom_track{"music_custom_track"},
    v_music_custom_advance{"music_custom_advance"}, v_music_custom_free{"music_custom_free"},
    v_music_custom_tick{"music_custom_tick"}, v_music_wav_load{"music_wav_load"};

constexpr int kBufferFixed = 0;
constexpr int kBufferU16 = 3;
constexpr int kBufferS16 = 4;
constexpr int kBufferU32 = 5;
constexpr int kAudioMono = 0;
constexpr int kAudioStereo = 1;

constexpr double kRiff = 0x46464952;   // "RIFF"
constexpr double kWave = 0x45564157;   // "WAVE"
constexpr double kFmt = 0x20746d66;    // "fmt "
constexpr double kData = 0x61746164;   // "data"
constexpr int kWavHeaderBytes = 44;
constexpr int kFmtFieldsBytes = 16;    // the fields read lie in a chunk's first 16 bytes
constexpr int kRateMin = 8000;         // the rates a buffer sound may have
constexpr int kRateMax = 48000;

QFRValue Sound(int index) { return AssetRef(kAssetSound, index); }

QFRValue Playing(CInstance* self, CInstance* other, const QFRValue& what)
{
    return Call(self, other, f_audio_is_playing, what);
}

QFRValue CustomCount(CInstance* self, CInstance* other)
{
    const QFRValue files = Global(v_custom_files);
    if (!bool(Call(self, other, f_is_array, files))) return QFRValue(0);
    return Call(self, other, f_array_length, files);
}

bool IsWav(CInstance* self, CInstance* other, const QFRValue& path)
{
    return Call(self, other, f_string_lower, Call(self, other, f_filename_ext, path)) == Str(".wav");
}

QFRValue Peek(CInstance* self, CInstance* other, const QFRValue& buffer, const QFRValue& at, int type)
{
    return Call(self, other, f_buffer_peek, buffer, at, type);
}

}  // namespace

void SetNewVoiceGain(CInstance* self, CInstance* other, const QFRValue& voice, const QFRValue& gain)
{
    if (voice < QFRValue(0)) return;
    Call(self, other, f_audio_sound_gain, voice, gain, 0);
}

// ---------------------------------------------------------------- music choice and playback

QFRValue& tws_Script_audio_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_audio_init", 1);
    SetGlobal(v_vol_music, 0.8);
    SetGlobal(v_vol_sfx, 0.9);
    SetGlobal(v_sfx_on, true);
    SetGlobal(v_music_inst, -1);
    SetGlobal(v_custom_stalled, false);
    return result;
}

// Only the whole numbers 0 to 14 name a stage position; anything else gives the first track.
QFRValue& tws_Script_stage_music(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_music", 1);
    const QFRValue stage = Arg(argc, args, 0);
    for (int i = 0; i < kStagePositions; ++i) {
        if (stage == QFRValue(i)) return result = Sound(kSndFirstStage + i);
    }
    return result = Sound(kSndFirstStage);
}

QFRValue& tws_Script_music_for_stage(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_for_stage", 1);
    const QFRValue stage = Arg(argc, args, 0), choice = Global(v_music_choice);
    if (choice == QFRValue(1)) return result = Sound(kSndCoralHighway);
    if (choice == QFRValue(2)) return result = Sound(kSndSunsetDrive);
    if (choice == QFRValue(3)) return result = Sound(kSndNeonRush);
    frame.line = 2;
    if (choice == QFRValue(kChoiceCustom)) {
        const QFRValue custom = Run(self, other, tws_Script_music_custom_track);
        if (custom >= QFRValue(0)) return result = custom;
    }
    frame.line = 3;
    return result = Run(self, other, tws_Script_stage_music, stage);
}

QFRValue& tws_Script_music_menu_track(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_menu_track", 1);
    if (Global(v_music_choice) == QFRValue(0)) return result = Sound(kSndMenu);
    return result = Run(self, other, tws_Script_music_for_stage, Global(v_cur_stage));
}

// The fixed tracks' titles are the same in every language.
QFRValue& tws_Script_music_choice_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_choice_name", 1);
    const QFRValue choice = Global(v_music_choice);
    if (choice == QFRValue(1)) return result = Str("CORAL HIGHWAY");
    if (choice == QFRValue(2)) return result = Str("SUNSET DRIVE");
    if (choice == QFRValue(3)) return result = Str("NEON RUSH");
    frame.line = 2;
    if (choice == QFRValue(kChoiceCustom)) {
        return result = Run(self, other, tws_Script_L, "pick_custom") + Str(" (") +
                        Call(self, other, f_string, CustomCount(self, other)) + Str(")");
    }
    return result = Run(self, other, tws_Script_L, "pick_stage");
}

// A track that already sounds is left alone, so menu music runs on from screen to screen.
QFRValue& tws_Script_music_play(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_play", 1);
    const QFRValue sound = Arg(argc, args, 0);
    QFRValue loop = ArgOr(argc, args, 1, QFRValue(true));
    if (!bool(Global(v_music_on))) return result;
    frame.line = 2;
    // The player's files play once each; the custom tick starts the next.
    if (bool(Run(self, other, tws_Script_music_custom_active)) && sound == Global(v_custom_snd)) loop = QFRValue(false);
    frame.line = 3;
    if (bool(Playing(self, other, sound))) return result;
    frame.line = 4;
    SetGlobal(v_music_inst, Call(self, other, f_audio_play_sound, sound, 1, loop));
    SetNewVoiceGain(self, other, Global(v_music_inst), Global(v_vol_music));
    return result;
}

// Stops everything, effects and race loops included, and starts the track afresh.
QFRValue& tws_Script_music_switch(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_switch", 1);
    const QFRValue sound = Arg(argc, args, 0), loop = ArgOr(argc, args, 1, QFRValue(true));
    Call(self, other, f_audio_stop_all);
    SetGlobal(v_music_inst, -1);
    frame.line = 2;
    Run(self, other, tws_Script_music_play, sound, loop);
    return result;
}

// Stops only the music voice, so the engine loop and effects go on.
QFRValue& tws_Script_music_switch_soft(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_switch_soft", 1);
    const QFRValue sound = Arg(argc, args, 0), loop = ArgOr(argc, args, 1, QFRValue(true));
    const QFRValue inst = Global(v_music_inst);
    if (inst >= QFRValue(0) && bool(Playing(self, other, inst))) Call(self, other, f_audio_stop_sound, inst);
    SetGlobal(v_music_inst, -1);
    frame.line = 2;
    Run(self, other, tws_Script_music_play, sound, loop);
    return result;
}

// Switching on starts nothing: the caller starts the music it wants.
QFRValue& tws_Script_music_toggle(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_toggle", 1);
    SetGlobal(v_music_on, !bool(Global(v_music_on)));
    if (!bool(Global(v_music_on))) {
        Call(self, other, f_audio_stop_all);
        SetGlobal(v_music_inst, -1);
    }
    return result = Global(v_music_on);
}

// ---------------------------------------------------------------- effects and volume

QFRValue& tws_Script_sfx_gain(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sfx_gain", 1);
    return result = bool(Global(v_sfx_on)) ? Global(v_vol_sfx) : QFRValue(0);
}

// The effect volume is read when the effect starts; no voice is made without gain.
QFRValue& tws_Script_sfx_play(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sfx_play", 1);
    const QFRValue sound = Arg(argc, args, 0), priority = ArgOr(argc, args, 1, QFRValue(5)),
                   loop = ArgOr(argc, args, 2, QFRValue(false));
    const QFRValue gain = Run(self, other, tws_Script_sfx_gain);
    if (gain <= QFRValue(0)) return result = -1;
    frame.line = 2;
    const QFRValue voice = Call(self, other, f_audio_play_sound, sound, priority, loop);
    SetNewVoiceGain(self, other, voice, gain);
    return result = voice;
}

// Switching effects off silences the race's looping effects; others run to their end.
QFRValue& tws_Script_sfx_toggle(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sfx_toggle", 1);
    SetGlobal(v_sfx_on, !bool(Global(v_sfx_on)));
    if (!bool(Global(v_sfx_on))) {
        for (const int loop : {kSndEngineLoop, kSndSirenLoop, kSndRumbleLoop}) {
            if (bool(Playing(self, other, Sound(loop)))) Call(self, other, f_audio_stop_sound, Sound(loop));
        }
        SetGlobal(v_eng, -1);
    }
    return result = Global(v_sfx_on);
}

QFRValue& tws_Script_audio_apply_volume(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_audio_apply_volume", 1);
    const QFRValue inst = Global(v_music_inst);
    if (inst >= QFRValue(0) && bool(Playing(self, other, inst)))
        Call(self, other, f_audio_sound_gain, inst, Global(v_vol_music), 0);
    return result;
}

// Ten characters, "*" for each tenth of the value (rounded half to even), "-" for the rest.
QFRValue& tws_Script_vol_bar(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vol_bar", 1);
    const QFRValue n = Call(self, other, f_round, Call(self, other, f_clamp, Arg(argc, args, 0), 0, 1) * 10);
    QFRValue bar = Str("");
    for (int i = 0; i < 10; ++i) bar = bar + (QFRValue(i) < n ? Str("*") : Str("-"));
    return result = bar;
}

// ---------------------------------------------------------------- the player's music folder

// Ogg, WAV and MP3 files directly in the folder, in a new shuffled order. A new scan
// lets the tick try a folder again that it gave up.
QFRValue& tws_Script_music_custom_scan(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_scan", 1);
    QFRValue files = Array(self, other);
    SetGlobal(v_custom_files, files);
    SetGlobal(v_custom_idx, -1);
    SetGlobal(v_custom_stalled, false);
    const QFRValue dir = Global(v_custom_dir);
    if (dir == Str("")) return result;
    frame.line = 2;
    for (const char* mask : {"*.ogg", "*.wav", "*.mp3"}) {
        QFRValue name = Call(self, other, f_file_find_first, dir + Str("/") + Str(mask), 0);
        while (!(name == Str(""))) {
            Call(self, other, f_array_push, files, dir + Str("/") + name);
            name = Call(self, other, f_file_find_next);
        }
        Call(self, other, f_file_find_close);
    }
    frame.line = 3;
    const QFRValue count = Call(self, other, f_array_length, files);
    for (QFRValue j = count - 1; j >= QFRValue(1); j = j - 1) {
        const QFRValue k = Call(self, other, f_irandom, j);
        const QFRValue swap = Index(files, j);
        SetIndex(files, j, Index(files, k));
        SetIndex(files, k, swap);
    }
    frame.line = 4;
    Run(self, other, tws_Script_dev_log,
        Str("Eigene Musik: ") + Call(self, other, f_string, count) + Str(" Dateien in ") + dir);
    return result;
}

QFRValue& tws_Script_music_custom_active(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_active", 1);
    return result = Global(v_music_choice) == QFRValue(kChoiceCustom) && CustomCount(self, other) >= QFRValue(1);
}

QFRValue& tws_Script_music_custom_track(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_track", 1);
    if (Global(v_custom_snd) >= QFRValue(0)) return result = Global(v_custom_snd);
    return result = Run(self, other, tws_Script_music_custom_advance);
}

// Tries each file once, from the one after the current, until one makes a sound.
QFRValue& tws_Script_music_custom_advance(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_advance", 1);
    const QFRValue n = CustomCount(self, other);
    if (n == QFRValue(0)) return result = -1;
    for (QFRValue tries = 0; tries < n; tries = tries + 1) {
        frame.line = 2;
        SetGlobal(v_custom_idx, (Global(v_custom_idx) + 1) % n);
        const QFRValue path = Index(Global(v_custom_files), Global(v_custom_idx));
        Run(self, other, tws_Script_music_custom_free);
        frame.line = 3;
        QFRValue sound;
        if (IsWav(self, other, path)) {
            sound = Run(self, other, tws_Script_music_wav_load, path);
            SetGlobal(v_custom_is_stream, false);
        } else {
            // A file gone since the scan is skipped without asking the audio layer, which
            // raises a missing file as a script error (the game keeps audio errors raised).
            sound = bool(Call(self, other, f_file_exists, path)) ? Call(self, other, f_audio_create_stream, path)
                                                                 : QFRValue(-1);
            SetGlobal(v_custom_is_stream, true);
        }
        frame.line = 4;
        if (sound >= QFRValue(0)) {
            SetGlobal(v_custom_snd, sound);
            Run(self, other, tws_Script_dev_log, Str("Eigene Musik: spiele ") + path);
            return result = sound;
        }
        Run(self, other, tws_Script_dev_log, Str("Eigene Musik: UEBERSPRUNGEN (Format) ") + path);
    }
    return result = -1;
}

// The sound goes before its buffer: the buffer cannot be deleted while a sound uses it.
QFRValue& tws_Script_music_custom_free(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_free", 1);
    const QFRValue sound = Global(v_custom_snd);
    if (sound >= QFRValue(0)) {
        if (bool(Playing(self, other, sound))) Call(self, other, f_audio_stop_sound, sound);
        if (bool(Global(v_custom_is_stream))) Call(self, other, f_audio_destroy_stream, sound);
        else Call(self, other, f_audio_free_buffer_sound, sound);
        SetGlobal(v_custom_snd, -1);
    }
    frame.line = 2;
    const QFRValue buffer = Global(v_custom_buf);
    if (buffer >= QFRValue(0)) {
        Call(self, other, f_buffer_delete, buffer);
        SetGlobal(v_custom_buf, -1);
    }
    return result;
}

// In a race: the next file when the current one has ended. When no file of the list
// loads, the folder is given up until it is scanned again, rather than retried in every
// step: each try reads every refused WAV file whole again (a 52 MB one takes longer than
// a frame) and logs its skip lines, and the race would stall.
QFRValue& tws_Script_music_custom_tick(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_custom_tick", 1);
    if (!bool(Run(self, other, tws_Script_music_custom_active)) || !bool(Global(v_music_on))) return result;
    if (Global(v_custom_stalled) == QFRValue(true)) return result;
    frame.line = 2;
    const QFRValue current = Global(v_custom_snd);
    if (current >= QFRValue(0) && bool(Playing(self, other, current))) return result;
    frame.line = 3;
    const QFRValue sound = Run(self, other, tws_Script_music_custom_advance);
    if (sound < QFRValue(0)) {
        SetGlobal(v_custom_stalled, true);
        return result;
    }
    frame.line = 4;
    SetGlobal(v_music_inst, Call(self, other, f_audio_play_sound, sound, 1, false));
    SetNewVoiceGain(self, other, Global(v_music_inst), Global(v_vol_music));
    return result;
}

// ---------------------------------------------------------------- WAV files

// A buffer sound over a 16-bit PCM WAV file's data chunk, or -1. On success the file's
// bytes stay in a fixed buffer, handed over in global.custom_buf, for as long as the
// sound lives.
QFRValue& tws_Script_music_wav_load(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_music_wav_load", 1);
    const QFRValue path = Arg(argc, args, 0);
    const QFRValue loaded = Call(self, other, f_buffer_load, path);
    if (loaded < QFRValue(0)) return result = -1;
    frame.line = 2;
    // Buffer sounds need a fixed buffer; buffer_load gives a growable one.
    const QFRValue size = Call(self, other, f_buffer_get_size, loaded);
    const QFRValue buffer = Call(self, other, f_buffer_create, size, kBufferFixed, 1);
    Call(self, other, f_buffer_copy, loaded, 0, size, buffer, 0);
    Call(self, other, f_buffer_delete, loaded);
    frame.line = 3;
    if (size < QFRValue(kWavHeaderBytes) || !(Peek(self, other, buffer, 0, kBufferU32) == QFRValue(kRiff)) ||
        !(Peek(self, other, buffer, 8, kBufferU32) == QFRValue(kWave))) {
        Call(self, other, f_buffer_delete, buffer);
        return result = -1;
    }
    frame.line = 4;
    QFRValue format = 0, channels = 0, rate = 0, bits = 0, data_at = -1, data_length = 0;
    for (QFRValue p = 12; p + 8 <= size;) {
        const QFRValue id = Peek(self, other, buffer, p, kBufferU32), length = Peek(self, other, buffer, p + 4, kBufferU32);
        // A "fmt " chunk too short for its fields would be read into the next chunk.
        if (id == QFRValue(kFmt) && length >= QFRValue(kFmtFieldsBytes)) {
            format = Peek(self, other, buffer, p + 8, kBufferU16);
            channels = Peek(self, other, buffer, p + 10, kBufferU16);
            rate = Peek(self, other, buffer, p + 12, kBufferU32);
            bits = Peek(self, other, buffer, p + 22, kBufferU16);
        } else if (id == QFRValue(kData)) {
            data_at = p + 8;
            data_length = length;
        }
        p = p + 8 + length + length % QFRValue(2);
    }
    frame.line = 5;
    if (!(format == QFRValue(1)) || !(bits == QFRValue(16)) || data_at < QFRValue(0) || channels < QFRValue(1) ||
        channels > QFRValue(2)) {
        Call(self, other, f_buffer_delete, buffer);
        return result = -1;
    }
    // What the audio layer would refuse is refused here: the layer raises a script error
    // for it (the game keeps audio errors raised), and a 96 kHz or empty file in the
    // player's folder would end the game instead of being skipped.
    if (rate < QFRValue(kRateMin) || rate > QFRValue(kRateMax) || data_length <= QFRValue(0) ||
        data_at + data_length > size) {
        Call(self, other, f_buffer_delete, buffer);
        return result = -1;
    }
    frame.line = 6;
    const QFRValue sound = Call(self, other, f_audio_create_buffer_sound, buffer, kBufferS16, rate, data_at,
                                data_length, channels == QFRValue(2) ? kAudioStereo : kAudioMono);
    if (sound < QFRValue(0)) {
        Call(self, other, f_buffer_delete, buffer);
        return result = -1;
    }
    SetGlobal(v_custom_buf, buffer);
    return result = sound;
}

QFRValue& tws_GlobalScript_scr_audio(SCRIPT_PARAMS)
{
    BindGlobal(v_audio_init, tws_Script_audio_init);
    BindGlobal(v_stage_music, tws_Script_stage_music);
    BindGlobal(v_music_for_stage, tws_Script_music_for_stage);
    BindGlobal(v_music_menu_track, tws_Script_music_menu_track);
    BindGlobal(v_music_choice_name, tws_Script_music_choice_name);
    BindGlobal(v_music_play, tws_Script_music_play);
    BindGlobal(v_music_switch, tws_Script_music_switch);
    BindGlobal(v_music_switch_soft, tws_Script_music_switch_soft);
    BindGlobal(v_music_toggle, tws_Script_music_toggle);
    BindGlobal(v_sfx_gain, tws_Script_sfx_gain);
    BindGlobal(v_sfx_play, tws_Script_sfx_play);
    BindGlobal(v_sfx_toggle, tws_Script_sfx_toggle);
    BindGlobal(v_audio_apply_volume, tws_Script_audio_apply_volume);
    BindGlobal(v_vol_bar, tws_Script_vol_bar);
    BindGlobal(v_music_custom_scan, tws_Script_music_custom_scan);
    BindGlobal(v_music_custom_active, tws_Script_music_custom_active);
    BindGlobal(v_music_custom_track, tws_Script_music_custom_track);
    BindGlobal(v_music_custom_advance, tws_Script_music_custom_advance);
    BindGlobal(v_music_custom_free, tws_Script_music_custom_free);
    BindGlobal(v_music_custom_tick, tws_Script_music_custom_tick);
    BindGlobal(v_music_wav_load, tws_Script_music_wav_load);
    return result;
}
