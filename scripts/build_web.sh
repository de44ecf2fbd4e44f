#!/usr/bin/env bash
# Builds the browser page into OUT_DIR (default dist/web): the engine compiled to WebAssembly by
# Emscripten from the same sources as every other build, with the same arithmetic (no contraction
# of multiply-adds, no fast math; the SSE2 paths through WebAssembly's 128-bit SIMD, which gives
# the same bytes; memory copies as WebAssembly's own bulk-memory instructions), the page's own
# files from web/, and the preset library with a list of it.
# Usage: scripts/build_web.sh [OUT_DIR]; ZEL_WEB_FLAGS adds compiler flags (for example
# --profiling-funcs, for names in a browser's profile). Needs em++ (Debian's emscripten; setup.sh
# installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/dist/web}
command -v em++ >/dev/null || { echo "build_web.sh: em++ is missing (apt-get install emscripten)" >&2; exit 1; }
mkdir -p "$out" "$out/presets"
# Debian's Emscripten runs its JavaScript tools with the system's node, whose packaged modules
# (acorn) lie in /usr/share/nodejs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cd "$root"
sources=(engine/*.cpp presets/*.cpp frontend/*.cpp safewrite/file_replace.cpp safewrite/file_replace_posix.cpp
  apps/web/web_engine.cpp)
exports=$(grep -o '^WEB_EXPORT [^(]*(' apps/web/web_engine.cpp | sed -E 's/.*[ *]([a-z_0-9]+)\($/_\1/' | paste -sd, -)
em++ -std=c++17 -O3 -ffp-contract=off -fno-exceptions -msimd128 -msse2 -mbulk-memory ${ZEL_WEB_FLAGS:-} -I"$root" "${sources[@]}" \
  -s MODULARIZE=1 -s EXPORT_NAME=ZelFireEngine -s ENVIRONMENT=web,worker -s ALLOW_MEMORY_GROWTH=1 \
  -s MAXIMUM_MEMORY=4GB -s FILESYSTEM=0 -s "EXPORTED_FUNCTIONS=[$exports,_malloc,_free]" \
  -s "EXPORTED_RUNTIME_METHODS=[UTF8ToString,HEAPU8,HEAP32]" --js-library web/engine_library.js \
  -o "$out/zelfire-engine.js"
cp web/index.html web/style.css web/app.js web/render_worker.js web/png.js "$out/"
cp resources/presets/Devi20Rodev/*.zrv "$out/presets/"
# The library's list, for the page's preset menu.
(cd resources/presets/Devi20Rodev && ls *.zrv) | python3 -c 'import json, sys; print(json.dumps([l.strip()[:-4] for l in sys.stdin if l.strip()]))' >"$out/presets/index.json"
echo "the page is in $out"
