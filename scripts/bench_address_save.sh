#!/bin/bash
# Times saves in a 300-address book through the real window under Xvfb: an
# edit (Enter, a letter typed, a click on Save) and an add (a click on Add, a
# name typed, a click on Save). For each it reports the time from the click on
# Save to the rewritten file on disk, and to the screen redrawn: the last
# frame the program presented after the click (the program writes the time
# of every frame it hands to X into QF_BENCH_FRAME_LOG, a file only
# benchmarks ask for). Times include the start of xdotool (a few ms).
# Usage: scripts/bench_address_save.sh build [runs]
set -u
build="$(realpath "$1")"
runs="${2:-5}"
work="$(mktemp -d /tmp/qf_bench_save_XXXXXX)"
export QUILLFIELD_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$QUILLFIELD_DATA_DIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset SDL_VIDEODRIVER
python3 - "$QUILLFIELD_DATA_DIR/address10.dat" <<'PY'
import struct, sys
out = bytearray()
for i in range(1, 301):
    texts = ["Ann", "Name%03d" % i, "", "12 Main St", "", "Springfield", "NY", "10001"] + [""] * 9
    body = b"QLRK" + struct.pack("<IBBI", i, 1, 0, 0) + b"".join(t.encode() + b"\0" for t in texts)
    out += struct.pack("<I", len(body) + 4) + body
open(sys.argv[1], "wb").write(out)
PY
for n in $(seq 191 240); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
frames="$work/frames.log"
QF_BENCH_FRAME_LOG="$frames" "$build/quillfield" address 2>/dev/null &
app=$!
for _ in $(seq 300); do xdotool search --name '^Quillfield$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
file="$QUILLFIELD_DATA_DIR/address10.dat"

# Clicks Save at ($1, $2) and prints the two times in ms.
time_save() {
    local before t0 t1 last
    before=$(stat -c %.9Y "$file")
    xdotool mousemove "$1" "$2"
    sleep 0.2
    : >"$frames"
    t0=$(date +%s%N)
    xdotool click 1 &  # xdotool sleeps after a click; the file is watched meanwhile
    while [ "$(stat -c %.9Y "$file")" = "$before" ]; do
        [ $(($(date +%s%N) - t0)) -gt 5000000000 ] && { echo "no save within 5 s"; return; }
    done
    t1=$(date +%s%N)
    sleep 0.6  # the screen has long settled by then
    last=$(tail -n 1 "$frames" | cut -d' ' -f1)
    printf 'file on disk %5.1f ms, screen redrawn %5.1f ms (%d frames)\n' \
        "$(echo "($t1 - $t0) / 1000000" | bc -l)" "$(echo "(${last:-$t0} - $t0) / 1000000" | bc -l)" \
        "$(wc -l <"$frames")"
}

# The 1024 x 768 window lies centred at (128, 128). Inside it the edit
# dialog's Save button is centred at (442, 683), the add dialog's at
# (477, 683), and the screen's Add button at (741, 167).
for run in $(seq "$runs"); do
    xdotool mousemove 300 400 key Return  # Enter: edit the current address
    sleep 0.5
    xdotool type "x"
    echo "edit $run: $(time_save 570 811)"
    sleep 0.3
done
for run in $(seq "$runs"); do
    xdotool mousemove 869 295 click 1  # Add
    sleep 0.5
    xdotool type "Zed$run"
    echo "add $run:  $(time_save 605 811)"
    sleep 0.3
done
count=$(python3 -c "
import struct, sys
d = open(sys.argv[1], 'rb').read(); n = i = 0
while i + 4 <= len(d): i += struct.unpack_from('<I', d, i)[0]; n += 1
print(n)" "$file")
echo "addresses in the file afterwards: $count (expected $((300 + runs)))"
kill -TERM "$app"; wait "$app" 2>/dev/null
kill "$xvfb"
rm -rf "$work"
