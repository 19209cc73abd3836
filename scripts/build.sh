#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh [release|sanitize] [CMAKE_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release)  dir=build;          flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DGLIMMORA_SANITIZE=ON) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac
if [ "$#" -gt 0 ]; then shift; fi
flags+=("$@")
# The clang that scripts/install-deps.sh installs, by its versioned name.
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${flags[@]}" >/dev/null
cmake --build "$dir" -- -k 0 >/dev/null || cmake --build "$dir" >&2
echo "$dir"
