"""The game's sound effects (sounds 20-37); the music (sounds 0-19) is music.py's.

Loops are seamless: every tone in a loop makes a whole number of cycles over its
length, and noise is made periodic by building it from whole-cycle sine components.
Every sound is normalised to the same peak.
"""
import numpy as np

from common import RATE, add_sound, rng_for

PEAK = 0.7


def seconds(t):
    return np.arange(int(RATE * t)) / RATE


def envelope(n, attack=0.005, release=0.05):
    env = np.ones(n)
    a, r = int(RATE * attack), int(RATE * release)
    if a:
        env[:a] = np.linspace(0, 1, a)
    if r:
        env[-r:] *= np.linspace(1, 0, r)
    return env


def tone(freq, t, shape="sine"):
    x = seconds(t)
    phase = 2 * np.pi * freq * x
    if shape == "square":
        return np.sign(np.sin(phase))
    if shape == "saw":
        return 2 * ((freq * x) % 1.0) - 1
    return np.sin(phase)


def sweep(f0, f1, t, shape="sine"):
    x = seconds(t)
    freq = f0 + (f1 - f0) * x / t
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    return np.sign(np.sin(phase)) if shape == "square" else np.sin(phase)


def noise(t, seed):
    return np.random.default_rng(seed).uniform(-1, 1, int(RATE * t))


def lowpass(x, amount):
    """A one-pole low-pass filter; amount near 1 keeps only the lows."""
    y = np.empty_like(x)
    acc = 0.0
    for i, v in enumerate(x):
        acc = acc * amount + v * (1 - amount)
        y[i] = acc
    return y


def periodic_noise(length, seed, low, high):
    """Noise that repeats every length samples: random-phase sines on whole cycles."""
    rng = np.random.default_rng(seed)
    n = np.arange(length)
    out = np.zeros(length)
    for cycles in range(max(1, int(low * length / RATE)), int(high * length / RATE), 3):
        out += np.sin(2 * np.pi * cycles * n / length + rng.uniform(0, 2 * np.pi)) / np.sqrt(cycles)
    return out


def loop_tone(freq, length, shape="sine"):
    """A tone rounded to a whole number of cycles over the loop."""
    cycles = max(1, round(freq * length / RATE))
    n = np.arange(length)
    phase = 2 * np.pi * cycles * n / length
    if shape == "saw":
        return 2 * ((cycles * n / length) % 1.0) - 1
    if shape == "square":
        return np.where(np.sin(phase) >= 0, 1.0, -1.0)
    return np.sin(phase)


def normalise(x):
    peak = np.max(np.abs(x))
    return x * (PEAK / peak) if peak > 0 else x


def chain(*parts):
    return np.concatenate(parts)


def build():
    jingle = chain(*[tone(f, 0.09, "square") * envelope(int(RATE * 0.09)) for f in (523, 659, 784, 1047)])
    add_sound(20, "snd_cheat_ok", normalise(jingle), role="cheat accepted / award")
    beep = tone(880, 0.18, "square") * envelope(int(RATE * 0.18))
    add_sound(21, "snd_count_beep", normalise(beep), role="countdown beep")
    whoosh = lowpass(noise(0.6, 22), 0.85) * np.linspace(0.2, 1, int(RATE * 0.6)) * envelope(int(RATE * 0.6), 0.01, 0.2)
    add_sound(22, "snd_turbo", normalise(whoosh + 0.3 * sweep(120, 480, 0.6, "square") * envelope(int(RATE * 0.6))),
              role="turbo")
    chime = (tone(1319, 0.5) + 0.6 * tone(1760, 0.5)) * np.exp(-seconds(0.5) * 6)
    add_sound(23, "snd_checkpoint", normalise(chime), role="checkpoint chime")
    blip = sweep(600, 1400, 0.12, "square") * envelope(int(RATE * 0.12))
    add_sound(24, "snd_close_pass", normalise(blip), role="close pass")
    crash = lowpass(noise(0.7, 25), 0.6) * np.exp(-seconds(0.7) * 5) + 0.5 * sweep(90, 40, 0.7) * np.exp(-seconds(0.7) * 4)
    add_sound(25, "snd_crash", normalise(crash), role="crash")

    # Engine: a second of a low buzz, every harmonic whole over the loop.
    length = RATE
    engine = loop_tone(55, length, "saw") * 0.6 + loop_tone(110, length, "square") * 0.25 + loop_tone(165, length) * 0.2
    engine *= 0.85 + 0.15 * loop_tone(8, length)
    add_sound(26, "snd_engine", normalise(engine), loop=True, role="engine loop")

    gear = chain(sweep(300, 180, 0.06, "square"), sweep(180, 260, 0.08, "square")) * envelope(int(RATE * 0.14))
    add_sound(27, "snd_gear", normalise(gear), role="gear change")
    go = tone(1760, 0.45, "square") * envelope(int(RATE * 0.45), 0.005, 0.15)
    add_sound(28, "snd_count_go", normalise(go), role="countdown go")
    horn = (tone(415, 0.5, "saw") + tone(523, 0.5, "saw")) * envelope(int(RATE * 0.5), 0.02, 0.05)
    add_sound(29, "snd_horn", normalise(lowpass(horn, 0.5)), role="horn")
    tick = tone(1200, 0.04, "square") * envelope(int(RATE * 0.04), 0.001, 0.02)
    add_sound(30, "snd_menu_move", normalise(tick), role="menu move")
    zap = sweep(2000, 100, 0.5, "square") * envelope(int(RATE * 0.5))
    add_sound(31, "snd_warp", normalise(zap), role="time jump")
    buzz = tone(110, 0.4, "saw") * envelope(int(RATE * 0.4))
    add_sound(32, "snd_buzz", normalise(buzz), role="reset / unknown code")
    confirm = chain(tone(988, 0.06, "square"), tone(1319, 0.12, "square")) * envelope(int(RATE * 0.18))
    add_sound(33, "snd_menu_confirm", normalise(confirm), role="menu confirm")
    shout = sweep(320, 520, 0.3, "saw") * envelope(int(RATE * 0.3), 0.02, 0.1)
    add_sound(34, "snd_gesture", normalise(lowpass(shout, 0.6)), role="driver's shout")

    # Siren: the pitch rises and falls twice a second; its mean makes whole cycles.
    length = RATE
    n = np.arange(length)
    centre, depth, wobble = 700, 200, 2
    phase = 2 * np.pi * centre * n / RATE - depth * length / (wobble * RATE) * np.cos(2 * np.pi * wobble * n / length)
    siren = np.sin(phase)
    add_sound(35, "snd_siren", normalise(siren), loop=True, role="siren loop")
    rumble = periodic_noise(RATE, 36, 30, 400)
    add_sound(36, "snd_rumble", normalise(rumble), loop=True, role="off-road rumble loop")
    timeup = chain(tone(440, 0.25, "square"), tone(330, 0.25, "square"), tone(220, 0.5, "square")) * envelope(int(RATE * 1.0))
    add_sound(37, "snd_time_up", normalise(timeup), role="time up")
