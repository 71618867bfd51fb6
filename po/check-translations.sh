#!/bin/sh
# Every message the tools pass through Tr has a Russian translation in po/ru.po, and every
# translation keeps the %1..%9 of its English, so that Fill puts each value somewhere.
#   check-translations.sh XGETTEXT SOURCE_DIR
set -eu
xgettext="$1" source="$2"
bin="$(dirname "$xgettext")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$source"
find tools \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort > "$work/files"
"$xgettext" --keyword=Tr --keyword=N_ --language=C++ --from-code=UTF-8 --add-location=file --files-from="$work/files" \
  --output="$work/quillon.pot"

status=0
# The catalogue brought up to the sources: a message it lacks comes out untranslated, named with
# the file that uses it.
"$bin/msgmerge" --quiet --no-fuzzy-matching --output-file="$work/merged.po" po/ru.po "$work/quillon.pot"
"$bin/msgattrib" --untranslated --no-obsolete --no-wrap "$work/merged.po" | sed -n 's/^\(#: .*\|msgid ".\+"\)$/\1/p' \
  > "$work/untranslated"
"$bin/msgattrib" --only-fuzzy --no-obsolete --no-wrap "$work/merged.po" | sed -n 's/^\(#: .*\|msgid ".\+"\)$/\1/p' \
  > "$work/fuzzy"
if [ -s "$work/untranslated" ] || [ -s "$work/fuzzy" ]; then
  echo "po/ru.po lacks the Russian of these messages (xgettext --keyword=Tr over tools/), or holds it fuzzy:" >&2
  cat "$work/untranslated" "$work/fuzzy" >&2
  status=1
fi

# msgexec runs the check once per message, the translation on standard input.
# shellcheck disable=SC2016
if ! "$bin/msgexec" -i po/ru.po sh -c '
  [ -n "$MSGEXEC_MSGID" ] || exit 0
  translation="$(cat)"
  for n in 1 2 3 4 5 6 7 8 9; do
    english=0 russian=0
    case "$MSGEXEC_MSGID" in *%$n*) english=1 ;; esac
    case "$translation" in *%$n*) russian=1 ;; esac
    if [ "$english" != "$russian" ]; then
      echo "$MSGEXEC_LOCATION: %$n in only one of \"$MSGEXEC_MSGID\" and \"$translation\"" >&2
      exit 1
    fi
  done' > /dev/null; then
  status=1
fi
[ "$status" -eq 0 ] && echo "translations: every message of tools/ is in po/ru.po"
exit "$status"
