#!/bin/bash
# Installs what is missing, then runs every check, in this order (CI runs exactly this):
#   format      clang-format over the tracked C++ files (.clang-format), nothing to change;
#   build       build/ with g++, warnings as errors, then every test under CTest;
#   install     the programs installed into a temporary prefix, in the FHS layout;
#   clang-tidy  .clang-tidy over every logic library's sources, no finding;
#   sanitizers  build-asan/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
#               (the first finding ends the program): every test again, then each
#               libFuzzer target for a short, bounded time on its seed corpus.
# Tests that need the shared corpus (../shared, or OV_SHARED_DIR) are skipped, with the
# reason, when it is absent. The output ends with a summary whose closing lines are
# ctest's own for build/.
#   OV_FUZZ_SECONDS  seconds each fuzz target runs (default 20)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
fuzz_seconds="${OV_FUZZ_SECONDS:-20}"
export QT_QPA_PLATFORM=offscreen
timings=""
stage_start=0
begin() { echo "== $1"; stage_start=$(date +%s); }
end() { timings="$timings $1 $(($(date +%s) - stage_start))s,"; }

begin format
format_list="$(mktemp)"
if git -C "$root" rev-parse --git-dir > /dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' > "$format_list"
else
    find apps src tests bench cmake \( -name '*.cpp' -o -name '*.h' \) -print0 > "$format_list"
fi
format_count=$(tr -cd '\0' < "$format_list" | wc -c)
format_ok=1
xargs -0 -n 50 -P "$jobs" clang-format --dry-run -Werror < "$format_list" || format_ok=0
rm -f "$format_list"
if [ "$format_ok" = 0 ]; then
    echo "clang-format: the files above are not formatted (run clang-format -i on them)"
    exit 1
fi
end format

begin build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j "$jobs"
end build

begin tests
# Tests with real peers (lrzsz, ifcico, expect, socat) run beside each other on every
# core; one that fails is run once more before it counts, so a peer starved by the load
# does not fail the run. Each retry is in the log.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 2>&1 |
    tee build/ctest.log
end tests

begin install
prefix="$(mktemp -d)"
cmake --install build --prefix "$prefix" > /dev/null
installed=$(ls "$prefix/bin" | tr '\n' ' ')
for program in ov Scrivel ovansi; do
    [ -x "$prefix/bin/$program" ] || { echo "install: $program was not installed"; exit 1; }
done
# The usual Linux layout: nothing but programs in bin/, the shipped files in
# share/orvane/, the desktop entry and its icon where desktops look for them.
for file in "$prefix"/bin/*; do
    [ -f "$file" ] && [ -x "$file" ] || { echo "install: $file in bin/ is no program"; exit 1; }
done
for file in share/orvane/ORV.MDM share/orvane/VIDEOKEY/ANSIBBS.KTS share/orvane/help/ov-help.txt \
    share/applications/orvane-ov.desktop share/icons/hicolor/scalable/apps/orvane-ov.svg; do
    [ -f "$prefix/$file" ] || { echo "install: $file was not installed"; exit 1; }
done
grep -qxF "Exec=\"$prefix/bin/ov\"" "$prefix/share/applications/orvane-ov.desktop" ||
    { echo "install: the desktop entry does not start $prefix/bin/ov"; exit 1; }
rm -rf "$prefix"
end install

begin clang-tidy
tidy_count=$(grep -c . build/logic_sources.txt || true)
tidy_ok=1
xargs -P "$jobs" -n 1 clang-tidy -p build --quiet < build/logic_sources.txt \
    > build/clang-tidy.log 2>&1 || tidy_ok=0
grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' build/clang-tidy.log || true
if [ "$tidy_ok" = 0 ]; then
    echo "clang-tidy: findings above"
    exit 1
fi
end clang-tidy

# One clang build serves the sanitized tests and the fuzz targets (OV_FUZZ implies
# the sanitizers), without the benchmarks.
begin sanitizer-build
# (CC and CXX count only when build-asan is first configured.)
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOV_FUZZ=ON -DOV_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build build-asan -j "$jobs"
end sanitizer-build

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

begin sanitizer-tests
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 2>&1 |
    tee build-asan/ctest.log || { echo "the sanitized test run failed (build-asan)"; exit 1; }
end sanitizer-tests

begin fuzz
# Up to one target a core at a time, each for the same bounded time.
fuzz_one() {
    local name="$1" work="build-asan/fuzz-work/$1"
    if "build-asan/fuzz/$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" > "$work.log" 2>&1; then
        echo "fuzzed $name: no finding"
    else
        tail -50 "$work.log"; echo "fuzz target $name failed (log: $work.log)"; return 1
    fi
}
fuzzed=0
fuzz_failed=0
fuzz_skips=""
running=0
while IFS='|' read -r name corpus place; do
    [ -n "$name" ] || continue
    work="build-asan/fuzz-work/$name"
    rm -rf "$work" "$work.log"; mkdir -p "$work"
    if [ -d "$corpus" ]; then
        cp -r "$corpus"/. "$work"/
    elif [ -f "$corpus" ]; then
        cp "$corpus" "$work"/
    elif [ "$place" = shared ]; then
        echo "skipped: fuzz target $name, its seed corpus $corpus is absent"
        fuzz_skips="$fuzz_skips $name"
        continue
    else
        echo "fuzz target $name: the seed corpus $corpus does not exist"; exit 1
    fi
    if [ "$running" -ge "$jobs" ]; then
        wait -n || fuzz_failed=1
        running=$((running - 1))
    fi
    echo "fuzzing $name for ${fuzz_seconds}s"
    fuzz_one "$name" &
    running=$((running + 1))
    fuzzed=$((fuzzed + 1))
done < build-asan/fuzz_targets.txt
while [ "$running" -gt 0 ]; do
    wait -n || fuzz_failed=1
    running=$((running - 1))
done
[ "$fuzz_failed" = 0 ] || { echo "fuzzing found a fault (see above)"; exit 1; }
end fuzz

asan_total=$(sed -n 's/^[0-9]*% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
    build-asan/ctest.log)
echo
echo "== summary"
echo "format      $format_count files formatted"
echo "clang-tidy  $tidy_count logic sources clean"
echo "install     $installed"
echo "sanitizers  all ${asan_total:-?} tests passed under ASan+UBSan (build-asan)"
echo "fuzzing     $fuzzed targets, ${fuzz_seconds}s each, no finding${fuzz_skips:+; skipped:$fuzz_skips}"
skips="$(sed -n 's/^skipped: //p' build/Testing/Temporary/LastTest.log 2>/dev/null |
    sort | uniq -c | sed 's/^ *\([0-9]*\) /  [\1] /' || true)"
if [ -n "$skips" ]; then
    echo "skipped     tests that need what is absent ([how many] why):"
    echo "$skips"
fi
echo "seconds    ${timings%,}"
echo "tests       build:"
sed -n '/^[0-9]*% tests passed/,$p' build/ctest.log
