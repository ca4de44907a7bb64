#!/bin/bash
# The kill test of the contacts' sync: `quillfield --sync` against a private
# Radicale is killed with SIGKILL at random moments, round after round, while
# contacts are added and changed on both sides. After each kill the next
# sync must run (the stale lock taken over, carddav.db opened with its
# journal rolled back); at the end a sync without a kill must leave both
# sides holding the same contacts, each exactly once, and a second one must
# find nothing to do.
#
#   scripts/kill_during_sync.sh [rounds] [build folder]     (default 30, build)
#
# Needs quillfield and quillfield-window built in the build folder; not part
# of `make test` (about a minute for 30 rounds).
set -u
rounds="${1:-30}"
build="$(realpath "${2:-build}")"
program="$build/quillfield"
[ -x "$program" ] && [ -x "$build/quillfield-window" ] || { echo "missing $program (build it first)"; exit 2; }
here="$(dirname "$(realpath "$0")")"
# shellcheck source=scripts/radicale_server.sh
. "$here/radicale_server.sh"
work="$(mktemp -d /tmp/qf_kill_sync_XXXXXX)"
trap 'radicale_stop; rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/run"
failures=0
fail() { echo "KILL SYNC FAIL: $*"; failures=$((failures + 1)); }

radicale_prepare "$work/radicale" ann "secret pass"
radicale_start || { echo "Radicale did not start"; cat "$radicale_log"; exit 1; }
book_path=/ann/book/
[ "$(make_address_book "$book_path" Book)" = 201 ] || { echo "no address book"; exit 1; }
book_folder="$radicale_collections/collection-root/ann/book"

# No secret store: the password comes from standard input every time.
export QUILLFIELD_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
echo "secret pass" >"$work/password"
quillfield() { "$program" "$@" <"$work/password"; }
# A card as another client writes it.
server_card() {  # uid last
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nN:%s;Jo;;;\r\nFN:Jo %s\r\nEND:VCARD\r\n' "$1" "$2" "$2"
}
put_card() {  # uid last
    case "$(dav PUT "$book_path$1.vcf" "$(server_card "$1" "$2")" | head -n 1)" in
        201 | 204) ;;
        *) fail "the server refused the card $1" ;;
    esac
}

quillfield --sync --server "$radicale_base$book_path" --user ann >/dev/null ||
    { echo "the account could not be set up"; exit 1; }

for round in $(seq "$rounds"); do
    # Five new contacts here, three new and one changed card there.
    cards=""
    for i in 1 2 3 4 5; do
        cards+="BEGIN:VCARD"$'\n'"VERSION:3.0"$'\n'"N:Local $(printf '%03d%d' "$round" "$i");Ann;;;"$'\n'"END:VCARD"$'\n'
    done
    printf '%s' "$cards" >"$work/new.vcf"
    quillfield --import "$work/new.vcf" >/dev/null 2>&1 || fail "round $round: the import was refused"
    for i in 1 2 3; do put_card "srv-$round-$i" "Server $(printf '%03d%d' "$round" "$i")"; done
    [ "$round" -gt 1 ] && put_card "srv-$((round - 1))-1" "Server $(printf '%03d' "$((round - 1))")1 changed"
    # The program itself, so that the kill reaches the process that syncs.
    "$program" --sync <"$work/password" >/dev/null 2>&1 &
    sync=$!
    # 20 to 600 ms: the listing, the fetches, the uploads and their records.
    sleep "0.$(printf '%03d' $((20 + RANDOM % 580)))"
    kill -9 "$sync" 2>/dev/null
    wait "$sync" 2>/dev/null
done

# Two whole syncs: the first completes what the kills cut off, the second
# has nothing left to do.
first=$(quillfield --sync 2>&1) || fail "the sync after the kills failed: $first"
second=$(quillfield --sync 2>&1) || fail "the second sync failed: $second"
case "$second" in
    *"Synced: 0 received, 0 sent, 0 deleted."*) ;;
    *) fail "the second sync still had work: $second" ;;
esac

# Every contact exactly once on each side, and the same on both.
book_names=$(quillfield --export csv - 2>/dev/null | python3 -c '
import csv, sys
rows = list(csv.reader(sys.stdin))
last = rows[0].index("Last Name") if "Last Name" in rows[0] else 1
print("\n".join(sorted(row[last] for row in rows[1:])))')
server_names=$(cat "$book_folder"/*.vcf | tr -d '\r' | sed -n 's/^N:\([^;]*\);.*/\1/p' | sort)
expected=$( (for round in $(seq "$rounds"); do
    for i in 1 2 3 4 5; do echo "Local $(printf '%03d%d' "$round" "$i")"; done
    for i in 1 2 3; do
        if [ "$i" = 1 ] && [ "$round" -lt "$rounds" ]; then echo "Server $(printf '%03d' "$round")1 changed"
        else echo "Server $(printf '%03d%d' "$round" "$i")"; fi
    done
done) | sort)
[ "$book_names" = "$expected" ] || { fail "the book differs from what was made:"; diff <(echo "$expected") <(echo "$book_names") | head; }
[ "$server_names" = "$expected" ] || { fail "the server differs from what was made:"; diff <(echo "$expected") <(echo "$server_names") | head; }
[ -e "$work/data/carddav.db-journal" ] && fail "a journal was left after whole syncs"

if [ "$failures" -gt 0 ]; then
    echo "kill test of the sync: $failures failure(s)"
    exit 1
fi
echo "kill test of the sync passed: $rounds syncs killed, then $(echo "$book_names" | wc -l) contacts the same on both sides"
