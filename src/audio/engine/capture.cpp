// Audio capture (see capture.h).
#include "audio/engine/capture.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/qfal.h"
#include "platform/os/audio_capture.h"

namespace {

// Records from input devices and lets the host poll for the samples. The platform delivers 16-bit
// blocks to CaptureCallback; Capture converts each to kCaptureRate and writes it to the device's
// ring buffer, from which QFAL_InputGetData reads under the ring's lock. Above this, a slot map
// ties handles to devices by name. A slot is active while it records, and a paused slot keeps both
// its device and its handle. Hosts choose a device by its index in the enumerated list but address
// it by handle once it has started.
constexpr size_t kRingBytes = 32000;
// Upper limit for the block size accepted from a device, which in turn limits the conversion
// buffer.
constexpr int kMaxBlockFrames = 4096;

qfal_result_t NoActiveInput()
{
    return qfal::error::set(QFAL_INVALID_INDEX, "Handle did not map to an active audio input\n");
}

// A slot with a device but with active false is paused: it keeps its handle, but stopping it or
// reading from it is refused until it runs again.
struct InputDeviceSlot {
    std::string name;
    ALCdevice_capture* device = nullptr;
    bool active = false;
};

// Slots by handle; freed handles are reused oldest first.
struct SlotMap {
    std::unordered_map<int32_t, InputDeviceSlot> slots;
    std::deque<int32_t> freeHandles;
    int32_t next = 0;

    // With 0, 1 and 2 given out and then 1 and 0 freed in that order, the next three calls return
    // 1, 0 and 3. Queueing the freed handles puts off the reuse of a number the host may still
    // remember.
    int32_t Take()
    {
        if (!freeHandles.empty()) {
            int32_t h = freeHandles.front();
            freeHandles.pop_front();
            return h;
        }
        return next++;
    }
    void Remove(int32_t handle)
    {
        freeHandles.push_back(handle);
        slots.erase(handle);
    }
    // Numbering restarts at 0 as well, so a handle from before the call can match a new slot.
    void Clear()
    {
        slots.clear();
        freeHandles.clear();
        next = 0;
    }
};

SlotMap s_slots;
// Handles that QFAL_InputPause stopped and QFAL_InputResume is to start again.
std::vector<int32_t> s_paused;
std::vector<std::string> s_deviceNames;           // the engine's list: indices stay while the set does not change
std::string s_deviceList;                         // the block qfalcGetCaptureDeviceList hands out

// The user pointer is the device object, which its constructor passed to AudioCapture_Open.
void CaptureCallback(void* user, const int16_t* samples, int frames)
{
    static_cast<ALCdevice_capture*>(user)->Capture(samples, frames);
}

int32_t enumerateCaptureDevices()
{
    const char* block = qfalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (!block) {
        s_deviceNames.clear();
        return 0;
    }
    std::vector<std::string> found;
    // Names lie end to end, each closed by a zero byte, and an empty name ends the block. For the
    // names "ab" and "c", p visits offsets 0 and 3 and stops at 5.
    for (const char* p = block; *p; p += std::strlen(p) + 1) found.emplace_back(p);
    // Comparing sorted copies ignores order: A, B coming back as B, A leaves the list as it is,
    // while an added or missing name replaces it whole.
    std::vector<std::string> a = found, b = s_deviceNames;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) s_deviceNames = found;
    return static_cast<int32_t>(s_deviceNames.size());
}

// Gives null for an unknown handle and for a paused slot alike. The pointer holds until the slot
// is erased, since unordered_map does not move its elements.
InputDeviceSlot* ActiveSlot(int32_t handle)
{
    auto it = s_slots.slots.find(handle);
    return it != s_slots.slots.end() && it->second.active ? &it->second : nullptr;
}

} // namespace

// ---- ring buffer ----------------------------------------------------------------------------------

QFRingBuffer::QFRingBuffer(size_t size)
    : m_data(static_cast<uint8_t*>(qfal::malloc(size))), m_size(size)
{
}

