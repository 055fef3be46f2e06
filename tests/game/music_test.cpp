// Music choice, playback, effects and volume bars of the booted game. The game runs
// without audio, so the audio built-ins the music code calls are replaced by a recorder:
// a small model of voices (play, is-playing, stop, stop all, gain) that writes down
// every action, and the tests compare those sequences with the expected ones.
// vol_bar's expected texts come from Python (tests/data/game/make_vol_bar_cases.py).
// The WAV reader of the player's music folder reads the files of tests/data/game/wav/
// (sox, Python's wave module, and layouts put together chunk by chunk:
// make_wav_cases.py); the buffer sound it asks for is recorded with a CRC-32 of the
// bytes it covers, which must be Python's frames of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "game_fixture.h"
#include "music/music.h"
#include "platform/shell.h"
#include "script/code_function.h"
#include "support/suite_paths.h"

namespace {

// Runs the game's music scripts against fake audio built-ins that all write to one global
// recorder, g_audio. SetUp swaps the fakes in by name, resets the recorder and runs audio_init;
// TearDown puts the kept originals back. A test sets script globals, calls a script and compares
// the text from Taken(), which drains the recorded calls, so a drain left out carries earlier
// calls into the next comparison. Effects that make no audio call are read back from globals such
// as music_inst and custom_buf. CustomMusic adds the state of the player's folder to the same
// fixture.
GameVar v_music_on{"music_on"}, v_music_choice{"music_choice"}, v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"},
    v_sfx_on{"sfx_on"}, v_music_inst{"music_inst"}, v_cur_stage{"cur_stage"}, v_eng{"eng"},
    v_custom_files{"custom_files"}, v_custom_snd{"custom_snd"}, v_custom_buf{"custom_buf"},
    v_custom_is_stream{"custom_is_stream"};
// These built-ins are not in kFakes, so they work on the game's real buffers: a test that has a
// WAV file loaded must see its buffer deleted, or it outlives the test.
GameFunc f_buffer_delete{"buffer_delete"}, f_buffer_exists{"buffer_exists"}, f_buffer_create{"buffer_create"};

// ---------------------------------------------------------------- the recorder

struct Voice {
    int sound;
    bool loop;
};

// The state behind the fakes. A voice stays in the map until a stop call or the test itself
// removes it; nothing ends with time, so a test erases voices to play the end of a track.
struct Recorder {
    std::map<int, Voice> voices;
    // Counts up through stops as well, so a restarted track has a new id and cannot be mistaken
    // for the old voice.
    int next = 100000;
    // Starts well above the sound indexes the tests use, so a stream shows in the texts as s200 or
    // later.
    int nextStream = 200;
    bool noVoice = false;                         // every voice taken: plays give -1
    // One text for each action, in call order. FakeIsPlaying adds none, so expected sequences do
    // not depend on how often a script asks whether a voice plays.
    std::vector<std::string> calls;
} g_audio;

constexpr int kSoundRefType = 0x01000002;   // reference type of a sound

// A sound reference names a sound; a number names a voice.
bool IsSound(const RValue& value) { return value.kind == VALUE_REF && RefType(value) == kSoundRefType; }
// Keeps the low 24 bits of the value, which hold the index. It means something for a reference
// alone; on a plain number it would read bits of the double.
int SoundIndex(const RValue& value) { return int(uint32_t(value.v64) & 0xFFFFFF); }
// Gives "s19" for a reference to sound 19 and "v100000" for voice 100000, so the texts show
// whether a script addressed a sound or a single voice.
std::string Name(RValue* args, int i)
{
    if (IsSound(args[i])) return "s" + std::to_string(SoundIndex(args[i]));
    return "v" + std::to_string(QFGetInt32(args, i));
}
// Stream formatting drops trailing zeros: 0.8 gives "0.8" and 1.0 gives "1", where std::to_string
// would give "0.800000". It keeps six significant digits, enough for the sample rates used here.
std::string Number(double x)
{
    std::ostringstream text;
    text << x;
    return text.str();
}

// Takes sound, priority and loop flag from arguments 0 to 2. A refused play returns before an id
// is drawn, so it stores no voice and does not shift the ids of later plays.
void FakePlay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (g_audio.noVoice) {
        g_audio.calls.push_back("play " + Name(args, 0) + " refused");
        SetReal(&result, -1);
        return;
    }
    const int id = g_audio.next++;
    g_audio.voices[id] = {SoundIndex(args[0]), QFGetReal(args, 2) > 0.5};
    g_audio.calls.push_back("play " + Name(args, 0) + " " + Number(QFGetReal(args, 1)) + " " +
                            (QFGetReal(args, 2) > 0.5 ? "loop" : "once"));
    SetReal(&result, id);
}

// Finds the voices a call addresses: for a sound reference all voices playing that sound, for a
// number the one voice with that id, or none. The ids are collected first because FakeStop erases
// from the map, which would invalidate an iterator still walking it.
std::vector<int> Selected(RValue* args)
{
    std::vector<int> ids;
    for (const auto& [id, voice] : g_audio.voices) {
        if (IsSound(args[0]) ? voice.sound == SoundIndex(args[0]) : id == QFGetInt32(args, 0)) ids.push_back(id);
    }
    return ids;
}

// An id that names no voice, -1 included, counts as not playing and gives 0.
void FakeIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, Selected(args).empty() ? 0 : 1);
}

