#!/bin/bash
# Starts the real program in Xvfb and checks what a user would see: the
# window appears, a second copy is refused with its own box on screen (closed
# with Return; QF_SMOKE_SHOTS=folder keeps a screenshot of it), SIGTERM ends it cleanly with its
# settings saved, a stale lock file does not block the next start, and a link
# planted at the lock's name is never followed, and an 8-bit display is
# refused with a box, drawn in full, that Return closes. Without a desktop,
# with an unknown option and under a file-size limit it ends with a word;
# the command-line program loads no desktop library; the window program
# needs none of the sync's libraries and loads the sync's module only where
# an account (carddav.db) exists, or for --sync; a new vault made through
# the window is a sealed file; a desktop at 192 dpi gets the window at twice
# its size, and clicks there reach their targets.
set -u
binary="$(realpath "$1")"
work="$(mktemp -d /tmp/qf_smoke_XXXXXX)"
export QUILLFIELD_DATA_DIR="$work/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No update server, whatever the build names: the smoke test contacts nobody.
mkdir -p "$QUILLFIELD_DATA_DIR" && printf 'update_host =\n' >"$QUILLFIELD_DATA_DIR/quillfield.conf"
unset SDL_VIDEODRIVER
lock="$XDG_RUNTIME_DIR/Quillfield In Use.dat"
failures=0
pids=()

