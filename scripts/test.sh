#!/bin/sh
# Runs every test: unit and scripted tests, printing through CUPS, the
# contacts' sync against Radicale and vdirsyncer, the same under AddressSanitizer
# and UndefinedBehaviorSanitizer, the smoke test of the real binary in Xvfb,
# and a short run of each fuzz target. Exits non-zero on any failure.
set -eu
build="$1"
asan_build="$2"
fuzz_build="$3"
jobs=$(nproc)
export SDL_VIDEODRIVER=dummy
export SDL_AUDIODRIVER=dummy
started=$(date +%s)
# Names a stage with the minutes and seconds spent so far, so a slow stage shows.
stage() {
    now=$(date +%s)
    printf '== [%d:%02d] %s\n' $(((now - started) / 60)) $(((now - started) % 60)) "$1"
}

stage "unit and scripted tests"
scripts/test_shards.sh "$build/quillfield_tests" "$jobs"

stage "printing through a real CUPS queue (a private cupsd)"
scripts/cups_test.sh "$build"

stage "the contacts' sync with a real Radicale and vdirsyncer"
scripts/carddav_interop.sh "$build/quillfield"

stage "the same under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON -DQF_BENCH=OFF >/dev/null
cmake --build "$asan_build" -j "$jobs" --target quillfield_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0" \
    scripts/test_shards.sh "$asan_build/quillfield_tests" "$jobs"

stage "smoke test of the real program in Xvfb"
scripts/smoke_test.sh "$build/quillfield"

stage "make install / make uninstall into a scratch folder"
scripts/install_check.sh "$build"

if ls fuzz/*.cpp >/dev/null 2>&1; then
    stage "fuzz targets (short run)"
    cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_FUZZ=ON -DQF_TESTS=OFF -DQF_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    targets=$(for src in fuzz/*.cpp; do basename "$src" .cpp; done)
    # shellcheck disable=SC2086
    cmake --build "$fuzz_build" -j "$jobs" --target $targets
    for src in fuzz/*.cpp; do
        name=$(basename "$src" .cpp)
        corpus="fuzz/corpus/$name"
        mkdir -p "$fuzz_build/corpus-$name"
        echo "-- $name"
        # A finding fails the run; its input is kept in the fuzz build folder.
        if ! "$fuzz_build/$name" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 \
            -artifact_prefix="$fuzz_build/$name-" \
            "$fuzz_build/corpus-$name" $( [ -d "$corpus" ] && echo "$corpus" ) >"$fuzz_build/$name.log" 2>&1; then
            tail -n 40 "$fuzz_build/$name.log"
            echo "fuzz target $name found an input that fails (kept beside it in $fuzz_build)"
            exit 1
        fi
        tail -n 3 "$fuzz_build/$name.log"
    done
fi
stage "all tests passed"
