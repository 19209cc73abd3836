#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the format check, a normal build (which also
# checks the folder rules), then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "== format (clang-format-14, .clang-format)"
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run --Werror
jobs=$(nproc)
for kind in release sanitize; do
  dir=$(bash scripts/build.sh "$kind")
  echo "== tests ($kind)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
