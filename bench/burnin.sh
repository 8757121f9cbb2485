#!/usr/bin/env bash
# Burn-in of 20 cues into a 30 s 1080p30 clip with sound: our export against
# ffmpeg's subtitles filter (libass) and against ffmpeg decoding and encoding
# alone (-vf null), all with the encoder settings of our libx264 set-up.
# All three are timed as whole processes; the median of ROUNDS rounds
# (default 3).
#   burnin-vs-libass, burnin-vs-transcode: wall times.
#   burnin-subtitle-overhead: what the cues cost per frame with a cue,
#     in-process on the same work: the clip's first 30 decoded pictures as
#     NV12 (the encoder's format), frames 0 to 899 each a copy of one of
#     them, the same 20 cues on the same frames. Ours: the export's painter
#     (BurnInPainter::paint, as the export calls it, its cue's layer made at
#     the cue's first frame); peer: libass (bench/peer_libass_render burnin)
#     with one renderer set up once, the same font, text size and outline,
#     one ass_render_frame per frame (its caches on) and its images blended
#     into the NV12 picture per pixel in YUV. Only the paint (ours) and the
#     render and blend (libass) of frames with a cue are timed, set-up and
#     the copies not; median of 5 runs each, the ratio the median of each
#     run's ratio. Both must change every frame with a cue where the text
#     is and no other frame.
#   Printed beside it, as before: what the cues add to each whole process in
#     CPU time (our export with cues minus without; ffmpeg's subtitles filter
#     minus -vf null), which x264's own variation swamps.
# libass's font size is set so that its capital letters are as tall as ours
# (measured on both outputs, within 5 %); its outline is 3 px, ours a 6 px
# pen (3 px outside the glyphs).
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
ROUNDS=${ROUNDS:-3}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j3 --target bench_burnin >/dev/null; }; then
    echo "burnin.sh: build failed" >&2
    exit 1
fi
if ! cmake --build "$BUILD" -j3 --target peer_libass_render >/dev/null 2>&1; then
    echo "burnin.sh: the libass peer could not be built (is libass-dev installed?)" >&2
    exit 1
fi
FFMPEG=$(command -v ffmpeg) || { echo "burnin.sh: ffmpeg not found" >&2; exit 1; }
FFPROBE=$(command -v ffprobe) || { echo "burnin.sh: ffprobe not found" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$BUILD/bin/bench_burnin"
quiet=(-hide_banner -loglevel error -y)

"$FFMPEG" "${quiet[@]}" \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/in.mp4" ||
    { echo "burnin.sh: could not make the input" >&2; exit 1; }
subtitled=$("$bench" --srt "$work/cues.srt" 30 30) || { echo "burnin.sh: could not write the cues" >&2; exit 1; }

# Our encoder takes the source's bit rate when it is at least 1 Mbit/s.
src=$("$FFPROBE" -v error -select_streams v:0 -show_entries stream=bit_rate -of default=nw=1:nk=1 "$work/in.mp4")
case "$src" in ''|*[!0-9]*) src=0 ;; esac
rate=$(( src >= 1000000 ? src : 1000000 ))
buf=$(( rate * 2 ))
enc=(-c:v libx264 -preset slow -tune zerolatency -profile:v high -pix_fmt nv12
     -b:v "$rate" -minrate "$rate" -maxrate "$rate" -bufsize "$buf"
     -x264-params nal-hrd=cbr:force-cfr=1 -c:a copy)
echo "input bit rate ${src}, encoder bit rate ${rate}, ${subtitled} frames with a cue"

# Height in pixels of the bright glyphs in the middle frame of a video.
cap_height() {
    "$FFMPEG" "${quiet[@]}" -ss 0.5 -i "$1" -frames:v 1 -pix_fmt gray -f rawvideo "$work/frame.gray" || return 1
    python3 - "$work/frame.gray" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = 1920, 1080
rows = [y for y in range(h) if max(data[y * w:(y + 1) * w]) > 128]
if not rows:
    sys.exit(1)
print(rows[-1] - rows[0] + 1)
PY
}

# Text size: "HHHH" on black, ours at 40 px against libass at a trial size.
"$FFMPEG" "${quiet[@]}" -f lavfi -i color=black:size=1920x1080:rate=30:duration=1 -c:v libx264 -pix_fmt yuv420p \
    "$work/black.mp4" || { echo "burnin.sh: could not make the text-size clip" >&2; exit 1; }
