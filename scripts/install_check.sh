#!/bin/sh
# Checks `make install` and `make uninstall` into a scratch DESTDIR: exactly
# the expected files, a launcher desktop-file-validate accepts, icons with
# transparency in their sizes, and nothing left behind; that they install no
# package, build nothing and touch nothing outside DESTDIR; and, without
# DESTDIR (into a scratch PREFIX), that they refresh the desktop's caches and
# that uninstall removes the folders install made, and only those.
set -eu
build="${1:-build}"
dest="$(mktemp -d /tmp/qf_install_XXXXXX)"
trap 'rm -rf "$dest"' EXIT
prefix=/usr

# Neither target asks for packages or a build.
if make -n install uninstall BUILD="$build" DESTDIR="$dest" PREFIX="$prefix" | grep -E 'setup\.sh|apt-get|cmake'; then
    echo "INSTALL FAIL: install or uninstall would set up or build"; exit 1
fi
# Without a finished build install refuses, and writes nothing.
if make -s install BUILD="$dest/no-build" DESTDIR="$dest/pkg" PREFIX="$prefix" 2>"$dest/refusal"; then
    echo "INSTALL FAIL: installed without a build"; exit 1
fi
grep -q "run 'make build' first" "$dest/refusal"
[ ! -e "$dest/pkg" ] || { echo "INSTALL FAIL: a refused install wrote files"; exit 1; }
rm -f "$dest/refusal"

touch "$dest/.started"
make -s install BUILD="$build" DESTDIR="$dest" PREFIX="$prefix" >/dev/null
changed=$(find "$build" -newer "$dest/.started" | head -5)
[ -z "$changed" ] || { echo "INSTALL FAIL: the package install changed the build folder:"; echo "$changed"; exit 1; }
rm -f "$dest/.started"
expected="usr/bin/quillfield
usr/bin/quillfield-window
usr/lib/quillfield/quillfield-sync.so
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
# The installed window program finds the module in ../lib/quillfield/ (it
# loads it for --sync, which without an account then says so).
sync_data="$dest/sync-data"
mkdir -p "$sync_data" "$dest/run" && chmod 700 "$dest/run"
out=$(QUILLFIELD_DATA_DIR="$sync_data" XDG_RUNTIME_DIR="$dest/run" "$dest/usr/bin/quillfield" --sync 2>&1) || true
case "$out" in
    "No server is set up for the contacts' sync"*) ;;
    *) echo "INSTALL FAIL: the installed program's --sync said: $out"; exit 1 ;;
esac
rm -rf "$sync_data" "$dest/run"
for s in 48 64 128 256; do
    identify -format '%wx%h %[channels]\n' "$dest/usr/share/icons/hicolor/${s}x${s}/apps/quillfield.png" | grep -q "^${s}x${s} srgba"
done
echo "install ok: $(echo "$found" | wc -l) files, launcher valid"
make -s uninstall BUILD="$build" DESTDIR="$dest" PREFIX="$prefix" >/dev/null
left=$(cd "$dest" && find . -type f | wc -l)
[ "$left" = 0 ] || { echo "INSTALL FAIL: $left file(s) left after uninstall"; exit 1; }
echo "uninstall ok"

# Without DESTDIR, into a PREFIX of which only share/applications exists (with
# another program's launcher): the desktop's cache tools (stand-ins that log
# their calls and write a cache, as the real ones do) run after install and
# after uninstall, and uninstall leaves exactly what was there before.
rm -rf "$dest"/*
mkdir -p "$dest/tools" "$dest/local/share/applications"
echo "[Desktop Entry]" > "$dest/local/share/applications/other.desktop"
for tool in update-desktop-database gtk-update-icon-cache; do
    cat > "$dest/tools/$tool" <<TOOL
#!/bin/sh
echo "$tool \$*" >> "$dest/tools.log"
for last; do :; done
case $tool in update-desktop-database) : > "\$last/mimeinfo.cache" ;; *) : > "\$last/icon-theme.cache" ;; esac
TOOL
    chmod 755 "$dest/tools/$tool"
done
before=$(cd "$dest/local" && find . | LC_ALL=C sort)
PATH="$dest/tools:$PATH" make -s install BUILD="$build" PREFIX="$dest/local" >/dev/null
grep -qx "update-desktop-database -q $dest/local/share/applications" "$dest/tools.log"
grep -qx "gtk-update-icon-cache -q -t -f $dest/local/share/icons/hicolor" "$dest/tools.log"
[ -f "$dest/local/share/icons/hicolor/icon-theme.cache" ]
: > "$dest/tools.log"
PATH="$dest/tools:$PATH" make -s uninstall BUILD="$build" PREFIX="$dest/local" >/dev/null
grep -qx "update-desktop-database -q $dest/local/share/applications" "$dest/tools.log"
after=$(cd "$dest/local" && find . | grep -v '/mimeinfo.cache$' | LC_ALL=C sort)
if [ "$after" != "$before" ]; then
    echo "UNINSTALL FAIL: what stays differs"; echo "before:"; echo "$before"; echo "after:"; echo "$after"; exit 1
fi
# A PREFIX that install made goes away whole.
PATH="$dest/tools:$PATH" make -s install BUILD="$build" PREFIX="$dest/fresh/usr" >/dev/null
PATH="$dest/tools:$PATH" make -s uninstall BUILD="$build" PREFIX="$dest/fresh/usr" >/dev/null
[ ! -e "$dest/fresh/usr" ] || { echo "UNINSTALL FAIL: left behind:"; find "$dest/fresh"; exit 1; }
echo "install and uninstall without DESTDIR ok: caches refreshed, made folders removed"