// The call is written down before the lookup, so stopping something that no longer plays still
// shows. That is how the tests can tell that a script leaves an ended voice alone.
void FakeStop(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_audio.calls.push_back("stop " + Name(args, 0));
    for (int id : Selected(args)) g_audio.voices.erase(id);
}

// The id counter is left as it is: after voices 100000 and 100001, the first play that follows
// gets 100002.
void FakeStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_audio.calls.push_back("stop_all");
    g_audio.voices.clear();
}

// Does not look the voice up, so a gain sent to a voice that did not start would appear as "gain
// v-1 ..." and break the comparison.
void FakeGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_audio.calls.push_back("gain " + Name(args, 0) + " " + Number(QFGetReal(args, 1)));
}

// A buffer sound: its format, rate, place and mode, and the CRC-32 of the bytes it covers.
void FakeBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 1, 2 and 5 are the format, the rate and the channel mode; they are written down
    // below without a check.
    const int buffer = QFGetInt32(args, 0), offset = QFGetInt32(args, 3), length = QFGetInt32(args, 4);
    IBuffer* data = GetIBuffer(buffer);
    uLong crc = 0;
    // Both numbers are known to be non-negative when they are cast, and two such ints add up to
    // less than 2^32, so the sum cannot wrap. A range past the buffer's end is not read and leaves
    // the CRC at 0.
    if (data != nullptr && offset >= 0 && length >= 0 && uint32_t(offset) + uint32_t(length) <= data->m_Size)
        crc = crc32(0, data->m_pData + offset, uInt(length));
    // The order of these fields is relied on twice: one test compares the whole line, another
    // takes it apart field by field at the blanks.
    g_audio.calls.push_back("buffer_sound " + Number(QFGetReal(args, 1)) + " " + Number(QFGetReal(args, 2)) + " " +
                            std::to_string(offset) + " " + std::to_string(length) + " " +
                            Number(QFGetReal(args, 5)) + " " + std::to_string(crc) + " " +
                            (data != nullptr && data->m_Type == eBuffer_Format_Fixed ? "fixed" : "not fixed"));
    // A plain number, not a reference, so a later play of this sound is written as "play v7".
    SetReal(&result, 7);
}

// Streams of the player's files: a new sound for each, none for a path naming "bad".
void FakeStream(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = QFGetString(args, 0);
    // Logged before the outcome is decided, so failed tries show too. For a path without a slash
    // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    g_audio.calls.push_back("stream " + path.substr(path.rfind('/') + 1));
    // The search covers the whole path: a folder with "bad" in its name would make all its files
    // fail.
    if (path.find("bad") != std::string::npos) {
        SetReal(&result, -1);
        return;
    }
    result = MakeRef(kSoundRefType, g_audio.nextStream++);
}

// Voices playing the stream stay in the map; ending them is left to the stop calls.
void FakeDestroyStream(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_audio.calls.push_back("destroy " + Name(args, 0));
}

// SetUp walks this table, so an entry here is all it takes to replace another built-in. The name
// must be one the runner has registered, or SetUp fails.
const std::map<std::string, TRoutine> kFakes = {
    {"audio_create_stream", FakeStream}, {"audio_destroy_stream", FakeDestroyStream},
    {"audio_play_sound", FakePlay},   {"audio_is_playing", FakeIsPlaying},
    {"audio_stop_sound", FakeStop},   {"audio_stop_all", FakeStopAll},
    {"audio_sound_gain", FakeGain},   {"audio_create_buffer_sound", FakeBufferSound},
};

// Base of the tests in this file. GoogleTest makes a new fixture object for each test, so
// m_originals starts empty and covers just that test's replacements.
class Music : public GameFixture {
protected:
    void SetUp() override
    {
        for (const auto& [name, fake] : kFakes) {
            int id = -1;
            // A fatal failure here skips the test body, but TearDown still runs and restores the
            // built-ins replaced up to then.
            ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
            const char* registered = nullptr;
            TRoutine original = nullptr;
            int arguments = 0;
            // The original must be fetched before Function_Replace. The other way round the fake
            // would be kept as the original, and TearDown would leave it installed.
            Code_Function_GET_the_function(id, &registered, &original, &arguments);
            m_originals[name] = original;
            Function_Replace(name.c_str(), fake);
        }
        // Starts the ids again at 100000 and 200, the numbers the expected texts are written with.
        g_audio = Recorder{};
        SetGlobal(v_music_on, true);
        SetGlobal(v_music_choice, 0);
        SetGlobal(v_cur_stage, 0);
        SetGlobal(v_eng, -1);
        SetGlobal(v_custom_files, Array(Self(), Self()));
        SetGlobal(v_custom_snd, -1);
        // Comes after the replacements so that it cannot reach the real audio built-ins. Several
        // tests compare Taken() without draining it first, so they also rely on this call
        // recording nothing.
        Script(tws_Script_audio_init);
    }
    void TearDown() override
    {
        // Walks the kept originals rather than kFakes, so a SetUp that stopped half way is undone
        // exactly as far as it got.
        for (const auto& [name, original] : m_originals) Function_Replace(name.c_str(), original);
    }

    // The recorded actions since the last call, one per line.
    static std::string Taken()
    {
        std::string text;
        for (const std::string& call : g_audio.calls) text += call + "\n";
        // Only the texts are dropped. The voices stay, so what was playing goes on playing for the
        // next script call.
        g_audio.calls.clear();
        return text;
    }

