#!/bin/sh
# SOURCE "PROGRAMS": every program's man page has an EXIT STATUS section that names 0 and 2
# (usage, which every program has), and the manual's table of exit statuses has its row.
src=$1 programs=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
manual=$src/docs/manual/06-tools.md
for p in $(echo "$programs" | tr ';' ' '); do
  page=$src/packaging/man/$p.1
  section=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page")
  [ -n "$section" ] || fail "$p.1 has no EXIT STATUS section"
  for code in 0 2; do
    echo "$section" | sed 1d | grep -Eq "(^|[^0-9.])$code([^0-9.]|\$)" ||
      fail "$p.1 does not name exit status $code"
  done
  grep -q "^| $p | " "$manual" || fail "the manual's table of exit statuses has no row for $p"
done
echo "exit statuses documented for: $programs"
