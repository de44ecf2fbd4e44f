#!/bin/sh
# One run of "zelfire.exe IN OUT --dialog" inside the lab, played by a user with the keyboard:
# waits for the dialog, lets dialogclick open and close the dialogs named by its arguments
# (if any), then presses KEY (xdotool, through the X server as a person would) and waits for the
# program. Prints the program's output and "zelfire exit N"; exits with N. A screenshot of the
# dialog goes to OUT.png.
# The first window of a fresh Wine in an emulated machine can take long or, rarely, never map
# (seen once in CI): a run whose dialog does not appear is ended, its state printed, and tried
# once more; both attempts show in the output.
# Usage: guest_dialog.sh IN OUT KEY [dialogclick arguments...]
in=$1 out=$2 key=$3
shift 3
attempt=1
while :; do
  wine bin/zelfire.exe "$in" "$out" --dialog >"$out.log" 2>&1 &
  zelfire=$!
  dialog=$(timeout 150 xdotool search --sync --onlyvisible --name '^Tessaravel Fire 2\.0$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  echo "no dialog appeared (attempt $attempt)"
  echo "windows of that name, mapped or not: $(xdotool search --name 'Tessaravel' 2>/dev/null | tr '\n' ' ')"
  kill "$zelfire" 2>/dev/null # the Windows process itself: Wine runs it in this Unix process
  wait "$zelfire"
  echo "zelfire ended with $?:"
  cat "$out.log"
  rm -f "$out"
  [ "$attempt" -ge 2 ] && exit 124
  attempt=$((attempt + 1))
done
sleep 3 # the controls are built and the preview burns
import -window root "$out.png" 2>/dev/null # what the user sees, for the log
if [ $# -gt 0 ]; then
  wine bin/dialogclick.exe --wait 120 "$@" || echo "dialogclick failed"
  sleep 2
fi
xdotool windowfocus --sync "$dialog" 2>/dev/null
sleep 0.5
xdotool key --clearmodifiers "$key"
echo "pressed $key"
wait "$zelfire"
rc=$?
cat "$out.log"
echo "zelfire exit $rc"
exit "$rc"
