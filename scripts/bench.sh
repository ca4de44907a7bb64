#!/bin/sh
# Runs every benchmark program, then the contacts' sync benchmark against a
# private Radicale beside vdirsyncer (bench/sync_bench.sh); the start-up
# benchmark needs a display, so without one the benchmarks run inside Xvfb.
set -eu
build="$1"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
# The address transfer benchmark compares with abook when it can be had;
# without it (no root, no package) that benchmark runs without its peer.
if ! command -v abook >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends abook >/dev/null 2>&1 ||
        echo "(abook could not be installed; the transfer benchmark runs without its peer)"
fi
for b in "$build"/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    case "$(basename "$b")" in
        bench_startup | bench_address_transfer) "$b" "$build/quillfield" ;;
        *) "$b" ;;
    esac
done
echo "== sync_bench.sh"
"$(dirname "$0")/../bench/sync_bench.sh" "$build"