fail() { echo "SMOKE FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "smoke ok: $*"; }
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    [ -n "${xvfb_hi:-}" ] && kill "$xvfb_hi" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

wait_window() {  # title pattern, seconds
    for _ in $(seq $(($2 * 10))); do
        xdotool search --name "$1" 2>/dev/null | head -n 1 | grep -q . && return 0
        sleep 0.1
    done
    return 1
}

wait_exit() {  # pid, seconds; sets status (must run in this shell, which owns the child)
    for _ in $(seq $(($2 * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return 0; fi
        sleep 0.1
    done
    status=timeout
}

# 1. The window appears.
"$binary" 2>"$work/first.err" &
first=$!
pids+=("$first")
if wait_window '^Quillfield$' 30; then pass "window titled Quillfield appears"; else fail "no window titled Quillfield"; fi
sleep 0.5
import -window root "$work/screen.png" 2>/dev/null
# The title bar is navy or grey; the centre of a 1024x768 window in 1280x1024.
top=$(convert "$work/screen.png" -format '%[pixel:p{200,140}]' info: 2>/dev/null)
[ -n "$top" ] && pass "screenshot taken ($top at the title bar)" || fail "no screenshot"
[ -f "$lock" ] && pass "lock file held" || fail "no lock file while running"
# No account here: the address screen has not loaded the sync's module.
if grep -q quillfield-sync.so "/proc/$first/maps"; then
    fail "no account, yet the sync's module is loaded"
else
    pass "no account: the sync's module is not loaded"
fi

# 2. A second copy is refused and leaves the first copy's lock alone.
"$binary" 2>"$work/second.err" &
second=$!
pids+=("$second")
for _ in $(seq 100); do grep -q "Please close Quillfield and try again." "$work/second.err" && break; sleep 0.1; done
if grep -q "Please close Quillfield and try again." "$work/second.err"; then
    pass "second copy refused: $(tr '\n' ' ' <"$work/second.err")"
else
    fail "second copy not refused (stderr: $(cat "$work/second.err"))"
fi
# The refusal is a box window of the program's own, on screen with its
# caption; a screenshot shows its navy title strip. Return closes it.
if wait_window 'already running' 10; then
    box=$(xdotool search --name 'already running' | head -n 1)
    pass "refusal box on screen: $(xwininfo -root -tree | grep -m1 'already running' | sed 's/^ *//')"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    sleep 0.3
    import -window root "$work/box.png" 2>/dev/null
    [ -n "${QF_SMOKE_SHOTS:-}" ] && cp "$work/box.png" "$QF_SMOKE_SHOTS/smoke_refusal_box.png"
    strip=$(convert "$work/box.png" -format "%[pixel:p{$((X + WIDTH - 20)),$((Y + 15))}]" info: 2>/dev/null)
    case "$strip" in
        *"(0,0,128)"* | navy) pass "box's title strip drawn ($strip)" ;;
        *) fail "box's title strip not drawn ($strip)" ;;
    esac
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
else
    fail "no refusal box on screen: $(xwininfo -root -tree | grep -i quillfield)"
fi
wait_exit "$second" 10
if [ "$status" = "timeout" ]; then
    fail "second copy still running after Return on its box"
    kill -9 "$second" 2>/dev/null
elif [ "$status" != "0" ]; then
    pass "second copy ended after its box was closed (status $status)"
else
    fail "second copy exited 0"
fi
kill -0 "$first" 2>/dev/null && pass "first copy still running" || fail "first copy died"
[ -f "$lock" ] && pass "lock file left alone" || fail "second copy removed the lock file"
# The command-line export is refused as well while the window is open.
"$binary" --export csv - >"$work/cli.out" 2>"$work/cli.err"
cli=$?
if [ "$cli" = "1" ] && grep -q "already running" "$work/cli.err" && [ ! -s "$work/cli.out" ]; then
    pass "command-line export refused while running"
else
    fail "command-line export while running: status $cli, $(cat "$work/cli.err")"
fi

# 3. SIGTERM ends the first copy like the close box.
kill -TERM "$first"
wait_exit "$first" 10
[ "$status" = "0" ] && pass "SIGTERM: exit status 0" || fail "SIGTERM: exit status $status"
size=$(stat -c %s "$QUILLFIELD_DATA_DIR/setup10.dat" 2>/dev/null || echo missing)
[ "$size" = "2048" ] && pass "settings file has 2048 bytes" || fail "settings file size $size"
[ ! -e "$lock" ] && pass "lock file removed at exit" || fail "lock file left after exit"

# 4. A lock file left by a killed copy does not stop the next start.
"$binary" 2>"$work/third.err" &
third=$!
pids+=("$third")
wait_window '^Quillfield$' 30 || fail "third start: no window"
{ kill -9 "$third"; wait "$third"; } 2>/dev/null
[ -f "$lock" ] && pass "killed copy left its lock file" || echo "note: no stale lock file left"
"$binary" 2>"$work/fourth.err" &
fourth=$!
pids+=("$fourth")
if wait_window '^Quillfield$' 30; then seen=window; else seen="no window"; fi
if [ "$seen" = window ] && kill -0 "$fourth" 2>/dev/null; then
    pass "start after a killed copy works"
else
    fail "start after a killed copy: $seen, running: $(kill -0 "$fourth" 2>/dev/null && echo yes || echo no), stderr: $(cat "$work/fourth.err")"
fi
kill -TERM "$fourth"
wait_exit "$fourth" 10
[ "$status" = "0" ] && pass "second SIGTERM: exit status 0" || fail "second SIGTERM: status $status"

# 5. Without $XDG_RUNTIME_DIR the lock lies in the temporary folder under a
#    name of this user's own; a link planted there is never followed.
mkdir -p "$work/tmp"
echo precious >"$work/victim"
ln -s "$work/victim" "$work/tmp/Quillfield In Use-$(id -u).dat"
env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" "$binary" 2>"$work/fifth.err" &
fifth=$!
pids+=("$fifth")
wait_window '^Quillfield$' 30 && pass "start with a planted link at the lock" || fail "planted link: no window"
kill -TERM "$fifth"
wait_exit "$fifth" 10
[ "$(cat "$work/victim")" = precious ] && pass "the link's target is untouched" || fail "the lock wrote through a link"
[ -L "$work/tmp/Quillfield In Use-$(id -u).dat" ] && pass "the planted link is left alone" || fail "the planted link was removed"

# 6. An 8-bit display is refused with "Insufficient Colors!".
for n in $(seq 141 190); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display8=":$n"; break; }
done
Xvfb "$display8" -screen 0 1024x768x8 -nolisten tcp >/dev/null 2>&1 &
xvfb8=$!
for _ in $(seq 50); do DISPLAY="$display8" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display8" "$binary" 2>"$work/depth8.err" &
depth8=$!
pids+=("$depth8")
for _ in $(seq 100); do grep -q "Insufficient Colors!" "$work/depth8.err" && break; sleep 0.1; done
if grep -q "Insufficient Colors!" "$work/depth8.err"; then
    pass "8-bit display refused: $(tr '\n' ' ' <"$work/depth8.err")"
else
    fail "8-bit display not refused (stderr: $(cat "$work/depth8.err"))"
fi
# Its box is on that display too; Return closes it and the copy ends.
if DISPLAY="$display8" wait_window 'Insufficient Colors!' 10; then
    pass "8-bit refusal box on screen"
    box8=$(DISPLAY="$display8" xdotool search --name 'Insufficient Colors!' | head -n 1)
    # SDL cannot draw on an 8-bit visual; the box's picture must show all the
    # same: its navy title strip, and text and button in more than a few colours.
    eval "$(DISPLAY="$display8" xdotool getwindowgeometry --shell "$box8")"
    sleep 0.3
    import -display "$display8" -window root "$work/box8.png" 2>/dev/null
    [ -n "${QF_SMOKE_SHOTS:-}" ] && cp "$work/box8.png" "$QF_SMOKE_SHOTS/smoke_depth8_box.png"
    strip8=$(convert "$work/box8.png" -format "%[pixel:p{$((X + WIDTH - 20)),$((Y + 15))}]" info: 2>/dev/null)
    case "$strip8" in
        *"(0,0,128)"* | navy) pass "8-bit box's title strip drawn ($strip8)" ;;
        *) fail "8-bit box's title strip not drawn ($strip8)" ;;
    esac
    colours8=$(convert "$work/box8.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -unique-colors -format '%w' info: 2>/dev/null)
    [ "${colours8:-0}" -ge 4 ] && pass "8-bit box's face drawn ($colours8 colours)" ||
        fail "8-bit box's face not drawn (${colours8:-no} colours)"
    DISPLAY="$display8" xdotool windowfocus --sync "$box8" key Return 2>/dev/null
else
    fail "no 8-bit refusal box on screen"
fi
wait_exit "$depth8" 10
if [ "$status" = "timeout" ]; then
    fail "8-bit copy still running after Return on its box"
    kill -9 "$depth8" 2>/dev/null
    wait "$depth8" 2>/dev/null
else
    [ "$status" != "0" ] && pass "8-bit copy ended (status $status)" || fail "8-bit copy exited 0"
fi
kill "$xvfb8" 2>/dev/null

# 7. Without a desktop (as over ssh) the program says so and ends at once
#    instead of running on unseen with the lock held; an unknown option ends
#    it with the usage.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$binary" vehicle 2>&1)
status=$?
case "$status:$out" in
    "1:Quillfield needs a desktop: no display was found"*) pass "no desktop: told and ended" ;;
    *) fail "no desktop: status $status, said: $out" ;;
