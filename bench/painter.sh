#!/usr/bin/env bash
# The subtitle painter on the roads the program takes, for one two-line
# 1080p cue (outline, shadow blur 85, border picture), its render spread
# over the 90 frames a 3-second cue covers at 30 fps:
#   painter-burnin-path-1080p: the burn-in's painter on NV12 encoder frames
#     (the cue's layer rendered at its first frame, then the rows round it
#     converted, composited and converted back on every frame);
#   painter-overlay-1080p: the overlay window's picture of the cue, made at
#     the cue change.
# Median of five runs. There is no peer tool for these figures.
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j3 --target bench_painter >/dev/null; }; then
    echo "painter.sh: build failed" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen
burnin=()
overlay=()
for round in 1 2 3 4 5; do
    if ! out=$("$BUILD/bin/bench_painter" 2>"${TMPDIR:-/tmp}/bench_painter.err"); then
        cat "${TMPDIR:-/tmp}/bench_painter.err" >&2
        echo "painter.sh: bench_painter failed" >&2
        exit 1
    fi
    read -r b o <<<"$out"
    echo "round $round: burn-in ${b}ms overlay ${o}ms per frame ($(grep '^burn-in' "${TMPDIR:-/tmp}/bench_painter.err"))"
    burnin+=("$b")
    overlay+=("$o")
done
rm -f "${TMPDIR:-/tmp}/bench_painter.err"
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
b=$(median "${burnin[@]}")
o=$(median "${overlay[@]}")
verdict=$(awk -v v="$b" 'BEGIN { print (v < 0.3) ? "ok" : "short" }')
echo "RESULT painter-burnin-path-1080p ours=${b}ms peer=- ratio=- target=0.30ms $verdict"
echo "RESULT painter-overlay-1080p ours=${o}ms peer=- ratio=- target=- (reported)"
