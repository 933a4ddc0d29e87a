#!/bin/sh
# UNIT.in QLX_NETD: the unit's fetch folder laid out as systemd lays it out for a service with
# a user of its own (the state folder a link to the private one) serves a file that a peer
# names by the unit's own path.
unit=$1
netd=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/out" ] && cat "$tmp/out"; exit 1; }
fetch=$(sed -n 's/^ExecStart=.*--fetch-dir \([^ ]*\).*/\1/p' "$unit")
[ -n "$fetch" ] || fail "the unit names no --fetch-dir"
states=$(sed -n 's/^StateDirectory=//p' "$unit")
[ -n "$states" ] || fail "the unit has no StateDirectory"
grep -q '^DynamicUser=yes' "$unit" || fail "the unit has no user of its own: this layout is not its"
mkdir -p "$tmp/var/lib/private"
for s in $states; do
  mkdir -p "$tmp/var/lib/private/$s"
  case $s in
    */*) ;;
    *) ln -s "private/$s" "$tmp/var/lib/$s" ;;
  esac
done
[ -d "$tmp$fetch" ] || fail "the fetch folder $fetch is no state folder of the unit"
printf 'picture' > "$tmp$fetch/image.jpg"
printf 'G%s/image.jpg\n.\n' "$fetch" | sed "s#^G#G$tmp#" |
  QLX_HOME="$tmp" QLX_TIME_SCALE=0.05 "$netd" --stdio --sim --fetch-dir "$tmp$fetch" \
    >"$tmp/out" 2>"$tmp/err" || fail "exit status $?"
grep -q '^\$R1 ' "$tmp/out" || fail "G of $fetch/image.jpg did not succeed"
grep -q '^\$E' "$tmp/out" && fail "an error line"
grep -q '^\$\*G n=7: 70 69 63 74 75 72 65$' "$tmp/out" || fail "not the file's bytes"
echo "ok: $fetch through /var/lib/private"
