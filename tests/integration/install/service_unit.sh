#!/bin/sh
# UNIT.in BINDIR: the qlx_netd unit, pointed at the built program, passes systemd-analyze
# verify without a complaint (unknown keys are only warnings there, so any output fails).
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
sed "s#@QLX_BINDIR@#$2#" "$1" > "$tmp/qlx_netd.service"
out=$(systemd-analyze verify --man=no "$tmp/qlx_netd.service" 2>&1)
rc=$?
[ -n "$out" ] && echo "$out"
[ $rc -eq 0 ] && [ -z "$out" ] || { echo "FAIL: systemd-analyze verify"; exit 1; }
grep -E '^(DynamicUser|SupplementaryGroups|ProtectSystem|StateDirectory)=' "$tmp/qlx_netd.service"