    // The kind is checked because a plain -1 would otherwise pass for a sound: the low bits of
    // that double are zero, which SoundIndex reads as sound 0, a real track.
    static int SoundOf(const QFRValue& value)
    {
        EXPECT_TRUE(IsSound(value)) << "not a sound";
        return SoundIndex(value);
    }
    // A value that is not a string may convert to a null pointer, and a std::string must not be
    // built from one.
    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "";
    }

private:
    std::map<std::string, TRoutine> m_originals;
};

QFRValue SoundRef(int index) { return AssetRef(kAssetSound, index); }

// ---------------------------------------------------------------- music choice

TEST_F(Music, StageMusicIsOneTrackPerStagePositionAndTheFirstForAnythingElse)
{
    // Positions 0 to 14 give track position + 3: 0 gives 3, 7 gives 10, 14 gives 17. Outside that
    // range the answer is 3, and 2.5 is not rounded to a neighbouring position but gives 3 as
    // well.
    const std::pair<QFRValue, int> cases[] = {
        {QFRValue(0), 3}, {QFRValue(1), 4}, {QFRValue(7), 10}, {QFRValue(14), 17}, {QFRValue(15), 3},
        {QFRValue(-1), 3}, {QFRValue(2.5), 3}, {Undefined(), 3},
    };
    for (const auto& [stage, expected] : cases) EXPECT_EQ(SoundOf(Script(tws_Script_stage_music, stage)), expected);
    // Called without an argument the script answers as for undefined.
    EXPECT_EQ(SoundOf(Script(tws_Script_stage_music)), 3);
}

TEST_F(Music, EachChoiceGivesItsTracksAndName)
{
    // The menu track is asked for without an argument, so its stage has to come from this global.
    // It is set to the same stage 5 that music_for_stage is given.
    SetGlobal(v_cur_stage, 5);
    struct Case {
        int choice, race, menu;
        const char* name;
    };
    // Stage 5 has track 5 + 3 = 8. Choice 4 with an empty list and the unknown choice 7 fall back
    // to that track in the menu too, whereas choice 0 has its own menu track, 19.
    const Case cases[] = {
        {0, 8, 19, "MATCHING THE STAGE"}, {1, 0, 0, "CORAL HIGHWAY"}, {2, 18, 18, "SUNSET DRIVE"},
        {3, 2, 2, "NEON RUSH"},           {4, 8, 8, "OWN MUSIC (0)"}, {7, 8, 8, "MATCHING THE STAGE"},
    };
    for (const Case& c : cases) {
        SetGlobal(v_music_choice, c.choice);
        EXPECT_EQ(SoundOf(Script(tws_Script_music_for_stage, 5)), c.race) << c.choice;
        EXPECT_EQ(SoundOf(Script(tws_Script_music_menu_track)), c.menu) << c.choice;
        EXPECT_EQ(Text(Script(tws_Script_music_choice_name)), c.name) << c.choice;
    }
    // Asking for tracks and names must not start or stop anything.
    EXPECT_EQ(Taken(), "");
}

TEST_F(Music, ALoadedCustomSoundOutlivesAnEmptiedList)
{
    // SetUp left custom_files empty. The loaded sound still wins: the answer is 1, not stage 0's
    // or stage 5's own track.
    SetGlobal(v_music_choice, kChoiceCustom);
    SetGlobal(v_custom_snd, SoundRef(1));
    EXPECT_EQ(SoundOf(Script(tws_Script_music_for_stage, 5)), 1);
}

// ---------------------------------------------------------------- playback

TEST_F(Music, PlayStartsATrackOnceAndLeavesItAlone)
{
    Script(tws_Script_music_play, SoundRef(19));
    EXPECT_EQ(Taken(), "play s19 1 loop\ngain v100000 0.8\n");
    EXPECT_EQ(Global(v_music_inst).val, 100000);
    // The volume is changed so that the second play would show if it did anything: it neither
    // starts a voice nor sends the new gain.
    SetGlobal(v_vol_music, 0.3);
    Script(tws_Script_music_play, SoundRef(19), false);
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(Global(v_music_inst).val, 100000);
}

TEST_F(Music, SwitchStopsEverythingAndStartsAfresh)
{
    // The effect takes voice 100000 and the music 100001, which is why the first switch starts
    // voice 100002.
    Script(tws_Script_sfx_play, SoundRef(26), 2, true);
    Script(tws_Script_music_play, SoundRef(19));
    Taken();
    // Undefined for the loop argument means the default, which is to loop; an explicit false plays
    // the track once.
    Script(tws_Script_music_switch, SoundRef(5), Undefined());
    EXPECT_EQ(Taken(), "stop_all\nplay s5 1 loop\ngain v100002 0.8\n");
    Script(tws_Script_music_switch, SoundRef(1), false);
    EXPECT_EQ(Taken(), "stop_all\nplay s1 1 once\ngain v100003 0.8\n");
}

