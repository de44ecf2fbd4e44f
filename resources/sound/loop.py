#!/usr/bin/env python3
"""Makes a recording loop seamlessly, and checks that a loop has no click where it wraps.

  loop.py make IN OUT SECONDS FADE
      OUT holds the first SECONDS of IN, whose first FADE seconds are cross-faded with the FADE
      seconds of IN that follow them. The last sample of OUT is then followed, when the sound
      wraps, by exactly the sample that followed it in IN: the wrap is as smooth as any other
      moment of the recording. IN must be at least SECONDS + FADE long.
  loop.py check FILE
      Prints one "ok"/"FAIL" line per check and "N passed, M failed" last.

Both work on mono 16-bit PCM WAV files.
"""
import math
import struct
import sys
import wave


def read_wav(path):
    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
        data = w.readframes(w.getnframes())
    samples = list(struct.unpack("<%dh" % (len(data) // 2), data)) if params[1] == 2 else []
    return params, samples


def write_wav(path, rate, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def make(src, dst, seconds, fade):
    (channels, width, rate, _), x = read_wav(src)
    if channels != 1 or width != 2:
        sys.exit("loop.py: %s is not mono 16-bit" % src)
    n, f = int(seconds * rate), int(fade * rate)
    if len(x) < n + f:
        sys.exit("loop.py: %s is shorter than %g s" % (src, seconds + fade))
    out = x[:n]
    for i in range(f):
        # Equal power: the two halves are unrelated noise, so their powers add.
        a = math.sin(0.5 * math.pi * i / f)
        b = math.cos(0.5 * math.pi * i / f)
        out[i] = max(-32767, min(32767, int(round(a * x[i] + b * x[n + i]))))
    write_wav(dst, rate, out)


def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


def check(path):
    results = []

    def expect(ok, what):
        results.append(ok)
        print(("ok   " if ok else "FAIL ") + what)

    (channels, width, rate, comp), x = read_wav(path)
    expect(channels == 1 and width == 2 and comp == "NONE",
           "%s is mono 16-bit PCM (%d channel(s), %d byte(s))" % (path, channels, width))
    seconds = len(x) / rate if rate else 0
    expect(3 <= seconds <= 10, "a loop of a few seconds (%.2f s at %d Hz)" % (seconds, rate))
    if len(x) < rate:
        print("%d passed, %d failed" % (results.count(True), results.count(False)))
        return 1

    # The step across the wrap must be an ordinary step of this sound, not a click: no larger
    # than 99 in 100 of the steps inside the loop, and the second difference likewise.
    steps = sorted(abs(x[i + 1] - x[i]) for i in range(len(x) - 1))
    typical = steps[int(0.99 * (len(steps) - 1))]
    wrap = abs(x[0] - x[-1])
    expect(wrap <= typical, "no click at the wrap: step %d, 99th percentile of the steps %d" % (wrap, typical))
    bends = sorted(abs(x[i + 1] - 2 * x[i] + x[i - 1]) for i in range(1, len(x) - 1))
    typical_bend = bends[int(0.99 * (len(bends) - 1))]
    wrap_bend = max(abs(x[0] - 2 * x[-1] + x[-2]), abs(x[1] - 2 * x[0] + x[-1]))
    expect(wrap_bend <= typical_bend,
           "no kink at the wrap: %d, 99th percentile %d" % (wrap_bend, typical_bend))

    # No jump in loudness either: the roar of the last and the first quarter second match.
    q = rate // 4
    end, start = rms(x[-q:]), rms(x[:q])
    ratio = start / end if end else 0
    expect(0.5 <= ratio <= 2.0, "same level on both sides of the wrap (ratio %.2f)" % ratio)

    # A fire, not silence or hum: audible, not clipped, and crackling (sharp peaks over the roar).
    level, peak = rms(x), max(abs(v) for v in x)
    clipped = sum(1 for v in x if abs(v) >= 32767)
    expect(level >= 600, "audible (RMS %d of 32767)" % level)
    expect(clipped == 0 and peak >= 16000, "loud peaks without clipping (peak %d)" % peak)
    expect(peak >= 5 * level, "crackles stand out of the roar (peak / RMS %.1f)" % (peak / max(1, level)))
    mean = sum(x) / len(x)
    expect(abs(mean) < 200, "no offset (mean %.1f)" % mean)

    print("%d passed, %d failed" % (results.count(True), results.count(False)))
    return 0 if all(results) else 1


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        return check(sys.argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
