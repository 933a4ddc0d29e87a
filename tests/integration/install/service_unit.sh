#!/bin/sh
# UNIT.in BINDIR: the qlx_netd unit, pointed at the built program, passes systemd-analyze
# verify without a complaint (unknown keys are only warnings there, so any output fails), and
# systemd-analyze security rates it below 2.5 while the dongles stay reachable: the plugdev
# group, the USB device nodes and no private /dev.
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
sed "s#@QLX_BINDIR@#$2#" "$1" > "$tmp/qlx_netd.service"
out=$(systemd-analyze verify --man=no "$tmp/qlx_netd.service" 2>&1)
rc=$?
[ -n "$out" ] && echo "$out"
[ $rc -eq 0 ] && [ -z "$out" ] || { echo "FAIL: systemd-analyze verify"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
unit=$tmp/qlx_netd.service
grep -qx 'SupplementaryGroups=plugdev' "$unit" || fail "the dongles' group plugdev is not the unit's"
grep -q '^DeviceAllow=char-usb_device rw' "$unit" || fail "the USB device nodes are not allowed"
grep -Eq '^(PrivateDevices|PrivateUsers)=(yes|true)' "$unit" && fail "the unit hides the dongles"
if systemd-analyze security --help 2>&1 | grep -q -- '--offline'; then
  level=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  [ -n "$level" ] || fail "systemd-analyze security gave no exposure level"
  echo "exposure level $level"
  awk -v l="$level" 'BEGIN { exit !(l < 2.5) }' || fail "exposure level $level, not below 2.5"
fi
grep -E '^(DynamicUser|SupplementaryGroups|ProtectSystem|StateDirectory)=' "$tmp/qlx_netd.service"
