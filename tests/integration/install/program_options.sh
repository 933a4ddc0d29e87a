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

# A wrong option: the usage on stderr, status 2, nothing on stdout and nothing written (no
# first-start notice, no settings file), also without a display.
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
nodisplay env QLX_HOME="$home/h" "$prog" --no-such-option >"$home/out" 2>"$home/err"
rc=$?
[ $rc -eq 2 ] || fail "a wrong option exits $rc, not 2: $(cat "$home/err")"
[ -s "$home/out" ] && fail "a wrong option printed on stdout: $(cat "$home/out")"
[ -s "$home/err" ] || fail "a wrong option printed no usage on stderr"
[ -e "$home/h" ] && fail "a wrong option wrote into the home folder: $(ls -R "$home/h")"
echo "$name: wrong option: '$(head -1 "$home/err")'"
