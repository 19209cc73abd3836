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
  # The sanitizer tree also builds the fuzz targets of fuzz/; each runs briefly as a test.
  # The outside checks of tests/outside/ judge the videos the release binary makes, by their
  # decoded frames and sound; under the sanitizers the same makes already run in the make
  # command's own tests, and a sanitized make of every sample template would take most of the run.
  extra=() skip=()
  if [ "$kind" = sanitize ]; then extra=(-DGLIMMORA_FUZZ=ON) skip=(-E '^(SampleVideoTest|SampleTemplates/SampleTemplateVideoTest)\.'); fi
  dir=$(bash scripts/build.sh "$kind" "${extra[@]}")
  echo "== tests ($kind)"
  # intercept_tls_get_addr=0: the leak checker of clang 14's runtime misreads the dynamic TLS
  # blocks of libraries loaded at run time (Mesa's driver) on this glibc and crashes scanning
  # them at exit ("Tracer caught signal 11" in ScanRangeForPointers); heap, stacks and static TLS
  # are still scanned.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${skip[@]}"
done
