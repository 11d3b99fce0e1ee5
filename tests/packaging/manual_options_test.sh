#!/bin/sh
# Every option that PROGRAM --help names is in the manual page PAGE (its roff source, with the
# escaped dashes read as dashes).
#   manual_options_test.sh PROGRAM PAGE
set -eu
program=$1
page=$2

help=$("$program" --help)
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
# An option: one or two dashes and a name, not inside a word ("read-only" is none).
options=$(printf '%s\n' "$help" | grep -oE -- '(^|[^[:alnum:]-])--?[[:alnum:]][[:alnum:]-]*' |
    grep -oE -- '--?[[:alnum:]][[:alnum:]-]*' | sort -u)
if [ -z "$options" ]; then
    echo "FAIL: $program --help names no option" >&2
    exit 1
fi
missing=
for option in $options; do
    printf '%s\n' "$text" | grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" ||
        missing="$missing $option"
done
if [ -n "$missing" ]; then
    echo "FAIL: $page lacks:$missing" >&2
    exit 1
fi
echo "$page names all of:" $options
