#!/bin/sh
# Installs what is missing, builds everything, runs every test, then builds the
# libFuzzer targets with clang and runs each one for a short, bounded time.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
"$root/scripts/build.sh" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# Fuzzing: logic targets only, with address and undefined-behaviour sanitizers.
[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DOV_FUZZ=ON -DOV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz --target ov_fuzzers -j "$jobs"
seconds="${OV_FUZZ_SECONDS:-20}"
while IFS='|' read -r name corpus; do
    [ -n "$name" ] || continue
    work="build-fuzz/fuzz-work/$name"
    rm -rf "$work"; mkdir -p "$work"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    [ -f "$corpus" ] && cp "$corpus" "$work"/
    echo "fuzzing $name for ${seconds}s"
    "build-fuzz/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" > "build-fuzz/fuzz-work/$name.log" 2>&1 || {
        tail -50 "build-fuzz/fuzz-work/$name.log"; echo "fuzz target $name failed"; exit 1; }
done < build-fuzz/fuzz_targets.txt
echo "all tests passed"
