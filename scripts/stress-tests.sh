#!/usr/bin/env bash
# Runs the window, dialog, box, terminal, download and network suites, and the window's
# suites on Wayland (each on a headless weston of its own), N times while two busy loops
# take processors from them, then says how many runs passed and which tests failed, and how
# often. A test that fails only now and then shows here before it turns a
# good change away.
#
# usage: scripts/stress-tests.sh N [build folder]
#   build folder: a configured and built tree (default: build; build-asan for the
#   sanitizer build). JOBS sets ctest's parallel jobs (default: the processor count);
#   SUITES the suites' labels (default: "window dialogs platform_ui terminal download net
#   wayland").
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/stress-tests.sh N [build folder]"
runs=${1:?$usage}
build=${2:-build}
jobs=${JOBS:-$(nproc)}
suites=${SUITES:-window dialogs platform_ui terminal download net wayland}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "$usage (N: a positive whole number)" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no built test tree in $build; build it first" >&2; exit 2; }
# What scripts/test.sh sets for the sanitizer build; the plain build ignores it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/support/lsan_suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

logs=$(mktemp -d "${TMPDIR:-/tmp}/zorlarip-stress-XXXXXX")
busy=()
suite_run=""
# A stopped script stops its busy loops and the ctest run it started, nothing else.
stop_all() {
  for pid in "${busy[@]}" $suite_run; do kill "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM
for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done

labels="^($(tr ' ' '|' <<<"$suites"))\$"
passed=0
declare -A failures=()
start=$SECONDS
for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  began=$SECONDS
  ctest --test-dir "$build" -L "$labels" -j "$jobs" --timeout 600 --output-on-failure >"$log" 2>&1 &
  suite_run=$!
  status=0
  wait "$suite_run" || status=$?
  suite_run=""
  if ((status == 0)); then
    passed=$((passed + 1))
    echo "run $run: passed ($((SECONDS - began)) s)"
  else
    failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \([^)]*\)$/\1/p')
    [ -n "$failed" ] || failed="(no test named: see the log)"
    while IFS= read -r name; do failures[$name]=$((${failures[$name]:-0} + 1)); done <<<"$failed"
    echo "run $run: FAILED ($((SECONDS - began)) s), log $log:"
    sed 's/^/    /' <<<"$failed"
  fi
done

echo "$passed of $runs runs of the $suites suites passed in $build ($((SECONDS - start)) s, two busy loops beside)"
if ((${#failures[@]})); then
  echo "failed tests (runs in which each failed):"
  for name in "${!failures[@]}"; do printf '  %3d  %s\n' "${failures[$name]}" "$name"; done | sort -rn
  exit 1
fi
rm -rf "$logs"
