#!/bin/sh
# BUILD OUT "PROGRAMS": cpack makes the .deb from the build's install rules, lintian finds no
# error in it, and it holds what an installed system needs.
build=$1 out=$2 programs=$3
for tool in cpack dpkg-deb lintian; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (./qlx installs it)"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$out" && mkdir -p "$out" || exit 1
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || fail "no .deb in $out"
echo "package: $deb"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$out/contents"
expect() { grep -qx "$1" "$out/contents" || fail "the package lacks $1"; }
for p in $(echo "$programs" | tr ';' ' '); do
  expect "/usr/bin/$p"
  expect "/usr/share/man/man1/$p.1.gz"
done
expect /usr/share/doc/qlx/copyright
expect /usr/lib/udev/rules.d/60-qlx-dongle.rules
expect /usr/lib/udev/rules.d/61-qlx-dongle-plugdev.rules
expect /usr/lib/systemd/system/qlx_netd.service
expect /usr/share/qlx/serverlist.ini
expect /usr/share/doc/qlx/examples/qlx-collect.service
expect /usr/share/doc/qlx/examples/qlx-watch.service
if echo "$programs" | grep -q qlx_v3shell; then
  expect /usr/share/qlx/QLX_Shell.pdf
  expect /usr/share/mime/packages/qlx-mime.xml
  for app in qlx_v3shell Trendix2; do
    expect /usr/share/applications/$app.desktop
    expect /usr/share/metainfo/org.qlx.$app.metainfo.xml
    expect /usr/share/icons/hicolor/scalable/apps/$app.svg
    for size in 16 32 48 64 128 256; do expect /usr/share/icons/hicolor/${size}x$size/apps/$app.png; done
  done
fi

# Stripped: no debug sections left in the programs.
mkdir "$out/root" && dpkg-deb -x "$deb" "$out/root" || fail "dpkg-deb -x"
# Units name the programs where the package puts them, whatever prefix the build had.
for unit in usr/lib/systemd/system/qlx_netd.service usr/share/doc/qlx/examples/qlx-collect.service \
  usr/share/doc/qlx/examples/qlx-watch.service; do
  grep -q '^ExecStart=/usr/bin/' "$out/root/$unit" || fail "$unit does not start a program in /usr/bin"
done
for p in $(echo "$programs" | tr ';' ' '); do
  if command -v readelf >/dev/null && readelf -S "$out/root/usr/bin/$p" | grep -q '\.debug_'; then
    fail "/usr/bin/$p is not stripped"
  fi
done

lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1
rc=$?
cat "$out/lintian.log"
[ $rc -eq 0 ] || fail "lintian reports errors"
echo "lintian: no errors"
