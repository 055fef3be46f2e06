#!/usr/bin/python3
"""Writes the WAV files of the music-folder loader's cases into wav/ and wav_cases.txt,
one case per line:
    file accepted channels rate offset length crc32
(accepted 1 or 0; for a refused file the rest is 0). The files come from sox and from
Python's wave module, or are put together here chunk by chunk where a case needs a
layout neither writes (an odd-length LIST chunk, the data chunk first, a short "fmt "
chunk, format tags 3 and 0xFFFE). The expected data is what Python's wave module reads
as the file's frames (its CRC-32), or, for the files wave cannot open, the data chunk's
bytes as this script wrote them.

Run from this folder: /usr/bin/python3 make_wav_cases.py > wav_cases.txt
"""
import os
import struct
import subprocess
import wave
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "wav")


def samples(frames, channels, seed):
    rng = np.random.default_rng(seed)
    return rng.integers(-30000, 30000, frames * channels, dtype=np.int64).astype("<i2").tobytes()


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def fmt(tag, channels, rate, bits, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra)


def riff(*chunks, length=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if length is None else length) + body


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def python_wave(name, channels, rate, frames, seed):
    with wave.open(os.path.join(OUT, name), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples(frames, channels, seed))


def sox(name, *args):
    subprocess.run(["sox", "-n", "-D", *args, os.path.join(OUT, name), "synth", "0.004", "sine", "440"], check=True)


def frames_of(name):
    with wave.open(os.path.join(OUT, name)) as w:
        return w.getnchannels(), w.getframerate(), w.readframes(w.getnframes())


def data_offset(name):
    """Where the data chunk's bytes begin, found by walking the chunks."""
    with open(os.path.join(OUT, name), "rb") as f:
        data = f.read()
    p = 12
    while p + 8 <= len(data):
        cid, length = data[p:p + 4], struct.unpack("<I", data[p + 4:p + 8])[0]
        if cid == b"data":
            return p + 8, length
        p += 8 + length + length % 2
    raise ValueError(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    accepted, refused = [], []

    python_wave("mono_22050.wav", 1, 22050, 96, 1)
    accepted.append("mono_22050.wav")
    sox("stereo_44100.wav", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer")
    accepted.append("stereo_44100.wav")
    body = samples(64, 2, 2)
    write("odd_list.wav", riff(fmt(1, 2, 32000, 16), chunk(b"LIST", b"INFOx"), chunk(b"data", body)))
    accepted.append("odd_list.wav")
    body = samples(50, 1, 3)
    write("data_first.wav", riff(chunk(b"data", body), fmt(1, 1, 16000, 16)))
    accepted.append("data_first.wav")
    unread_by_wave = {"data_first.wav": (1, 16000, body)}   # wave wants "fmt " first
    body = samples(40, 1, 4)
    write("wrong_riff_length.wav", riff(fmt(1, 1, 8000, 16), chunk(b"data", body), length=7))
    accepted.append("wrong_riff_length.wav")
    unread_by_wave["wrong_riff_length.wav"] = (1, 8000, body)   # wave trusts the RIFF length

    sox("pcm8.wav", "-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer")
    refused.append("pcm8.wav")
    sox("float_sox.wav", "-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point")
    refused.append("float_sox.wav")
    write("float.wav", riff(fmt(3, 1, 22050, 32), chunk(b"data", b"\0" * 64)))
    refused.append("float.wav")
    extensible = struct.pack("<HHI", 22, 16, 3) + bytes.fromhex("0100000000001000800000aa00389b71")
    write("extensible.wav", riff(fmt(0xFFFE, 2, 44100, 16, extensible), chunk(b"data", samples(32, 2, 5))))
    refused.append("extensible.wav")
    # A "fmt " chunk of 14 bytes: its bits field would be read from the next chunk's id,
    # which here holds 16.
    short = chunk(b"fmt ", struct.pack("<HHIIH", 1, 1, 22050, 44100, 2))
    write("short_fmt.wav", riff(short, chunk(b"\x10\0ab", b""), chunk(b"data", samples(40, 1, 6))))
    refused.append("short_fmt.wav")
    write("no_data.wav", riff(fmt(1, 1, 22050, 16), chunk(b"LIST", b"INFO" + b"\0" * 20)))
    refused.append("no_data.wav")
    write("three_channels.wav", riff(fmt(1, 3, 22050, 16), chunk(b"data", samples(20, 3, 7))))
    refused.append("three_channels.wav")
    write("short_file.wav", riff(fmt(1, 1, 22050, 16))[:40])
    refused.append("short_file.wav")
    write("not_riff.wav", b"RIFX" + riff(fmt(1, 1, 22050, 16), chunk(b"data", samples(20, 1, 8)))[4:])
    refused.append("not_riff.wav")

    print("# file accepted channels rate offset length crc32 (make_wav_cases.py)")
    for name in accepted:
        channels, rate, frames = unread_by_wave[name] if name in unread_by_wave else frames_of(name)
        offset, length = data_offset(name)
        assert length == len(frames), name
        print(name, 1, channels, rate, offset, length, zlib.crc32(frames))
    for name in refused:
        print(name, 0, 0, 0, 0, 0, 0)


if __name__ == "__main__":
    main()