QFRingBuffer::~QFRingBuffer() { qfal::free(m_data); }

size_t QFRingBuffer::LengthUsed()
{
    qfal::lock_guard guard(m_lock);
    // Adding the size first keeps the unsigned difference from dropping below zero after a wrap:
    // with size 32000, write 100 and read 31900 the result is 200.
    return static_cast<size_t>((m_size + m_write - m_read) % m_size);
}

size_t QFRingBuffer::LengthFree()
{
    qfal::lock_guard guard(m_lock);
    // One byte stays unused, so equal positions mean empty and cannot also mean full. With write
    // 100 and read 31900 this gives 63799 % 32000 = 31799, which with the 200 used is one short of
    // the size.
    return static_cast<size_t>((m_size + m_read - m_write - 1) % m_size);
}

// Takes what fits and returns that many bytes; the caller has to deal with the rest. The room is
// measured before the lock is taken for the copy, which is sound with a single writer, because a
// reader in between can just add room.
size_t QFRingBuffer::Write(const void* source, size_t bytes, size_t unit)
{
    size_t n = std::min(bytes, LengthFree());
    n -= n % unit;                                // a part sample would shift every later one
    qfal::lock_guard guard(m_lock);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    // The copy may wrap: 200 bytes at position 31900 put 100 at the end and 100 at the start, and
    // the position becomes 100. Without a wrap the second copy has length 0.
    size_t first = std::min<size_t>(n, m_size - m_write);
    std::memcpy(m_data + m_write, from, first);
    std::memcpy(m_data, from + first, n - first);
    m_write = static_cast<uint32_t>((m_write + n) % m_size);
    return n;
}

// When less is buffered than asked for, returns the smaller count and leaves the rest of the
// destination as it was. It expects a single reader, just as Write expects a single writer.
size_t QFRingBuffer::Read(void* destination, size_t bytes)
{
    size_t n = std::min(bytes, LengthUsed());
    qfal::lock_guard guard(m_lock);
    uint8_t* to = static_cast<uint8_t*>(destination);
    size_t first = std::min<size_t>(n, m_size - m_read);
    std::memcpy(to, m_data + m_read, first);
    std::memcpy(to + first, m_data, n - first);
    m_read = static_cast<uint32_t>((m_read + n) % m_size);
    return n;
}

// ---- conversion -----------------------------------------------------------------------------------

int CaptureDecimate(const int16_t* input, int frames, int32_t step, int16_t* output, int capacity)
{
    // The position p counts in 1/16384 of a frame, and each output after the first is a running
    // average that weights the newest frames most. Step 32768 means two frames per output: for 10,
    // 20, 30, 40 the first output is 10, then k is 2 and averaging in 10 and 20 gives 15, then k
    // reaches 4 and the loop ends with two samples.
    if (frames <= 0 || capacity <= 0) return 0;
    int64_t p = 0;
    int r = 0, n = 0;
    int32_t v = input[0];
    for (;;) {
        output[n++] = static_cast<int16_t>(v);
        // Capacity was at least 1 on entry and is tested after each write, so the output is not
        // overrun.
        if (n >= capacity) break;
        p += step;
        int64_t k = p >> 14;
        if (k >= frames) break;
        // The average restarts from the first frame not yet consumed. With a step below 16384, k
        // may not have moved past r, and that frame is then output again.
        v = input[r];
        while (r < k) {
            v = (v + input[r]) >> 1;              // floor: the sum is taken in full
            ++r;
        }
    }
    return n;
}

// ---- the device ----------------------------------------------------------------------------------

