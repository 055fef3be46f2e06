#include "platform/input/input_recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "platform/input/io_state.h"

namespace {
cInputSink s_sink;

}  // namespace

cInputSink* g_pInputSink = &s_sink;
char* g_pIO_RecordFileName = nullptr;
bool g_IO_Record = false, g_IO_Playback = false;

// The frames' words are little-endian on disk whatever the host.
void cInputSink::Put(uint32_t word)
{
    IBuffer* b = GetIBuffer(m_recordBuffer);
    if (b == nullptr) return;
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    b->Write(bytes, 1, 4);
}

// Reads past the end give 0: a damaged recording's last frame must not read outside it.
uint32_t cInputSink::Get()
{
    const IBuffer* b = GetIBuffer(m_playBuffer);
    const size_t size = b != nullptr ? std::min(m_playSize, size_t(b->m_Size)) : 0;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i, ++m_playPos)
        if (m_playPos < size) w |= uint32_t(b->m_pData[m_playPos]) << (8 * i);
    return w;
}

int32_t cInputSink::TextLength() const { return g_IO_String_Curr; }

void cInputSink::StartRecording(int32_t flags)
{
    if (m_playing) { dbg_csol->Output("Input already playing back, can't record\n"); return; }
    if (m_recording) { dbg_csol->Output("Input already recording, can't record\n"); return; }
    if (GetIBuffer(m_recordBuffer) != nullptr) { dbg_csol->Output("Record buffer already set, can't record\n"); return; }
    m_recordBuffer = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    m_recording = true;
    m_flags = flags;
    RndState rnd;
    GetRndState(rnd);
    Put(uint32_t(INPUT_RECORDING_VERSION));
    Put(uint32_t(rnd.seed));
    Put(rnd.index);
    for (uint32_t w : rnd.state) Put(w);
    Put(0);                                       // reserved
    IBuffer* record = GetIBuffer(m_recordBuffer);
    m_countPos = record != nullptr ? size_t(record->m_Tell) : 0;
    m_frameCount = 0;
    Put(0);
    Put(uint32_t(m_flags));
    if (record != nullptr) record->Write(nullptr);   // no name: the buffer's missing text
    m_frameCounter = 0;
    m_prevTextLength = TextLength();
}

void cInputSink::RecordFrame()
{
    if (!m_recording) { dbg_csol->Output("Not recording, can't record frame\n"); return; }
    if (GetIBuffer(m_recordBuffer) == nullptr) {
        dbg_csol->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++m_frameCount;
    ++m_frameCounter;
    const int32_t devices = (m_flags & INPUT_RECORD_ALL_MICE) ? MAX_MOUSE_DEVICES : (m_flags & INPUT_RECORD_MOUSE) ? 1 : 0;
    for (int32_t d = 0; d < devices; ++d) {
        Put(uint32_t(GetRawMouseX(d)));
        Put(uint32_t(GetRawMouseY(d)));
        Put(uint32_t(IO_Button_Last_Get(d)));
        Put(uint32_t(IO_Button_Current_Get(d)));
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) {
            Put(IO_Button_Down(b, d));
            Put(IO_Button_Released(b, d));
            Put(IO_Button_Pressed(b, d));
        }
        Put(IO_Wheel_Up(d));
        Put(IO_Wheel_Down(d));
    }
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        Put(uint32_t(IO_LastKey));
        Put(uint32_t(IO_CurrentKey));
        Put(uint32_t(IO_LastChar));
        const int32_t length = TextLength(), n = length - m_prevTextLength;
        Put(uint32_t(n));
        for (int32_t i = m_prevTextLength; i < length; ++i) Put(IO_InputString[i]);
        m_prevTextLength = length;
        for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
            Put(IO_KeyDown[k]);
            Put(IO_KeyReleased[k]);
            Put(IO_KeyPressed[k]);
        }
        Put(IO_AnySpecialKeysPressed);
        Put(IO_AnySpecialKeysReleased);
        Put(IO_AnySpecialKeysDown);
    }
}

void cInputSink::StopRecording() { m_recording = false; }