esac
out=$(DISPLAY=:0 timeout 10 "$binary" --frobnicate 2>&1)
status=$?
case "$status:$out" in
    "2:Unknown option \"--frobnicate\"."*Usage:*) pass "unknown option: usage, status 2" ;;
    *) fail "unknown option: status $status, said: $out" ;;
esac

# 8. A file-size limit makes a save fail like a full disk, with its message
#    and the old file kept, instead of killing the program.
printf 'First Name,Last Name\r\n' >"$work/people.csv"
for i in $(seq 400); do printf 'Person%s,Family%s\r\n' "$i" "$i" >>"$work/people.csv"; done
"$binary" --import "$work/people.csv" >/dev/null
printf 'old export\n' >"$work/out.csv"
out=$(sh -c 'ulimit -f 4; exec "$0" --export csv "$1"' "$binary" "$work/out.csv" 2>&1)
status=$?
if [ "$status" = "1" ] && [ "$(cat "$work/out.csv")" = "old export" ] && echo "$out" | grep -q "File too large"; then
    pass "file-size limit: export failed with its message, old file kept"
else
    fail "file-size limit: status $status, said: $out"
fi

# 9. The command-line program needs none of the desktop's libraries (the
#    window program is loaded only for a window) and carries ICU in itself:
#    a script's import starts at once and runs where no desktop is installed.
desktop_libraries=$(ldd "$binary" | grep -E 'libSDL|libcairo|libX11|libcups|libfontconfig|libpango|libicu' || true)
if [ -z "$desktop_libraries" ]; then
    pass "command-line program: no desktop libraries"
