#!/usr/bin/env python3
"""The crackle layer of the dialog's fire sound, and the slow flicker of its roar.

Writes two mono 16-bit WAV files of the same length:
  CRACKLES  short decaying noise bursts (burning wood crackling) and a few larger pops,
            clustered in time the way a fire crackles in fits;
  FLICKER   a slowly wandering level between about 0.45 and 1, which make_fire_sound.sh
            multiplies into the roar so that the fire breathes.
Everything comes from one seeded generator, so the same files come out every time.

Usage: crackles.py CRACKLES FLICKER SECONDS RATE
"""
import math
import random
import struct
import sys
import wave


def write_wav(path, rate, samples):
    frames = bytearray()
    for v in samples:
        frames += struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def smooth_random(rng, n, rate, hz):
    """A random curve from 0 to 1 that moves about `hz` times a second (cosine-eased steps)."""
    step = max(1, int(rate / hz))
    points = [rng.random() for _ in range(n // step + 2)]
    curve = []
    for i in range(n):
        k, f = divmod(i, step)
        t = (1 - math.cos(math.pi * f / step)) / 2
        curve.append(points[k] * (1 - t) + points[k + 1] * t)
    return curve


def add_crackle(out, rng, start, rate, amplitude):
    """A click of wood: a few milliseconds of noise with a sharp attack and an exponential decay,
    brightness chosen at random by a one-pole low-pass."""
    tau = rng.uniform(0.00025, 0.0016) * rate
    length = int(tau * 6) + 2
    smooth = rng.uniform(0.15, 0.9)
    last = 0.0
    for i in range(length):
        if start + i >= len(out):
            break
        last += smooth * (rng.uniform(-1, 1) - last)
        out[start + i] += amplitude * last * math.exp(-i / tau)


def add_pop(out, rng, start, rate, amplitude):
    """A knot bursting: a damped low tone under a burst of noise, longer than a crackle."""
    tone = rng.uniform(350, 1400)
    tau = rng.uniform(0.003, 0.009) * rate
    length = int(tau * 6)
    phase = rng.uniform(0, 2 * math.pi)
    for i in range(length):
        if start + i >= len(out):
            break
        envelope = math.exp(-i / tau)
        value = 0.6 * math.sin(phase + 2 * math.pi * tone * i / rate) + 0.5 * rng.uniform(-1, 1)
        out[start + i] += amplitude * envelope * value


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    crackle_path, flicker_path = sys.argv[1], sys.argv[2]
    seconds, rate = float(sys.argv[3]), int(sys.argv[4])
    n = int(seconds * rate)
    rng = random.Random(20240611)

    # How busy the fire is: the crackle rate wanders between quiet and lively spells.
    activity = smooth_random(rng, n, rate, 1.5)
    crackles = [0.0] * n
    i = 0
    while i < n:
        rate_now = 8 + 55 * activity[i] ** 2          # crackles a second
        i += int(rng.expovariate(rate_now) * rate) + 1
        if i >= n:
            break
        # Many soft clicks, few loud ones; sometimes a quick burst of three to six.
        amplitude = 10 ** rng.uniform(-1.9, -0.15)
        add_crackle(crackles, rng, i, rate, amplitude)
        if rng.random() < 0.12:
            t = i
            for _ in range(rng.randint(2, 5)):
                t += int(rng.uniform(0.004, 0.03) * rate)
                if t < n:
                    add_crackle(crackles, rng, t, rate, amplitude * rng.uniform(0.3, 0.9))
    t = 0
    while True:
        t += int(rng.uniform(0.5, 1.6) * rate)
        if t >= n:
            break
        add_pop(crackles, rng, t, rate, 10 ** rng.uniform(-0.9, -0.3))
    peak = max(abs(v) for v in crackles) or 1.0
    write_wav(crackle_path, rate, [v * 0.95 / peak for v in crackles])

    flicker = smooth_random(rng, n, rate, 3.0)
    write_wav(flicker_path, rate, [0.45 + 0.55 * v for v in flicker])


if __name__ == "__main__":
    main()
