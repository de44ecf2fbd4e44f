#!/bin/sh
# The x86 suite's work inside the lab's machine (started by scripts/lab32/x86_suite.sh in the
# shared folder, which holds bin/ with the 32-bit programs and module, in/ with the inputs and
# tasks.txt). Runs every task under i386 Wine on a virtual display, two at a time (one lane for
# the programs that show windows, one for the console renders), and leaves each task's output
# and exit code in results/. The host side judges them.
# tasks.txt: one task a line, "LANE NAME LIMIT COMMAND...", COMMAND run by sh in this folder;
# LANE is "windows" or "console".
export WINEPREFIX=/opt/lab/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cd /mnt/share || exit 125
mkdir -p results
start=$(date +%s)
stamp() { echo "[$(($(date +%s) - start)) s] $*"; }

Xvfb :1 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:1
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
# Wine draws the window frames itself (there is no window manager); its server stays for the
# whole suite, so that only the first program pays for starting it.
wineserver -p
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
stamp "wine ready"

# run_task NAME LIMIT COMMAND: the command's output and exit code into results/.
run_task() {
  name=$1 limit=$2
  shift 2
  t=$(date +%s)
  timeout -k 10 "$limit" sh -c "$*" >"results/$name.out" 2>&1 </dev/null
  echo $? >"results/$name.rc"
  stamp "$name: exit $(cat "results/$name.rc") in $(($(date +%s) - t)) s"
}

run_lane() {
  while read -r lane name limit command; do
    [ "$lane" = "$1" ] || continue
    run_task "$name" "$limit" "$command"
  done <tasks.txt
}

run_lane windows &
windows=$!
run_lane console &
console=$!
wait "$windows" "$console"
wineserver -k 2>/dev/null
kill "$xvfb" 2>/dev/null
stamp "done"
