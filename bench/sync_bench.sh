#!/bin/bash
# The contacts' sync against a large address book, side by side with
# vdirsyncer on the same server: a private Radicale (scripts/radicale_server.sh)
# whose address book holds 10,000 cards, written straight into its storage
# before it starts.
#   - initial sync: `quillfield --sync --server URL --user NAME` into an empty
#     data folder, and vdirsyncer's discover and first sync into an empty
#     folder; each run from fresh state (the median is reported);
#   - incremental sync: 10 cards changed on the server by PUT, as another
#     client would, then `quillfield --sync` and `vdirsyncer sync`, each from
#     its own state; each round changes 10 other cards.
# For every sync: the wall time, the client's CPU time, and the requests the
# server received and the seconds it spent answering them, both read from
# Radicale's own log the same way for both tools. The ratios ours/vdirsyncer's
# are printed beside the goals (at most half vdirsyncer's time for both syncs,
# the incremental sync under one second). The address book is checked after
# every sync of ours (10,000 contacts; the 10 changes in), and vdirsyncer's
# folder likewise, so neither figure belongs to a sync that did less.
#
#   bench/sync_bench.sh BUILD_FOLDER [INITIAL_RUNS [INCREMENTAL_RUNS]]
# SYNC_BENCH_CONTACTS sets the size of the book (10000); SYNC_BENCH_KEEP_LOG
# names a file that gets Radicale's log, every request in it. Exits 1 when a sync
# fails or leaves a wrong result; a missed goal is printed, not failed.
set -u
build="$(realpath "$1")"
initial_runs="${2:-3}"
incremental_runs="${3:-5}"
contacts="${SYNC_BENCH_CONTACTS:-10000}"
changed_per_round=10
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=scripts/radicale_server.sh
. "$here/../scripts/radicale_server.sh"
cards="$here/sync_bench_cards.py"

if [ ! -x "$build/quillfield" ] || [ ! -x "$build/quillfield-window" ]; then
    echo "SYNC BENCH FAIL: no quillfield and quillfield-window in $build"
    exit 1
fi
for tool in radicale vdirsyncer; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "($tool is not installed (scripts/setup.sh installs it); the sync benchmark is left out)"
        exit 0
    fi
done