ALCdevice_capture::ALCdevice_capture(const std::string& name) : m_name(name)
{
    const char* error = nullptr;
    // Blocks of 512 frames keep one block's output within 1024 samples up to 32 kHz.
    m_platform = AudioCapture_Open(name.c_str(), 512, CaptureCallback, this, &m_rate, &m_blockFrames, &error);
    // A failed open is logged and leaves the object without a conversion buffer or ring; the
    // recording methods test IsInitialised before they go on.
    if (m_platform == 0) {
        qfal::log::_prelog(2, "Error: Failed to open audio input device [%s]\n", error ? error : "");
        return;
    }
    // A device at twice kCaptureRate has ratio 2 and step 32768, and blocks of 512 frames then
    // need a capacity of 512 / 2 + 2 = 258 samples. The floor of 1e-3 used below keeps that
    // division finite when the ratio is close to 0.
    double ratio = static_cast<double>(m_rate) / kCaptureRate;
    m_step = static_cast<int32_t>(ratio * 16384);
    // At least 1, because Capture advances by this amount and would not get past a block with 0.
    m_blockFrames = std::clamp(m_blockFrames, 1, kMaxBlockFrames);
    // Sized from the blocks the device delivers, so one pass never overruns it.
    m_blockCapacity = static_cast<int32_t>(m_blockFrames / std::max(ratio, 1e-3)) + 2;
    // Capture uses this buffer and the ring without checking them, so both must exist before
    // recording starts.
    m_block = static_cast<int16_t*>(qfal::malloc(sizeof(int16_t) * static_cast<size_t>(m_blockCapacity)));
    m_ring = new QFRingBuffer(kRingBytes);
}

// The platform stream closes before anything is freed, since a callback still running writes to
// both the block and the ring.
ALCdevice_capture::~ALCdevice_capture()
{
    if (m_platform) AudioCapture_Close(m_platform);   // waits for the last callback
    qfal::free(m_block);
    delete m_ring;
}

// With a promised size of 512, a block of 1200 frames is converted as 512, 512 and 176, each piece
// from its own first frame. Samples that the ring has no room for are dropped.
void ALCdevice_capture::Capture(const int16_t* samples, int frames)
{
    // A block longer than the device promised is taken in pieces of the promised size.
    for (int done = 0; done < frames; done += m_blockFrames) {
        int piece = std::min(m_blockFrames, frames - done);
        int n = CaptureDecimate(samples + done, piece, m_step, m_block, m_blockCapacity);
        m_ring->Write(m_block, static_cast<size_t>(n) * 2, 2);
    }
}

// A start that is refused shows up in the log alone; the caller gets no result. The same goes for
// stopRecording.
void ALCdevice_capture::startRecording()
{
    if (m_running) return qfal::log::_prelog(3, "Warning: Audio input start request rejected - device is already active\n");
    if (!IsInitialised())
        return qfal::log::_prelog(3, "Warning: Audio input start request rejected - device has not been initialised\n");
    AudioCapture_Start(m_platform);
    m_running = true;
}

void ALCdevice_capture::stopRecording()
{
    if (!m_running) return qfal::log::_prelog(3, "Warning: Audio input stop request rejected - device is already inactive\n");
    if (!IsInitialised())
        return qfal::log::_prelog(3, "Warning: Audio input stop request rejected - device has not been initialised\n");
    AudioCapture_Stop(m_platform);
    m_running = false;
}

void ALCdevice_capture::getRecordingData(void* destination, int samples)
{
    if (!m_running) return qfal::log::_prelog(3, "Warning: Audio input data request rejected - device is inactive\n");
    if (!IsInitialised())
        return qfal::log::_prelog(3, "Warning: Audio input data request rejected - device has not been initialised\n");
    // A sample is 2 bytes. The number actually read is not passed on, so a caller who needs it
    // asks getRecordingDataLen beforehand.
    m_ring->Read(destination, static_cast<size_t>(samples) * 2);
}

int ALCdevice_capture::getRecordingDataLen()
{
    if (!m_running) {
        qfal::log::_prelog(3, "Warning: Audio input data size request rejected - device is inactive\n");
        return 0;
    }
    if (!IsInitialised()) {
        qfal::log::_prelog(3, "Warning: Audio input data size request rejected - device has not been initialised\n");
        return 0;
    }
    // Counts samples, not bytes: 320 buffered bytes give 160.
    return static_cast<int>(m_ring->LengthUsed() / 2);
}

// ---- core capture calls ----------------------------------------------------------------------------

