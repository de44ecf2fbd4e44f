#!/usr/bin/env bash
# The GIMP plug-in in the real GIMP 2.10, with a home folder of its own (the user's GIMP setup is
# never touched): apps/gimp/install.sh installs it there; headless Script-Fu batches run the procedure
# non-interactively on the whole layer, in a rectangular and an elliptical selection, on an RGBA
# layer, at the automatic fire scale and with flames from a photo's edges or bright parts, and each
# result must equal zelfire's (in a selection:
# equal inside, untouched outside, GIMP's blend on the soft edge); a run with the last values
# repeats the settings of the run before; greyscale and indexed images and layer groups are
# refused with a message; a cancelled render leaves the image alone.
# Then GIMP with its user interface, on a private Xvfb display: a batch command opens the dialog,
# whose screenshot goes to OUT/gimp-dialog.png; its preview must burn, Enter must render
# (zelfire's pixels), Escape must leave the image alone, a preset loaded and saved through its
# file choosers must render as zelfire renders it, "Repeat" must render what OK confirmed, and
# Ctrl+Z in the image's window must take a render back whole; on a large photo at the automatic and
# the full fire scale the preview goes beside OK's result into OUT/gimp-preview-vs-ok-SCALE.png.
# Usage: run_gimp_tests.sh [BUILD_DIR [OUT_DIR]]; ZEL_KEEP_WORK=1 keeps the scratch folder (logs,
# images). Ends with "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/native}" 2>/dev/null && pwd) || { echo "FAIL no build folder ${1:-}"; echo "0 passed, 1 failed"; exit 1; }
out=${2:-$root/out/ci}
mkdir -p "$out" && out=$(cd "$out" && pwd)
check=(python3 "$root/tests/gimp/pngcheck.py")
zelfire=$build/zelfire
plugin=$build/gimp-plugin/zelfire

passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit $?
}

work=$(mktemp -d /tmp/zelgimp.XXXXXX)
xvfb_pid=""
gimp_pid=""
cleanup() {
  # A GIMP left running (the suite stopped early): its timeout passes the signal on to GIMP and
  # its plug-ins, and ends them for good ten seconds later (-k 10) if they are still there.
  if [ -n "$gimp_pid" ]; then kill "$gimp_pid" 2>/dev/null; wait "$gimp_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  if [ "${ZEL_KEEP_WORK:-0}" = 1 ]; then echo "     (kept $work)"; else rm -rf "$work"; fi
}
trap cleanup EXIT

for tool in gimp-console-2.10 gimp-2.10 Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { fail "$tool is missing (scripts/setup.sh installs it)"; finish; }
done
[ -x "$plugin/zelfire" ] || { fail "the plug-in is not built ($plugin/zelfire)"; finish; }
[ -x "$zelfire" ] || { fail "zelfire is not built ($zelfire)"; finish; }

# GIMP's own folder under a home of the tests' own; no display for the headless part.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
unset GIMP2_DIRECTORY DISPLAY
mkdir -p "$HOME"
batch_args() { # COMMAND...: GIMP's arguments for one session running the batch commands, then quitting
  # Each batch command is evaluated afresh: each loads the helpers.
  gimp_args=(-d -f)
  for c in "$@"; do gimp_args+=(-b "(begin (load \"$root/tests/gimp/cases.scm\") $c)"); done
  gimp_args+=(-b '(gimp-quit 0)')
}

# 1. GIMP's first start makes its folder; then the README's install command puts the plug-in in.
timeout -k 10 300 gimp-console-2.10 -i -d -f -b '(gimp-quit 0)' >"$work/first.log" 2>&1
installed=$HOME/.config/GIMP/2.10/plug-ins/zelfire
if bash "$root/apps/gimp/install.sh" "$plugin" >"$work/install.log" 2>&1 && [ -x "$installed/zelfire" ] &&
  [ "$(find "$installed/Devi20Rodev" -name '*.zrv' | wc -l)" -eq "$(find "$root/resources/presets/Devi20Rodev" -name '*.zrv' | wc -l)" ]; then
  pass "install.sh puts the plug-in and the preset library into ~/.config/GIMP/2.10/plug-ins/zelfire"
else
  cat "$work/install.log"
  fail "install.sh installs the plug-in"
  finish
fi

