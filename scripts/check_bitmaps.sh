#!/usr/bin/env bash
# Succeeds when MODULE carries every generated skin bitmap byte for byte (a bitmap resource is
# its file without the 14-byte file header) in language 1049; names the ones that differ.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=$1
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
ok=0
for f in "$root"/resources/bitmaps/*.bmp; do
  id=$(basename "$f" .bmp)
  if ! python3 "$root/scripts/pe_resources.py" "$module" resource 2 "$id" 1049 >"$tmp" 2>/dev/null ||
    ! tail -c +15 "$f" | cmp -s - "$tmp"; then
    echo "  bitmap $id missing or different"
    ok=1
  fi
done
exit $ok
