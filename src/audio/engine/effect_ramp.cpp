// The 720-frame parameter ramp shared by the bitcrusher, delay and reverb.
#include "audio/engine/effects.h"

void ParamRamp::SetImmediate(float value)
{
    target = current = value;
    increment = 0.0f;
    remaining = 0;
    pending.dirty.store(false);
}

void ParamRamp::Step()
{
    float next;
    if (pending.Take(next)) {
        target = next;
        // Measured from the current value, so a new target during a glide bends it without a jump.
        increment = static_cast<float>((static_cast<double>(target) - current) / kLength);
        remaining = kLength;
    }
    if (remaining <= 0) {
        // Once the steps run out, this snaps to the target and removes accumulated rounding error.
        current = target;
        increment = 0.0f;
        remaining = 0;
        return;
    }
    current += increment;
    --remaining;
}
