#!/bin/sh
# Runs a tool with the arguments help2man gives it and hands its --help text on in the shape
# help2man reads: "Usage:" and "or:" lines, paragraphs apart, every run of options after a
# blank line. The tools indent their help for a terminal, which help2man would read as one
# paragraph with options inside it.
#   help-for-man.sh TOOL ARGUMENT...
tool="$1"
shift
if [ "$1" != "--help" ]; then
  exec "$tool" "$@"
fi
"$tool" --help | awk '
  function indent(s) { match(s, /^ */); return RLENGTH }
  function blank() { if (last != "blank") print ""; last = "blank" }
  NR == 1 && /^usage: / {
    sub(/^usage: /, ""); program = $1; usage = $0; inusage = 1; next
  }
  inusage && indent($0) >= 7 {
    line = $0; sub(/^ +/, "", line)
    if (index(line, program " ") == 1 || line == program) { print "Usage: " usage; usage = ""; lines[++n] = line }
    else if (n > 0) lines[n] = lines[n] " " line
    else usage = usage " " line
    next
  }
  inusage {
    if (usage != "") print "Usage: " usage
    for (i = 1; i <= n; i++) print "  or:  " lines[i]
    inusage = 0; last = "text"; blank()
  }
  /^ *$/ { blank(); next }
  # An option, or a plain argument by its name in capitals (FILE), is a term with its text. One so
  # long that a single blank parts it from its text gets a second one, which is where help2man
  # looks for the text; the column is the one the other options use.
  indent($0) == 2 && /^  (-|[A-Z][A-Z.]*  )/ {
    if (last != "option") blank()
    line = $0
    if (column > 0 && substr(line, 3) !~ /  / && substr(line, column, 1) == " ") line = substr(line, 1, column) " " substr(line, column + 1)
    else if (match(substr(line, 3), /  +[^ ]/)) column = 2 + RSTART + RLENGTH - 2
    print line; last = "option"; next
  }
  indent($0) > 2 && last == "option" { column = indent($0); print; next }
  indent($0) > 2 {
    if (last != "table") blank()
    print; last = "table"; next
  }
  {
    line = $0; sub(/^ +/, "", line)
    if (last == "option" || last == "table" || ended) blank()
    print line; last = "text"; ended = (line ~ /\.$/)
  }
  END { if (inusage) { print "Usage: " usage; for (i = 1; i <= n; i++) print "  or:  " lines[i] } }
'