# 2. Fixtures: the renderer's sample (RGB), the same with an alpha that fades across it, and wide
# images for the automatic fire scale (1100 pixels: a fractional factor; 1536: a whole one).
cd "$work"
"$zelfire" sample in.png --size 240x150 --quiet
"${check[@]}" alpha in.png rgba.png >/dev/null
"$zelfire" sample wide.png --size 1100x150 --quiet
"$zelfire" sample wide2.png --size 1536x120 --quiet
convert /usr/share/wallpapers/EveningGlow/contents/images/640x480.jpg -resize '480x300!' photo.png 2>/dev/null ||
  cp in.png photo.png
# A large photo (the preview shows it at an eighth), or the sample at that size.
convert /usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg big.png 2>/dev/null ||
  "$zelfire" sample big.png --size 2560x1600 --quiet
big_size=$(identify -format %wx%h big.png)
candle=$root/resources/presets/Devi20Rodev/candle.zrv
ablaze=$root/resources/presets/Devi20Rodev/photo-ablaze.zrv

# 3. The headless session. Case: name, input, selection (kind x y w h), preset, settings.
cases=(
  "whole|in.png|none 0 0 0 0||"
  "preset|in.png|none 0 0 0 0|$candle|sparks=1 glow=1 windStrength=80 flameSource=2 flameSourceLevel=40"
  "rect|in.png|rect 37 23 121 88||sparks=1"
  "ellipse|in.png|ellipse 31 17 171 110||glow=1 sourceMode=0"
  "rgba|rgba.png|none 0 0 0 0||layers=1 iterations=30"
  "rgba-ellipse|rgba.png|ellipse 45 12 150 120||fireScale=50 sparks=1"
  "rect-half|in.png|rect 13 7 203 131||fireScale=50 drops=1"
  "auto|wide.png|none 0 0 0 0||fireScale=0"
  "auto-whole|wide2.png|none 0 0 0 0||fireScale=0 sparks=1"
  "edges|photo.png|none 0 0 0 0||source=edges:40 sparks=1"
  "bright-auto|wide.png|none 0 0 0 0||fireScale=0 source=bright:200"
  "edges-ellipse|photo.png|ellipse 31 17 171 110||flameSource=2 flameSourceLevel=30"
)
batch=(
  "(zel-registration)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name input selection preset settings <<<"$c"
  batch+=("(zel-case \"$work/$input\" \"$work/gimp-$name.png\" $(echo "$selection" | sed -E 's/^([a-z]+)/"\1"/') RUN-NONINTERACTIVE \"$preset\" \"$settings\")")
  # Right after the preset case: the last values repeat it on a fresh copy.
  [ "$name" = preset ] && batch+=("(zel-case \"$work/in.png\" \"$work/gimp-repeat.png\" \"none\" 0 0 0 0 RUN-WITH-LAST-VALS \"\" \"\")")
done
batch+=("(zel-refused \"$work/in.png\" \"grey\")" "(zel-refused \"$work/in.png\" \"indexed\")"
  "(zel-refused \"$work/in.png\" \"group\")")
started=$(date +%s)
batch_args "${batch[@]}"
timeout -k 10 600 gimp-console-2.10 -i "${gimp_args[@]}" >"$work/batch.log" 2>&1
echo "     (the headless session took $(( $(date +%s) - started )) s)"
log=$work/batch.log

if grep -q "zel-procedure plug-in-zel-fire" "$log" && grep -q "zel-menu <Image>/Filters/Light and Shadow/ZEL Fire..." "$log" &&
  grep -q "zel-types RGB\*" "$log"; then
  pass "the procedure is under Filters > Light and Shadow > ZEL Fire... for RGB* images only"
else
  grep -E "zel-(procedure|menu|types)" "$log"
  fail "the procedure's menu entry and image types"
fi

for c in "${cases[@]}"; do
  IFS='|' read -r name input selection preset settings <<<"$c"
  result=gimp-$name.png
  ref=zelfire-$name.png
  args=()
  [ -n "$preset" ] && args+=(--preset "$preset")
  for s in $settings; do
    case "$s" in source=*) args+=(--source "${s#source=}") ;; *) args+=(--set "$s") ;; esac
  done
  kind=${selection%% *}
  if [ ! -s "$result" ]; then
    grep -iE "error|zel-" "$log" | head -5
    fail "$name: GIMP saved no result"
    continue
  fi
  if [ "$kind" = none ]; then
    "$zelfire" "$input" "$ref" "${args[@]}" --quiet
    if verdict=$("${check[@]}" same "$result" "$ref"); then
      pass "$name: GIMP's result equals zelfire's ($verdict)"
    else
      fail "$name: GIMP's result differs from zelfire's ($verdict)"
    fi
  else
    # zelfire with the selection as its mask and the selection's bounds as its rectangle.
    if ! rect=$("${check[@]}" bounds "$result.mask.png"); then fail "$name: no selection was saved ($rect)"; continue; fi
    "$zelfire" "$input" "$ref" "${args[@]}" --rect "$rect" --mask "$result.mask.png" --quiet
    if verdict=$("${check[@]}" selection "$input" "$result" "$ref" "$result.mask.png"); then
      pass "$name: inside the selection zelfire's pixels, outside untouched, the edge blended ($verdict)"
    else
      fail "$name: the selection's result ($verdict)"
    fi
  fi