printf '1\n00:00:00,000 --> 00:00:05,000\nHHHH\n\n' > "$work/caps.srt"
"$bench" --caps "$work/black.mp4" "$work/caps_ours.mp4" 30 >/dev/null 2>&1 || { echo "burnin.sh: our text-size export failed" >&2; exit 1; }
ours_cap=$(cap_height "$work/caps_ours.mp4") || { echo "burnin.sh: no text in our text-size clip" >&2; exit 1; }
libass_cap() {
    "$FFMPEG" "${quiet[@]}" -i "$work/black.mp4" \
        -vf "subtitles=$work/caps.srt:force_style='FontName=Noto Sans CJK SC,FontSize=$1,Outline=0,Shadow=0,PlayResX=1920,PlayResY=1080'" \
        -c:v libx264 -pix_fmt yuv420p "$work/caps_ff.mp4" || return 1
    cap_height "$work/caps_ff.mp4"
}
trial=$(libass_cap 40) || { echo "burnin.sh: no text in libass's text-size clip" >&2; exit 1; }
size=$(awk -v o="$ours_cap" -v t="$trial" 'BEGIN { printf "%d", 40 * o / t + 0.5 }')
peer_cap=$(libass_cap "$size") || { echo "burnin.sh: no text in libass's text-size clip" >&2; exit 1; }
echo "capital height: ours ${ours_cap} px at 40 px; libass ${trial} px at FontSize=40, ${peer_cap} px at FontSize=${size}"
if ! awk -v o="$ours_cap" -v p="$peer_cap" 'BEGIN { d = (p - o) / o; exit !(d <= 0.05 && d >= -0.05) }'; then
    echo "burnin.sh: the text sizes could not be matched within 5 %" >&2
    exit 1
fi
style="FontName=Noto Sans CJK SC,FontSize=${size},Outline=3,Shadow=0,PlayResX=1920,PlayResY=1080"

# In-process: the same decoded pictures, cues and text size on both sides.
fontfile=$(fc-match -f '%{file}' 'Noto Sans CJK SC')
[ -r "$fontfile" ] || { echo "burnin.sh: no font file for Noto Sans CJK SC" >&2; exit 1; }
"$FFMPEG" "${quiet[@]}" -i "$work/in.mp4" -frames:v 30 -pix_fmt nv12 -f rawvideo "$work/frames.nv12" ||
    { echo "burnin.sh: could not decode the pictures" >&2; exit 1; }
"$bench" --events "$work/events.txt" 30 || { echo "burnin.sh: could not write the events" >&2; exit 1; }
paint_ours=(); paint_peer=(); paint_ratio=(); reason=""
for round in 1 2 3 4 5; do
    read -r po pframes pshown pstray < <("$bench" --paint "$work/frames.nv12" 30 30 900 2>/dev/null) ||
        { echo "burnin.sh: our in-process paint failed" >&2; exit 1; }
    read -r pl lframes lshown lstray < <("$BUILD/bin/peer_libass_render" burnin "$fontfile" "Noto Sans CJK SC" \
        "$work/events.txt" "$size" "$work/frames.nv12" 30 30 900 2>/dev/null) ||
        { echo "burnin.sh: the libass peer failed" >&2; exit 1; }
    echo "in-process round $round: ours ${po}ms per frame (${pshown} of ${pframes} frames with a cue show it," \
         "${pstray} others changed), libass ${pl}ms (${lshown} of ${lframes}, ${lstray} others changed)"
    [ "$pframes" = "$subtitled" ] && [ "$pshown" = "$subtitled" ] && [ "$pstray" = 0 ] ||
        reason="$reason ours-painted-${pshown}-of-${subtitled}-and-${pstray}-others"
    [ "$lframes" = "$subtitled" ] && [ "$lshown" = "$subtitled" ] && [ "$lstray" = 0 ] ||
        reason="$reason libass-painted-${lshown}-of-${subtitled}-and-${lstray}-others"
    paint_ours+=("$po"); paint_peer+=("$pl")
    paint_ratio+=("$(awk -v a="$po" -v b="$pl" 'BEGIN { printf "%.4f", a / b }')")
done

