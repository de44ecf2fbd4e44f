#!/usr/bin/env bash
# Makes "fire1.wav", the crackling fire that loops while the dialog is open: a low roar
# (brown noise, low-passed, breathing with a slow flicker), a soft hiss of flames (pink noise,
# band-passed) and the crackles and pops of burning wood (crackles.py), mixed with a little room,
# then cut into a seamless loop (loop.py). Every random source is seeded (sox -R), so the same
# bytes come out every time.
# Usage: make_fire_sound.sh OUT.wav
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_fire_sound.sh OUT.wav}
rate=22050
loop=6        # seconds of the loop
fade=0.75     # seconds cross-faded at its start
length=$(python3 -c "print($loop + $fade + 0.5)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/crackles.py" "$work/crackles.wav" "$work/flicker.wav" "$length" "$rate"
sox -R -n -r "$rate" -c 1 -b 16 "$work/rumble.wav" synth "$length" brownnoise lowpass 280 lowpass 600 gain -n -3
sox -R -T "$work/rumble.wav" "$work/flicker.wav" "$work/roar.wav"
sox -R -n -r "$rate" -c 1 -b 16 "$work/hiss.wav" synth "$length" pinknoise highpass 900 lowpass 4500 gain -n -3
sox -R -D -m -v 0.45 "$work/roar.wav" -v 0.08 "$work/hiss.wav" -v 0.75 "$work/crackles.wav" -b 16 "$work/mix.wav" \
  highpass 40 reverb 18 60 25 100 0 0 gain -n -1
python3 "$here/loop.py" make "$work/mix.wav" "$out" "$loop" "$fade"
