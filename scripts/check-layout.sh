#!/usr/bin/env bash
# Checks that the sources keep the layers the tree shows:
#   base <- plc <- {load, debugger, disconnect} <- {windows, tools}
# Every header is included by its bare name, so each name must be unique among the layers; a
# file may include only headers of its own layer and of the layers below it (the table below).
# Only windows/ includes Qt; of the tools only plc-sim reaches plc/device, and none plc/link.
# The README and docs/*.md may name only folders and files that exist.
# Prints every breach and exits 1 when there is one.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

failures=0
fail() {
  echo "layout: $*"
  failures=$((failures + 1))
}

for gone in common uploader check plc/src plc/internal tools/common tools/console; do
  [ -e "$gone" ] && fail "the folder $gone/ must not exist any more"
done

# Which folders a file in a folder may include from: its own first, then the layers below.
allowed_for() {
  case "$1" in
    base/*)          echo "base" ;;
    plc/include/*)   echo "plc/include" ;;
    plc/vm/*)        echo "plc/vm base" ;;
    plc/device/*)    echo "plc/device plc/vm plc/include base" ;;
    plc/link/*)      echo "plc/link plc/device plc/vm plc/include base" ;;
    plc/binding/*)   echo "plc/binding plc/include base" ;;
    load/*)          echo "load plc/binding plc/vm plc/include base" ;;
    debugger/*)      echo "debugger plc/binding plc/include base" ;;
    disconnect/*)    echo "disconnect base" ;;
    windows/*)       echo "windows load debugger disconnect plc/binding plc/vm plc/include base" ;;
    tools/plc-sim/*) echo "tools plc/device plc/vm plc/include base" ;;
    tools/plc-dvp/*) echo "tools/plc-dvp tools/cli load base" ;;
    tools/*)         echo "tools load debugger disconnect plc/binding plc/vm plc/include base" ;;
  esac
}

layers=(base plc load debugger disconnect windows tools)
mapfile -t sources < <(find "${layers[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)

# Header name -> its folder; a name found twice cannot be included by its bare name.
declare -A home
for file in "${sources[@]}"; do
  case "$file" in *.h) ;; *) continue ;; esac
  name="${file##*/}"
  if [ -n "${home[$name]:-}" ]; then
    fail "$name is both in ${home[$name]} and in ${file%/*}"
  else
    home[$name]="${file%/*}"
  fi
done

for file in "${sources[@]}"; do
  allowed="$(allowed_for "$file")"
  while IFS= read -r included; do
    dir="${home[$included]:-}"
    [ -n "$dir" ] || continue  # a header of the system or of a library
    ok=0
    for prefix in $allowed; do
      case "$dir/" in "$prefix"/*) ok=1 ;; esac
    done
    [ $ok -eq 1 ] || fail "$file includes $included from $dir/"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  case "$file" in
    windows/*) ;;
    *) grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]*>' "$file" &&
         fail "$file includes Qt, which only windows/ may" ;;
  esac
done

# Paths in backquotes that start at a top folder of the tree must exist.
tops="$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f|' | sed 's/|$//')"
while IFS=: read -r doc path; do
  path="${path%%[*?<]*}"
  [ -e "$path" ] || fail "$doc names $path, which does not exist"
done < <(grep -oE "\`($tops)/[^\` ]*\`" README.md docs/*.md | tr -d '`' | sort -u)

if [ $failures -ne 0 ]; then
  echo "layout: $failures breaches"
  exit 1
fi
echo "layout: the layers hold"