TEST_F(Music, SoftSwitchStopsOnlyTheMusicVoice)
{
    // The effect is started first so that it and the music have different, known ids: 100000 must
    // survive the soft switch and 100001 must be stopped.
    Script(tws_Script_sfx_play, SoundRef(26), 2, true);
    Script(tws_Script_music_play, SoundRef(19));
    Taken();
    Script(tws_Script_music_switch_soft, SoundRef(2));
    EXPECT_EQ(Taken(), "stop v100001\nplay s2 1 loop\ngain v100002 0.8\n");
    EXPECT_EQ(g_audio.voices.count(100000), 1u) << "the engine loop goes on";
    // A music voice that has ended is not stopped again.
    g_audio.voices.erase(100002);
    Script(tws_Script_music_switch_soft, SoundRef(3));
    EXPECT_EQ(Taken(), "play s3 1 loop\ngain v100003 0.8\n");
}

TEST_F(Music, WithMusicOffNothingStartsButSwitchesStillStop)
{
    Script(tws_Script_music_play, SoundRef(19));
    Taken();
    SetGlobal(v_music_on, false);
    Script(tws_Script_music_play, SoundRef(4));
    EXPECT_EQ(Taken(), "");
    // With music off a soft switch does half its work: the old voice is stopped and music_inst
    // goes to -1, but the new track is not played.
    Script(tws_Script_music_switch_soft, SoundRef(4));
    EXPECT_EQ(Taken(), "stop v100000\n");
    EXPECT_EQ(Global(v_music_inst).val, -1);
    // The full switch stops everything without asking whether music plays, so the call shows even
    // though no voice is left.
    Script(tws_Script_music_switch, SoundRef(4));
    EXPECT_EQ(Taken(), "stop_all\n");
}

TEST_F(Music, ToggleTwiceLeavesMusicOnAndSilent)
{
    Script(tws_Script_music_play, SoundRef(19));
    Taken();
    // Each toggle returns the new state. Switching off makes the one stop_all; switching on again
    // starts no track, so two calls leave a single line and music_inst stays at -1.
    EXPECT_FALSE(bool(Script(tws_Script_music_toggle)));
    EXPECT_TRUE(bool(Script(tws_Script_music_toggle)));
    EXPECT_EQ(Taken(), "stop_all\n");
    EXPECT_EQ(Global(v_music_inst).val, -1);
    EXPECT_TRUE(g_audio.voices.empty());
}

TEST_F(Music, TheCustomTrackPlaysOnceEvenWhenLoopingIsAsked)
{
    SetGlobal(v_music_choice, kChoiceCustom);
    QFRValue files = Array(Self(), Self(), "/music/a.ogg");
    SetGlobal(v_custom_files, files);
    SetGlobal(v_custom_snd, SoundRef(1));
    // No loop argument is passed, which loops any other track. The player's own file must come to
    // an end, because the tick starts the next file when the voice has stopped playing.
    Script(tws_Script_music_switch, Script(tws_Script_music_for_stage, 0));
    EXPECT_EQ(Taken(), "stop_all\nplay s1 1 once\ngain v100000 0.8\n");
}

// ---------------------------------------------------------------- effects and volume

TEST_F(Music, EffectsPlayAtTheEffectVolumeOrNotAtAll)
{
    // Without further arguments an effect gets priority 5 and plays once; the call below gives
    // priority 2 and a loop.
    EXPECT_EQ(Script(tws_Script_sfx_play, SoundRef(30)).val, 100000);
    EXPECT_EQ(Taken(), "play s30 5 once\ngain v100000 0.9\n");
    Script(tws_Script_sfx_play, SoundRef(26), 2, true);
    EXPECT_EQ(Taken(), "play s26 2 loop\ngain v100001 0.9\n");
    // Volume 0 and effects switched off are tested apart: the volume goes back to 0.5 before
    // sfx_on is cleared, so the gain of 0 comes from the switch. Neither case may reach the play
    // call.
    SetGlobal(v_vol_sfx, 0);
    EXPECT_EQ(Script(tws_Script_sfx_play, SoundRef(30)).val, -1);
    SetGlobal(v_vol_sfx, 0.5);
    SetGlobal(v_sfx_on, false);
    EXPECT_EQ(Script(tws_Script_sfx_gain).val, 0);
    EXPECT_EQ(Script(tws_Script_sfx_play, SoundRef(30)).val, -1);
    EXPECT_EQ(Taken(), "");
}

TEST_F(Music, SwitchingEffectsOffSilencesTheRaceLoopsOnly)
{
    // Sounds 26 and 36 loop as voices 100000 and 100001; sound 25 plays once as voice 100002 and
    // must be the one left over.
    for (int sound : {26, 36, 25}) Script(tws_Script_sfx_play, SoundRef(sound), 2, sound != 25);
    // Stands for the engine's voice, which is the loop of sound 26. Once that is stopped the id is
    // stale, so the toggle has to set it back to -1.
    SetGlobal(v_eng, 100000);
    Taken();
    EXPECT_FALSE(bool(Script(tws_Script_sfx_toggle)));
    EXPECT_EQ(Taken(), "stop s26\nstop s36\n");
    EXPECT_EQ(Global(v_eng).val, -1);
    EXPECT_EQ(g_audio.voices.size(), 1u) << "the crash runs to its end";
    EXPECT_TRUE(bool(Script(tws_Script_sfx_toggle)));
    EXPECT_EQ(Taken(), "");
}

TEST_F(Music, TheMusicVolumeReachesOnlyAPlayingMusicVoice)
{
    Script(tws_Script_audio_apply_volume);
    EXPECT_EQ(Taken(), "");
    Script(tws_Script_music_play, SoundRef(19));
    Taken();
    SetGlobal(v_vol_music, 0.4);
    Script(tws_Script_audio_apply_volume);
    EXPECT_EQ(Taken(), "gain v100000 0.4\n");
    // The voice has ended but music_inst still holds 100000, so the script has to ask whether it
    // plays before it sends a gain.
    g_audio.voices.clear();
    Script(tws_Script_audio_apply_volume);
    EXPECT_EQ(Taken(), "");
}