done

if [ -s gimp-repeat.png ] && verdict=$("${check[@]}" same gimp-repeat.png gimp-preset.png); then
  pass "a run with the last values renders the settings of the run before ($verdict)"
else
  fail "a run with the last values renders the settings of the run before (${verdict:-no result})"
fi

for kind in grey indexed; do
  if grep -q "zel-accepted $kind" "$log"; then
    fail "a $kind image is refused (the procedure ran)"
  elif grep -q "ZEL Fire works on RGB and RGBA layers" "$log" && ! grep -qi "crashed" "$log"; then
    pass "a $kind image is refused with a clear message, no crash"
  else
    grep -iE "error|crash" "$log" | head -5
    fail "a $kind image is refused with a clear message"
  fi
done
[ "$(grep -c "ZEL Fire works on RGB and RGBA layers" "$log")" -ge 2 ] || fail "both refusals carry the message"
if grep -q "zel-accepted group" "$log" || ! grep -q "choose a layer inside the group" "$log"; then
  fail "a layer group is refused with a clear message"
else
  pass "a layer group is refused with a clear message"
fi
warnings=$(grep -E "\(zelfire:[0-9]+\): .*(CRITICAL|WARNING)" "$log")
if [ -n "$warnings" ]; then
  head -5 <<<"$warnings"
  fail "the plug-in printed no GLib or GTK warning"
else
  pass "the plug-in printed no GLib or GTK warning"
fi

# The plug-in is a front end on the engine, not a host of the filter interface: none of the
# plug-in's adapter, drive or entry point is linked in.
if command -v nm >/dev/null; then
  symbols=$(nm -C "$plugin/zelfire" 2>/dev/null)
  host_code=$(grep -E " (T|t|B|b|D|d) (pluginEngine|renderFire\(|doStart|doContinue|ENTRYPOINT|PluginMain|hostCallbacks)" <<<"$symbols" | head -3)
  if [ -z "$host_code" ] && grep -q " T renderFireArea(" <<<"$symbols"; then
    pass "the plug-in calls the engine's face and carries none of the filter interface's host code"
  else
    fail "the plug-in carries host code: $host_code"
  fi
fi

# A render that is cancelled: GIMP ends the plug-in (SIGKILL) when its progress is cancelled; the
# image must stay as it was.
batch_args "(zel-cancelled \"$work/in.png\" \"$work/gimp-cancelled.png\" \"iterations=100000\")"
timeout -k 10 300 gimp-console-2.10 -i "${gimp_args[@]}" >"$work/cancel.log" 2>&1 &
gimp_pid=$!
render=""
for _ in $(seq 1 600); do
  render=$(pgrep -f -- "$installed/zelfire -gimp" | head -1)
  [ -n "$render" ] && break
  kill -0 "$gimp_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$render" ]; then
  sleep 1
  kill -KILL "$render" 2>/dev/null
fi
wait "$gimp_pid"
gimp_pid=""
if grep -q "zel-stopped" "$work/cancel.log" && [ -s gimp-cancelled.png ] && verdict=$("${check[@]}" same gimp-cancelled.png in.png); then
  pass "a cancelled render leaves the image as it was"
else
  grep -E "zel-|rror" "$work/cancel.log" | head -3
  fail "a cancelled render leaves the image as it was"
fi

