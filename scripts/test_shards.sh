#!/bin/sh
# Runs a test program in as many processes as there are cores, each taking
# every Nth test (GoogleTest's sharding), and prints each failing shard's
# output. One process per shard instead of one per test: under
# AddressSanitizer a process costs most of a second to start and end, which
# for some 1500 tests was most of the stage's time, and the tests against
# real servers start each server once per process, not once per test. A
# shard that runs longer than SHARD_MINUTES (30) is stopped and fails.
#
#   scripts/test_shards.sh PROGRAM [SHARDS]
set -u
program="$1"
shards="${2:-$(nproc)}"
logs="$(mktemp -d /tmp/qf_shards_XXXXXX)"
trap 'rm -rf "$logs"' EXIT
pids=""
index=0
while [ "$index" -lt "$shards" ]; do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index" \
        timeout --kill-after=30 "$((${SHARD_MINUTES:-30} * 60))" "$program" --gtest_brief=1 >"$logs/$index.log" 2>&1 &
    pids="$pids $!"
    index=$((index + 1))
done
failed=0
index=0
for pid in $pids; do
    if wait "$pid"; then
        grep -E '^\[  PASSED  \]|tests? from .* ran' "$logs/$index.log" | sed "s/^/shard $index: /"
    else
        echo "shard $index failed:"
        cat "$logs/$index.log"
        failed=1
    fi
    index=$((index + 1))
done
exit "$failed"