TEST_F(Music, VolumeBarsMatchPythonsHalfToEvenRounding)
{
    std::ifstream cases(std::string(TW_TEST_DATA) + "/game/vol_bar_cases.txt");
    ASSERT_TRUE(cases) << "tests/data/game/vol_bar_cases.txt";
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double value = 0;
        std::string bar;
        // Reading stops at a blank, so a bar in the case file must not contain one. In
        // half-to-even rounding a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        fields >> value >> bar;
        EXPECT_EQ(Text(Script(tws_Script_vol_bar, value)), bar) << value;
    }
}

// ---------------------------------------------------------------- the player's folder

GameVar v_custom_dir{"custom_dir"}, v_custom_idx{"custom_idx"}, v_dev_mode{"dev_mode"}, v_dev_file{"dev_file"};

// A list of the player's files. A name under /m/ is a file made for it in the save area:
// the files are there, as the scan found them.
QFRValue Files(std::initializer_list<std::string> paths)
{
    QFRValue files = Array(GameFixture::Self(), GameFixture::Self());
    int i = 0;
    for (std::string path : paths) {
        // rfind with position 0 tests for a prefix: "/m/one.ogg" becomes that path under the save
        // area and is written with one byte. Any other path is listed as given, and its file is
        // the caller's to make.
        if (path.rfind("/m/", 0) == 0) {
            path = GameFixture::SaveArea() + path;
            std::filesystem::create_directories(GameFixture::SaveArea() + "/m");
            std::ofstream(path) << "x";
        }
        QFRValue text;
        QFCreateString(&text, path.c_str());
        SetIndex(files, QFRValue(i++), text);
    }
    return files;
}

// Adds the state of the player's folder: choice set to the player's files, nothing loaded, no
// buffer held.
class CustomMusic : public Music {
protected:
    void SetUp() override
    {
        // Must come first, since it sets the music choice to 0 and runs audio_init; the values
        // below would otherwise be overwritten.
        Music::SetUp();
        SetGlobal(v_music_choice, kChoiceCustom);
        // One before the first entry, so the first advance begins with file 0.
        SetGlobal(v_custom_idx, -1);
        SetGlobal(v_custom_is_stream, true);
        SetGlobal(v_custom_buf, -1);
    }
    void TearDown() override
    {
        // Cleared before Music::TearDown brings the real built-ins back: the stream references
        // were made up by the recorder and name nothing in the real audio layer.
        SetGlobal(v_custom_snd, -1);
        SetGlobal(v_custom_files, Array(Self(), Self()));
        SetGlobal(v_music_choice, 0);
        Music::TearDown();
    }
};

// Ogg, WAV and MP3 files directly in the folder, shuffled; subfolders and other files
// are left out.
TEST_F(CustomMusic, TheScanListsTheOggWavAndMp3FilesOfTheFolder)
{
    const std::string dir = SaveArea() + "/own_music";
    std::filesystem::create_directories(dir + "/inner");
    // One byte is enough because the scan goes by folder and extension and does not read the
    // contents.
    for (const char* name : {"a.ogg", "b.wav", "c.mp3", "inner/d.ogg", "notes.txt"}) std::ofstream(dir + "/" + name) << "x";
    QFRValue text;
    QFCreateString(&text, dir.c_str());
    SetGlobal(v_custom_dir, text);
    Script(tws_Script_music_custom_scan);
    const QFRValue files = Global(v_custom_files);
    // A set, because the scan shuffles its list. That there are no more than three files follows
    // from the "(3)" in the name below.
    std::set<std::string> found;
    for (int i = 0; i < 3; ++i) found.insert(Text(Index(files, i)));
    EXPECT_EQ(found, (std::set<std::string>{dir + "/a.ogg", dir + "/b.wav", dir + "/c.mp3"}));
    EXPECT_EQ(Text(Script(tws_Script_music_choice_name)), "OWN MUSIC (3)");
    EXPECT_TRUE(bool(Script(tws_Script_music_custom_active)));
    SetGlobal(v_custom_dir, Str(""));
    Script(tws_Script_music_custom_scan);
    EXPECT_FALSE(bool(Script(tws_Script_music_custom_active)));
    std::filesystem::remove_all(dir);
}

