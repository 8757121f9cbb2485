#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test.
# CAPLUME_SANITIZE=1 builds with the address and undefined-behaviour sanitizers
# (in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${CAPLUME_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  options+=(-DCAPLUME_SANITIZE=ON)
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
  export ASAN_OPTIONS="detect_odr_violation=0"
fi

cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$(nproc)"

export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$build"
ctest --output-on-failure -j "$(nproc)"
