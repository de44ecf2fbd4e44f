#!/usr/bin/env bash
# Serves the browser page (dist/web, which scripts/main.sh builds) on this machine only, and prints
# its address. Any static web server serves it as well: the page has no server code.
# Usage: scripts/serve_web.sh [PORT] [PAGE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8180}
page=${2:-$root/dist/web}
[ -f "$page/index.html" ] || { echo "no page in $page: run scripts/build_web.sh (or the main command) first" >&2; exit 1; }
echo "ZEL Fire 2 in your browser: http://127.0.0.1:$port/  (Ctrl+C stops it)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
