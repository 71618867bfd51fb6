# Bash completion of the Quillon tools: plc-load, plc-run, plc-sim, plc-dvp. Installed under
# share/bash-completion/completions once for each tool's name, so that bash-completion loads it
# when a tool is first completed; sourcing it by hand completes all of them.
# It needs nothing from bash-completion itself, and so works from a plain `source` too.
# Offers are split into COMPREPLY by lines, as completions do (IFS is a line end where a name may
# hold blanks).
# shellcheck disable=SC2207

# Files whose name ends in one of the extensions (in any case, as the tools take them), and
# folders to walk into: _quillon_files CUR dvp melsec. No extension: every file.
_quillon_files() {
  local cur="$1" ext pattern letter i
  shift
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY+=($(compgen -d -- "$cur"))
  if [ $# -eq 0 ]; then
    COMPREPLY+=($(compgen -f -- "$cur"))
    return
  fi
  for ext in "$@"; do
    pattern=""
    for ((i = 0; i < ${#ext}; i++)); do
      letter="${ext:i:1}"
      pattern+="[${letter,}${letter^}]"
    done
    COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$cur"))
  done
}

# The value of --port: a COM port by its name (those that QUILLON_COMn or ports.conf set, and
# COMn of every /dev/ttyS(n-1) there is), a number 1-255 typed by hand, or a device's path.
_quillon_ports() {
  local cur="$1" names=() name path config line
  local IFS=$'\n'
  case "$cur" in
    /* | .* | ~*)
      compopt -o filenames 2>/dev/null
      COMPREPLY+=($(compgen -f -- "$cur"))
      return
      ;;
    [0-9]*) return ;;
  esac
  for name in $(compgen -v QUILLON_COM); do
    [ -n "${!name}" ] && [[ "${name#QUILLON_COM}" =~ ^[0-9]+$ ]] && names+=("COM${name#QUILLON_COM}")
  done
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
  [[ "$config" == /* ]] || config="$HOME/.config"
  if [ -r "$config/Quillon/ports.conf" ]; then
    while IFS= read -r line; do
      [[ "$line" =~ ^[[:space:]]*[Cc][Oo][Mm]([0-9]+)[[:space:]]*= ]] && names+=("COM${BASH_REMATCH[1]}")
    done < "$config/Quillon/ports.conf"
  fi
  for path in /dev/ttyS[0-9]*; do
    [ -c "$path" ] && names+=("COM$((${path#/dev/ttyS} + 1))")
  done
  names+=($(_quillon_devices_there))
  [ ${#names[@]} -gt 0 ] || return
  COMPREPLY+=($(compgen -W "$(printf '%s\n' "${names[@]}" | sort -u -V)" -- "$cur"))
  # A name typed in small letters (com3) is taken as well.
  [ ${#COMPREPLY[@]} -gt 0 ] || COMPREPLY+=($(compgen -W "$(printf '%s\n' "${names[@]}" | sort -u -V)" -- "${cur^^}"))
}

# The serial adapters of this machine, by their device and by their lasting name.
_quillon_devices_there() {
  local path
  for path in /dev/ttyUSB[0-9]* /dev/ttyACM[0-9]* /dev/serial/by-id/*; do
    [ -e "$path" ] && printf '%s\n' "$path"
  done
}

# A terminal device (plc-sim --tty): the adapters there are, or any path being typed.
_quillon_devices() {
  local cur="$1"
  local IFS=$'\n'
  if [ -z "$cur" ]; then
    COMPREPLY+=($(_quillon_devices_there))
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$cur"))
  fi
}

# The word being completed and the one before it, from bash's own variables.
_quillon_words() {
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  # --opt=value: bash parts the word at "=" (COMP_WORDBREAKS), so the option is a word further back.
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
    prev="${COMP_WORDS[COMP_CWORD - 2]}"
  fi
  COMPREPLY=()
}

_quillon_plc_load() {
  local cur prev
  _quillon_words
  case "$prev" in
    --port) _quillon_ports "$cur"; return ;;
    --list-ports | -h | --help | --version) return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "--emulator --port --list-ports -h --help --version" -- "$cur"))
  else
    _quillon_files "$cur" dvp melsec
  fi
}

_quillon_plc_run() {
  local cur prev
  _quillon_words
  case "$prev" in
    --port) _quillon_ports "$cur"; return ;;
    --rate) COMPREPLY=($(compgen -W "250000 115200 57600 38400 19200 9600" -- "$cur")); return ;;
    --inputs | --outputs | --timers | --code-size | --scan-period) return ;;
    --script) _quillon_files "$cur" test; return ;;
    --trace) _quillon_files "$cur" vcd; return ;;
    -h | --help | --version) return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "--port --rate --inputs --outputs --timers --code-size --script --trace
      --scan-period -h --help --version" -- "$cur"))
  else
    _quillon_files "$cur" vmc dvp
  fi
}

_quillon_plc_sim() {
  local cur prev
  _quillon_words
  case "$prev" in
    --link | --program) _quillon_files "$cur"; return ;;
    --tty) _quillon_devices "$cur"; return ;;
    --rate) COMPREPLY=($(compgen -W "250000 115200 57600 38400 19200 9600" -- "$cur")); return ;;
    --modbus) COMPREPLY=($(compgen -W "1502 127.0.0.1:1502 0.0.0.0:1502 0" -- "$cur")); return ;;
    --date | --inputs | --outputs | --timers | --code-size | --cycle | --drop-every | --corrupt-every | \
      --noise-every | --stall-at | -h | --help | --version) return ;;
  esac
  COMPREPLY=($(compgen -W "--link --tty --rate --program --date --inputs --outputs --timers --code-size
    --cycle --start --modbus --drop-every --corrupt-every --noise-every --stall-at -h --help --version" -- "$cur"))
}

_quillon_plc_dvp() {
  local cur prev
  _quillon_words
  case "$prev" in
    -o) _quillon_files "$cur" dvp; return ;;
    -h | --help | --version) return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-o -h --help --version" -- "$cur"))
  else
    _quillon_files "$cur" melsec
  fi
}

complete -F _quillon_plc_load plc-load
complete -F _quillon_plc_run plc-run
complete -F _quillon_plc_sim plc-sim
complete -F _quillon_plc_dvp plc-dvp
