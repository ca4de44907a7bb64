#!/bin/sh
# Starts Quillfield; on a machine without a display it starts it inside Xvfb.
set -eu
binary="$1"
shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$binary" "$@"
fi
echo "No display found: starting Quillfield inside Xvfb (virtual screen 1280x1024)."
echo "Take a look with: DISPLAY=:99 import -window root shot.png"
exec xvfb-run -n 99 -s "-screen 0 1280x1024x24" "$binary" "$@"
