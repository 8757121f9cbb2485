#!/usr/bin/env bash
# How far the subtitle over the video lags the picture it belongs to, in
# every container users meet and from each way playing starts.
#   overlay-lag-<container>-<start>-median, -max: a generated 20 s 1080p
#     clip (25 fps, so the player decodes what a real video costs) whose
#     frames carry their own number as black and white blocks, 16 cues whose
#     starts fall on known frames, played at normal speed in the player
#     window on an X display. For each cue: from the paint of the first
#     picture at or after the cue's start on the video surface to the paint
#     of the overlay window with the cue's text (absolute milliseconds).
#   Containers: MP4 and Matroska (H.264, AAC), MPEG-TS (H.264, AC-3, FFmpeg's
#     0.7 s mux delay), M2TS (H.264, AC-3, 0.2 s mux delay, as cameras write
#     it) and MPEG-PS (MPEG-2, MP2, a DVD's VOB).
#   Starts: first (the first play after opening), again (played again from
#     the end), pause (played on after a pause of 1 s at 3 s).
# No peer: the figures stand against one frame period (40 ms).
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-2}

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
source="$work/numbered.mp4"
if ! "$ffmpeg" -nostdin -v error -f lavfi \
    -i "color=c=gray:s=320x240:r=25:d=20,format=gray,geq=lum='if(lt(Y\,H/4)\,255*mod(floor(N/pow(2\,floor(X*11/W)))\,2)\,128)',scale=1920:1080:flags=neighbor" \
    -f lavfi -i "sine=frequency=440:duration=20" -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -g 25 \
    -c:a aac -shortest "$source"; then
  echo "could not make the numbered clip" >&2
  exit 1
fi
declare -A clips=(
  [mp4]="$source"
  [mkv]="$work/numbered.mkv"
  [ts]="$work/numbered.ts"
  [m2ts]="$work/numbered.m2ts"
  [ps]="$work/numbered.vob"
)
containers=(mp4 mkv ts m2ts ps)
mux() { "$ffmpeg" -nostdin -v error -i "$source" "$@"; }
if ! { mux -c copy "${clips[mkv]}" \
    && mux -c:v copy -c:a ac3 "${clips[ts]}" \
    && mux -c:v copy -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 -muxdelay 0.2 "${clips[m2ts]}" \
    && mux -c:v mpeg2video -q:v 2 -g 12 -bf 2 -c:a mp2 -f vob "${clips[ps]}"; }; then
  echo "could not make the clip's containers" >&2
  exit 1
fi

# Every lag of every round, per container and start; a round that did not
# measure every cue, or painted too few pictures, makes the figure short.
declare -A lags short
for ((r = 0; r < rounds; r++)); do
  for container in "${containers[@]}"; do
    for mode in first-again pause; do
      if ! out=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "${clips[$container]}" "$mode" 2>/dev/null); then
        echo "bench_overlaysync $container $mode failed" >&2
        exit 1
      fi
      while read -r _ start _ pictures _ measured _ expected; do
        key="$container-$start"
        echo "round $((r + 1)) $key: $pictures pictures, $measured of $expected cues"
        # A run plays from its start to the end: at least 9 in 10 of its
        # pictures are painted.
        least=450
        [ "$start" = pause ] && least=$(( (500 - 3000 / 40) * 9 / 10 ))
        if [ "$measured" != "$expected" ] || [ "$expected" = 0 ]; then
          short[$key]="${short[$key]:-}round $((r + 1)) measured $measured of $expected cues; "
        fi
        if [ "$pictures" -lt "$least" ]; then
          short[$key]="${short[$key]:-}round $((r + 1)) painted only $pictures pictures; "
        fi
      done < <(printf '%s\n' "$out" | grep '^start ')
      while read -r _ start _ lag; do
        lags["$container-$start"]="${lags["$container-$start"]:-} ${lag#-}"
      done < <(printf '%s\n' "$out" | grep '^lag ')
    done
  done
done

stat() { # median|max of the numbers given
  printf '%s\n' $2 | sort -g | awk -v what="$1" '{v[NR] = $1} END {
    if (NR == 0) { print "nan"; exit }
    print (what == "max") ? v[NR] : v[int((NR + 1) / 2)] }'
}
for container in "${containers[@]}"; do
  for start in first again pause; do
    key="$container-$start"
    for what in median max; do
      o=$(stat "$what" "${lags[$key]:-}")
      target=20; [ "$what" = max ] && target=50
      awk -v n="overlay-lag-$key-$what" -v o="$o" -v t="$target" -v short="${short[$key]:-}" 'BEGIN {
        verdict = (short != "") ? "short (" short ")" : ((o != "nan" && o <= t) ? "ok" : "short")
        printf "RESULT %s ours=%.1fms peer=- ratio=- target=%dms %s (one frame period: 40 ms)\n", n, o, t, verdict
      }'
    done
  done
done
