#!/bin/bash
# Times the save of an edited address in a 300-address book through the real
# window under Xvfb: from the click on the edit dialog's Save button to the
# rewritten file on disk. Usage: scripts/bench_address_save.sh build
set -u
build="$(realpath "$1")"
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
"$build/quillfield" address 2>/dev/null &
app=$!
for _ in $(seq 300); do xdotool search --name '^Quillfield$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
file="$QUILLFIELD_DATA_DIR/address10.dat"
# The 1024 x 768 window lies centred at (128, 128); the edit dialog's Save
# button is centred at (442, 683) inside it.
for run in 1 2 3 4 5; do
    xdotool mousemove 300 400 key Return  # Enter: edit the current address
    sleep 0.5
    xdotool type "x"
    before=$(stat -c %Y.%N "$file" 2>/dev/null; stat -c %.9Y "$file")
    xdotool mousemove 570 811
    t0=$(date +%s%N)
    xdotool click 1 &  # xdotool sleeps after a click; the file is watched meanwhile
    while [ "$(stat -c %.9Y "$file")" = "$(echo "$before" | tail -n 1)" ]; do :; done
    t1=$(date +%s%N)
    echo "run $run: click to file on disk $(( (t1 - t0) / 1000000 )) ms"
    sleep 0.5
done
kill -TERM "$app"; wait "$app" 2>/dev/null
kill "$xvfb"
rm -rf "$work"