else
    fail "command-line program loads: $desktop_libraries"
fi
# The window program starts without the sync's libraries (libcurl brings
# OpenSSL, LDAP, Kerberos; libsecret brings GIO): they come with the
# module, loaded when the sync is used. --sync loads it: without an
# account it then says so.
window="$(dirname "$binary")/quillfield-window"
sync_libraries=$(readelf -d "$window" | grep NEEDED | grep -E 'libcurl|libsqlite3|libsecret|libssl|libcrypto' || true)
[ -z "$sync_libraries" ] && pass "window program: none of the sync's libraries needed" \
    || fail "window program needs: $sync_libraries"
sync_data="$work/sync-data"
mkdir -p "$sync_data"
out=$(QUILLFIELD_DATA_DIR="$sync_data" "$binary" --sync 2>&1)
case "$out" in
    "No server is set up for the contacts' sync"*) pass "--sync loads the sync's module" ;;
    *) fail "--sync: $out" ;;
esac

# 10. A new vault through the real window: the first visit asks for a master
#     password, and the vault is created as the sealed file, which holds
#     neither the password nor the records in the clear.
vault_data="$work/vault-data"
mkdir -p "$vault_data" && printf 'update_host =\n' >"$vault_data/quillfield.conf"
QUILLFIELD_DATA_DIR="$vault_data" "$binary" password 2>"$work/vault.err" &
vault_pid=$!
pids+=("$vault_pid")
if wait_window '^Quillfield$' 30; then
    sleep 1.5
    window=$(xdotool search --name '^Quillfield$' | head -n 1)
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool type --delay 30 'Smoke master 1'
    xdotool key Tab
    xdotool type --delay 30 'Smoke master 1'
    xdotool key Return
    for _ in $(seq 300); do [ -s "$vault_data/password20.qfv" ] && break; sleep 0.1; done
    if [ "$(head -c 7 "$vault_data/password20.qfv" 2>/dev/null)" = "QFVAULT" ]; then
        pass "new vault: sealed file created after the master password prompt"
    else
        fail "new vault: no sealed file ($(ls "$vault_data"))"
    fi
    [ -e "$vault_data/password10.dat" ] && fail "new vault: an older password10.dat was written too"
    grep -q 'Smoke master' "$vault_data/password20.qfv" 2>/dev/null && fail "new vault: the password is in the file"
    [ -n "${QF_SMOKE_SHOTS:-}" ] && import -window root "$QF_SMOKE_SHOTS/smoke_new_vault.png" 2>/dev/null
    mode=$(stat -c %a "$vault_data/password20.qfv" 2>/dev/null)
    [ "$mode" = "600" ] && pass "new vault: file mode 600" || fail "new vault: file mode $mode"
else
    fail "vault window did not appear"
fi
kill -TERM "$vault_pid" 2>/dev/null
wait_exit "$vault_pid" 10
[ "$status" = "0" ] && pass "vault window: ended cleanly" || fail "vault window: exit status $status"