// Every advance tries each file once, a file that failed before too, and logs each
// failure: the list is a fixed order of tries, not a record of past failures.
TEST_F(CustomMusic, AFailedFileIsTriedAndLoggedOnEveryAdvance)
{
    const std::string dir = SaveArea() + "/own_music_skip";
    std::filesystem::create_directories(dir);
    for (const char* name : {"bad.mp3", "good.mp3"}) std::ofstream(dir + "/" + name) << "x";
    QFRValue text;
    QFCreateString(&text, dir.c_str());
    SetGlobal(v_custom_dir, text);
    const QFRValue devMode = Global(v_dev_mode), devFile = Global(v_dev_file);
    SetGlobal(v_dev_mode, true);
    SetGlobal(v_dev_file, Str(""));
    Script(tws_Script_music_custom_scan);
    // Makes the start the same for either shuffled order: whether bad.mp3 comes first or second,
    // this advance ends with good.mp3 loaded.
    Script(tws_Script_music_custom_advance);
    Taken();
    // From good.mp3 each advance wraps to bad.mp3, fails, and goes on to good.mp3: two tries each,
    // eight in four advances.
    for (int i = 0; i < 4; ++i) Script(tws_Script_music_custom_advance);
    std::istringstream calls(Taken());
    std::string tried;
    for (std::string call; std::getline(calls, call);)
        if (call.rfind("stream ", 0) == 0) tried += call.substr(7) + " ";
    EXPECT_EQ(tried, "bad.mp3 good.mp3 bad.mp3 good.mp3 bad.mp3 good.mp3 bad.mp3 good.mp3 ");
    std::ifstream in(SaveArea() + "/" + Text(Global(v_dev_file)));
    int skips = 0;
    for (std::string line; std::getline(in, line);)
        skips += line.find("Eigene Musik: UEBERSPRUNGEN (Format) " + dir + "/bad.mp3") != std::string::npos;
    // At least four, as the advance before the loop logs a fifth when the shuffle put bad.mp3
    // first.
    EXPECT_GE(skips, 4) << "one line for each failed try";
    std::filesystem::remove(SaveArea() + "/" + Text(Global(v_dev_file)));
    SetGlobal(v_dev_mode, devMode);
    SetGlobal(v_dev_file, devFile);
    Script(tws_Script_music_custom_free);
    SetGlobal(v_custom_dir, Str(""));
    Script(tws_Script_music_custom_scan);
    std::filesystem::remove_all(dir);
}

// Each advance releases the current sound first and tries the files in order, wrapping.
TEST_F(CustomMusic, AdvanceWrapsAndSkipsFilesThatMakeNoSound)
{
    SetGlobal(v_custom_files, Files({"/m/one.ogg", "/m/bad.ogg", "/m/three.ogg"}));
    // With nothing loaded, asking for the track loads file 0. The second call below finds it
    // loaded and opens no stream.
    EXPECT_EQ(SoundOf(Script(tws_Script_music_custom_track)), 200);
    EXPECT_EQ(Taken(), "stream one.ogg\n");
    EXPECT_EQ(SoundOf(Script(tws_Script_music_custom_track)), 200) << "the loaded sound is kept";
    // From index 0 the tries are file 1, which fails, and file 2, which loads as 201. The failed
    // try uses up no stream number.
    EXPECT_EQ(SoundOf(Script(tws_Script_music_custom_advance)), 201);
    EXPECT_EQ(Taken(), "destroy s200\nstream bad.ogg\nstream three.ogg\n");
    EXPECT_EQ(Global(v_custom_idx).val, 2);
    // Index 2 is the last of three, so the next try is (2 + 1) % 3 = 0, the first file again.
    EXPECT_EQ(SoundOf(Script(tws_Script_music_custom_advance)), 202);
    EXPECT_EQ(Taken(), "destroy s201\nstream one.ogg\n");
}

// A file that has gone since the scan is skipped as one that makes no sound, without
// asking the audio layer (which raises a missing file as a script error).
TEST_F(CustomMusic, AFileGoneSinceTheScanIsSkipped)
{
    SetGlobal(v_custom_files, Files({"/m/gone.ogg", "/m/two.ogg"}));
    // Files() has just created this file; removing it now leaves the list naming a file that is no
    // longer there.
    std::filesystem::remove(SaveArea() + "/m/gone.ogg");
    EXPECT_EQ(SoundOf(Script(tws_Script_music_custom_advance)), 200);
    EXPECT_EQ(Taken(), "stream two.ogg\n");
    EXPECT_EQ(Global(v_custom_idx).val, 1);
}

// At the end of a file the next one plays, once; when none loads the folder is given up
// after one pass rather than retried in every step.
TEST_F(CustomMusic, TheTickStartsTheNextFileWhenOneEnds)
{
    SetGlobal(v_custom_files, Files({"/m/one.ogg", "/m/two.ogg"}));
    // The inner call runs first and loads the file, which is why "stream one.ogg" stands before
    // "stop_all".
    Script(tws_Script_music_switch, Script(tws_Script_music_for_stage, 0));
    EXPECT_EQ(Taken(), "stream one.ogg\nstop_all\nplay s200 1 once\ngain v100000 0.8\n");
    Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "") << "still playing";
    // Plays the end of the track: the voice is gone, while music_inst still holds its id.
    g_audio.voices.clear();
    Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "destroy s200\nstream two.ogg\nplay s201 1 once\ngain v100001 0.8\n");
    EXPECT_EQ(Global(v_music_inst).val, 100001);

    // With music off, an ended voice must not make the tick load the next file.
    SetGlobal(v_music_on, false);
    g_audio.voices.clear();
    Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "");
    SetGlobal(v_music_on, true);

    // The list is replaced while index 1 and stream 201 are current. The tick releases 201, wraps
    // to index 0 and tries both files once.
    SetGlobal(v_custom_files, Files({"/m/bad1.ogg", "/m/bad2.ogg"}));
    Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "destroy s201\nstream bad1.ogg\nstream bad2.ogg\n");
    for (int step = 0; step < 3; ++step) Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "") << "given up after one pass";
}

