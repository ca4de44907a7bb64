#!/bin/sh
# Checks `make install` and `make uninstall` into a scratch DESTDIR: exactly
# the expected files, a launcher desktop-file-validate accepts, icons with
# transparency in their sizes, and nothing left behind.
set -eu
build="${1:-build}"
dest="$(mktemp -d /tmp/qf_install_XXXXXX)"
trap 'rm -rf "$dest"' EXIT
prefix=/usr
make -s install BUILD="$build" DESTDIR="$dest" PREFIX="$prefix" >/dev/null
expected="usr/bin/quillfield
usr/bin/quillfield-window
usr/share/applications/quillfield.desktop
usr/share/icons/hicolor/128x128/apps/quillfield.png
usr/share/icons/hicolor/256x256/apps/quillfield.png
usr/share/icons/hicolor/48x48/apps/quillfield.png
usr/share/icons/hicolor/64x64/apps/quillfield.png
usr/share/quillfield/Help.htm"
found=$(cd "$dest" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
    echo "INSTALL FAIL: files differ"; echo "expected:"; echo "$expected"; echo "found:"; echo "$found"; exit 1
fi
desktop-file-validate "$dest/usr/share/applications/quillfield.desktop"
grep -qx "Exec=$prefix/bin/quillfield" "$dest/usr/share/applications/quillfield.desktop"
[ -x "$dest/usr/bin/quillfield" ] && [ -x "$dest/usr/bin/quillfield-window" ]
for s in 48 64 128 256; do
    identify -format '%wx%h %[channels]\n' "$dest/usr/share/icons/hicolor/${s}x${s}/apps/quillfield.png" | grep -q "^${s}x${s} srgba"
done
echo "install ok: $(echo "$found" | wc -l) files, launcher valid"
make -s uninstall BUILD="$build" DESTDIR="$dest" PREFIX="$prefix" >/dev/null
left=$(cd "$dest" && find . -type f | wc -l)
[ "$left" = 0 ] || { echo "INSTALL FAIL: $left file(s) left after uninstall"; exit 1; }
echo "uninstall ok"