const char* qfalcGetCaptureDeviceList()
{
    // Devices A, B and a second A produce A, zero, B, zero, zero; with no device the block is a
    // lone zero, which a reader sees as an empty list. The returned pointer holds until the next
    // call rebuilds the string.
    std::vector<std::string> names = AudioCapture_DeviceNames();
    s_deviceList.clear();
    std::vector<std::string> seen;
    for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;   // the first of a name wins
        seen.push_back(name);
        s_deviceList += name;
        s_deviceList += '\0';
    }
    s_deviceList += '\0';
    return s_deviceList.c_str();
}

// The rate, format and buffer size arguments are ignored: the device object converts to
// kCaptureRate and makes a ring of kRingBytes.
ALCdevice_capture* qfalcCaptureOpenDevice(const char* name, uint32_t, int, int)
{
    auto* device = new ALCdevice_capture(name ? name : "");
    return device;
}

void qfalcCaptureStart(ALCdevice_struct* device)
{
    if (device) device->startRecording();
}

void qfalcCaptureStop(ALCdevice_struct* device)
{
    if (device) device->stopRecording();
}

// Stops and closes the device but does not delete it, so the object stays with the caller.
// QFAL_InputPause counts on that, and QFAL_InputStop does its own delete.
int qfalcCaptureCloseDevice(ALCdevice_struct* device)
{
    if (!device) return 0;
    device->stopRecording();
    device->closeRecording();
    return 1;
}

void qfalcCaptureSamples(ALCdevice_struct* device, void* destination, int samples)
{
    if (device) device->getRecordingData(destination, samples);
}

// ---- entry points -------------------------------------------------------------------------------

qfal_result_t QFAL_InputEnumerateDevices(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = enumerateCaptureDevices();
    return QFAL_SUCCESS;
}