// While a file plays the tick reads nothing; when it has ended, the tick loads the next
// file, a WAV file, reading it whole in that step, and plays it once.
TEST_F(CustomMusic, TheNextWavFileIsReadWhenThePlayingOneEnds)
{
    const std::string wav = SaveArea() + "/two.wav";
    std::filesystem::copy_file(std::string(TW_TEST_DATA) + "/game/wav/stereo_44100.wav", wav,
                               std::filesystem::copy_options::overwrite_existing);
    SetGlobal(v_custom_files, Files({"/m/one.ogg", wav}));
    Script(tws_Script_music_switch, Script(tws_Script_music_for_stage, 0));
    Taken();
    // Counts the existing buffers among the first 256 indexes. An equal count before and after the
    // ticks shows that the WAV file was not loaded early.
    auto buffers = [] {
        int n = 0;
        for (int i = 0; i < 256; ++i) n += bool(Call(GameFixture::Self(), GameFixture::Self(), f_buffer_exists, i));
        return n;
    };
    const int before = buffers();
    for (int step = 0; step < 3; ++step) Script(tws_Script_music_custom_tick);
    EXPECT_EQ(Taken(), "") << "nothing is started while the file plays";
    EXPECT_EQ(buffers(), before) << "and nothing is read";
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    g_audio.voices.clear();
    Script(tws_Script_music_custom_tick);
    std::istringstream calls(Taken());
    std::string destroy, sound, mode, fixed;
    double format = 0, rate = 0, channels = 0;
    size_t offset = 0, length = 0;
    unsigned long crc = 0;
    // The first line, the release of the old stream, is taken whole; the buffer sound's fields are
    // then read one by one, and what remains is kept in rest.
    std::getline(calls, destroy);
    calls >> sound >> format >> rate >> offset >> length >> channels >> crc >> fixed;
    EXPECT_EQ(destroy + " " + sound + " " + fixed, "destroy s200 buffer_sound fixed");
    // Fatal, because the CRC below reads the file's bytes at this offset and length and must not
    // run past their end.
    ASSERT_LE(offset + length, bytes.size());
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()) + offset, uInt(length)))
        << "the sound covers the file's own bytes";
    std::string rest((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    // The WAV sound is the number 7 from FakeBufferSound, so it is played as v7, and once, like a
    // streamed file.
    EXPECT_NE(rest.find("play v7 1 once"), std::string::npos) << rest;
    Script(tws_Script_music_custom_free);
    std::filesystem::remove(wav);
}

TEST_F(CustomMusic, ACapitalWavExtensionGoesToTheWavReader)
{
    std::filesystem::copy_file(std::string(TW_TEST_DATA) + "/game/wav/mono_22050.wav", SaveArea() + "/MONO.WAV",
                               std::filesystem::copy_options::overwrite_existing);
    SetGlobal(v_custom_files, Files({SaveArea() + "/MONO.WAV"}));
    // 7 can come only from the buffer sound; a stream would have given a reference from 200 up.
    EXPECT_EQ(Script(tws_Script_music_custom_advance).val, 7);
    EXPECT_FALSE(bool(Global(v_custom_is_stream)));
    EXPECT_GE(Global(v_custom_buf).val, 0);
    Taken();
    // The buffer is real and TearDown does not delete it, so it is deleted here and the global set
    // to -1 so that it no longer names a deleted buffer.
    Call(Self(), Self(), f_buffer_delete, Global(v_custom_buf));
    SetGlobal(v_custom_buf, -1);
}

// ---------------------------------------------------------------- WAV files

// The files a player's folder may hold lie where the game's file layer lets it read:
// the save area.
std::string SaveAreaCopy(const std::string& file)
{
    const std::string dir = GameFixture::SaveArea() + "/wav_cases";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(TW_TEST_DATA) + "/game/wav/" + file, dir + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
    return dir + "/" + file;
}

QFRValue TextValue(const std::string& text)
{
    QFRValue value;
    QFCreateString(&value, text.c_str());
    return value;
}

TEST_F(Music, WavFilesAreReadAsPythonsWaveReadsThem)
{
    std::ifstream cases(std::string(TW_TEST_DATA) + "/game/wav_cases.txt");
    ASSERT_TRUE(cases) << "tests/data/game/wav_cases.txt";
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file;
        int accepted = 0, channels = 0, rate = 0, offset = 0, length = 0;
        unsigned long crc = 0;
        fields >> file >> accepted >> channels >> rate >> offset >> length >> crc;
        // Reset for each file, so that the -1 expected after a refusal cannot be hidden by the
        // buffer of the file before.
        SetGlobal(v_custom_buf, -1);
        const QFRValue sound = Script(tws_Script_music_wav_load, TextValue(SaveAreaCopy(file)));
        const QFRValue buffer = Global(v_custom_buf);
        if (accepted == 1) {
            EXPECT_EQ(sound.val, 7) << file;
            // The channel argument is a mode, not a count: 1 for two channels, 0 otherwise.
            const std::string mode = channels == 2 ? "1" : "0";
            EXPECT_EQ(Taken(), "buffer_sound 4 " + std::to_string(rate) + " " + std::to_string(offset) + " " +
                                   std::to_string(length) + " " + mode + " " + std::to_string(crc) + " fixed\n")
                << file;
            ASSERT_GE(buffer.val, 0) << file;
            Call(Self(), Self(), f_buffer_delete, buffer);
        } else {
            EXPECT_EQ(sound.val, -1) << file;
            EXPECT_EQ(Taken(), "") << file;
            EXPECT_EQ(buffer.val, -1) << file;
        }
    }
    SetGlobal(v_custom_buf, -1);
}