# 11. Display scaling through the real window: an X desktop whose Xft.dpi is
#     192 gets the window drawn at twice its size, and a click at the desktop's
#     own pixels reaches its target (the Vehicles tab, remembered at exit).
for n in $(seq 141 190); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display_hi=":$n"; break; }
done
# -noreset: the resource set below must outlive xprop's connection.
Xvfb "$display_hi" -screen 0 2560x1600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_hi=$!
for _ in $(seq 50); do DISPLAY="$display_hi" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display_hi" xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192"
scaled_data="$work/scaled-data"
mkdir -p "$scaled_data" && printf 'update_host =\n' >"$scaled_data/quillfield.conf"
DISPLAY="$display_hi" QUILLFIELD_DATA_DIR="$scaled_data" "$binary" address 2>"$work/scaled.err" &
scaled_pid=$!
pids+=("$scaled_pid")
if DISPLAY="$display_hi" wait_window '^Quillfield$' 30; then
    sleep 1
    scaled_window=$(DISPLAY="$display_hi" xdotool search --name '^Quillfield$' | head -n 1)
    eval "$(DISPLAY="$display_hi" xdotool getwindowgeometry --shell "$scaled_window")"
    [ "$WIDTH" = 2048 ] && [ "$HEIGHT" = 1536 ] && pass "scale 2: window is 2048 x 1536" \
        || fail "scale 2: window is $WIDTH x $HEIGHT"
    DISPLAY="$display_hi" import -window root "$work/scaled.png" 2>/dev/null
    [ -n "${QF_SMOKE_SHOTS:-}" ] && cp "$work/scaled.png" "$QF_SMOKE_SHOTS/smoke_scale2.png"
    # The title bar's navy reaches the device pixels of layout row 20.
    title=$(convert "$work/scaled.png" -format "%[pixel:p{$((X + 2 * 600)),$((Y + 2 * 20))}]" info: 2>/dev/null)
    case "$title" in
        *"(0,0,128)"* | navy) pass "scale 2: title bar drawn at the device size ($title)" ;;
        *) fail "scale 2: title bar colour $title" ;;
    esac
    # The Vehicles tab's middle, layout (122, 40), is (244, 80) on the desktop.
    DISPLAY="$display_hi" xdotool mousemove --window "$scaled_window" 244 80 click 1
    sleep 1
else
    fail "scale 2: no window ($(cat "$work/scaled.err"))"
fi
kill -TERM "$scaled_pid" 2>/dev/null
wait_exit "$scaled_pid" 10
module=$(od -An -tu1 -j513 -N1 "$scaled_data/setup10.dat" 2>/dev/null | tr -d ' ')
[ "$module" = 1 ] && pass "scale 2: the click reached the Vehicles tab" || fail "scale 2: module kept is '$module', not 1"
kill "$xvfb_hi" 2>/dev/null

# 12. Where an account exists (carddav.db), the address screen loads the
#     sync's module at its first visit (for the id floor and the syncs by
#     the clock), and the window goes on.
account_data="$work/account-data"
mkdir -p "$account_data" && printf 'update_host =\n' >"$account_data/quillfield.conf"
: >"$account_data/carddav.db"
QUILLFIELD_DATA_DIR="$account_data" "$binary" address 2>"$work/account.err" &
account_pid=$!
pids+=("$account_pid")
if wait_window '^Quillfield$' 30; then
    for _ in $(seq 50); do grep -q quillfield-sync.so "/proc/$account_pid/maps" 2>/dev/null && break; sleep 0.1; done
    if grep -q quillfield-sync.so "/proc/$account_pid/maps" 2>/dev/null; then
        pass "with carddav.db: the sync's module is loaded"
    else
        fail "with carddav.db: the sync's module is not loaded ($(cat "$work/account.err"))"
    fi
else
    fail "with carddav.db: no window ($(cat "$work/account.err"))"
fi
kill -TERM "$account_pid" 2>/dev/null
wait_exit "$account_pid" 10
[ "$status" = "0" ] && pass "with carddav.db: ended cleanly" || fail "with carddav.db: exit status $status"

if [ "$failures" -gt 0 ]; then
    echo "smoke test: $failures failure(s)"
    exit 1
fi
echo "smoke test passed"