# 4. The dialog, on a private display: Enter; Escape; a preset loaded and saved again through the
# dialog's file choosers (its mnemonics Alt+L, Alt+V, Alt+O); then "Repeat" (the last values).
display=""
for n in $(seq 41 59); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { fail "no free X display number"; finish; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

dialog_cases=(
  "(zel-case \"$work/in.png\" \"$work/gimp-enter.png\" \"none\" 0 0 0 0 RUN-INTERACTIVE \"\" \"\")"
  "(zel-case \"$work/in.png\" \"$work/gimp-escape.png\" \"none\" 0 0 0 0 RUN-INTERACTIVE \"\" \"\")"
  "(zel-case \"$work/photo.png\" \"$work/gimp-loaded.png\" \"none\" 0 0 0 0 RUN-INTERACTIVE \"\" \"\")"
  "(zel-case \"$work/photo.png\" \"$work/gimp-last.png\" \"none\" 0 0 0 0 RUN-WITH-LAST-VALS \"\" \"\")"
)
# A large photo with photo-ablaze at the automatic and at the full fire scale: a headless run stores
# the settings as the last values, the dialog opens with them, its preview burns a few seconds and
# is taken, then Enter renders.
big_scales=(0 100)
for scale in "${big_scales[@]}"; do
  dialog_cases+=(
    "(zel-case \"$work/big.png\" \"$work/gimp-big-$scale-batch.png\" \"none\" 0 0 0 0 RUN-NONINTERACTIVE \"$installed/Devi20Rodev/photo-ablaze.zrv\" \"fireScale=$scale\")"
    "(zel-case \"$work/big.png\" \"$work/gimp-big-$scale.png\" \"none\" 0 0 0 0 RUN-INTERACTIVE \"\" \"\")")
done
dialog_cases+=("(zel-undo \"$work/in.png\" \"$work/gimp-undone.png\")")
# The whole GIMP (no splash), so that the dialog wears GIMP's theme and icons as users see it.
batch_args "${dialog_cases[@]}"
timeout -k 10 300 gimp-2.10 -s "${gimp_args[@]}" >"$work/dialog.log" 2>&1 &
gimp_pid=$!

# The dialog's window, or nothing within a minute; and its end (the X server may give the next
# dialog the same window id, so the first must be gone before the second is looked for).
dialog_window() {
  xdotool search --name '^ZEL Fire$' 2>/dev/null | head -1
}
wait_dialog() {
  local id
  for _ in $(seq 1 600); do
    id=$(dialog_window)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$gimp_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wait_closed() {
  for _ in $(seq 1 600); do
    [ -z "$(dialog_window)" ] && return 0
    sleep 0.1
  done
  return 1
}
# A file chooser of the dialog: a full path typed into it, then Enter.
choose_file() { # TITLE PATH
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || return 1
  sleep 0.5
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  sleep 0.3
  xdotool key Return
  for _ in $(seq 1 100); do
    [ -z "$(xdotool search --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
press() { # WINDOW KEY
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers "$2"
}

if first=$(wait_dialog); then
  pass "a batch command opens the dialog"
  sleep 2 # a few dozen frames burn
  import -window "$first" "$out/gimp-dialog.png"
  sleep 0.5
  import -window "$first" "$work/dialog-later.png"
  if [ -s "$out/gimp-dialog.png" ] && ! "${check[@]}" same "$out/gimp-dialog.png" "$work/dialog-later.png" >/dev/null; then
    pass "the dialog's preview burns (two screenshots half a second apart differ): $out/gimp-dialog.png"
  else
    fail "the dialog's preview burns"
  fi
  press "$first" Return
  if wait_closed && second=$(wait_dialog); then
    sleep 1
    press "$second" Escape
  else
    fail "the dialog opens a second time"
  fi
  if wait_closed && third=$(wait_dialog); then
    sleep 1
    press "$third" alt+l
    choose_file "Load ZEL Fire Preset" "$installed/Devi20Rodev/photo-ablaze.zrv" || fail "the Load chooser takes a preset"
    # The second page with the loaded preset (flames from the photo's edges), for the eye (a click
    # on its tab, where GIMP's theme puts it): OUT/gimp-dialog-page2.png.
    xdotool mousemove --window "$third" 510 59 click 1 2>/dev/null
    sleep 1
    import -window "$third" "$out/gimp-dialog-page2.png"
    press "$third" alt+v
    choose_file "Save ZEL Fire Preset" "$work/saved.zrv" || fail "the Save chooser takes a file name"
    press "$third" alt+o
  else
    fail "the dialog opens a third time"
  fi
else
  fail "a batch command opens the dialog"
fi
for scale in "${big_scales[@]}"; do
  if wait_closed && big=$(wait_dialog); then
    sleep 4 # the full-size simulation's frames come slower
    import -window "$big" "$work/dialog-big-$scale.png"
    press "$big" Return
  else
    fail "the dialog opens on the large photo at fire scale $scale"
  fi
done
# Undo: once the image's window says the image changed ("*" before its name), one Ctrl+Z there;
# the batch waits for a clean image and saves it. Another Ctrl+Z only after five seconds without a
# clean image (a key lost on the way); the presses are counted: a render that is one undo step is
# taken back by the first.
presses=0
last_press=0
rendered=0
for _ in $(seq 1 300); do
  [ -s gimp-undone.png ] && break
  kill -0 "$gimp_pid" 2>/dev/null || break
  image_window=$(xdotool search --name '^\*in\.png-' 2>/dev/null | head -1)
  if [ -n "$image_window" ]; then
    rendered=1
    if [ $(( $(date +%s) - last_press )) -ge 5 ] && [ "$presses" -lt 4 ]; then
      press "$image_window" ctrl+z
      presses=$((presses + 1))
      last_press=$(date +%s)
    fi
  fi
  sleep 0.3
done
# The batch still waiting (the image never came back clean): GIMP is ended rather than waited for.
[ -s gimp-undone.png ] || kill "$gimp_pid" 2>/dev/null
wait "$gimp_pid"
gimp_pid=""

"$zelfire" in.png zelfire-defaults.png --quiet
if [ -s gimp-enter.png ] && verdict=$("${check[@]}" same gimp-enter.png zelfire-defaults.png); then
  pass "Enter confirms the dialog and the image burns with zelfire's pixels ($verdict)"
else
  fail "Enter confirms the dialog and the image burns with zelfire's pixels (${verdict:-no result})"
fi
if [ -s gimp-escape.png ] && verdict=$("${check[@]}" same gimp-escape.png in.png); then
  pass "Escape cancels the dialog and the image stays as it was"
else
  fail "Escape cancels the dialog and the image stays as it was (${verdict:-no result})"
fi
"$zelfire" photo.png zelfire-ablaze.png --preset "$ablaze" --quiet
if [ -s gimp-loaded.png ] && verdict=$("${check[@]}" same gimp-loaded.png zelfire-ablaze.png); then
  pass "a preset with flames from the edges, loaded in the dialog, renders as zelfire renders it ($verdict)"
else
  fail "a preset with flames from the edges, loaded in the dialog, renders as zelfire renders it (${verdict:-no result})"
fi
if [ -s saved.zrv ] && cmp -s saved.zrv "$ablaze"; then
  pass "the dialog saves the loaded preset again byte for byte, where its flames start included"
else
  fail "the dialog saves the loaded preset again byte for byte"
fi
if [ -s gimp-last.png ] && verdict=$("${check[@]}" same gimp-last.png gimp-loaded.png); then
  pass "Repeat (the last values) renders what the dialog confirmed"
else
  fail "Repeat (the last values) renders what the dialog confirmed (${verdict:-no result})"
fi
# The preview beside what OK made, reduced as GIMP's fitted view reduces it (a box average), for the
# eye: OUT/gimp-preview-vs-ok-SCALE.png.
for scale in "${big_scales[@]}"; do
  "$zelfire" big.png "zelfire-big-$scale.png" --preset "$ablaze" --scale "$([ "$scale" = 0 ] && echo auto || echo "$scale")" --quiet
  shown=$out/gimp-preview-vs-ok-$scale.png
  rm -f "$shown"
  if [ -s "gimp-big-$scale.png" ] && [ -s "dialog-big-$scale.png" ] &&
    verdict=$("${check[@]}" same "gimp-big-$scale.png" "zelfire-big-$scale.png"); then
    height=$(identify -format %h "dialog-big-$scale.png")
    convert "dialog-big-$scale.png" \( "gimp-big-$scale.png" -filter box -resize 320x240 -background '#3c3c3c' \
      -gravity center -extent "360x$height" \) +append "$shown"
    pass "on a ${big_size} photo at fire scale $scale the dialog's preview burns and OK renders zelfire's pixels ($verdict): $shown"
  else
    fail "on a ${big_size} photo at fire scale $scale the dialog's preview burns and OK renders zelfire's pixels (${verdict:-no result})"
  fi
done
verdict=""
if [ "$rendered" = 1 ] && [ -s gimp-undone.png ] && verdict=$("${check[@]}" same gimp-undone.png in.png); then
  if [ "$presses" -eq 1 ]; then
    pass "Ctrl+Z in GIMP's window takes the render back whole (one undo step)"
  else
    fail "Ctrl+Z in GIMP's window takes the render back whole in one step (it took $presses presses)"
  fi
else
  [ "$rendered" = 1 ] || verdict="the image's window never showed a changed image"
  fail "Ctrl+Z in GIMP's window takes the render back whole (${verdict:-no result})"
fi
warnings=$(grep -E "\(zelfire:[0-9]+\): .*(CRITICAL|WARNING)" "$work/dialog.log")
if [ -n "$warnings" ]; then
  head -5 <<<"$warnings"
  fail "the dialog printed no GLib or GTK warning"
else
  pass "the dialog printed no GLib or GTK warning"
fi
finish
