#!/bin/sh
# Runs every benchmark program; the start-up benchmark needs a display, so
# without one the benchmarks run inside Xvfb.
set -eu
build="$1"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
for b in "$build"/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    case "$(basename "$b")" in
        bench_startup) "$b" "$build/quillfield" ;;
        *) "$b" ;;
    esac
done
