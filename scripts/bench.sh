#!/usr/bin/env bash
# Builds the release tree and runs every benchmark program in build/bench/, one after another.
# Each program's exit status is reported; the script ends with 1 when any of them failed.
# GLIMMORA_BENCH_DIR runs the programs of that folder instead, without installing or building.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${GLIMMORA_BENCH_DIR:-}" ]; then
  benches=$GLIMMORA_BENCH_DIR
else
  bash scripts/install-deps.sh
  benches="$(bash scripts/build.sh release)/bench"
fi
failed=()
ran=0
for b in "$benches"/*; do
  # Programs only: CMake keeps its own folders and files beside them.
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  status=0
  "$b" || status=$?
  echo "== $name: exit status $status"
  ran=$((ran + 1))
  [ "$status" -eq 0 ] || failed+=("$name ($status)")
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark programs in $benches" >&2
  exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "$ran benchmarks ran; failed: ${failed[*]}" >&2
  exit 1
fi
echo "$ran benchmarks ran; all ended with status 0"
