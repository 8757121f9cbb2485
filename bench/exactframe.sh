#!/usr/bin/env bash
# A paused seek's picture, from the request to the picture.
#   exact-frame-seek-1080p: a seek to 9.9 s in a 10 s 1080p H.264 clip (25
#     fps) with one group of pictures, so every frame from the key frame at 0
#     to the one at 9.9 s is decoded; ours through the fetcher the player
#     uses, timed in-process from the request to the picture after the file
#     was opened by a request at 0 s (as the paused start does); against
#     FFmpeg's own accurate seek on the same file (`ffmpeg -ss 9.9 -i clip
#     -frames:v 1 -f null -`) as a whole process less the same command at 0 s
#     (its start-up, opening and first frame).
#   exact-frame-seek-1080p-ts: the same on an MPEG-TS copy of the clip. FFmpeg's
#     seek on the input lands there without a key frame and decodes a broken
#     picture; the peer is then the same command seeking on its output (`-i
#     clip -ss 9.9`), which decodes from the start as the seek must.
# The same seeks to 0.99 s, a tenth of the way (the cost grows with the
# distance from the key frame), are printed for the trend. In the MP4 ours
# decodes on from the picture at 0 s, as the player does after opening; the
# TS copy lists no key frames, so beyond a second ours first seeks back step
# by step, finds none, and decodes on once back where its decoder is.
# The clip's frames carry their number in a strip of black and white blocks
# at the top; a figure is printed short unless each side decoded its frame:
# ours the one on screen at the time (247 at 9.9 s, 9.88 s to 9.92 s),
# FFmpeg's the first starting at or after it (248).
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-7}
bits=9

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_exactframe -j4 >/dev/null; }; then
  echo "bench_exactframe could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
bench="$build/bin/bench_exactframe"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A moving test picture (what a decoder meets in a real video) with the
# frame number's bits over its top; one key frame only.
clip="$work/gop10s.mp4"
if ! "$ffmpeg" -nostdin -v error -f lavfi -i "testsrc2=s=1920x1080:r=25:d=10" \
    -f lavfi -i "color=c=gray:s=1920x120:r=25:d=10,format=gray,geq=lum='255*mod(floor(N/pow(2\,floor(X*$bits/W)))\,2)'" \
    -filter_complex "[0][1]overlay=0:0:shortest=1,format=yuv420p" \
    -c:v libx264 -preset medium -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 "$clip" \
  || ! "$ffmpeg" -nostdin -v error -i "$clip" -c copy "$work/gop10s.ts"; then
  echo "could not make the clip" >&2
  exit 1
fi
keys=$(ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$clip" | grep -c K)
[ "$keys" -eq 1 ] || { echo "the clip has $keys key frames, not one" >&2; exit 1; }

now() { date +%s%N; }
# peer_ms input|output FILE SECONDS: wall milliseconds of FFmpeg's accurate
# seek, on its input or its output.
peer_ms() {
  local start args=(-ss "$3" -i "$2")
  [ "$1" = output ] && args=(-i "$2" -ss "$3")
  start=$(now)
  "$ffmpeg" -nostdin -v error "${args[@]}" -frames:v 1 -f null - || return 1
  echo $((($(now) - start) / 1000000))
}
# peer_frame input|output FILE SECONDS: the frame number FFmpeg's seek decodes.
peer_frame() {
  local args=(-ss "$3" -i "$2")
  [ "$1" = output ] && args=(-i "$2" -ss "$3")
  "$ffmpeg" -nostdin -v error "${args[@]}" -frames:v 1 -f rawvideo -pix_fmt gray - | python3 -c '
import sys
data, bits = sys.stdin.buffer.read(), int(sys.argv[1])
w, h = 1920, 1080
if len(data) != w * h:
    print(-1); sys.exit()
n, y = 0, h // 36
for b in range(bits):
    level = data[y * w + int((b + 0.5) * w / bits)]
    if 96 < level < 160:
        print(-1); sys.exit()
    if level >= 160:
        n |= 1 << b
print(n)' "$bits"
}

results=()
for seek_ms in 9900 990; do
  seconds=$(awk -v m="$seek_ms" 'BEGIN {print m / 1000}')
  # At 25 fps: the frame on screen, and the first one starting at or after.
  expected=$((seek_ms / 40))
  peer_expected=$(((seek_ms + 39) / 40))
  for kind in mp4 ts; do
    file="$work/gop10s.$kind"
    short=""
    mode=input
    got=$(peer_frame input "$file" "$seconds")
    if [ "$got" != "$peer_expected" ] && [ "$kind" = ts ]; then
      echo "ts at $seconds s: FFmpeg's seek on the input decodes frame $got; the peer seeks on its output"
      mode=output
      got=$(peer_frame output "$file" "$seconds")
    fi
    [ "$got" = "$peer_expected" ] || short="$short peer decoded frame $got, not $peer_expected;"
    ours=(); peer=(); start=()
    for ((r = 0; r < rounds; r++)); do
      read -r _ o _ frame _ t < <("$bench" "$file" "$seek_ms" "$bits") || { echo "bench_exactframe failed on $kind" >&2; exit 1; }
      [ "$frame" = "$expected" ] && [ "$t" = "$seek_ms" ] || short="$short ours decoded frame $frame at $t ms;"
      ours+=("$o")
      p=$(peer_ms "$mode" "$file" "$seconds") || { echo "ffmpeg failed on $kind" >&2; exit 1; }
      s=$(peer_ms "$mode" "$file" 0) || { echo "ffmpeg failed on $kind" >&2; exit 1; }
      peer+=("$p"); start+=("$s")
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    p=$(printf '%s\n' "${peer[@]}" | median)
    s=$(printf '%s\n' "${start[@]}" | median)
    p=$((p - s))
    echo "$kind at $seconds s: ours ${ours[*]} ms; ffmpeg ${peer[*]} ms less its start at 0 s ${start[*]} ms"
    name=exact-frame-seek-1080p
    [ "$kind" = ts ] && name=$name-ts
    if [ "$p" -gt 0 ]; then q=$(ratio "$o" "$p"); v=$(verdict "$q" 1.0); else q=-; v=short; fi
    [ -n "$short" ] && v="short ($short)"
    if [ "$seek_ms" = 990 ]; then
      echo "trend $name at $seconds s: ours=${o}ms peer=${p}ms ratio=$q $v"
      continue
    fi
    results+=("$(printf 'RESULT %s ours=%dms peer=%dms ratio=%s target=1.00 %s' "$name" "$o" "$p" "$q" "$v")")
  done
done
printf '%s\n' "${results[@]}"
