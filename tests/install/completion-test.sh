#!/usr/bin/env bash
# The bash completion of the tools: it is sourced without a word on standard error (with
# bash-completion loaded, as a user's shell has it, and without), it offers every option that a
# tool's --help names, the files a tool takes by their extensions, and the COM names in effect.
#   completion-test.sh COMPLETION BINDIR
set -euo pipefail
completion="$(realpath "$1")" bindir="$(realpath "$2")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/sub"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for setup in "" /usr/share/bash-completion/bash_completion; do
  [ -z "$setup" ] || [ -r "$setup" ] || continue
  errors="$(bash --norc --noprofile -c "${setup:+source $setup;} source '$completion'" 2>&1 >/dev/null)" ||
    fail "sourcing ${setup:+after $setup }exits with an error: $errors"
  [ -z "$errors" ] || fail "sourcing ${setup:+after $setup }says: $errors"
done

# What the completion offers for a command line; the last word is the one being completed.
#   offers WORD...   prints the offers one a line, sorted
offers() {
  bash --norc --noprofile -c '
    source "$0"
    COMP_WORDS=("${@}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$1" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sort
}

# expect "WORD..." OFFER... : the offers for the line are exactly these.
expect() {
  local line="$1" got want
  shift
  # shellcheck disable=SC2086
  got="$(cd "$work/files" && offers $line "")"
  want="$(printf '%s\n' "$@" | sed '/^$/d' | sort)"
  [ "$got" = "$want" ] || fail "'$line <TAB>' offers [$(paste -sd '|' <<<"$got")], not [$(paste -sd '|' <<<"$want")]"
}
# expect_among "WORD..." CUR OFFER... : the offers for the line, CUR being typed, include these.
expect_among() {
  local line="$1" cur="$2" got offer
  shift 2
  # shellcheck disable=SC2086
  got="$(cd "$work/files" && offers $line "$cur")"
  for offer in "$@"; do
    grep -qxF -- "$offer" <<<"$got" || fail "'$line $cur<TAB>' does not offer $offer (offers: $(paste -sd '|' <<<"$got"))"
  done
}

# Every option that a tool's usage lines or option lines name is offered after a dash.
for tool in plc-load plc-run plc-sim plc-dvp; do
  [ -x "$bindir/$tool" ] || continue
  options="$("$bindir/$tool" --help | awk '
    NR == 1 || (usage && /^       /) { usage = 1; print; next }
    { usage = 0 }
    /^  -/ { print $1 }' | grep -oE -- '(^|[][ |])--?[a-z][a-z-]*' | sed 's/^[][ |]*//' | sort -u)"
  [ -n "$options" ] || fail "no options found in $tool --help"
  # shellcheck disable=SC2086
  expect_among "$tool" - $options --help
done

# Files by their extensions, in either case, and the folders to walk into.
touch "$work/files/"{a.dvp,B.DVP,c.melsec,d.vmc,e.txt,f.test,g.vcd} "$work/files/h i.dvp"
expect "plc-load" a.dvp B.DVP c.melsec "h i.dvp" sub
expect "plc-load --emulator" a.dvp B.DVP c.melsec "h i.dvp" sub
expect "plc-run" a.dvp B.DVP d.vmc "h i.dvp" sub
expect "plc-run --script" f.test sub
expect "plc-run --trace" g.vcd sub
expect "plc-dvp" c.melsec sub
expect "plc-dvp c.melsec -o" a.dvp B.DVP "h i.dvp" sub
expect "plc-load --list-ports"
expect "plc-sim --inputs"

# COM names from the environment and from ports.conf, a typed lower-case name, a path.
mkdir -p "$work/config/Quillon"
printf '# adapters\n COM12 = /dev/null\ncom4=/dev/null\n' > "$work/config/Quillon/ports.conf"
export QUILLON_COM7=/dev/null XDG_CONFIG_HOME="$work/config"
for tool in plc-load plc-run; do
  expect_among "$tool --port" "" COM7 COM12 COM4
  expect_among "$tool --port" "C" COM7 COM12 COM4
  expect_among "$tool --port" "com1" COM12
  expect_among "$tool --port" "./s" ./sub
done

[ "$failures" -eq 0 ] || exit 1
echo "completion: sourced cleanly, options, files and ports offered"
