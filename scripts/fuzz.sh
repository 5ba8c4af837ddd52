#!/usr/bin/env bash
# Runs every fuzz harness in a fuzz build for a number of seconds, starting from the
# committed seed corpus (copied, so the committed corpus never changes).
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:?build dir}
SECONDS_EACH=${2:-20}
shopt -s nullglob
# Every harness source must have given a harness: a build that made none (or lost some)
# would otherwise pass without fuzzing anything.
sources=(tests/fuzz/fuzz_*.cpp)
if ((${#sources[@]} == 0)); then
  echo "fuzz.sh: no harness sources under tests/fuzz" >&2; exit 1
fi
harnesses=()
for src in "${sources[@]}"; do
  h=$BUILD/tests/fuzz/$(basename "$src" .cpp)
  if [ ! -f "$h" ] || [ ! -x "$h" ]; then
    echo "fuzz.sh: $h was not built (is $BUILD a build with ZORLARIP_FUZZ=ON?)" >&2; exit 1
  fi
  harnesses+=("$h")
done
# A finding is written into the build folder, not into the folder the script was started
# from, so it can neither be committed by mistake nor lost with the temporary corpus.
findings=$BUILD/fuzz-findings
mkdir -p "$findings"
# Each harness fuzzes from a copy of its corpus, in a folder of its own; as many run at once
# as there are cores (FUZZ_JOBS), each on one, so every harness gets its whole time.
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
fuzz_one() {
  local h=$1 name work status=0
  name=$(basename "$h")
  work=$runs/$name
  mkdir -p "$work/corpus"
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name/." "$work/corpus/"; fi
  ASAN_OPTIONS=detect_leaks=1 "$h" -max_total_time="$SECONDS_EACH" -rss_limit_mb=1024 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work/corpus" >"$work/log" 2>&1 ||
    status=$?
  echo "$status" >"$work/status"
}
jobs_at_once=${FUZZ_JOBS:-$(nproc)}
for h in "${harnesses[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_at_once)); do wait -n || true; done
  fuzz_one "$h" &
done
wait
failed=0
for h in "${harnesses[@]}"; do
  name=$(basename "$h")
  echo "-- $name"
  grep -E "stat::number_of_executed_units" "$runs/$name/log" || true
  status=$(cat "$runs/$name/status")
  if ((status != 0)); then
    tail -n 60 "$runs/$name/log"
    echo "$name: finding (exit $status), input kept in $findings"
    failed=1
  fi
done
exit "$failed"
