#!/bin/sh
# One run of "zelfire.exe IN OUT --dialog" inside the lab, played by a user with the keyboard:
# waits for the dialog, lets dialogclick open and close the dialogs named by its arguments
# (if any), then presses KEY (xdotool, through the X server as a person would) and waits for the
# program. Prints the program's output and "zelfire exit N"; exits with N. A screenshot of the
# dialog goes to OUT.png.
# Usage: guest_dialog.sh IN OUT KEY [dialogclick arguments...]
in=$1 out=$2 key=$3
shift 3
wine bin/zelfire.exe "$in" "$out" --dialog >"$out.log" 2>&1 &
zelfire=$!
dialog=$(timeout 240 xdotool search --sync --onlyvisible --name '^Tessaravel Fire 2\.0$' 2>/dev/null | head -1)
if [ -z "$dialog" ]; then
  echo "no dialog appeared"
else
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
fi
wait "$zelfire"
rc=$?
cat "$out.log"
echo "zelfire exit $rc"
exit "$rc"
