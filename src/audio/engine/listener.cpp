// The listener's entry points: the one hearing point (index 0) with its position,
// velocity, orientation and master gain, its fixed information record, and the global
// listener mask new emitters and voices start from.
//
// Relies on: the listener record and the global mask (sounds.h, engine.h).
#include "audio/engine/sounds.h"

namespace {

// The listener for an index, or the failure: no listener (2), an index but 0 (5).
qfal_result_t FindListener(int32_t index, CListener** out)
{
    // The missing-listener test comes first, so index 3 with no listener reports
    // QFAL_NOT_INITIALISED, not QFAL_INVALID_INDEX. The out pointer is written on success only.
    if (!g_pAudioListener) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio listener has not been initialised\n");
    if (index != 0) return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    *out = g_pAudioListener;
    return QFAL_SUCCESS;
}

const QFAL_ListenerInfo g_ListenerInfo = {"default", 1, 0};

} // namespace

qfal_result_t QFAL_ListenerSetPosition(int32_t index, double x, double y, double z)
{
    // A zero result from FindListener falls through the if; a nonzero code goes straight back to
    // the host. The doubles are then narrowed to float, so a very large coordinate is rounded:
    // 16777217 becomes 16777216.
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    listener->SetPosition(float(x), float(y), float(z));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerSetVelocity(int32_t index, double x, double y, double z)
{
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    listener->SetVelocity(float(x), float(y), float(z));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                          double upY, double upZ)
{
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    // The look vector fills values 0 to 2 and the up vector 3 to 5. QFAL_ListenerGetData splits
    // them at the same place, so the two must change together. Nothing here normalises the
    // vectors.
    const float values[6] = {float(lookX), float(lookY), float(lookZ), float(upX), float(upY), float(upZ)};
    listener->SetOrientation(values);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerGetData(int32_t index, QFAL_ListenerData* out)
{
    // Both checks run before the copy, so a failing call leaves the host's record untouched.
    if (!out) return qfal::error::null_argument();
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    for (int i = 0; i < 3; ++i) {
        out->position[i] = listener->position[i];
        out->velocity[i] = listener->velocity[i];
        out->lookAt[i] = listener->orientation[i];
        // For i = 1 the look vector takes orientation[1] and the up vector orientation[4].
        out->up[i] = listener->orientation[3 + i];
    }
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerSetGain(int32_t index, float gain)
{
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    // Negative gains become 0, and so does NaN, because its comparison is false. There is no upper
    // limit here: 2.5 passes unchanged.
    listener->SetGain(gain > 0.0f ? gain : 0.0f);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerGetGain(int32_t index, float* out)
{
    if (!out) return qfal::error::null_argument();
    CListener* listener = nullptr;
    if (qfal_result_t r = FindListener(index, &listener)) return r;
    *out = listener->gain;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerGetGlobalMask(uint32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = g_GlobalListenerMask;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerSetGlobalMask(uint32_t mask)
{
    // The mask is a global apart from the listener record, so it can be set and read before a
    // listener exists.
    g_GlobalListenerMask = mask;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_ListenerGetInfo(int32_t index, QFAL_ListenerInfo* out)
{
    if (!out) return qfal::error::null_argument();
    // The record is constant, so only the index is checked and the call succeeds without a
    // listener.
    if (index != 0) return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    *out = g_ListenerInfo;
    return QFAL_SUCCESS;
}

// Answers 1 even while no listener exists, so the count does not tell whether the other calls will
// succeed.
qfal_result_t QFAL_ListenerGetCount(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = 1;
    return QFAL_SUCCESS;
}