# The clients keep their state on the disk, as they would at home; the
# server's storage goes to memory where it can, since every card Radicale
# first reads (and every history entry it writes) it syncs to the disk one
# by one, which on a shared disk would take minutes and vary from run to run.
work="$(mktemp -d /tmp/qf_sync_bench_XXXXXX)"
server_folder="$work/radicale"
[ -d /dev/shm ] && [ -w /dev/shm ] && server_folder="$(mktemp -d /dev/shm/qf_sync_bench_XXXXXX)"
cleanup() {
    radicale_stop
    [ -n "${SYNC_BENCH_KEEP_LOG:-}" ] && cp "$radicale_log" "$SYNC_BENCH_KEEP_LOG" 2>/dev/null
    rm -rf "$work" "$server_folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

die() {
    echo "SYNC BENCH FAIL: $*"
    [ -s "$work/err" ] && { echo "--- its error output"; tail -n 20 "$work/err"; }
    echo "--- radicale log"
    grep -v " request for \| response status for " "$radicale_log" | tail -n 20
    exit 1
}

# ---- the server and its book -------------------------------------------------

radicale_prepare "$server_folder" ann "bench pass" info
book_path=/ann/contacts/
started=$(date +%s%N)
python3 "$cards" write "$radicale_collections/collection-root$book_path" "$contacts" || die "cards not written"
written=$(date +%s%N)
radicale_start || die "Radicale does not answer"
answering=$(date +%s%N)
# Radicale reads each card once and keeps what it parsed in its cache, and
# the first sync report writes each card's history: both are done here, so
# that no tool's first run pays for them.
listing='<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>'
[ "$(dav PROPFIND "$book_path" "$listing" 2>/dev/null | head -n 1)" = 207 ] || die "the book cannot be listed"
changes='<?xml version="1.0"?><sync-collection xmlns="DAV:"><sync-token/><sync-level>1</sync-level>
<prop><getetag/></prop></sync-collection>'
[ "$(dav REPORT "$book_path" "$changes" 2>/dev/null | head -n 1)" = 207 ] || die "the book gives no sync report"
warm=$(date +%s%N)

echo "Sync benchmark: $contacts contacts in an address book of Radicale $(radicale --version) on 127.0.0.1;"
echo "peer: vdirsyncer $(vdirsyncer --version | sed 's/.*version //'); server storage in $(dirname "$server_folder");" \
    "clients' state in $(dirname "$work"); machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
calc() { awk "BEGIN { print $1 }"; }
printf 'cards written in %.1f s; Radicale started in %.1f s, read them and wrote their history in %.1f s\n' \
    "$(calc "($written - $started) / 1e9")" "$(calc "($answering - $written) / 1e9")" "$(calc "($warm - $answering) / 1e9")"

# ---- the two clients -----------------------------------------------------------

export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No secret store: our password comes on standard input.
unset DBUS_SESSION_BUS_ADDRESS
ours_data="$work/ours"
vdir="$work/vdir"

reset_ours() { rm -rf "$ours_data" && mkdir -p "$ours_data"; }
ours_initial() {
    printf '%s\n' "$radicale_password" |
        QUILLFIELD_DATA_DIR="$ours_data" "$build/quillfield" --sync --server "$radicale_base/" --user "$radicale_user"
}
ours_incremental() {
    printf '%s\n' "$radicale_password" | QUILLFIELD_DATA_DIR="$ours_data" "$build/quillfield" --sync
}
ours_export() { QUILLFIELD_DATA_DIR="$ours_data" "$build/quillfield" --export csv - 2>/dev/null; }

# Like ours, vdirsyncer is given the server and finds the address book itself.
reset_vdir() { rm -rf "$vdir" && vdirsyncer_config "$vdir/config" "$vdir" "$radicale_base/" '["from b"]'; }
vdir_initial() {
    printf 'y\ny\ny\n' | vdirsyncer -c "$vdir/config" discover book && vdirsyncer -c "$vdir/config" sync book
}
vdir_incremental() { vdirsyncer -c "$vdir/config" sync book; }
vdir_cards() { find "$vdir/contacts" -name '*.vcf' -type f; }

# measure PHASE TOOL COMMAND: runs it and adds a line to the results,
# "PHASE TOOL wall cpu requests server_seconds", and prints it with the
# requests of each method.
TIMEFORMAT='%3R %3U %3S'
measure() {
    local phase="$1" tool="$2" from to wall user sys requests server detail status
    shift 2
    from=$(wc -l <"$radicale_log")
    { time "$@" >"$work/out" 2>"$work/err"; } 2>"$work/time"
    status=$?
    to=$(wc -l <"$radicale_log")
    read -r wall user sys <"$work/time"
    read -r requests server detail < <(python3 "$cards" log "$radicale_log" "$from" "$to")
    [ "$status" = 0 ] || die "$tool's $phase sync failed (exit status $status): $(tail -n 3 "$work/out")"
    local cpu
    cpu=$(calc "$user + $sys")
    echo "$phase $tool $wall $cpu $requests $server" >>"$work/results"
    printf '  %-11s %-10s %7.2f s wall %7.2f s CPU %6d requests (%s) %7.2f s in Radicale\n' \
        "$phase" "$tool" "$wall" "$cpu" "$requests" "$detail" "$server"
}

# ---- initial syncs ----------------------------------------------------------------

echo "initial sync into an empty book ($initial_runs runs each, fresh state every run):"
for run in $(seq "$initial_runs"); do
    # The tools take turns at going first.
    order="ours vdir"
    [ $((run % 2)) = 0 ] && order="vdir ours"
    for tool in $order; do
        if [ "$tool" = ours ]; then
            reset_ours
            measure initial quillfield ours_initial
            grep -q "Synced: $contacts received, 0 sent, 0 deleted\." "$work/out" || die "our sync said: $(cat "$work/out")"
            count=$(($(ours_export | wc -l) - 1))
            [ "$count" = "$contacts" ] || die "after our initial sync the book holds $count contacts, not $contacts"
        else
            reset_vdir
            measure initial vdirsyncer vdir_initial
            count=$(vdir_cards | wc -l)
            [ "$count" = "$contacts" ] || die "after vdirsyncer's initial sync its folder holds $count cards"
        fi
    done
done

# ---- incremental syncs --------------------------------------------------------------

echo "incremental sync of $changed_per_round cards changed on the server ($incremental_runs rounds, other cards each round):"
for round in $(seq "$incremental_runs"); do
    first=$(((round * 997) % (contacts - changed_per_round)))
    python3 "$cards" change "$radicale_base" "$radicale_user" "$radicale_password" "$book_path" \
        "$round" "$first" "$changed_per_round" "$work/expected" || die "the cards of round $round were not changed"
    order="ours vdir"
    [ $((round % 2)) = 0 ] && order="vdir ours"
    for tool in $order; do
        if [ "$tool" = ours ]; then
            measure incremental quillfield ours_incremental
            grep -q "Synced: $changed_per_round received, 0 sent, 0 deleted\." "$work/out" ||
                die "our sync said: $(cat "$work/out")"
            ours_export >"$work/export.csv"
            count=$(($(wc -l <"$work/export.csv") - 1))
            [ "$count" = "$contacts" ] || die "after our incremental sync the book holds $count contacts"
            while IFS=$'\t' read -r number mail; do
                grep -qF ",$number,$mail," "$work/export.csv" || die "the change to $mail is not in our book"
            done <"$work/expected"
        else
            measure incremental vdirsyncer vdir_incremental
            while IFS=$'\t' read -r number mail; do
                vdir_cards | xargs grep -lF "EMAIL;TYPE=INTERNET:$mail" | xargs -r grep -qF "TEL;TYPE=CELL:$number" ||
                    die "the change to $mail is not in vdirsyncer's folder"
            done <"$work/expected"
        fi
    done
done

# ---- the figures ----------------------------------------------------------------------

median() {  # PHASE TOOL COLUMN
    awk -v p="$1" -v t="$2" -v c="$3" '$1 == p && $2 == t { print $c }' "$work/results" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
verdict() { [ "$(calc "($1) ? 1 : 0")" = 1 ] && echo "met" || echo "MISSED"; }

echo
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians                      wall s   client CPU s   requests   Radicale s"
for phase in initial incremental; do
    for tool in quillfield vdirsyncer; do
        printf '  %-11s %-12s %8.2f %14.2f %10s %12.2f\n' "$phase" "$tool" "$(median $phase $tool 3)" \
            "$(median $phase $tool 4)" "$(median $phase $tool 5)" "$(median $phase $tool 6)"
    done
    printf '  %-11s %-12s %8s %14s %10s\n' "$phase" "ours/theirs" \
        "$(ratio "$(median $phase quillfield 3)" "$(median $phase vdirsyncer 3)")" "" \
        "$(ratio "$(median $phase quillfield 5)" "$(median $phase vdirsyncer 5)")"
done
initial_ours=$(median initial quillfield 3)
initial_peer=$(median initial vdirsyncer 3)
incremental_ours=$(median incremental quillfield 3)
incremental_peer=$(median incremental vdirsyncer 3)
echo
echo "goals:"
echo "  initial sync at most half vdirsyncer's time: $(ratio "$initial_ours" "$initial_peer") of it," \
    "$(verdict "$initial_ours <= $initial_peer / 2")"
echo "  incremental sync at most half vdirsyncer's time: $(ratio "$incremental_ours" "$incremental_peer") of it," \
    "$(verdict "$incremental_ours <= $incremental_peer / 2")"
echo "  incremental sync under one second: $incremental_ours s, $(verdict "$incremental_ours < 1")"
