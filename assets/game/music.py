"""The game's music: a small composer for 16-bit arcade tracks.

Each track is made of a pulse-wave lead, a second pulse voice playing arpeggios, a
triangle bass and a drum kit (kick, snare, hi-hat), on a sixteenth-note grid over a
chord progression. Every track draws from a random generator seeded by its own index,
so a change to one track never changes another, and the output is the same on every run.

Looping tracks are rendered onto a circle: a note ringing past the end of the loop goes
on at its beginning, so the loop has no seam. Every track is brought to the same
loudness (RMS) under a fixed peak ceiling.
"""
import functools

import numpy as np

from common import add_sound, rng_for

RATE = 32000          # music is encoded as Ogg Vorbis; 32 kHz keeps the encoder quick
TARGET_RMS = 0.16     # every track's loudness
CEILING = 0.8         # the peak before encoding: Vorbis overshoots it by a few per cent
MIN_SECONDS = 60

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
# Progressions as scale degrees (0 = the tonic chord).
PROGRESSIONS = {
    "major": [[0, 4, 5, 3], [0, 5, 3, 4], [0, 3, 4, 4], [5, 3, 0, 4], [0, 3, 5, 4]],
    "minor": [[0, 5, 2, 6], [0, 3, 4, 4], [0, 6, 5, 6], [0, 5, 3, 4], [5, 6, 0, 0]],
}

# Rhythms of one bar of melody: onsets on the sixteenth grid with their lengths.
RHYTHMS = [
    [(0, 3), (3, 3), (6, 2), (8, 4), (12, 2), (14, 2)],
    [(0, 2), (2, 2), (4, 4), (8, 2), (10, 2), (12, 4)],
    [(0, 4), (4, 2), (6, 2), (8, 6), (14, 2)],
    [(0, 3), (3, 3), (6, 4), (10, 2), (12, 2), (14, 2)],
    [(0, 2), (2, 1), (3, 3), (6, 2), (8, 2), (10, 2), (12, 4)],
    [(0, 6), (6, 2), (8, 4), (12, 4)],
]


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


# ---------------------------------------------------------------- instruments

def _polyblep(t, dt):
    out = np.zeros_like(t)
    a = t < dt
    x = t[a] / dt[a]
    out[a] = 2 * x - x * x - 1
    b = t > 1 - dt
    x = (t[b] - 1) / dt[b]
    out[b] = x * x + 2 * x + 1
    return out


@functools.lru_cache(maxsize=None)
def pulse(freq, n, duty=0.5, vibrato=0.0, phase0=0.0):
    """A band-limited pulse wave (PolyBLEP edges), optionally with a delayed vibrato."""
    t = np.arange(n) / RATE
    inst = np.full(n, freq)
    if vibrato:
        depth = np.clip((t - 0.12) / 0.2, 0, 1) * vibrato
        inst = freq * (1 + depth * np.sin(2 * np.pi * 5.5 * t))
    dt = inst / RATE
    p = (phase0 + np.cumsum(dt) - dt[0]) % 1.0
    out = np.where(p < duty, 1.0, -1.0)
    out += _polyblep(p, dt)
    out -= _polyblep((p - duty) % 1.0, dt)
    return out


@functools.lru_cache(maxsize=None)
def triangle(freq, n):
    p = (np.arange(n) * freq / RATE) % 1.0
    tri = 4 * np.abs(p - 0.5) - 1
    return np.round(tri * 8) / 8   # the stepped triangle of the consoles, softened


@functools.lru_cache(maxsize=None)
def adsr(n, attack=0.004, decay=0.08, sustain=0.7, release=0.03):
    env = np.full(n, sustain)
    a = min(n, max(1, int(attack * RATE)))
    env[:a] = np.linspace(0, 1, a, endpoint=False)
    d = min(n - a, int(decay * RATE))
    if d > 0:
        env[a:a + d] = np.linspace(1, sustain, d)
    r = min(n, int(release * RATE))
    if r > 0:
        env[n - r:] *= np.linspace(1, 0, r)
    return env


