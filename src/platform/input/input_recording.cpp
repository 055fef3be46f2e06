#include "platform/input/input_recording.h"

#include <zlib.h>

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
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "platform/input/io_state.h"

namespace {
cInputSink s_sink;

// The frames' words are little-endian on disk whatever the host.
void PutWord(std::vector<uint8_t>& out, uint32_t w)
{
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    out.insert(out.end(), b, b + 4);
}

bool Inflate(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<uint8_t*>(bytes);
    zs.avail_in = uInt(size);
    out.clear();
    uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        // A hostile stream stops at the same limit as the buffers' decompression.
        if (out.size() > g_BufferDecompressLimit) rc = Z_MEM_ERROR;
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_BUF_ERROR;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}
}  // namespace

cInputSink* g_pInputSink = &s_sink;
char* g_pRecordFile = nullptr;
bool g_bRecordInput = false, g_bPlaybackInput = false;

void cInputSink::Put(uint32_t word) { PutWord(m_record, word); }

// Reads past the end give 0: a damaged recording's last frame must not read outside it.
uint32_t cInputSink::Get()
{
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i, ++m_playPos)
        if (m_playPos < m_play.size()) w |= uint32_t(m_play[m_playPos]) << (8 * i);
    return w;
}

int32_t cInputSink::TextLength() const { return g_IO_String_Curr; }

void cInputSink::StartRecording(int32_t flags)
{
    if (m_playing) { dbg_csol->Output("Input already playing back, can't record\n"); return; }
    if (m_recording) { dbg_csol->Output("Input already recording, can't record\n"); return; }
    if (m_hasRecord) { dbg_csol->Output("Record buffer already set, can't record\n"); return; }
    m_hasRecord = true;
    m_record.clear();
    m_record.reserve(1024);
    m_recording = true;
    m_flags = flags;
    RndState rnd;
    GetRndState(rnd);
    Put(uint32_t(INPUT_RECORDING_VERSION));
    Put(uint32_t(rnd.seed));
    Put(rnd.index);
    for (uint32_t w : rnd.state) Put(w);
    Put(0);                                       // reserved
    m_countPos = m_record.size();
    m_frameCount = 0;
    Put(0);
    Put(uint32_t(m_flags));
    m_record.push_back(4);                        // no name: the buffer's missing text
    m_record.push_back(0);
    m_frameCounter = 0;
    m_prevTextLength = TextLength();
}

void cInputSink::RecordFrame()
{
    if (!m_recording) { dbg_csol->Output("Not recording, can't record frame\n"); return; }
    if (!m_hasRecord) { dbg_csol->Output("Unable to find RecordBuffer, can't record frame\n"); return; }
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
        Put(uint32_t(g_LastKey));
        Put(uint32_t(g_CurrentKey));
        Put(uint32_t(g_LastChar));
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
    if (!m_hasRecord) { dbg_csol->Output("Unable to find RecordBuffer, can't save recording\n"); return; }
    for (int i = 0; i < 4; ++i) m_record[m_countPos + size_t(i)] = uint8_t(uint32_t(m_frameCount) >> (8 * i));
    uLongf length = compressBound(uLong(m_record.size()));
    std::vector<uint8_t> packed(length);
    if (compress2(packed.data(), &length, m_record.data(), uLong(m_record.size()), Z_DEFAULT_COMPRESSION) != Z_OK ||
        length == 0) {
        dbg_csol->Output("Unable to Compress buffer\n");
        return;
    }
    LoadSave::WriteFile(fileName, packed.data(), int(length));
    m_hasRecord = false;
    m_record.clear();
}

bool cInputSink::LoadPlaybackBytes(const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> data;
    if (!Inflate(bytes, size, data)) {
        dbg_csol->Output("Unable to decompress input playback\n");
        return false;
    }
    m_play = std::move(data);
    m_hasPlay = true;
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
    while (m_playPos < m_play.size() && m_play[m_playPos] != 0) m_name.push_back(char(m_play[m_playPos++]));
    ++m_playPos;
    m_frameCounter = 0;
    dbg_csol->Output("Found input playback of %d frames \n", m_frameCount);
    return true;
}

void cInputSink::LoadPlaybackBuffer(const char* fileName)
{
    int size = 0;
    uint8_t* bytes = LoadSave::ReadBundleFile(fileName, &size);
    if (bytes == nullptr) bytes = LoadSave::ReadSaveFile(fileName, &size);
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
    if (!m_hasPlay) { dbg_csol->Output("Unable to find PlayBuffer, can't playback frame\n"); return; }
    if (m_playPos + 16 >= m_play.size()) {
        dbg_csol->Output("Ending playback as we have reached the end of the buffer %d\n", int(m_play.size()));
        StopPlayback();
        return;
    }
    ++m_frameCounter;
    const int32_t devices = (m_flags & INPUT_RECORD_ALL_MICE) ? MAX_MOUSE_DEVICES : (m_flags & INPUT_RECORD_MOUSE) ? 1 : 0;
    for (int32_t d = 0; d < devices; ++d) {
        const int32_t x = int32_t(Get()), y = int32_t(Get());
        if (d == 0) { g_MousePosX = x; g_MousePosY = y; }
        else { g_DeviceMousePosX[d] = x; g_DeviceMousePosY[d] = y; }
        g_LastMouseButton[d] = int32_t(Get());
        g_MouseButton[d] = int32_t(Get());
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) {
            const bool down = Get() != 0, released = Get() != 0, pressed = Get() != 0;
            IO_Button_Clear(b, d);
            IO_Button_Merge(b, d, pressed, down, released);
        }
        const bool up = Get() != 0, dn = Get() != 0;
        IO_Wheel_Set(d, up, dn);
    }
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        g_LastKey = int32_t(Get());
        g_CurrentKey = int32_t(Get());
        g_LastChar = int32_t(Get());
        const int32_t n = int32_t(Get());
        int32_t& length = g_IO_String_Curr;
        for (int32_t i = 0; i < n && m_playPos < m_play.size(); ++i) {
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

void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->StartRecording(QFGetInt32(args, 0));
}

void F_DebugInputSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_pInputSink->SaveRecording(QFGetString(args, 0));
}

void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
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
    if (g_pRecordFile == nullptr || g_pRecordFile[0] == '\0') return;
    if (g_bPlaybackInput) {
        g_bRecordInput = false;                   // playing back wins
        s_legacyFile = std::fopen(g_pRecordFile, "rb");
    } else if (g_bRecordInput) {
        s_legacyFile = std::fopen(g_pRecordFile, "w+b");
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
    // A partial last frame is not applied: only whole frames replay.
    if (std::fread(frame, 1, sizeof frame, s_legacyFile) == sizeof frame) IO_Legacy_ReadFrame(frame);
}