// Reports the list from the last enumeration without refreshing it.
qfal_result_t QFAL_InputGetCount(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = static_cast<int32_t>(s_deviceNames.size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputGetInfo(int32_t index, const char** out)
{
    if (!out) return qfal::error::null_argument();
    // Refreshing first means the index is checked against the devices present now. The string
    // handed out belongs to the list and is gone once an enumeration replaces that list.
    enumerateCaptureDevices();
    if (index < 0 || index >= static_cast<int32_t>(s_deviceNames.size()))
        return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio input device\n");
    *out = s_deviceNames[static_cast<size_t>(index)].c_str();
    return QFAL_SUCCESS;
}

// Gives one slot to each device name. A new device gets a handle from Take, a paused one starts
// again under its old handle, and one already recording is refused with QFAL_INVALID_STATE and out
// left unwritten.
qfal_result_t QFAL_InputStart(int32_t index, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    enumerateCaptureDevices();
    if (index < 0 || index >= static_cast<int32_t>(s_deviceNames.size()))
        return qfal::error::set(QFAL_INVALID_INDEX, "Index does not map to an existing audio input device\n");
    const std::string& name = s_deviceNames[static_cast<size_t>(index)];
    int32_t handle = -1;
    // Matched by name, since a device's index can shift between enumerations while its slot lives
    // on.
    for (auto& [h, slot] : s_slots.slots)
        if (slot.name == name) handle = h;
    if (handle < 0) {
        handle = s_slots.Take();
        InputDeviceSlot& slot = s_slots.slots[handle];
        slot.name = name;
        slot.device = qfalcCaptureOpenDevice(name.c_str(), kCaptureRate, 0x1101, 32000);
        if (!slot.device) {
            qfal::log::_prelog(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
            s_slots.Remove(handle);
            return qfal::error::set(QFAL_FAILED, "Failed to open audio input device\n");
        }
    }
    InputDeviceSlot& slot = s_slots.slots[handle];
    if (slot.active) return qfal::error::set(QFAL_INVALID_STATE, "Audio input device is already active\n");
    if (!slot.device) {
        qfal::log::_prelog(2, "Error: Unable to capture from audio input device '%s'\n", slot.name.c_str());
        return qfal::error::set(QFAL_FAILED, "Failed to start audio input device\n");
    }
    qfalcCaptureStart(slot.device);
    slot.active = true;
    *out = handle;
    return QFAL_SUCCESS;
}

// Accepts active handles alone, so a paused input has to run again before it can be stopped. After
// Remove the slot pointer is no longer valid, which is why the device is dealt with first.
qfal_result_t QFAL_InputStop(int32_t handle)
{
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (!slot) return NoActiveInput();
    qfalcCaptureCloseDevice(slot->device);
    delete slot->device;                          // the slot goes: nothing keeps its device
    slot->device = nullptr;
    slot->active = false;
    s_slots.Remove(handle);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputPause()
{
    for (auto& [handle, slot] : s_slots.slots) {
        if (!slot.active) continue;
        // Closing keeps the device, so resuming needs no new open.
        qfalcCaptureCloseDevice(slot.device);
        slot.active = false;
        s_paused.push_back(handle);
    }
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputResume()
{
    for (int32_t handle : s_paused) {
        auto it = s_slots.slots.find(handle);
        // QFAL_InputStart may have restarted a paused handle in the meantime; it is passed over,
        // as a second start would just log a refusal.
        if (it == s_slots.slots.end() || it->second.active) continue;
        InputDeviceSlot& slot = it->second;
        if (!slot.device) {
            qfal::log::_prelog(2, "Error: Unable to capture from audio input device '%s'\n", slot.name.c_str());
            continue;
        }
        qfalcCaptureStart(slot.device);
        slot.active = true;
    }
    // Emptied so that another resume without a pause in between does nothing.
    s_paused.clear();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputGetSlotCount(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = static_cast<int32_t>(std::count_if(s_slots.slots.begin(), s_slots.slots.end(),
                                              [](const auto& entry) { return entry.second.active; }));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputGetActiveHandles(int32_t* out, int32_t capacity)
{
    if (!out) return qfal::error::null_argument();
    std::vector<int32_t> handles;
    for (const auto& [handle, slot] : s_slots.slots)
        if (slot.active) handles.push_back(handle);
    // The map has no defined order, so sorting makes the result repeatable. If capacity is too
    // small, the lowest handles are the ones returned; QFAL_InputGetSlotCount gives the full
    // number.
    std::sort(handles.begin(), handles.end());
    for (size_t i = 0; i < handles.size() && static_cast<int32_t>(i) < capacity; ++i) out[i] = handles[i];
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_InputGetDataSize(int32_t handle, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (!slot) return NoActiveInput();
    *out = slot->device ? 2 * slot->device->getRecordingDataLen() : 0;
    return QFAL_SUCCESS;
}

// Size is in bytes and must cover whole samples: 640 asks for 320 samples, and 0 reads nothing.
// When less is buffered the call still succeeds and the tail of destination keeps its old content,
// so QFAL_InputGetDataSize should be asked first.
qfal_result_t QFAL_InputGetData(int32_t handle, void* destination, int32_t size)
{
    if (!destination) return qfal::error::null_argument();
    if (size < 0) return qfal::error::set(QFAL_INVALID_VALUE, "Requested audio input data size cannot be less than 0\n");
    if (size % 2 != 0)
        return qfal::error::set(QFAL_INVALID_VALUE, "Requested audio input data size must be a multiple of 2\n");
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (!slot) return NoActiveInput();
    qfalcCaptureSamples(slot->device, destination, size / 2);
    return QFAL_SUCCESS;
}

// Each device is deleted before the slots are cleared, because the map holds plain pointers and
// clearing it would free no device. Pending resumes are dropped as well, since their handles no
// longer name anything.
void Audio_CaptureShutdown()
{
    for (auto& [handle, slot] : s_slots.slots) {
        if (slot.active) qfalcCaptureCloseDevice(slot.device);
        delete slot.device;                       // paused slots' devices too: nothing may leak
        slot.device = nullptr;
    }
    s_slots.Clear();
    s_paused.clear();
}