void cInputSink::SaveRecording(const char* fileName)
{
    m_recording = false;
    IBuffer* record = GetIBuffer(m_recordBuffer);
    if (record == nullptr) {
        dbg_csol->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    if (m_countPos + 4 <= record->m_Size)
        for (int i = 0; i < 4; ++i) record->m_pData[m_countPos + size_t(i)] = uint8_t(uint32_t(m_frameCount) >> (8 * i));
    record->Seek(eBuffer_End, 0);
    uint32_t length = 0;
    uint8_t* packed = record->Compress(0, record->m_UsedSize, length);
    if (packed == nullptr || length == 0) {
        if (packed != nullptr) MemoryManager::Free(packed);
        dbg_csol->Output("Unable to Compress buffer\n");
        return;
    }
    LoadSave::WriteFile(fileName, packed, int(length));
    MemoryManager::Free(packed);
    FreeIBuffer(m_recordBuffer);
    m_recordBuffer = -1;
}

bool cInputSink::LoadPlaybackBytes(const uint8_t* bytes, size_t size)
{
    Buffer_Standard file(const_cast<uint8_t*>(bytes), int(size), eBuffer_Format_Fixed, 1, false);
    file.m_UsedSize = int32_t(size);
    uint32_t length = 0;
    uint8_t* data = file.Decompress(length);
    if (data == nullptr) return false;
    const int32_t earlier = m_playBuffer;
    const IBuffer* earlierBuffer = m_playBufferObject;
    const int32_t loaded = AllocateIBuffer(data, int(length), true, eBuffer_Format_Fixed, 1);
    if (loaded < 0) {
        MemoryManager::Free(data);
        return false;
    }
    m_playBuffer = loaded;
    m_playBufferObject = GetIBuffer(loaded);
    // The new recording takes the earlier one's place: kept, each debug_input_playback
    // left a runtime buffer behind. One a script deleted (its id maybe another buffer's
    // now) is not ours to free.
    if (earlier >= 0 && earlier != loaded && earlierBuffer != nullptr && GetIBuffer(earlier) == earlierBuffer)
        FreeIBuffer(earlier);
    m_playSize = length;
    m_playPos = 0;
    const int32_t version = int32_t(Get());
    if (version != INPUT_RECORDING_VERSION) {
        dbg_csol->Output("Version mismatch in input playback %d to %d \n", version, INPUT_RECORDING_VERSION);
        return true;
    }
    RndState rnd;
    rnd.seed = int32_t(Get());
    rnd.index = Get();
    for (uint32_t& w : rnd.state) w = Get();
    SetRndState(rnd);
    Get();                                        // reserved
    m_frameCount = int32_t(Get());
    m_flags = int32_t(Get());
    m_name.clear();
    const IBuffer* play = GetIBuffer(m_playBuffer);
    while (m_playPos < m_playSize && play->m_pData[m_playPos] != 0) m_name.push_back(char(play->m_pData[m_playPos++]));
    ++m_playPos;
    m_frameCounter = 0;
    dbg_csol->Output("Found input playback of %d frames \n", m_frameCount);
    return true;
}

void cInputSink::LoadPlaybackBuffer(const char* fileName)
{
    // The save area first, as every other read: the game's files first let a shipped
    // recording of the name hide the one the user made.
    int size = 0;
    uint8_t* bytes = LoadSave::ReadSaveOrBundleFile(fileName, &size);
    if (bytes == nullptr) {
        dbg_csol->Output("Unable to load file unable to playback input %s\n", fileName != nullptr ? fileName : "");
        return;
    }
    LoadPlaybackBytes(bytes, size_t(size));
    MemoryManager::Free(bytes);
}

void cInputSink::StartPlayback()
{
    if (m_playing) { dbg_csol->Output("Input already playing back\n"); return; }
    if (m_recording) { dbg_csol->Output("Input already recording, can't playback\n"); return; }
    m_playing = true;
}

void cInputSink::StopPlayback()
{
    m_playing = false;
    const DsMapEntry entries[] = {{"event_type", 0.0, "debug_input_playback_stopped"}};
    CreateAsynEventWithDSMap(CreateDsMap(1, entries), EVENT_ASYNC_SYSTEM);
}

void cInputSink::PlaybackFrame()
{
    if (m_recording) { dbg_csol->Output("Recording, can't playback frame\n"); return; }
    if (GetIBuffer(m_playBuffer) == nullptr) {
        dbg_csol->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    if (m_playPos + 16 >= m_playSize) {
        dbg_csol->Output("Ending playback as we have reached the end of the buffer %d\n", int(m_playSize));
        StopPlayback();
        return;
    }
    ++m_frameCounter;
    const int32_t devices = (m_flags & INPUT_RECORD_ALL_MICE) ? MAX_MOUSE_DEVICES : (m_flags & INPUT_RECORD_MOUSE) ? 1 : 0;
    for (int32_t d = 0; d < devices; ++d) {
        const int32_t x = int32_t(Get()), y = int32_t(Get());
        g_MousePosX[d] = x;
        g_MousePosY[d] = y;
        IO_LastButton[d] = int32_t(Get());
        IO_CurrentButton[d] = int32_t(Get());
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) {
            const bool down = Get() != 0, released = Get() != 0, pressed = Get() != 0;
            IO_Button_Clear(b, d);
            IO_Button_Merge(b, d, pressed, down, released);
        }
        const bool up = Get() != 0, dn = Get() != 0;
        IO_Wheel_Set(d, up, dn);
    }
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        IO_LastKey = int32_t(Get());
        IO_CurrentKey = int32_t(Get());
        IO_LastChar = int32_t(Get());
        const int32_t n = int32_t(Get());
        int32_t& length = g_IO_String_Curr;
        for (int32_t i = 0; i < n && m_playPos < m_playSize; ++i) {
            const uint32_t ch = Get();
            if (length + i < IO_STRING_MAX) g_mac_IO_String[length + i] = ch;   // beyond the text's room: dropped
        }
        length = std::clamp<int64_t>(int64_t(length) + (n > 0 ? std::min(n, IO_STRING_MAX) : n), 0, IO_STRING_MAX);
        g_mac_IO_String[length] = 0;
        for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
            IO_KeyDown[k] = Get() != 0;
            IO_KeyReleased[k] = Get() != 0;
            IO_KeyPressed[k] = Get() != 0;
        }
        IO_AnySpecialKeysPressed = Get() != 0;
        IO_AnySpecialKeysReleased = Get() != 0;
        IO_AnySpecialKeysDown = Get() != 0;
    }
}

