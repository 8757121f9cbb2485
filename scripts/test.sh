#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test, then builds
# the fuzz targets with clang (in build-fuzz/) and runs each a few seconds.
# CAPLUME_SANITIZE=1 builds with the address and undefined-behaviour sanitizers
# (in build-asan/) and runs the tests only.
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

# Every fuzz target, built with clang in build-fuzz and run a few seconds on
# its seeds: a target that no longer builds, or trips on its seeds, fails.
# The mutations follow a fixed seed, so every run tries the same inputs and a
# green run stays green. Leaks are left to the sanitizer build's suite, at
# exit too: Qt's JSON parser keeps blocks on some malformed input, which is
# not ours to mend, and whether they are still held at exit varies.
if [ "${CAPLUME_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCAPLUME_FUZZ=ON
  cmake --build build-fuzz -j "$(nproc)" --target fuzz
  while read -r target seeds; do
    corpus=$(mktemp -d)
    # shellcheck disable=SC2086 # the seed folders are separate arguments
    if ! ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "build-fuzz/bin/$target" -seed=1 -runs=50000 -max_total_time=60 -detect_leaks=0 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$corpus-" \
      "$corpus" $seeds >"$corpus.log" 2>&1; then
      cat "$corpus.log"
      echo "$target failed" >&2
      exit 1
    fi
    echo "$target: $(grep -c . "$corpus.log") lines of output, $(find "$corpus" -type f | wc -l) new inputs"
    rm -rf "$corpus" "$corpus.log"
  done < build-fuzz/fuzz-targets.txt
fi

export QTWEBENGINE_DISABLE_SANDBOX=1
# A test that fails is run once more, so a machine busy with other work does
# not fail the run on a timing; one that fails twice fails the run.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2)
