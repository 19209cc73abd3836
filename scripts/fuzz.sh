#!/usr/bin/env bash
# Runs every fuzz target of fuzz/ for longer than the tests do: builds the sanitizer tree with the
# fuzz targets (scripts/build.sh sanitize -DGLIMMORA_FUZZ=ON), then gives each program
# GLIMMORA_FUZZ_SECONDS seconds (default 300) on its seeds, on GLIMMORA_FUZZ_JOBS processes
# (default 1). New inputs go to build-sanitize/fuzz/found/NAME; a fault is written as
# crash-/timeout-/oom-… in build-sanitize/fuzz/faults/NAME (with the jobs' logs) and ends the
# script with status 1.
# Usage: scripts/fuzz.sh [NAME...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh sanitize -DGLIMMORA_FUZZ=ON)
here=$(pwd)
seconds=${GLIMMORA_FUZZ_SECONDS:-300}
jobs=${GLIMMORA_FUZZ_JOBS:-1}
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(SceneFileFuzzer PackageFuzzer CatalogFuzzer ImageFuzzer)
failed=()
for name in "${targets[@]}"; do
  found="$dir/fuzz/found/$name" faults="$dir/fuzz/faults/$name"
  mkdir -p "$found" "$faults"
  echo "== $name: $seconds s"
  status=0
  # Run from the faults folder, where libFuzzer also writes the logs of its jobs (fuzz-N.log).
  (cd "$faults" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$here/$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" \
      -print_final_stats=1 "$here/$found" "$here/fuzz/corpus/$name") || status=$?
  echo "== $name: exit status $status"
  [ "$status" -eq 0 ] || failed+=("$name")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "faults found by: ${failed[*]} (inputs in $dir/fuzz/faults/)" >&2
  exit 1
fi
echo "${#targets[@]} fuzz targets ran ${seconds} s each without a fault"
