#!/bin/sh
# BUILD OUT "PROGRAMS" "COMPLETED": cpack makes the .deb from the build's install rules, lintian has
# nothing to say about it, it holds what an installed system needs, and its maintainer
# scripts reload systemd and udev and stop the daemon on removal.
build=$1 out=$2 programs=$3 completed=$4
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
for p in $(echo "$completed" | tr ';' ' '); do
  expect "/usr/share/bash-completion/completions/$p"
  expect "/usr/share/zsh/vendor-completions/_$p"
  expect "/usr/share/fish/vendor_completions.d/$p.fish"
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
# The shell starts the viewer itself: the viewer does not take over every CSV file of the
# desktop.
if [ -f "$out/root/usr/share/applications/Trendix2.desktop" ] &&
  grep -q '^MimeType=.*text/csv' "$out/root/usr/share/applications/Trendix2.desktop"; then
  fail "Trendix2.desktop claims text/csv"
fi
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

# The viewer opens the shell's CSV files when the shell asks; it takes no file type over.
if echo "$programs" | grep -q Trendix2; then
  grep -q '^MimeType=.*text/csv' "$out/root/usr/share/applications/Trendix2.desktop" &&
    fail "Trendix2.desktop claims every text/csv file"
fi

# The maintainer scripts, run as dpkg runs them on a systemd machine (a private /run that
# has /run/systemd/system) with the programs they call recorded instead of run.
dpkg-deb -e "$deb" "$out/control" || fail "dpkg-deb -e"
for s in postinst prerm postrm; do
  [ -x "$out/control/$s" ] || fail "the package has no executable $s"
  sh -n "$out/control/$s" || fail "$s is no valid shell script"
done
mkdir "$out/fake"
for p in systemctl deb-systemd-invoke deb-systemd-helper udevadm; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$p" "$out/calls" >"$out/fake/$p"
  chmod +x "$out/fake/$p"
done
cat >"$out/scripts.sh" <<SCRIPTS
#!/bin/sh
for step in "postinst configure" "postinst configure 0.9" "prerm upgrade 1.0" "prerm remove" \\
  "postrm remove" "postrm purge"; do
  set -- \$step
  script=\$1; shift
  echo "== \$script \$*" >>"$out/calls"
  "$out/control/\$script" "\$@" || { echo "\$script \$* exits \$?" >>"$out/calls"; exit 1; }
done
SCRIPTS
chmod +x "$out/scripts.sh"
export out
if unshare -m true 2>/dev/null; then
  rm -f "$out/calls"
  unshare -m sh -c 'mount -t tmpfs none /run && mkdir -p /run/systemd/system &&
    PATH="$out/fake:$PATH" "$out/scripts.sh"' || { cat "$out/calls"; fail "a maintainer script failed"; }
  cat >"$out/calls.expected" <<'CALLS'
== postinst configure
systemctl --system daemon-reload
udevadm control --reload-rules
udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403 --action=change
== postinst configure 0.9
systemctl --system daemon-reload
deb-systemd-invoke try-restart qlx_netd.service
udevadm control --reload-rules
udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403 --action=change
== prerm upgrade 1.0
== prerm remove
deb-systemd-invoke stop qlx_netd.service
== postrm remove
systemctl --system daemon-reload
udevadm control --reload-rules
== postrm purge
deb-systemd-helper purge qlx_netd.service
CALLS
  diff "$out/calls.expected" "$out/calls" || fail "the maintainer scripts called other programs"
  echo "maintainer scripts: as expected"
else
  echo "maintainer scripts: no private mount namespace here, not run"
fi

lintian --fail-on error,warning,info --display-info --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1
rc=$?
cat "$out/lintian.log"
[ $rc -eq 0 ] || fail "lintian has something to say"
echo "lintian: nothing to say"
