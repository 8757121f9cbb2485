#!/usr/bin/env bash
# Burn-in of 20 cues into a 30 s 1080p30 clip with sound: our export against
# ffmpeg's subtitles filter (libass) and against ffmpeg decoding and encoding
# alone (-vf null), all with the encoder settings of our libx264 set-up.
# Wall times are the median of ROUNDS rounds (default 3).
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
ROUNDS=${ROUNDS:-3}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j3 --target bench_burnin >/dev/null; }; then
    echo "burnin.sh: build failed" >&2
    exit 1
fi
FFMPEG=$(command -v ffmpeg) || { echo "burnin.sh: ffmpeg not found" >&2; exit 1; }
FFPROBE=$(command -v ffprobe) || { echo "burnin.sh: ffprobe not found" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$BUILD/bin/bench_burnin"

"$FFMPEG" -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/in.mp4" ||
    { echo "burnin.sh: could not make the input" >&2; exit 1; }
"$bench" --srt "$work/cues.srt" 30 30 || { echo "burnin.sh: could not write the cues" >&2; exit 1; }

# Our encoder takes the source's bit rate when it is at least 1 Mbit/s.
src=$("$FFPROBE" -v error -select_streams v:0 -show_entries stream=bit_rate -of default=nw=1:nk=1 "$work/in.mp4")
case "$src" in ''|*[!0-9]*) src=0 ;; esac
rate=$(( src >= 1000000 ? src : 1000000 ))
buf=$(( rate * 2 ))
enc=(-c:v libx264 -preset slow -tune zerolatency -profile:v high -pix_fmt nv12
     -b:v "$rate" -minrate "$rate" -maxrate "$rate" -bufsize "$buf"
     -x264-params nal-hrd=cbr:force-cfr=1 -c:a copy)
style="FontName=Noto Sans CJK SC,FontSize=40,Outline=3,PlayResX=1920,PlayResY=1080"
echo "input bit rate ${src}, encoder bit rate ${rate}"

wall() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

ours=(); libass=(); plain=()
for round in $(seq "$ROUNDS"); do
    o=$(wall "$bench" "$work/in.mp4" "$work/out_ours.mp4" 30) || { echo "burnin.sh: our export failed" >&2; exit 1; }
    l=$(wall "$FFMPEG" -hide_banner -loglevel error -y -i "$work/in.mp4" \
        -vf "subtitles=$work/cues.srt:force_style='$style'" "${enc[@]}" "$work/out_ff.mp4") ||
        { echo "burnin.sh: ffmpeg subtitles failed" >&2; exit 1; }
    n=$(wall "$FFMPEG" -hide_banner -loglevel error -y -i "$work/in.mp4" -vf null "${enc[@]}" "$work/out_null.mp4") ||
        { echo "burnin.sh: ffmpeg transcode failed" >&2; exit 1; }
    echo "round $round: ours ${o}s libass ${l}s transcode ${n}s"
    ours+=("$o"); libass+=("$l"); plain+=("$n")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
o=$(median "${ours[@]}"); l=$(median "${libass[@]}"); n=$(median "${plain[@]}")
result() {
    awk -v name="$1" -v ours="$2" -v peer="$3" -v target="$4" 'BEGIN {
        ratio = ours / peer
        printf "RESULT %s ours=%.2fs peer=%.2fs ratio=%.2f target=%.2f %s\n", name, ours, peer, ratio, target,
               (ratio <= target) ? "ok" : "short" }'
}
result burnin-vs-libass "$o" "$l" 1.00
result burnin-vs-transcode "$o" "$n" 1.25
