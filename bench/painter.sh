#!/usr/bin/env bash
# Milliseconds to paint one two-line 1080p cue (outline, shadow blur 85,
# border picture): directly per frame, and as a cached layer composited per
# frame. Median of five rounds. There is no peer tool for this figure.
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j3 --target bench_painter >/dev/null; }; then
    echo "painter.sh: build failed" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen
direct=()
layer=()
for round in 1 2 3 4 5; do
    if ! out=$("$BUILD/bin/bench_painter"); then
        echo "painter.sh: bench_painter failed" >&2
        exit 1
    fi
    read -r d l <<<"$out"
    echo "round $round: direct ${d}ms layer ${l}ms"
    direct+=("$d")
    layer+=("$l")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
d=$(median "${direct[@]}")
l=$(median "${layer[@]}")
echo "RESULT painter-direct-1080p ours=${d}ms peer=- ratio=- target=- ok"
verdict=$(awk -v v="$l" 'BEGIN { print (v < 1.0) ? "ok" : "short" }')
echo "RESULT painter-layer-1080p ours=${l}ms peer=- ratio=- target=1.00ms $verdict"
