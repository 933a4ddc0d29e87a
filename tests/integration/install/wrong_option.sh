#!/bin/sh
# PROGRAM OPTION: a wrong option prints the usage on stderr and exits 2 before anything else
# happens, without a display: no window, nothing on stdout, no file in a fresh home.
prog=$1 option=$2
name=$(basename "$prog")
fail() { echo "FAIL: $name $option: $*" >&2; exit 1; }
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QLX_HOME -u XDG_CONFIG_HOME \
  -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
  "$prog" $option >"$home.out" 2>"$home.err" </dev/null
rc=$?
out=$(cat "$home.out") err=$(cat "$home.err")
rm -f "$home.out" "$home.err"
[ $rc -eq 2 ] || fail "exits $rc, not 2 (stderr: '$err')"
[ -z "$out" ] || fail "printed on stdout: '$out'"
echo "$err" | grep -Eiq "Parameters:|Use:|usage:" || fail "printed no usage on stderr: '$err'"
left=$(find "$home" -mindepth 1)
[ -z "$left" ] || fail "wrote into the home: $left"
echo "$name $option: status 2, usage on stderr, nothing written"