// The buffers that exist, by index.
std::set<int> Buffers()
{
    // Looks at indexes 0 to 255, so a buffer with a higher index would not be seen.
    std::set<int> found;
    for (int i = 0; i < 256; ++i) {
        if (bool(Call(GameFixture::Self(), GameFixture::Self(), f_buffer_exists, i))) found.insert(i);
    }
    return found;
}

// A refused file leaves no buffer behind: neither the loaded bytes nor their fixed copy.
TEST_F(Music, ARefusedWavFileLeavesNoBuffer)
{
    // Sets are compared, not counts, so one buffer freed and another left behind would not cancel
    // out.
    const std::set<int> before = Buffers();
    for (const char* file : {"extensible.wav", "short_fmt.wav", "not_riff.wav", "no_data.wav"}) {
        EXPECT_EQ(Script(tws_Script_music_wav_load, TextValue(SaveAreaCopy(file))).val, -1) << file;
        EXPECT_EQ(Buffers(), before) << file;
    }
}

// A canonical 44-byte header and its data: 16-bit PCM, the rate and channels given, and
// a data chunk that declares `declared` bytes of which `present` follow.
std::string PcmFile(uint32_t rate, uint16_t channels, uint32_t declared, uint32_t present)
{
    std::string file;
    // WAV numbers are little-endian, low byte first: 22050 is 0x5622 and is written as 22 56. u32
    // builds on this with the low half first.
    auto u16 = [&](uint16_t v) { file.append({char(v & 0xFF), char(v >> 8)}); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    file += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. For 64 data
    // bytes that is 100.
    u32(36 + declared);
    file += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Bytes per second: 48000 Hz with 2 channels of 2 bytes gives 192000. The block size below is
    // the same product without the rate.
    u32(rate * channels * 2);
    u16(uint16_t(channels * 2));
    u16(16);
    file += "data";
    // The declared length goes into the header even when fewer bytes follow; that is how the
    // truncated case is made.
    u32(declared);
    for (uint32_t i = 0; i < present; ++i) file += char(i * 7);
    return file;
}

// What the audio layer refuses (a rate it does not play, an empty data chunk, one running
// past the file) is refused before the layer is asked, which would raise a script error
// for it: -1, no buffer left and the held buffer untouched.
TEST_F(Music, AWavFileTheAudioLayerWouldRefuseIsRefusedFirst)
{
    const std::string dir = SaveArea() + "/wav_cases";
    std::filesystem::create_directories(dir);
    // 8000 and 48000 are accepted and 7999 and 96000 refused, so the lower limit is tested at its
    // exact edge. The truncated file declares 64 bytes but holds 40.
    const struct {
        const char* file;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"plain_8000.wav", PcmFile(8000, 1, 64, 64), true},
        {"plain_48000.wav", PcmFile(48000, 2, 64, 64), true},
        {"rate_96000.wav", PcmFile(96000, 2, 64, 64), false},
        {"rate_7999.wav", PcmFile(7999, 1, 64, 64), false},
        {"empty_data.wav", PcmFile(22050, 1, 0, 0), false},
        {"truncated_data.wav", PcmFile(22050, 1, 64, 40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the script opens it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        SetGlobal(v_custom_buf, -1);
        const std::set<int> before = Buffers();
        const QFRValue sound = Script(tws_Script_music_wav_load, TextValue(path));
        if (c.accepted) {
            EXPECT_EQ(sound.val, 7);
            EXPECT_EQ(Taken().rfind("buffer_sound ", 0), 0u);
            ASSERT_GE(Global(v_custom_buf).val, 0);
            Call(Self(), Self(), f_buffer_delete, Global(v_custom_buf));
        } else {
            EXPECT_EQ(sound.val, -1);
            EXPECT_EQ(Taken(), "") << "the audio layer is not asked";
            EXPECT_EQ(Global(v_custom_buf).val, -1);
        }
        // Holds for both outcomes: an accepted file's buffer was deleted just above, and a refused
        // one must not have left any.
        EXPECT_EQ(Buffers(), before);
    }
    SetGlobal(v_custom_buf, -1);
}

// A voice that does not start (-1) gets no gain call: the audio layer raises an id that
// names nothing as a script error.
TEST_F(Music, AVoiceThatDoesNotStartIsGivenNoGain)
{
    g_audio.noVoice = true;
    EXPECT_EQ(Script(tws_Script_sfx_play, SoundRef(30)).val, -1);
    EXPECT_EQ(Taken(), "play s30 refused\n");
    Script(tws_Script_music_play, SoundRef(19));
    EXPECT_EQ(Taken(), "play s19 refused\n");
    EXPECT_EQ(Global(v_music_inst).val, -1);
    SetGlobal(v_custom_files, Files({"/m/one.ogg"}));
    SetGlobal(v_music_choice, 4);
    Script(tws_Script_music_custom_tick);
    // The file loads although its voice is refused, so the stream is there without a voice and
    // music_inst stays at -1.
    EXPECT_EQ(Taken(), "stream one.ogg\nplay s200 refused\n");
    EXPECT_EQ(Global(v_music_inst).val, -1);
    // Releases the stream while the fakes are still installed, since the reference means nothing
    // to the real built-ins.
    Script(tws_Script_music_custom_free);
    Taken();
}

}  // namespace
