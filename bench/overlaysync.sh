#!/usr/bin/env bash
# How far the subtitle over the video lags the picture it belongs to.
#   overlay-lag-median, overlay-lag-max: a generated 60 s 1080p clip (25 fps,
#     so the player decodes what a real video costs) whose frames carry their
#     own number as black and white blocks, 50 cues whose starts fall on
#     known frames, played at normal speed in the player window on an X
#     display. For each cue: from the paint of the first picture at or after
#     the cue's start on the video surface to the paint of the overlay window
#     with the cue's text (absolute milliseconds). No peer: the figures stand
#     against one frame period (40 ms).
#   overlay-lag-median-before, overlay-lag-max-before: the same player with
#     the time as libVLC reports it, without the interpolation between its
#     reports (the program before), in the same run.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-2}
cues=50

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_overlaysync -j3 >/dev/null; }; then
  echo "bench_overlaysync could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
run=()
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "no X display and no xvfb-run" >&2; exit 1; }
  run=(xvfb-run -a -s "-screen 0 1280x800x24")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Bit b of the frame number N is the b-th of 11 blocks along the top quarter.
clip="$work/numbered.mp4"
if ! "$ffmpeg" -nostdin -v error -f lavfi \
    -i "color=c=gray:s=320x240:r=25:d=60,format=gray,geq=lum='if(lt(Y\,H/4)\,255*mod(floor(N/pow(2\,floor(X*11/W)))\,2)\,128)',scale=1920:1080:flags=neighbor" \
    -f lavfi -i "sine=frequency=440:duration=60" -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -g 25 \
    -c:a aac -shortest "$clip"; then
  echo "could not make the numbered clip" >&2
  exit 1
fi

# Every lag of every round, per side; a round that did not measure every
# cue makes the figure short.
declare -A lags seen
short=""
for ((r = 0; r < rounds; r++)); do
  for side in ours before; do
    if ! out=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "$clip" "$side" 2>/dev/null); then
      echo "bench_overlaysync $side failed" >&2
      exit 1
    fi
    summary=$(printf '%s\n' "$out" | tail -1)
    echo "round $((r + 1)) $side: $summary"
    printf '%s\n' "$out" | grep '^time behind' | sed "s/^/  $side /"
    measured=$(printf '%s\n' "$summary" | awk '{print $4}')
    pictures=$(printf '%s\n' "$summary" | awk '{print $2}')
    if [ "$measured" != "$cues" ]; then
      short="$short $side round $((r + 1)) measured $measured of $cues cues;"
    fi
    if [ "$pictures" -lt 1350 ]; then
      short="$short $side round $((r + 1)) painted only $pictures of 1500 pictures;"
    fi
    lags[$side]="${lags[$side]:-} $(printf '%s\n' "$out" | awk '/^lag / {v = $3; if (v < 0) v = -v; print v}' | tr '\n' ' ')"
  done
done

stat() { # median|max of the numbers given
  printf '%s\n' $2 | sort -g | awk -v what="$1" '{v[NR] = $1} END {
    if (NR == 0) { print "nan"; exit }
    print (what == "max") ? v[NR] : v[int((NR + 1) / 2)] }'
}
for what in median max; do
  o=$(stat "$what" "${lags[ours]}")
  b=$(stat "$what" "${lags[before]}")
  target=20; [ "$what" = max ] && target=50
  awk -v n="overlay-lag-$what" -v o="$o" -v t="$target" -v short="$short" 'BEGIN {
    verdict = (short != "") ? "short (" short ")" : ((o <= t) ? "ok" : "short")
    printf "RESULT %s ours=%.1fms peer=- ratio=- target=%dms %s (one frame period: 40 ms)\n", n, o, t, verdict
  }'
  awk -v n="overlay-lag-$what-before" -v b="$b" 'BEGIN {
    printf "RESULT %s ours=%.1fms peer=- ratio=- target=- (reported: before, the time as libVLC reports it)\n", n, b
  }'
done
