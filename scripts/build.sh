#!/usr/bin/env bash
# Configures and builds: a Release build with GCC into build/, or with
# --sanitize a build with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, so that both compilers stay
# free of warnings (which are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
         -DQST_SANITIZE=ON -DQST_BUILD_BENCH=OFF)
fi
# A folder configured with another compiler starts again (CMake keeps the first).
if [ -f "$dir/CMakeCache.txt" ]; then
  want=$(printf '%s\n' "${flags[@]}" | sed -n 's/^-DCMAKE_CXX_COMPILER=//p')
  grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$want\$" "$dir/CMakeCache.txt" || rm -rf "$dir"
fi
cmake -B "$dir" -S . -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