void cInputSink::Step()
{
    if (m_recording) RecordFrame();
    else if (m_playing) PlaybackFrame();
}

void F_debug_input_record(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->StartRecording(QFGetInt32(args, 0));
}

void F_debug_input_save(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->SaveRecording(QFGetString(args, 0));
}

void F_debug_input_playback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->LoadPlaybackBuffer(QFGetString(args, 0));
    g_pInputSink->StartPlayback();
}

namespace {
FILE* s_legacyFile = nullptr;
}

void IO_Legacy_Open()
{
    IO_Legacy_Close();
    if (g_pIO_RecordFileName == nullptr || g_pIO_RecordFileName[0] == '\0') return;
    if (g_IO_Playback) {
        g_IO_Record = false;                   // playing back wins
        s_legacyFile = std::fopen(g_pIO_RecordFileName, "rb");
    } else if (g_IO_Record) {
        s_legacyFile = std::fopen(g_pIO_RecordFileName, "w+b");
    }
    if (s_legacyFile != nullptr) std::setvbuf(s_legacyFile, nullptr, _IONBF, 0);
}

void IO_Legacy_Close()
{
    if (s_legacyFile != nullptr) std::fclose(s_legacyFile);
    s_legacyFile = nullptr;
}

void IO_Record()
{
    if (s_legacyFile == nullptr) return;
    uint8_t frame[IO_LEGACY_FRAME_SIZE];
    IO_Legacy_WriteFrame(frame);
    std::fwrite(frame, 1, sizeof frame, s_legacyFile);
    std::fflush(s_legacyFile);
}

void IO_Playback_Update()
{
    if (s_legacyFile == nullptr) return;
    uint8_t frame[IO_LEGACY_FRAME_SIZE];
    // A partial last frame is not applied: only whole frames replay. Read over the
    // state, the short piece and the frame before it would make up the input.
    if (std::fread(frame, 1, sizeof frame, s_legacyFile) == sizeof frame) IO_Legacy_ReadFrame(frame);
}