class Drums:
    """One-shot drum sounds, made once per track."""

    def __init__(self, rng_seed):
        noise = np.random.default_rng(rng_seed).uniform(-1, 1, int(0.3 * RATE))
        n = int(0.22 * RATE)
        t = np.arange(n) / RATE
        freq = 50 + 110 * np.exp(-t * 30)
        self.kick = np.sin(2 * np.pi * np.cumsum(freq) / RATE) * np.exp(-t * 14)
        n = int(0.18 * RATE)
        t = np.arange(n) / RATE
        body = np.sin(2 * np.pi * 190 * t) * np.exp(-t * 30)
        hiss = noise[:n] - np.concatenate([[0], noise[:n - 1]]) * 0.5
        self.snare = 0.5 * body + 0.55 * hiss * np.exp(-t * 18)
        n = int(0.05 * RATE)
        t = np.arange(n) / RATE
        hat = np.diff(noise[:n + 1])   # a first difference: only the highs are left
        self.hat = 0.28 * hat * np.exp(-t * 70)
        n = int(0.25 * RATE)
        t = np.arange(n) / RATE
        self.open_hat = 0.22 * np.diff(noise[-n - 1:]) * np.exp(-t * 14)


# ---------------------------------------------------------------- the composer

class Track:
    def __init__(self, length, loop):
        self.buf = np.zeros(length)
        self.loop = loop

    def add(self, start, samples, gain=1.0):
        n = len(samples)
        length = len(self.buf)
        if start >= length:
            if not self.loop:
                return
            start %= length
        end = start + n
        if end <= length:
            self.buf[start:end] += samples * gain
        elif self.loop:
            first = length - start
            self.buf[start:] += samples[:first] * gain
            rest = samples[first:]
            while len(rest):   # a tail past the end rings on at the beginning
                take = min(len(rest), length)
                self.buf[:take] += rest[:take] * gain
                rest = rest[take:]
        else:
            self.buf[start:] += samples[:length - start] * gain


