#!/usr/bin/env bash
# The manual pages render with man -l without a warning, each under its own name, and a tool's
# page carries every option that the tool's --help names.
#   man-test.sh MANDIR BINDIR PAGE...   (the pages made in the build are MANDIR/TOOL.1)
set -euo pipefail
mandir="$1" bindir="$2"
shift 2
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
export LC_ALL=C.UTF-8 MANWIDTH=100

pages=("$@")
tools=(plc-load plc-run plc-sim plc-dvp)
for tool in "${tools[@]}"; do
  if [ -x "$bindir/$tool" ]; then
    [ -f "$mandir/$tool.1" ] || fail "no page $tool.1 for the built $tool"
    pages+=("$mandir/$tool.1")
  fi
done

for page in "${pages[@]}"; do
  name="$(basename "$page" .1)"
  warnings="$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" || fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
  text="$(man -E UTF-8 -l "$page" 2>/dev/null)"
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -qx "$section" <<<"$text" || fail "$page has no section $section"
  done
  grep -q "^ *$name - " <<<"$text" || fail "$page does not name $name"
  # Only the tools answer --help; the windows take no options and would open.
  if [[ " ${tools[*]} " == *" $name "* ]] && [ -x "$bindir/$name" ]; then
    # The options as --help lists them, each to start a line of the page.
    while read -r option; do
      grep -qE -- "^ +$option( |$)" <<<"$text" || fail "$page lacks the option $option"
    done < <("$bindir/$name" --help | awk '/^  -/ { print $1 }')
    grep -q "^ *usage:" <<<"$text" && fail "$page keeps the usage line in its text"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages: ${#pages[@]} rendered"