# Runs a command; prints its wall time and its CPU time (user and system,
# all its threads and children) in seconds.
timed() {
    python3 - "$work/err" "$@" <<'PY'
import resource, subprocess, sys, time
with open(sys.argv[1], "w") as err:
    start = time.monotonic()
    code = subprocess.call(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=err)
    wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
if code != 0:
    sys.stderr.write(open(sys.argv[1]).read())
    sys.exit(1)
print("%.2f %.2f" % (wall, usage.ru_utime + usage.ru_stime))
PY
}
frames() {
    "$FFPROBE" -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of default=nw=1:nk=1 "$1"
}
# Mean absolute difference of the luma of frame 100 of two videos.
differs() {
    "$FFMPEG" -hide_banner -loglevel error -i "$1" -i "$2" \
        -filter_complex "[0:v]select=eq(n\,100)[a];[1:v]select=eq(n\,100)[b];[a][b]blend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
        -frames:v 1 -f null - | awk -F= '/YAVG/ { print $2 }'
}

ours=(); libass=(); plain=(); bare=(); ours_over=(); libass_over=()
for round in $(seq "$ROUNDS"); do
    read -r o oc < <(timed "$bench" "$work/in.mp4" "$work/out_ours.mp4" 30) ||
        { echo "burnin.sh: our export failed" >&2; exit 1; }
    read -r b bc < <(timed "$bench" --none "$work/in.mp4" "$work/out_bare.mp4" 30) ||
        { echo "burnin.sh: our export without cues failed" >&2; exit 1; }
    read -r l lc < <(timed "$FFMPEG" "${quiet[@]}" -i "$work/in.mp4" \
        -vf "subtitles=$work/cues.srt:force_style='$style'" "${enc[@]}" "$work/out_ff.mp4") ||
        { echo "burnin.sh: ffmpeg subtitles failed" >&2; exit 1; }
    read -r n nc < <(timed "$FFMPEG" "${quiet[@]}" -i "$work/in.mp4" -vf null "${enc[@]}" "$work/out_null.mp4") ||
        { echo "burnin.sh: ffmpeg transcode failed" >&2; exit 1; }
    [ -n "$o" ] && [ -n "$b" ] && [ -n "$l" ] && [ -n "$n" ] || { echo "burnin.sh: a run failed" >&2; exit 1; }
    echo "round $round: wall ours ${o}s (without cues ${b}s) libass ${l}s transcode ${n}s;" \
         "CPU ours ${oc}s (without cues ${bc}s) libass ${lc}s transcode ${nc}s"
    ours+=("$o"); libass+=("$l"); plain+=("$n"); bare+=("$b")
    # Overheads in CPU time per round: the machine's other load moves wall
    # times by more than the subtitles cost.
    ours_over+=("$(awk -v a="$oc" -v b="$bc" 'BEGIN { print a - b }')")
    libass_over+=("$(awk -v a="$lc" -v b="$nc" 'BEGIN { print a - b }')")
done

# The work was done: every frame written by all three, and both burn-ins
# changed the picture where a cue is.
for f in out_ours out_bare out_ff out_null; do
    count=$(frames "$work/$f.mp4")
    if [ "$count" != 900 ]; then
        echo "RESULT burnin-vs-libass ours=- peer=- ratio=- target=1.00 short ($f.mp4 has $count of 900 frames)"
        exit 0
    fi
done
for f in out_ours out_ff; do
    if [ "$f" = out_ours ]; then d=$(differs "$work/$f.mp4" "$work/out_bare.mp4"); else d=$(differs "$work/$f.mp4" "$work/out_null.mp4"); fi
    if ! awk -v d="${d:-0}" 'BEGIN { exit !(d > 0.05) }'; then
        echo "RESULT burnin-vs-libass ours=- peer=- ratio=- target=1.00 short ($f.mp4 shows no cue)"
        exit 0
    fi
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
oo=$(median "${ours_over[@]}"); lo=$(median "${libass_over[@]}")
awk -v oo="$oo" -v lo="$lo" -v f="$subtitled" 'BEGIN {
    printf "whole-process CPU overhead of the cues per frame with a cue: ours %.2f ms, libass %.2f ms (side line: x264 varies by more)\n", oo * 1000 / f, lo * 1000 / f }'
po=$(median "${paint_ours[@]}"); pl=$(median "${paint_peer[@]}"); pr=$(median "${paint_ratio[@]}")
awk -v o="$po" -v p="$pl" -v r="$pr" -v reason="$reason" 'BEGIN {
    verdict = (r <= 1.0) ? "ok" : "short"
    if (reason != "")
        verdict = "short (not measured as claimed:" reason ")"
    printf "RESULT burnin-subtitle-overhead ours=%.3fms peer=%.3fms ratio=%.2f target=1.00 %s\n", o, p, r, verdict }'
