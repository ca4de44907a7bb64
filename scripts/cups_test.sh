#!/bin/sh
# Prints through a real CUPS queue: starts a private cupsd (its own
# configuration, spool, socket and backend in a temporary folder, nothing
# of the system's touched), adds a queue whose backend writes the job's PDF
# to a file, runs the tests that print to it, and stops what it started.
# Skips, saying why, only when cupsd cannot run on this machine.
set -eu
build="${1:-build}"
tests="$build/quillfield_tests"

CUPSD=$(command -v cupsd || echo /usr/sbin/cupsd)
LPADMIN=$(command -v lpadmin || echo /usr/sbin/lpadmin)
if [ ! -x "$CUPSD" ] || [ ! -x "$LPADMIN" ]; then
    echo "SKIP: the CUPS queue test needs cupsd and lpadmin (packages cups-daemon, cups-client)"
    exit 0
fi

work=$(mktemp -d /tmp/qf_cups_XXXXXX)
chmod 755 "$work"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/out" "$work/ppd" "$work/bin/backend"
chmod 777 "$work/out"
# The programs cupsd runs are the system's, but for one backend of its own:
# "qfsave:/path" copies each job, as it arrives, to that file.
for part in cgi-bin daemon filter monitor notifier; do
    if [ -e "/usr/lib/cups/$part" ]; then ln -s "/usr/lib/cups/$part" "$work/bin/$part"; fi
done
cat > "$work/bin/backend/qfsave" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'file qfsave "Unknown" "Quillfield test file"'
    exit 0
fi
out="${DEVICE_URI#qfsave:}"
if [ -n "${6:-}" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
BACKEND
chmod 700 "$work/bin/backend/qfsave"
cat > "$work/cups-files.conf" <<EOF
ServerRoot $work
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
ServerBin $work/bin
Printcap $work/printcap
Sandboxing Relaxed
EOF
cat > "$work/cupsd.conf" <<EOF
Listen $work/cups.sock
LogLevel info
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

"$CUPSD" -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" >"$work/log/stdout" 2>&1 &
pid=$!
i=0
while [ ! -S "$work/cups.sock" ] && [ $i -lt 100 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
    i=$((i + 1))
done
if [ ! -S "$work/cups.sock" ]; then
    echo "SKIP: cupsd could not start here:"
    cat "$work/log/stdout" "$work/log/error_log" 2>/dev/null | tail -n 5
    exit 0
fi

export CUPS_SERVER="$work/cups.sock"
# A queue without a driver passes the PDF through to its backend unchanged.
"$LPADMIN" -p qf-pdf -E -v "qfsave:$work/out/job.pdf" 2>/dev/null
"$LPADMIN" -d qf-pdf
# A second queue that refuses every job.
"$LPADMIN" -p qf-closed -E -v "qfsave:/dev/null" 2>/dev/null
cupsreject -r "closed for the test" qf-closed 2>/dev/null || "$(dirname "$LPADMIN")/cupsreject" -r "closed for the test" qf-closed

status=0
QF_CUPS_OUTPUT="$work/out/job.pdf" SDL_VIDEODRIVER=dummy "$tests" --gtest_filter='CupsQueue*' || status=$?
if [ $status -ne 0 ]; then
    echo "-- the private cupsd's log:"
    tail -n 20 "$work/log/error_log" 2>/dev/null || true
fi
exit $status