def chord_tones(scale, root_note, degree):
    """The triad on a scale degree, as MIDI notes from the key's root."""
    tones = []
    for k in (0, 2, 4):
        i = degree + k
        tones.append(root_note + scale[i % 7] + 12 * (i // 7))
    return tones


def scale_note(scale, root_note, index):
    return root_note + scale[index % 7] + 12 * (index // 7)


def nearest_index(scale, root_note, note):
    best, best_d = 0, 1e9
    for i in range(-14, 22):
        d = abs(scale_note(scale, root_note, i) - note)
        if d < best_d:
            best, best_d = i, d
    return best


def make_phrase(rng, scale, root, progression, rhythm_a, rhythm_b):
    """Two bars of melody per chord pair: chord tones on strong beats, steps between."""
    bars = []
    cur = nearest_index(scale, root + 12, chord_tones(scale, root + 12, progression[0])[rng.randrange(3)])
    for bar, degree in enumerate(progression):
        rhythm = rhythm_a if bar % 2 == 0 else rhythm_b
        tones = chord_tones(scale, root + 12, degree)
        notes = []
        for k, (onset, length) in enumerate(rhythm):
            if onset % 4 == 0:   # strong: land on a chord tone near the line
                target = min(tones + [t + 12 for t in tones], key=lambda t: abs(t - scale_note(scale, root + 12, cur)))
                cur = nearest_index(scale, root + 12, target)
            else:
                cur += rng.choice([-2, -1, -1, 1, 1, 2, 0])
            cur = max(-2, min(10, cur))
            notes.append((onset, length, scale_note(scale, root + 12, cur)))
        # The last note of a phrase resolves to the chord's root.
        if bar == len(progression) - 1:
            onset, length, _ = notes[-1]
            notes[-1] = (onset, length, tones[0] + (12 if tones[0] < root + 12 else 0))
        bars.append(notes)
    return bars


def compose(index, root, minor, bpm, loop=True, sections="AABA"):
    rng = rng_for("music", index)
    scale = MINOR if minor else MAJOR
    step = int(round(RATE * 60 / bpm / 4))      # samples per sixteenth
    bar_len = step * 16
    progs = PROGRESSIONS["minor" if minor else "major"]
    verse = progs[rng.randrange(len(progs))]
    chorus = progs[rng.randrange(len(progs))]
    if chorus == verse:
        chorus = progs[(progs.index(verse) + 2) % len(progs)]
    rhythms = rng.sample(RHYTHMS, 4)
    phrase_a = make_phrase(rng, scale, root, verse, rhythms[0], rhythms[1])
    phrase_a2 = make_phrase(rng, scale, root, verse, rhythms[0], rhythms[2])
    phrase_b = make_phrase(rng, scale, root + 0, chorus, rhythms[3], rhythms[1])
    phrase_b2 = make_phrase(rng, scale, root + 0, chorus, rhythms[3], rhythms[2])

    # A section is 8 bars: the phrase twice, the second time with its own ending.
    plan = []
    for s in sections:
        if s == "A":
            plan += [(verse, phrase_a), (verse, phrase_a2)]
        elif s == "B":
            plan += [(chorus, phrase_b), (chorus, phrase_b2)]
        else:   # "I": an intro or break: drums and bass only
            plan += [(verse, None)]
    # Whole repeats of the form, to last at least a minute.
    form_seconds = 4 * len(plan) * bar_len / RATE
    repeats = max(1, int(np.ceil(MIN_SECONDS / form_seconds))) if loop else 1
    plan = plan * repeats
    length = bar_len * 4 * len(plan)
    track = Track(length, loop)
    drums = Drums(hash_seed(index))
    lead_duty = rng.choice([0.5, 0.25, 0.125])
    arp_duty = 0.25 if lead_duty != 0.25 else 0.5
    drum_style = rng.randrange(3)

    bar = 0
    for progression, phrase in plan:
        for k, degree in enumerate(progression):
            start = bar * bar_len
            tones = chord_tones(scale, root, degree)
            # Bass: the chord's root an octave down, pumping in eighths with octave jumps.
            bass_root = tones[0] - 12
            while bass_root >= root:
                bass_root -= 12
            pattern = [0, 0, 12, 0, 0, 12, 0, 7] if drum_style != 1 else [0, 12, 0, 12, 7, 12, 0, 12]
            for e, off in enumerate(pattern):
                n = step * 2
                note = triangle(midi_hz(bass_root + off), n) * adsr(n, 0.002, 0.05, 0.8, 0.02)
                track.add(start + e * n, note, 0.42)
            # Arpeggio: the chord's tones in sixteenths, an octave up, quiet.
            if phrase is not None:
                arp = tones + [tones[0] + 12]
                for s16 in range(16):
                    n = step
                    hz = midi_hz(arp[s16 % 4] + 12)
                    note = pulse(hz, n, arp_duty) * adsr(n, 0.001, 0.03, 0.5, 0.01)
                    track.add(start + s16 * step, note, 0.07)
            # Drums.
            for s16 in range(16):
                at = start + s16 * step
                if drum_style == 0:
                    kick, snare = s16 in (0, 8, 10), s16 in (4, 12)
                elif drum_style == 1:
                    kick, snare = s16 in (0, 4, 8, 12), s16 in (4, 12)
                else:
                    kick, snare = s16 in (0, 6, 8, 14), s16 in (4, 12)
                if kick:
                    track.add(at, drums.kick, 0.6)
                if snare:
                    track.add(at, drums.snare, 0.42)
                if s16 % 2 == 0 and not snare:
                    track.add(at, drums.hat, 1.0)
                elif s16 == 14 and drum_style == 2:
                    track.add(at, drums.open_hat, 1.0)
            if phrase is None and k == len(progression) - 1:
                for s16 in (12, 13, 14, 15):   # a snare fill into the next section
                    track.add(start + s16 * step, drums.snare, 0.3)
            # Lead.
            if phrase is not None:
                for onset, slen, note in phrase[k]:
                    n = step * slen
                    tone = pulse(midi_hz(note), n, lead_duty, vibrato=0.006) * adsr(n, 0.003, 0.1, 0.65, 0.025)
                    track.add(start + onset * step, tone, 0.2)
                    # An echo a dotted eighth later, as the old sound chips faked reverb.
                    track.add(start + onset * step + step * 3, tone, 0.06)
            bar += 1
    return finish(track.buf)


def hash_seed(index):
    return 7919 * (index + 1)


def finish(x):
    x = x - x.mean()
    x *= TARGET_RMS / np.sqrt(np.mean(x * x))
    peak = np.max(np.abs(x))
    if peak > CEILING:
        x *= CEILING / peak   # quieter rather than clipped
    return x


# ---------------------------------------------------------------- the jingle

def jingle():
    """The new-record jingle: a rising fanfare with a held chord, played once."""
    root = 72
    step = int(RATE * 0.075)
    seq = [(0, 0, 2), (2, 4, 2), (4, 7, 2), (6, 12, 2), (8, 7, 1), (9, 12, 1), (10, 16, 6), (16, 19, 16)]
    length = step * 36
    track = Track(length, loop=False)
    drums = Drums(hash_seed(1))
    for onset, off, slen in seq:
        n = step * slen
        track.add(onset * step, pulse(midi_hz(root + off), n, 0.25, vibrato=0.01) * adsr(n, 0.002, 0.1, 0.7, 0.06), 0.3)
        track.add(onset * step, triangle(midi_hz(root + off - 24), n) * adsr(n, 0.002, 0.05, 0.8, 0.04), 0.35)
    for off in (0, 4, 7):
        n = step * 18
        track.add(16 * step, pulse(midi_hz(root + 12 + off), n, 0.5) * adsr(n, 0.01, 0.3, 0.5, 0.3), 0.09)
    for at in (0, 4, 8, 10, 16):
        track.add(at * step, drums.kick, 0.6)
    track.add(16 * step, drums.snare, 0.45)
    return finish(track.buf)


# Keys (MIDI root), modes, tempos: each stage has its own.
STAGES = [
    (57, True, 150), (60, False, 140), (62, True, 156), (55, False, 132), (64, True, 162),
    (53, False, 144), (59, True, 138), (58, False, 152), (61, True, 146), (56, False, 136),
    (63, True, 158), (54, False, 148), (60, True, 142), (57, False, 154), (62, False, 164),
]


def tracks():
    """(index, name, samples, loop) for every music sound."""
    out = [
        (0, "coral_highway", lambda: compose(0, 60, False, 148, sections="ABAB")),
        (1, "new_record", jingle),
        (2, "neon_rush", lambda: compose(2, 57, True, 160, sections="IABAB")),
        (18, "sunset_drive", lambda: compose(18, 55, False, 126, sections="ABAB")),
        (19, "menu", lambda: compose(19, 62, False, 120, sections="AB")),
    ]
    for stage, (root, minor, bpm) in enumerate(STAGES):
        sections = ["AABA", "ABAB", "IABB", "AABB"][stage % 4]
        out.append((3 + stage, f"stage_{stage}",
                    lambda s=stage, r=root, m=minor, b=bpm, sec=sections: compose(3 + s, r, m, b, sections=sec)))
    return [(i, name, make, i != 1) for i, name, make in out]


def build():
    for index, name, make, loop in tracks():
        add_sound(index, f"snd_music_{name}", make(), loop=loop, role="music", rate=RATE, ogg=True)
