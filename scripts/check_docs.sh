#!/usr/bin/env bash
# Checks the project's own documents (README, developers' notes, the architecture, the user's
# guide): every file or folder they name in backticks that belongs to the repository exists, every
# name given with the file it lives in ("`doStart` (`host/drive.cpp`)" or "(`doStart`,
# `host/drive.cpp`)") occurs in that file, and none of them points to a document outside the
# repository. Prints one line per check and "N passed, M failed" last.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }

docs=(README.md DEVELOPERS.md docs/architecture.md resources/help/vedu2ps.html)
for doc in "${docs[@]}"; do
  missing=""
  outside=""
  while IFS= read -r token; do
    case "$token" in
      ../* | /*/* | shared/*) outside="$outside $token"; continue ;;
    esac
    first=${token%%/*}
    # Only names under the repository's own top-level folders are checked; build, out and dist are made by the build.
    case "$first" in build | out | dist | "") continue ;; esac
    [ -e "$first" ] || continue
    # shellcheck disable=SC2086 # globs in a named path are meant to expand
    if ! compgen -G "$token" >/dev/null && ! [ -e "$token" ]; then missing="$missing $token"; fi
  done < <(grep -o '`[^` ]*/[^` ]*`' "$doc" | tr -d '`' | sort -u)
  if [ -z "$missing" ]; then pass "$doc: every named file of the repository exists"
  else fail "$doc: every named file of the repository exists (missing:$missing)"; fi
  # Names given with their file, also across a line break.
  named=0
  absent=""
  while IFS=$'\t' read -r name path; do
    [ -f "$path" ] || continue
    named=$((named + 1))
    grep -qw -- "$name" "$path" || absent="$absent $name@$path"
  done < <(tr '\n' ' ' <"$doc" | sed -E 's/ +/ /g' |
    grep -oE '`[A-Za-z_][A-Za-z0-9_]*` \(`[^` ]+`|\(`[A-Za-z_][A-Za-z0-9_]*`, `[^` ]+`' |
    sed -E 's/^\(?`([^`]*)`,? \(?`([^`]*)`$/\1\t\2/' | sort -u)
  if [ "$named" -gt 0 ]; then
    if [ -z "$absent" ]; then pass "$doc: every name given with its file is in that file ($named)"
    else fail "$doc: every name given with its file is in that file (not found:$absent)"; fi
  fi
  # Plain-text references too: a path leaving the repository, or a document kept beside it.
  hits=$(grep -n -E '\.\./[A-Za-z]|\bshared/[a-z]+\.md' "$doc" | head -3)
  outside="$outside${hits:+ $hits}"
  if [ -z "$outside" ]; then pass "$doc: refers to nothing outside the repository"
  else fail "$doc: refers to nothing outside the repository (found:$outside)"; fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
