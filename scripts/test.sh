#!/usr/bin/env bash
# The one test command: installs what is missing, builds from nothing and runs every test,
# first in a plain build, then under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tag library's tests under ThreadSanitizer, then a short libFuzzer run of each
# tag-library harness. Any failure stops it with a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

bash scripts/install-deps.sh

step() { printf '\n==== %s ====\n' "$*"; }

step "plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
step "tests (plain build)"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 300

step "sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZORLARIP_SANITIZE=ON -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
step "tests (sanitizer build)"
LSAN_OPTIONS=suppressions=$ROOT/tests/support/lsan_suppressions.txt \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 600

# The tag library and its tests alone (the suite has a test with eight threads on different
# files), so that this build stays small. ThreadSanitizer's runtime cannot map its shadow
# memory where the kernel randomises addresses over too wide a range: without
# randomisation (setarch -R) where the kernel lets a process turn it off.
step "thread-sanitizer build"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_TSAN=ON \
  -DZORLARIP_BUILD_APP=OFF -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-tsan -j "$JOBS" --target test_id3
step "tag library tests (thread-sanitizer build)"
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${norandom[@]}" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 600 -L '^id3$'

step "fuzz build"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_FUZZ=ON \
  -DZORLARIP_BUILD_APP=OFF -DZORLARIP_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$JOBS"
step "short fuzz runs (${FUZZ_SECONDS}s each)"
bash scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"

step "all tests passed"
