// Input recording and playback driven by scripts (debug_input_record, _save and
// _playback): selected parts of the keyboard and mouse state are captured once per
// step and saved as one zlib stream together with the random generator's state, so
// that a played-back run draws the same numbers and replays identically.
//
// Relies on the input state (io_state.h), the random generator (core/random.h), the
// load/save layer for the files and the asynchronous events for the end notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

constexpr int32_t INPUT_RECORDING_VERSION = 20833;
enum : int32_t { INPUT_RECORD_MOUSE = 1, INPUT_RECORD_ALL_MICE = 2, INPUT_RECORD_KEYBOARD = 4 };

class cInputSink {
public:
    void StartRecording(int32_t flags);
    void RecordFrame();
    void StopRecording();
    void SaveRecording(const char* fileName);
    void LoadPlaybackBuffer(const char* fileName);
    // The same from a file's bytes already read; false when they do not decompress.
    // The recordings live in runtime buffers (their ids are the record and play buffer).
    bool LoadPlaybackBytes(const uint8_t* bytes, size_t size);
    void StartPlayback();
    void PlaybackFrame();
    void StopPlayback();
    // Once per input step, after the live input: records or plays one frame.
    void Step();

    bool Recording() const { return m_recording; }
    bool Playing() const { return m_playing; }
    int32_t FrameCount() const { return m_frameCount; }
    int32_t Flags() const { return m_flags; }
    int32_t FrameCounter() const { return m_frameCounter; }
    int32_t RecordBuffer() const { return m_recordBuffer; }
    int32_t PlayBuffer() const { return m_playBuffer; }
    const std::string& Name() const { return m_name; }

private:
    void Put(uint32_t word);
    uint32_t Get();
    int32_t TextLength() const;

    std::string m_name;
    int32_t m_recordBuffer = -1;                  // buffer id of the recording in progress; -1 none
    int32_t m_playBuffer = -1;                    // buffer id of the loaded recording; -1 none
    const IBuffer* m_playBufferObject = nullptr;  // the buffer that id held when loaded
    size_t m_playSize = 0;                        // its uncompressed size
    size_t m_playPos = 0;
    int32_t m_frameCount = 0;
    size_t m_countPos = 0;
    int32_t m_flags = 0;
    int32_t m_frameCounter = 0;
    int32_t m_prevTextLength = 0;
    bool m_playing = false;
    bool m_recording = false;
};

extern cInputSink* g_pInputSink;

// The legacy recorder, fixed for the run by "-record FILE" (every step's raw input
// appended) or "-playback FILE" (the file's frames in place of the input update),
// which the command line (runner/command_line.h) sets.
extern char* g_pIO_RecordFileName;                // "-record" or "-playback"
extern bool g_IO_Record, g_IO_Playback;
void IO_Legacy_Open();                            // at input start-up
void IO_Legacy_Close();                           // at input shut-down
void IO_Record();                                 // end of a step while recording
void IO_Playback_Update();                        // in place of the input update

// The built-ins' rows (registered by the platform's row list).
struct RValue;
class CInstance;
void F_debug_input_record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_debug_input_save(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_debug_input_playback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
