#!/usr/bin/env bash
# Configures and builds the native tree and both Windows modules. Usage: build.sh [native|win64|win32|asan|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}
build_native() {
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/native" -j"$jobs"
}
build_asan() {
  cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
  cmake --build "$root/build/asan" -j"$jobs" --target zel_tests zelfire
}
build_win() { # $1 = win64|win32, $2 = toolchain arch
  cmake -S "$root" -B "$root/build/$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$2.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/$1" -j"$jobs"
}
what=${1:-all}
case "$what" in
  native) build_native ;;
  asan) build_asan ;;
  win64) build_win win64 x86_64 ;;
  win32) build_win win32 i686 ;;
  all) build_native; build_win win64 x86_64; build_win win32 i686 ;;
  *) echo "usage: build.sh [native|win64|win32|asan|all]" >&2; exit 2 ;;
esac
