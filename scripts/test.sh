#!/usr/bin/env bash
# The one test command: installs what is missing, builds from nothing and runs every test,
# first in a plain build, then under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tag library's tests under ThreadSanitizer, then its tests through its portable POSIX
# file layer, then its tests cross-built for Windows and run under Wine, then a short
# libFuzzer run of each harness. Any failure stops it with a non-zero exit. At the end it
# prints how long each step took and, for each build, the tests passed, failed and skipped
# (skips by reason).
#
#   JOBS=N          build and test jobs (default: one per core)
#   FUZZ_SECONDS=N  each harness's run (default 10; scripts/fuzz.sh runs longer ones)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
# Most tests wait on a server, a display or a child process rather than on a core, so two
# run beside each other on every core.
TEST_JOBS=${TEST_JOBS:-$((JOBS * 2))}

CTEST_PREFIX=()  # a command that runs CTest (setarch for the thread sanitizer)
STEP_NAMES=()
STEP_SECONDS=()
SUMMARIES=()
step_name=""
step_start=0
step() {
  end_step
  step_name=$*
  step_start=$SECONDS
  printf '\n==== %s ====\n' "$step_name"
}
end_step() {
  if [ -n "$step_name" ]; then
    STEP_NAMES+=("$step_name")
    STEP_SECONDS+=($((SECONDS - step_start)))
  fi
  step_name=""
}
report() {
  end_step
  printf '\n==== step times ====\n'
  local i total=0
  for i in "${!STEP_NAMES[@]}"; do
    printf '%6d s  %s\n' "${STEP_SECONDS[$i]}" "${STEP_NAMES[$i]}"
    total=$((total + STEP_SECONDS[i]))
  done
  printf '%6d s  in all\n' "$total"
  for i in "${!SUMMARIES[@]}"; do printf '\n%s\n' "${SUMMARIES[$i]}"; done
}
trap report EXIT

# Runs CTest in build folder $1 with the other arguments, keeping a JUnit record of the run
# so that the skips can be counted by reason.
run_ctest() {
  local build=$1
  shift
  local status=0
  "${CTEST_PREFIX[@]}" ctest --test-dir "$build" --output-on-failure -j "$TEST_JOBS" --output-junit "$ROOT/$build/ctest-junit.xml" "$@" ||
    status=$?
  SUMMARIES+=("$(python3 scripts/ctest_summary.py "$ROOT/$build/ctest-junit.xml" "$build")")
  return "$status"
}

# Configures build folder $1 with the other arguments: with Ninja, which schedules the two
# cores better than make, unless the folder was already configured with another generator.
configure() {
  local build=$1
  shift
  local generator=(-G Ninja)
  if [ -f "$build/CMakeCache.txt" ]; then generator=(); fi
  cmake "${generator[@]}" -S . -B "$build" "$@"
}

step "Debian packages"
bash scripts/install-deps.sh

# The benchmarks are compiled here, beside what they measure, and not run (their figures
# depend on the machine): a change that stops one compiling shows in this step.
step "plain build (benchmarks compiled, not run)"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_BUILD_BENCH=ON
cmake --build build -j "$JOBS"
step "tests (plain build)"
run_ctest build --timeout 300

# The builds under the sanitizers and of the library alone use clang: it compiles the
# instrumented suites in half the time GCC takes, and a second compiler's view of the code
# comes with it. The plain build, the one the packages ship, stays with Debian's GCC.
CLANG=(-DCMAKE_CXX_COMPILER=clang++)

# -O1: the suites under the sanitizers run several times faster than at -O0, and the
# sanitizers still see every access (inlining aside, which the stack traces name).
step "sanitizer build"
configure build-asan "${CLANG[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DZORLARIP_SANITIZE=ON -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
step "tests (sanitizer build)"
LSAN_OPTIONS=suppressions=$ROOT/tests/support/lsan_suppressions.txt \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan --timeout 600

# The tag library and its tests alone (the suite has a test with eight threads on different
# files), so that this build stays small. ThreadSanitizer's runtime cannot map its shadow
# memory where the kernel randomises addresses over too wide a range: without
# randomisation (setarch -R) where the kernel lets a process turn it off.
step "thread-sanitizer build"
configure build-tsan "${CLANG[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_TSAN=ON \
  -DZORLARIP_BUILD_APP=OFF -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-tsan -j "$JOBS" --target test_id3
step "tag library tests (thread-sanitizer build)"
if setarch "$(uname -m)" -R true 2>/dev/null; then CTEST_PREFIX=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan --timeout 600 -L '^id3$'
CTEST_PREFIX=()

# The tag library's portable POSIX file layer, forced on Linux: its system-facing sources
# see only POSIX.1-2008 declarations, so a call of Linux's own does not compile, and the tag
# suite, the crash and fault seam included, runs through it.
step "portable POSIX build"
configure build-posix "${CLANG[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_PORTABLE_POSIX=ON \
  -DZORLARIP_BUILD_APP=OFF -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-posix -j "$JOBS" --target test_id3 test_id3_seam
step "tag library tests (portable POSIX build)"
run_ctest build-posix --timeout 600 -L '^id3(_seam)?$'

# The tag library cross-built for Windows with MinGW-w64, and its Windows suites run under
# Wine, in a Wine prefix of the build folder's own (made when the folder is first
# configured). -O1 and no debug information: the build is most of this step's time.
step "Windows build"
configure build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-windows -j "$JOBS" --target test_id3 test_id3_seam test_id3_windows mp3-info
step "tag library tests (Windows build, under Wine)"
run_ctest build-windows --timeout 300

step "fuzz build"
configure build-fuzz "${CLANG[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_FUZZ=ON \
  -DZORLARIP_BUILD_APP=OFF -DZORLARIP_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$JOBS"
step "short fuzz runs (${FUZZ_SECONDS}s each, $JOBS at a time)"
FUZZ_JOBS=$JOBS bash scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"

end_step
echo
echo "==== all tests passed ===="
