#!/bin/bash
# The kill test: a loop saves the address book, the vault (a link into another
# folder) and the settings over and over and is killed with SIGKILL at random
# moments; after each kill every data file must be one whole version (old or
# new, never torn) and the vault must still be a link. At the end the real
# program is started once on the same folder and must remove the temporary
# files the kills left, beside the files and beside the link's target; then
# restores of a backup are killed the same way, and a command-line form must
# remove what they left.
#
#   scripts/kill_during_saves.sh [rounds] [build folder]     (default 200, build)
#
# Needs quillfield_tests and quillfield built in the build folder. Takes about
# a minute for 200 rounds; not part of `make test`.
set -u
rounds="${1:-200}"
build="$(realpath "${2:-build}")"
tests="$build/quillfield_tests"
program="$build/quillfield"
for f in "$tests" "$program"; do
    [ -x "$f" ] || { echo "missing $f (build it first)"; exit 2; }
done
work="$(mktemp -d /tmp/qf_kill_XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/elsewhere" "$work/run"
ln -s "$work/elsewhere/vault.dat" "$work/data/password10.dat"

failures=0
leftovers=0
for round in $(seq "$rounds"); do
    QF_SAVE_LOOP_DIR="$work/data" "$tests" --gtest_filter='SaveLoop.SavesUntilKilled' >/dev/null 2>&1 &
    loop=$!
    # 20 to 400 ms: the first saves, then many moments inside later ones.
    sleep "0.$(printf '%03d' $((20 + RANDOM % 380)))"
    kill -9 "$loop" 2>/dev/null
    wait "$loop" 2>/dev/null
    left=$(find "$work/data" "$work/elsewhere" -name '.*.*.*.*' -type f | wc -l)
    leftovers=$((leftovers + left))
    find "$work/data" "$work/elsewhere" -name '.*.*.*.*' -type f -delete
    if ! QF_SAVE_CHECK_DIR="$work/data" "$tests" --gtest_filter='SaveLoop.EveryFileIsOneWholeVersion' \
        >"$work/check.out" 2>&1; then
        echo "round $round: a file is torn"
        grep -E 'Failure|torn|whole|link' "$work/check.out" | head -5
        failures=$((failures + 1))
    fi
    # The check may have kept a copy of a damaged file; none may appear.
    if ls "$work/data" "$work/elsewhere" | grep -q damaged; then
        echo "round $round: a file was found damaged"
        failures=$((failures + 1))
        rm -f "$work/data/"*damaged* "$work/elsewhere/"*damaged*
    fi
done
echo "$rounds kills, $leftovers temporary files seen left by them, $failures torn files"

# The program removes what the kills leave once it holds its lock.
: >"$work/data/.password10.dat.1.2.3"
: >"$work/elsewhere/.vault.dat.4.5.6"
: >"$work/data/.address10.dat.7.8.9"
QUILLFIELD_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run" SDL_VIDEODRIVER=dummy "$program" >/dev/null 2>&1 &
started=$!
for _ in $(seq 100); do
    [ -e "$work/run/Quillfield In Use.dat" ] && break
    sleep 0.1
done
sleep 0.5
kill -TERM "$started" 2>/dev/null
wait "$started" 2>/dev/null
left=$(find "$work/data" "$work/elsewhere" -name '.*.*.*.*' -type f | wc -l)
if [ "$left" -ne 0 ]; then
    echo "the program left $left temporary files in place at start"
    failures=$((failures + 1))
else
    echo "the program removed the leftovers at start"
fi
[ -L "$work/data/password10.dat" ] || { echo "the vault's link was replaced"; failures=$((failures + 1)); }

# Restores killed at random moments: every file stays one whole version (the
# backup's or the one before), the vault stays a link, and the next
# command-line form removes the temporary files the kills left.
quillfield() { QUILLFIELD_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run" "$program" "$@"; }
if ! quillfield --backup "$work/backup.tar" >/dev/null; then
    echo "the backup failed"
    failures=$((failures + 1))
fi
QF_SAVE_LOOP_DIR="$work/data" "$tests" --gtest_filter='SaveLoop.SavesUntilKilled' >/dev/null 2>&1 &
loop=$!
sleep 0.2
kill -9 "$loop" 2>/dev/null
wait "$loop" 2>/dev/null
restores=$((rounds / 4 + 1))
for round in $(seq "$restores"); do
    quillfield --restore "$work/backup.tar" >/dev/null 2>&1 &
    restore=$!
    # 0 to 40 ms: the check, the copies kept and the renames.
    sleep "0.0$(printf '%02d' $((RANDOM % 40)))"
    kill -9 "$restore" 2>/dev/null
    wait "$restore" 2>/dev/null
    if ! QF_SAVE_CHECK_DIR="$work/data" "$tests" --gtest_filter='SaveLoop.EveryFileIsOneWholeVersion' \
        >"$work/check.out" 2>&1; then
        echo "restore $round: a file is torn"
        grep -E 'Failure|torn|whole|link' "$work/check.out" | head -5
        failures=$((failures + 1))
    fi
done
: >"$work/data/.address10.dat.7.8.9"
if ! quillfield --backup "$work/again.tar" >/dev/null; then
    echo "the backup after the killed restores failed"
    failures=$((failures + 1))
fi
left=$(find "$work/data" "$work/elsewhere" -name '.*.*.*.*' -type f | wc -l)
if [ "$left" -ne 0 ]; then
    echo "a command-line form left $left temporary files in place"
    failures=$((failures + 1))
else
    echo "$restores killed restores; a command-line form removed the leftovers"
fi

if [ "$failures" -gt 0 ]; then
    echo "kill test: $failures failure(s)"
    exit 1
fi
echo "kill test passed"
