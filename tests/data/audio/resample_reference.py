#!/usr/bin/python3
# Linear-resampling reference for the audio engine's mix: reads interleaved
# 32-bit float frames (as sox converts a WAV), steps through them by the
# engine's 14-bit fixed-point increment, interpolates with numpy.interp and
# scales by the centre pan of a plain voice (1/sqrt(2)).
# usage: resample_reference.py in.f32 channels rate_in rate_out frames out.f32
import sys

import numpy as np

src, channels, rate_in, rate_out, frames, out = sys.argv[1:]
channels, frames = int(channels), int(frames)
samples = np.fromfile(src, dtype='<f4').astype(np.float64).reshape(-1, channels)
step = int(np.float32(rate_in) / np.float32(rate_out) * np.float32(16384))
positions = np.arange(frames, dtype=np.int64) * step / 16384.0
index = np.arange(len(samples))
ref = np.stack([np.interp(positions, index, samples[:, c]) for c in range(channels)], axis=1)
(ref / np.sqrt(2.0)).astype('<f4').tofile(out)
