#!/bin/sh
# PROGRAM NAME VERSION: --version prints "NAME VERSION", --help a usage; both exit 0 and need
# no display (a GUI program must not open a window for them).
prog=$1 name=$2 version=$3
fail() { echo "FAIL: $name: $*" >&2; exit 1; }
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

out=$(nodisplay "$prog" --version 2>/dev/null) || fail "--version exits $?"
[ "$out" = "$name $version" ] || fail "--version printed '$out', not '$name $version'"

out=$(nodisplay "$prog" --help 2>/dev/null) || fail "--help exits $?"
echo "$out" | grep -qi "usage" || fail "--help printed no usage: '$out'"
echo "$name: '$(echo "$out" | head -1)'"
