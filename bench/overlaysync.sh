#!/usr/bin/env bash
# How the player window follows the pictures, in every container and frame
# rate users meet, from every way playing starts.
#   Clips, 20 s, played at normal speed in the player window on an X
#   display, with cues every 15 frames: 1080p pictures that carry their own
#   frame number as black and white blocks (so the player decodes what a
#   real video costs), with a tone that steps every quarter second through
#   300 + 40·q Hz (so the quarter second heard can be told):
#     mp4, mkv (H.264, AAC), ts (H.264, AC-3, FFmpeg's 0.7 s mux delay),
#     ts-1.2 (a 1.2 s mux delay), m2ts (H.264, AC-3, 0.2 s mux delay, as
#     cameras write it), m2ts-0.5 (0.5 s), ps (MPEG-2, MP2, a DVD's VOB),
#     all at 25 fps; mp4, mkv and ps also at 29.97 and 23.976 fps;
#     ps-ntsc-16:9: a 720x480 16:9 VOB at 29.97 fps; ts-1080i: interlaced
#     H.264, 25-frame groups; ts-4k: the 4K clip below, a key frame every
#     2 s; ps-dark: the 25 fps VOB whose first 1.6 s are dark grain without
#     a number (its figures count from the opening's end: where its first
#     and again runs start is not seen, and not printed);
#     still-mp4, still-ts: one still picture over the tone (H.264, AAC or
#     AC-3), 25 fps.
#   Starts, one after another in one run of the player: first (Play after
#     opening, played 2 s), pause (Play after a pause of 1 s at 2 s, played
#     2 s), paused-seek (paused, seeked forward to 9.5 s, between key frames,
#     Play once that frame shows), seek-back (a seek back to 6.02 s, inside a
#     frame and a group, while playing at 11.5 s), seek-playing (a seek to
#     15 s while playing at 8.5 s, played to the end), again (Play at the
#     end, played 2 s); a still picture and the dark opening play 3.5 s
#     where the others play 2 s. peer_vlcsound makes bare libVLC do the same
#     starts in the same way a plain program would, each watched until its
#     first picture and sound have come and gone on a moment (its figures
#     are where and when it starts).
#   Figures per clip and start:
#     overlay-lag-...-median, -max: from the paint of the first picture at or
#       after a cue's start on the video surface to the paint of the overlay
#       window with the cue's text, every cue of every round;
#     playhead-...-median: frames between the play head (the transport bar)
#       and the picture painted, every picture of every round; the play head
#       stepping back within a run makes it short;
#     start-...: the first picture of the new place painted after the start
#       against the frame asked for (the one after it when that frame is on
#       screen), the worst round; any picture before the frame asked for, or
#       of the old place, painted after the start makes it short;
#     first-picture-wait-...: from the Play (or the seek) to the paint of the
#       first picture of the new place, median of the rounds;
#     still-...-0.5s, -3s: how far the play head moved 0.5 s and 3 s after
#       the start, median of the rounds, against the time gone by;
#     start-... peer: bare libVLC's first picture of the new place against
#       the frame asked for, the same way;
#     sound-start-...: where the sound heard after the start began against
#       the place asked for (the track time of its first 10 ms), the worst
#       round, ours beside bare libVLC's: 0 to +40 ms (±5 ms, what the
#       capture can tell), with nothing from before the place and nothing
#       heard twice (each makes it short), for pause nothing heard while
#       paused (from 100 ms after the pause);
#     sound-step-...: the sound against the picture on screen while playing
#       on after the start: at each quarter second's edge heard, the track
#       time heard less the painted picture's (its frame's start and the
#       time since it was painted), the worst of the run (target ±40 ms);
#     sound-picture-...: from the first picture of the new place painted to
#       the first sound heard, the worst round (target within 40 ms either
#       way; below 0 the sound came first). The log's "sound" lines also
#       give each stretch of track heard after a start ("tracks"). Sound is captured from a null sink's monitor of a PulseAudio
#       server the programs start for themselves (tests/support/soundcapture):
#       a sample's time is when it arrived, within 10 ms of when the sink
#       played it.
#   Clicks, in every clip above and in ts-gop10 (a 30 s 1080p MPEG-TS whose
#     groups are 10 s long, x264's default key interval as in screen
#     recordings): a click on the transport bar while playing (click-seek),
#     paused a click and Play at once (click-play), paused a click and Play
#     1.5 s later (click-wait); the points lie between key frames and inside
#     a frame, in ts-gop10 8 s past a key frame (checked with ffprobe):
#     wait-...: from the user's action (the click, or Play) until the picture
#       moved on from the point (three frames on in pace: the point's own
#       frame, or one that then stands, does not end it) with the point's
#       sound heard (its first 10 ms window, starting within -10..+50 ms of
#       the point); target 0.3 s for click-wait, 1 s for the others (3 s in
#       ts-gop10); the peer: bare libVLC's own set_time while paused then
#       play, or while playing, timed the same way from where it landed
#       (printed against the point: in stream containers it lands on other
#       frames), ratio ours/peer. A still picture never moves: its wait is
#       the sound's alone.
#   sound-onset-...: the first sample heard against the place asked for,
#     from the tone's phase sample by sample (its first quarter's edge placed
#     to a fraction of a sample, the track followed back period by period to
#     the first sample); every start and click, ours beside bare libVLC's;
#     target 0 to +10 ms (earlier is sound from before the place, later is
#     the place's sound lost).
#   The sound server (the numbered MP4): stopped 5 s while playing
#     (SIGSTOP, SIGCONT), then restarted twice, as a crash and the user
#     starting it again: sound-back-mp4-stall, -restart-pause (Play after a
#     pause), -restart-seek (a click while playing): from the server
#     answering again (or the start) until the sound is in step with the
#     picture (every quarter second's edge within ±40 ms for a second), and
#     nothing heard out of step before (the sound the server plays when it
#     answers again counts: the null sink plays it at once, dated within the
#     stop); target 0.5 s. Bare libVLC (its own pulse output) beside it.
#   Long play: a 10-minute MP4 (640x360 numbered pictures, 25 fps, AAC at
#     44.1 kHz, the tone) played to the end by the player window and by bare
#     libVLC (its own pulse output), each with its own sound server, at the
#     same time as the rest of the run (small pictures: little load):
#     long-sync-...: the sound against the picture on screen at each quarter
#       second's edge in the last 10 s of the play, median (target ±20 ms);
#     long-steps-...: steps heard over the whole play: jumps of the tone's
#       phase (an edge 0.25 ms or more out of place), breaks in the tone,
#       quarters heard twice or skipped (target 0).
#   4K: a 20 s 3840x2160 HEVC MPEG-TS (25 fps, AC-3) played once to the end,
#   the player window against peer_vlcmemory, bare libVLC with the player's
#   arguments playing the file into memory; both whole processes:
#     cpu-4k-hevc-ts: user and system CPU time of the process (target 1.20:
#       the player also paints every picture scaled into its window);
#     lost-pictures-4k-hevc-ts: frames of the file never painted (presented,
#       for the peer). The player makes no picture looks in MPEG-TS, so it
#       stands for the player with looks turned off.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
# One round: two would take the run past 25 minutes. CLIPS (names from the
# list below) and LONG_S (the long play's seconds) narrow a trial run.
rounds=${ROUNDS:-1}
long_s=${LONG_S:-600}

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_overlaysync peer_vlcmemory peer_vlcsound -j3 >/dev/null; }; then
  echo "bench_overlaysync, peer_vlcmemory or peer_vlcsound could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "ffprobe is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
# The starts are heard through a PulseAudio server each program starts.
for tool in pulseaudio parec pacat; do
  command -v $tool >/dev/null || { echo "$tool is not installed (pulseaudio, pulseaudio-utils)" >&2; exit 1; }
done
run=()
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "no X display and no xvfb-run" >&2; exit 1; }
  run=(xvfb-run -a -s "-screen 0 1280x800x24")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
began=$(date +%s)

ff() { "$ffmpeg" -nostdin -y -v error "$@"; }
# The tone of tests/support/soundcapture (ToneCode): quarter q at 300 + 40·q Hz.
tone=(-f lavfi -i "aevalsrc='0.5*sin(2*PI*(300+40*mod(floor(t*4)\,80))*(t-floor(t*4)/4))':s=48000:d=20")
tone30=(-f lavfi -i "aevalsrc='0.5*sin(2*PI*(300+40*mod(floor(t*4)\,80))*(t-floor(t*4)/4))':s=48000:d=30")
tonelong=(-f lavfi -i "aevalsrc='0.5*sin(2*PI*(300+40*mod(floor(t*4)\,80))*(t-floor(t*4)/4))':s=44100:d=$long_s")
# Bit b of the frame number N is the b-th of 12 blocks along the top
# quarter; the 12th is always white. The first `dark` frames are dark grain.
# numbered <out.mp4> <rate> <key frame interval> [dark frames] [x264 options]
# (SECONDS, SIZE and the tone's array name TONE may be set before.)
numbered() {
  local dark=${4:-0} x264=${5:-} d=${SECONDS_:-20} size=${SIZE:-1920:1080}
  local -n sound=${TONE:-tone}
  local number="if(lt(Y\,H/4)\,if(gte(floor(X*12/W)\,11)\,255\,255*mod(floor(N/pow(2\,floor(X*12/W)))\,2))\,128)"
  ff -f lavfi -i "color=c=gray:s=320x240:r=$2:d=$d,format=gray,geq=lum='if(lt(N\,$dark)\,20\,$number)',scale=$size:flags=neighbor,noise=alls=8:allf=t+u:enable='lt(n\,$dark)'" \
    "${sound[@]}" -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -g "$3" ${x264:+-x264-params "$x264"} -c:a aac -shortest "$1"
}
vob() { ff -i "$1" -c:v mpeg2video -q:v 2 -g "$3" -bf 2 -c:a mp2 -f vob "$2"; }
declare -A clip rate from points
add() { clip[$1]=$2; rate[$1]=$3; from[$1]=$4; points[$1]=${5:-12300,5700,17180}; }
n=$work/numbered

# The long play first: made and played beside everything else, the player
# and bare libVLC at once (each its own sound server).
long_ours=$work/long-ours
long_peer=$work/long-peer
(
  if ! SECONDS_=$long_s SIZE=640:360 TONE=tonelong numbered "$work/long.mp4" 25 50; then
    echo "could not make the long clip" >&2
    exit 1
  fi
  "${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "$work/long.mp4" long 25 >"$long_ours" 2>/dev/null &
  "$build/bin/peer_vlcsound" "$work/long.mp4" 25 long >"$long_peer" 2>/dev/null &
  wait
) &
long_pid=$!
trap 'kill $long_pid 2>/dev/null; wait $long_pid 2>/dev/null; rm -rf "$work"' EXIT
if ! { numbered "$n.mp4" 25 25 \
    && ff -i "$n.mp4" -c copy "$n.mkv" \
    && ff -i "$n.mp4" -c:v copy -c:a ac3 "$n.ts" \
    && ff -i "$n.mp4" -c:v copy -c:a ac3 -f mpegts -muxdelay 1.2 "$n-1.2.ts" \
    && ff -i "$n.mp4" -c:v copy -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 -muxdelay 0.2 "$n.m2ts" \
    && ff -i "$n.mp4" -c:v copy -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 -muxdelay 0.5 "$n-0.5.m2ts" \
    && vob "$n.mp4" "$n.vob" 12 \
    && numbered "$n-2997.mp4" 30000/1001 30 && ff -i "$n-2997.mp4" -c copy "$n-2997.mkv" && vob "$n-2997.mp4" "$n-2997.vob" 15 \
    && ff -i "$n-2997.mp4" -vf scale=720:480 -aspect 16:9 -c:v mpeg2video -q:v 2 -g 15 -bf 2 -c:a mp2 -f vob "$n-ntsc.vob" \
    && numbered "$work/i1080.mp4" 25 25 0 interlaced=1:tff=1 && ff -i "$work/i1080.mp4" -c:v copy -c:a ac3 "$work/i1080.ts" \
    && numbered "$n-23976.mp4" 24000/1001 24 && ff -i "$n-23976.mp4" -c copy "$n-23976.mkv" && vob "$n-23976.mp4" "$n-23976.vob" 12 \
    && numbered "$work/dark.mp4" 25 25 40 && vob "$work/dark.mp4" "$work/dark.vob" 12 \
    && ff -f lavfi -i "smptehdbars=s=1920x1080:r=25:d=20" "${tone[@]}" -c:v libx264 -preset veryfast -tune stillimage \
      -pix_fmt yuv420p -c:a aac -shortest "$work/still.mp4" \
    && ff -i "$work/still.mp4" -c:v copy -c:a ac3 "$work/still.ts" \
    && SECONDS_=30 TONE=tone30 numbered "$work/gop10.mp4" 25 250 \
    && ff -i "$work/gop10.mp4" -c:v copy -c:a ac3 "$work/gop10.ts"; }; then
  echo "could not make the clips" >&2
  exit 1
fi
add mp4 "$n.mp4" 25 0
add mkv "$n.mkv" 25 0
add ts "$n.ts" 25 0
add ts-1.2 "$n-1.2.ts" 25 0
add m2ts "$n.m2ts" 25 0
add m2ts-0.5 "$n-0.5.m2ts" 25 0
add ps "$n.vob" 25 0
add mp4-29.97 "$n-2997.mp4" 30000/1001 0
add mp4-23.976 "$n-23976.mp4" 24000/1001 0
add ps-ntsc-16:9 "$n-ntsc.vob" 30000/1001 0
add ts-1080i "$work/i1080.ts" 25 0
add mkv-29.97 "$n-2997.mkv" 30000/1001 0
add ps-29.97 "$n-2997.vob" 30000/1001 0
add mkv-23.976 "$n-23976.mkv" 24000/1001 0
add ps-23.976 "$n-23976.vob" 24000/1001 0
add ps-dark "$work/dark.vob" 25 40
add still-mp4 "$work/still.mp4" 25 -1
add still-ts "$work/still.ts" 25 -1
# 8 s or more past a key frame (10 s groups).
add ts-gop10 "$work/gop10.ts" 25 0 18300,8700,28220
# The 4K clip, its frames numbered as above along its top, a key frame
# every 2 s.
uhd=$work/uhd.ts
if ! ff -f lavfi -i "testsrc2=s=3840x2160:r=25:d=20" \
    -f lavfi -i "color=c=gray:s=384x54:r=25:d=20,format=gray,geq=lum='if(gte(floor(X*12/W)\,11)\,255\,255*mod(floor(N/pow(2\,floor(X*12/W)))\,2))',scale=3840:540:flags=neighbor" \
    "${tone[@]}" \
    -filter_complex "[0:v][1:v]overlay=0:0,format=yuv420p[v]" -map "[v]" -map 2:a \
    -c:v libx265 -preset ultrafast -g 50 -x265-params log-level=error -c:a ac3 -f mpegts "$uhd"; then
  echo "could not make the 4K clip" >&2
  exit 1
fi
add ts-4k "$uhd" 25 0
clips=(mp4 mkv ts ts-1.2 m2ts m2ts-0.5 ps mp4-29.97 mkv-29.97 ps-29.97 mp4-23.976 mkv-23.976 ps-23.976 ps-ntsc-16:9
  ts-1080i ts-4k ps-dark still-mp4 still-ts)
[ -n "${CLIPS:-}" ] && read -r -a clips <<< "$CLIPS"
# Each clip's key frames (s from its first frame), to tell how far each
# click's point lies from the one before it.
keys=$work/keys
: > "$keys"
for c in "${clips[@]}" ts-gop10; do
  printf '%s %s\n' "$c" "$(ffprobe -v error -select_streams v -skip_frame nokey -show_entries frame=pts_time -of csv=p=0 "${clip[$c]}" \
    | awk -F, '$1 ~ /^[0-9.]+$/ { if (first == "") first = $1; printf "%.3f ", $1 - first }')" >> "$keys"
done
uhd_frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$uhd" | awk 'NF { print; exit }')
[ "${uhd_frames:-0}" -gt 0 ] || { echo "the 4K clip has no frames" >&2; exit 1; }
echo "clips made in $(( $(date +%s) - began )) s"

data=$work/data
: > "$data"
for ((r = 1; r <= rounds; r++)); do
  for c in "${clips[@]}"; do
    t0=$(date +%s)
    if ! out=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "${clip[$c]}" starts "${rate[$c]}" "${from[$c]}" "${points[$c]}" 2>/dev/null); then
      echo "bench_overlaysync $c failed" >&2
      exit 1
    fi
    printf '%s\n' "$out" | grep -E '^(run|sound|onset|click|nocue|fault|nosound|paused|avsync) ' | sed "s/^/round $r $c: /"
    printf '%s\n' "$out" | sed "s/^/$c $r /" >> "$data"
    if ! out=$("$build/bin/peer_vlcsound" "${clip[$c]}" "${rate[$c]}" starts "${points[$c]}" 2>/dev/null); then
      echo "peer_vlcsound $c failed" >&2
      exit 1
    fi
    printf '%s\n' "$out" | sed "s/^/round $r $c peer: /"
    printf '%s\n' "$out" | sed "s/^/$c $r peer-/" >> "$data"
    t2=$(date +%s)
    echo "round $r $c: ours and peer in $((t2 - t0)) s"
  done
  # Only the clicks in the clip of 10 s groups.
  c=ts-gop10
  if ! out=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "${clip[$c]}" clicks "${rate[$c]}" 0 "${points[$c]}" 2>/dev/null) \
      || ! pout=$("$build/bin/peer_vlcsound" "${clip[$c]}" "${rate[$c]}" clicks "${points[$c]}" 2>/dev/null); then
    echo "the clip of 10 s groups could not be played" >&2
    exit 1
  fi
  printf '%s\n' "$out" | grep -E '^(sound|onset|click|fault|nosound) ' | sed "s/^/round $r $c: /"
  printf '%s\n' "$out" | sed "s/^/$c $r /" >> "$data"
  printf '%s\n' "$pout" | sed "s/^/round $r $c peer: /"
  printf '%s\n' "$pout" | sed "s/^/$c $r peer-/" >> "$data"
  # The sound server stopped and restarted while playing.
  if ! out=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "$n.mp4" server 25 2>/dev/null) \
      || ! pout=$("$build/bin/peer_vlcsound" "$n.mp4" 25 server 2>/dev/null); then
    echo "the sound server's stop and restart could not be played" >&2
    exit 1
  fi
  printf '%s\n' "$out" | sed "s/^/round $r server: /"
  printf '%s\n' "$out" | sed "s/^/server $r /" >> "$data"
  printf '%s\n' "$pout" | sed "s/^/round $r server peer: /"
  printf '%s\n' "$pout" | sed "s/^/server $r peer-/" >> "$data"
  if ! ours=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_overlaysync" "$uhd" once 25 2>/dev/null) \
      || ! peer=$("$build/bin/peer_vlcmemory" "$uhd" 2>/dev/null); then
    echo "the 4K clip could not be played" >&2
    exit 1
  fi
  echo "round $r 4k: ours: $ours; peer: $peer"
  printf '%s\n' "$ours" | grep '^once ' | sed "s/^/4k-ours $r /" >> "$data"
  printf '%s\n' "$peer" | grep '^once ' | sed "s/^/4k-peer $r /" >> "$data"
done
echo "measured in $(( $(date +%s) - began )) s"
if ! wait $long_pid; then
  echo "the long play could not be made" >&2
  exit 1
fi
echo "long play: ours: $(tr '\n' ';' < "$long_ours") peer: $(tr '\n' ';' < "$long_peer")"
sed "s/^/long-ours 1 /" "$long_ours" >> "$data"
sed "s/^/long-peer 1 /" "$long_peer" >> "$data"
echo "long play done in $(( $(date +%s) - began )) s"

python3 - "$data" "$uhd_frames" "${clips[*]}" "$keys" "$long_s" "$(for c in "${clips[@]}" ts-gop10; do printf '%s=%s=%s ' "$c" "${points[$c]}" "${rate[$c]}"; done)" <<'PY'
import sys
from collections import defaultdict

data, uhd_frames, clips = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
keyframes = {}
for line in open(sys.argv[4]):
    f = line.split()
    if f:
        keyframes[f[0]] = sorted(float(x) for x in f[1:])
long_s = int(sys.argv[5])
points, fps = {}, {}
for item in sys.argv[6].split():
    name, pts, r = item.split("=")
    points[name] = [int(x) for x in pts.split(",")]
    num, _, den = r.partition("/")
    fps[name] = float(num) / float(den or 1)
ways = ["click-seek", "click-play", "click-wait"]
clicks = defaultdict(list)    # (clip, way) -> ours' click lines as dicts
pclicks = defaultdict(list)   # (clip, way) -> the peer's
onsets = {"ours": defaultdict(list), "peer": defaultdict(list)}  # (clip, start) -> (offset or None, why)
nocues = defaultdict(list)    # (clip, start) -> why a cue was not measured
longs = {"long-ours": {}, "long-peer": {}}
servers = {"ours": {}, "peer": {}}  # event -> in step, out of step, heard; "-" -> why none

def num(v):
    return None if v in (None, "-") else float(v)

starts = ["first", "pause", "paused-seek", "seek-back", "seek-playing", "again"]
runs = defaultdict(list)      # (clip, start) -> run lines as dicts
lags = defaultdict(list)
heads = defaultdict(list)
moved = defaultdict(list)     # (clip, start, after) -> (ms gone by, ms moved)
faults = defaultdict(list)    # (clip, start) -> faults
pfaults = defaultdict(list)   # (clip, start) -> the peer's faults, told beside its figure
once = defaultdict(list)
sound = {"ours": defaultdict(list), "peer": defaultdict(list)}  # (clip, start) -> sound lines as dicts
pruns = defaultdict(list)     # (clip, start) -> the peer's run lines
avsync = defaultdict(list)    # (clip, start) -> (median, min, max) of sound against picture while playing
nosound = defaultdict(list)   # clip -> why a program heard nothing
paused_heard = defaultdict(list)  # clip -> (round, ms of tone heard while the player was paused)

def median(values):
    v = sorted(values)
    return v[(len(v) - 1) // 2] if v else None

for line in open(data):
    f = line.split()
    if len(f) < 3:
        continue
    clip, rnd, kind, rest = f[0], f[1], f[2], f[3:]
    if clip in longs:
        d = longs[clip]
        if kind == "long" and rest[0] == "ended":
            d["ended"], d["pictures"], d["frames"] = int(rest[1]), int(rest[3]), int(rest[5])
        elif kind == "long" and rest[0] == "edges":
            d.update(edges=int(rest[1]), expected=int(rest[3]), steps=int(rest[5]), worst=float(rest[7]),
                     holes=int(rest[9]), holems=int(rest[10]), twice=int(rest[12]), first=rest[14].replace("_", " "))
        elif kind == "longheard":
            d["heard"] = " ".join(rest)
        elif kind == "longsync":
            d.update(sync=float(rest[1]), syncmin=float(rest[3]), syncmax=float(rest[5]), syncn=int(rest[7]))
        elif kind == "nosound":
            d["nosound"] = " ".join(rest)
        continue
    if clip == "server":
        who = "peer" if kind.startswith("peer") else "ours"
        if kind.endswith("noserver") or kind.endswith("nosound"):
            servers[who]["-"] = " ".join(rest)
        elif kind.endswith("server") and len(rest) >= 7 and rest[1] == "instep":
            servers[who][rest[0]] = {"instep": num(rest[2]), "outofstep": int(rest[4]), "heard": int(rest[6])}
        elif kind.endswith("server"):
            servers[who].setdefault("faults", []).append(" ".join(rest))
        continue
    if kind in ("click", "peer-pclick"):
        d = dict(zip(rest[1::2], rest[2::2]))
        d["round"] = rnd
        (clicks if kind == "click" else pclicks)[(clip, rest[0])].append(d)
        continue
    if kind in ("onset", "peer-onset"):
        who = "peer" if kind.startswith("peer") else "ours"
        value = None if rest[2] == "-" else float(rest[2])
        onsets[who][(clip, rest[0])].append((value, " ".join(rest[3:])))
        continue
    if kind == "nocue":
        nocues[(clip, rest[0])].append(f"round {rnd} cue {rest[1]}: {' '.join(rest[2:])}")
        continue
    if kind == "once":
        d = dict(zip(rest[0::2], rest[1::2]))
        once[clip].append(d)
    elif kind == "run":
        name = rest[0]
        d = {"round": rnd}
        i = 1
        while i < len(rest):
            key = rest[i]
            if key == "asked":
                d["asked"] = int(rest[i + 1]); i += 3
            elif key == "cues":
                d["measured"], d["expected"] = int(rest[i + 1]), int(rest[i + 3]); i += 4
            elif key == "back":
                d["back"], d["backms"] = int(rest[i + 1]), int(rest[i + 2]); i += 3
            else:
                d[key] = rest[i + 1]; i += 2
        runs[(clip, name)].append(d)
    elif kind == "lag":
        lags[(clip, rest[0])].append(abs(float(rest[2])))
    elif kind == "head":
        heads[(clip, rest[0])].extend(int(x) for x in rest[1:])
    elif kind == "moved":
        gone, by = int(rest[1]), int(rest[2])
        moved[(clip, rest[0], 500 if gone < 1500 else 3000)].append((gone, by))
    elif kind in ("sound", "peer-sound"):
        d = dict(zip(rest[1::2], rest[2::2]))
        d["round"] = rnd
        sound["peer" if kind.startswith("peer") else "ours"][(clip, rest[0])].append(d)
    elif kind == "paused":
        paused_heard[clip].append((rnd, int(rest[1])))
    elif kind == "avsync":
        d = dict(zip(rest[1::2], rest[2::2]))
        avsync[(clip, rest[0])].append((float(d["median"]), float(d["min"]), float(d["max"])))
    elif kind == "peer-prun":
        d = {"round": rnd, "asked": int(rest[2]), "first": rest[5], "offset": rest[7], "wait": rest[9]}
        pruns[(clip, rest[0])].append(d)
    elif kind in ("nosound", "peer-nosound"):
        nosound[clip].append(("peer: " if kind.startswith("peer") else "") + " ".join(rest))
    elif kind == "peer-fault":
        pfaults[(clip, rest[0].rstrip(":"))].append(f"round {rnd}: " + " ".join(rest))
    elif kind == "fault":
        what = " ".join(rest)
        start = rest[0].rstrip(":")
        for s in (starts if start == "open" else [start]):
            faults[(clip, s)].append(f"round {rnd}: {what}")

def sound_worst(rows, reasons, who):
    """The offset farthest outside 0..+40 ms over the rounds, with what went wrong."""
    worst = None
    for r in rows:
        if r.get("offset", "-") == "-":
            if int(r.get("old", 0)):
                reasons.append(f"{who} round {r['round']}: no break in the sound at the start, the sound from before "
                               f"it went on {r['old']} ms")
            else:
                reasons.append(f"{who} round {r['round']}: nothing heard")
            continue
        o = float(r["offset"])
        if float(r["uncertain"]) > 20:
            reasons.append(f"{who} round {r['round']}: start placed only within ±{r['uncertain']} ms")
        if int(r["before"]):
            reasons.append(f"{who} round {r['round']}: {r['before']} ms from before the place heard")
        if int(r["twice"]):
            reasons.append(f"{who} round {r['round']}: {r['twice']} ms heard twice")
        miss = max(0.0, -o, o - 40)
        if worst is None or miss > max(0.0, -worst, worst - 40):
            worst = o
    return worst

def sound_results(clip, start, still):
    key = (clip, start)
    ours, peer = sound["ours"].get(key, []), sound["peer"].get(key, [])
    reasons = [f"no sound: {why}" for why in nosound.get(clip, [])]
    if not ours:
        reasons.append("ours not measured")
    if not peer:
        reasons.append("peer not measured")
    peer_reasons = []
    o = sound_worst(ours, reasons, "ours")
    if start == "pause":
        reasons.extend(f"ours round {rnd}: {ms} ms heard while paused" for rnd, ms in paused_heard.get(clip, []) if ms)
    p = sound_worst(peer, peer_reasons, "peer")
    # The capture places a start within 5 ms.
    ok = o is not None and -5 <= o <= 45 and not reasons
    old = max([int(r.get("old", 0)) for r in ours] or [0])
    note = f" (first sound against the place asked for, worst round; old place heard {old} ms after the start"
    peer_reasons += pfaults.get(key, [])
    note += f"; peer: {'; '.join(peer_reasons) if peer_reasons else 'clean'})"
    result(f"sound-start-{clip}-{start}", f"{o:.1f}ms" if o is not None else "nanms",
           f"{p:.1f}ms" if p is not None else "nanms", "-", "0..40ms", ok, reasons, note)
    if still or (clip == "ps-dark" and start in ("first", "again")):
        return
    # Sound against the first picture of the new place: both from the start.
    def gaps(sounds, runs_):
        out = []
        for srow, rrow in zip(sounds, runs_):
            if srow.get("gap", "-") != "-" and rrow.get("wait", "-") != "-":
                out.append(float(srow["gap"]) - float(rrow["wait"]))
        return out
    og = gaps(ours, runs.get(key, []))
    pg = gaps(peer, pruns.get(key, []))
    ow = max(og, key=abs) if og else None
    pw = max(pg, key=abs) if pg else None
    reasons = [] if og else ["no sound or no picture of the new place"]
    result(f"sound-picture-{clip}-{start}", f"{ow:.1f}ms" if ow is not None else "nanms",
           f"{pw:.1f}ms" if pw is not None else "nanms", "-", "±40ms", ow is not None and abs(ow) <= 40, reasons,
           " (first sound heard after the first picture of the new place, worst round)")
    # Sound against picture while playing on after the start.
    steps = avsync.get(key, [])
    worst = max((max(abs(lo), abs(hi)) for _, lo, hi in steps), default=None)
    median = max((abs(m) for m, _, _ in steps), default=None)
    result(f"sound-step-{clip}-{start}", f"{worst:.0f}ms" if worst is not None else "nanms", "-", "-", "±40ms",
           worst is not None and worst <= 40, [] if steps else ["no quarter second's edge heard over a picture"],
           f" (sound against the picture on screen at each quarter second's edge heard after the start, the worst; "
           f"median {median:.0f} ms)" if median is not None else "")

def result(name, ours, peer, ratio, target, ok, reasons, note=""):
    verdict = "ok" if ok and not reasons else "short"
    if reasons:
        verdict += " (" + "; ".join(reasons) + ")"
    print(f"RESULT {name} ours={ours} peer={peer} ratio={ratio} target={target} {verdict}{note}")

for clip in clips:
    still = clip.startswith("still")
    for start in starts:
        sound_results(clip, start, still)
    for start in starts:
        key = (clip, start)
        rs = runs.get(key, [])
        common = list(faults.get(key, []))
        if not rs:
            common.append("no run measured")
        back = sum(r.get("back", 0) for r in rs)
        backs = [f"play head stepped back {back} times, up to {max(r.get('backms', 0) for r in rs)} ms"] if back else []
        if still:
            for after, label in ((500, "0.5s"), (3000, "3s")):
                samples = moved.get((clip, start, after), [])
                reasons = common + backs
                if len(samples) < len(rs) or not samples:
                    reasons.append(f"sampled in {len(samples)} of {len(rs)} rounds")
                by = median([s[1] for s in samples])
                gone = median([s[0] for s in samples])
                ok = by is not None and abs(by - gone) <= 100
                result(f"still-{clip[6:]}-{start}-{label}", f"{by if by is not None else 'nan'}ms", "-", "-",
                       f"{after}±100ms", ok, reasons, f" (after {gone} ms)" if gone is not None else "")
            continue
        # The work: every cue measured and 9 in 10 of the run's pictures painted.
        work = []
        for r in rs:
            if r["measured"] != r["expected"] or r["expected"] == 0:
                work.append(f"round {r['round']} measured {r['measured']} of {r['expected']} cues")
        work.extend(nocues.get(key, []))
        for r in rs:
            try:
                frames = int(r["end"]) - r["asked"]
            except ValueError:
                frames = 0
            if int(r["pictures"]) < frames * 9 // 10 or frames <= 0:
                work.append(f"round {r['round']} painted {r['pictures']} pictures of {frames} frames")
        values = lags.get(key, [])
        for what, target in (("median", 20), ("max", 50)):
            o = (median(values) if what == "median" else max(values)) if values else None
            result(f"overlay-lag-{clip}-{start}-{what}", f"{o:.1f}ms" if o is not None else "nanms", "-", "-",
                   f"{target}ms", o is not None and o <= target, common + work)
        h = median(heads.get(key, []))
        result(f"playhead-{clip}-{start}-median", f"{h if h is not None else 'nan'}frames", "-", "-", "1frames",
               h is not None and h <= 1, common + work + backs)
        # Where playing starts; not seen where the first picture is dark.
        offsets = [int(r["offset"]) for r in rs if r.get("offset", "-") != "-"]
        if not (clip == "ps-dark" and start in ("first", "again")):
            reasons = list(common)
            if len(offsets) < len(rs):
                reasons.append(f"no numbered picture of the new place in {len(rs) - len(offsets)} rounds")
            earlier = sum(int(r.get("earlier", 0)) for r in rs)
            if earlier:
                reasons.append(f"{earlier} pictures before the frame asked for, or of the old place, after the start")
            worst = max(offsets, key=abs) if offsets else None
            poffsets = [int(r["offset"]) for r in pruns.get(key, []) if r["offset"] != "-"]
            pworst = max(poffsets, key=abs) if poffsets else None
            result(f"start-{clip}-{start}", f"{worst if worst is not None else 'nan'}frames",
                   f"{pworst if pworst is not None else 'nan'}frames", "-", "0frames",
                   worst == 0, reasons, " (first picture of the new place against the frame asked for, worst round)")
        waits = [float(r["wait"]) for r in rs if r.get("wait", "-") != "-"]
        reasons = list(common)
        if len(waits) < len(rs):
            reasons.append(f"no picture of the new place in {len(rs) - len(waits)} rounds")
        w = median(waits)
        result(f"first-picture-wait-{clip}-{start}", f"{w:.1f}ms" if w is not None else "nanms", "-", "-", "300ms",
               w is not None and w <= 300, reasons, f" (worst {max(waits):.1f} ms)" if waits else "")

def fmt(v, unit="ms", digits=1):
    return f"{v:.{digits}f}{unit}" if v is not None else f"nan{unit}"

# The wait after a click, and where the first sample heard lies.
for clip in clips + ["ts-gop10"]:
    still = clip.startswith("still")
    for i, way in enumerate(ways):
        key = (clip, way)
        point = points[clip][i]
        reasons = list(faults.get(key, []))
        # Where the point lies: between key frames, inside a frame.
        before = [k for k in keyframes.get(clip, []) if k <= point / 1000 + 1e-6]
        past = point / 1000 - before[-1] if before else None
        frames_in = point / 1000 * fps[clip]
        if past is None:
            reasons.append("no key frame read")
        elif past * fps[clip] < 1:
            reasons.append(f"the point lies in a key frame's own frame")
        elif clip == "ts-gop10" and past < 8:
            reasons.append(f"the point lies only {past:.1f} s past a key frame")
        if abs(frames_in - round(frames_in)) < 0.05:
            reasons.append("the point lies on a frame's start")
        waits = []
        for d in clicks.get(key, []):
            moved, heard, offset = num(d.get("moved")), num(d.get("heard")), num(d.get("offset"))
            if heard is None:
                reasons.append(f"round {d['round']}: no sound heard")
                continue
            if offset is None or not -10 <= offset <= 50:
                reasons.append(f"round {d['round']}: the sound heard began {offset:+.0f} ms from the point")
            if moved is None and not still:
                reasons.append(f"round {d['round']}: the picture did not move on")
                continue
            waits.append(max(heard, moved) if moved is not None else heard)
        if not clicks.get(key):
            reasons.append("ours not measured")
        pwaits, landings = [], []
        for d in pclicks.get(key, []):
            moved, heard = num(d.get("moved")), num(d.get("heard"))
            if heard is not None and (moved is not None or still):
                pwaits.append(max(heard, moved) if moved is not None else heard)
            if d.get("landed", "none") != "none":
                landings.append(f"{int(d['landed']) - int(point * fps[clip] / 1000 + 1e-9):+d} frames")
            if d.get("offset", "-") != "-":
                landings.append(f"its sound from {float(d['offset']):+.0f} ms")
        o, pw = median(waits), median(pwaits)
        target = 300 if way == "click-wait" else 3000 if clip == "ts-gop10" else 1000
        note = f" (point {point} ms, {past:.2f} s past a key frame" if past is not None else f" (point {point} ms"
        note += "; a still picture: the sound alone" if still else ""
        note += f"; peer landed at {', '.join(landings)} against the point" if landings else "; peer: did not play on"
        note += "".join(f"; peer {f}" for f in pfaults.get(key, []))
        note += ")"
        result(f"wait-{clip}-{way}", fmt(o), fmt(pw), f"{o / pw:.2f}" if o is not None and pw else "-",
               f"{target}ms", o is not None and o <= target, reasons, note)
    starts_here = ways if clip == "ts-gop10" else starts + ways
    for start in starts_here:
        key = (clip, start)
        reasons = list(nosound.get(clip, []))
        ours = onsets["ours"].get(key, [])
        peer = onsets["peer"].get(key, [])
        values = [v for v, _ in ours if v is not None]
        reasons += [f"ours: {why}" for v, why in ours if v is None]
        if not ours:
            reasons.append("ours not measured")
        pvalues = [v for v, _ in peer if v is not None]
        # The worst round: farthest outside 0..+10 ms.
        worst = max(values, key=lambda v: max(-v, v - 10, 0)) if values else None
        pworst = max(pvalues, key=lambda v: max(-v, v - 10, 0)) if pvalues else None
        note = "" if pvalues or not peer else f" (peer: {peer[0][1]})"
        result(f"sound-onset-{clip}-{start}", fmt(worst, digits=2), fmt(pworst, digits=2), "-", "0..10ms",
               worst is not None and 0 <= worst <= 10, reasons,
               note or " (first sample heard against the place asked for, worst round)")

# The sound back after the server stopped or restarted.
for event in ("stall", "restart-pause", "restart-seek"):
    o, p = servers["ours"].get(event), servers["peer"].get(event)
    reasons = []
    for who, rows in servers.items():
        if "-" in rows:
            reasons.append(f"{who} not measured: {rows['-']}")
        reasons += [f"{who}: {f}" for f in rows.get("faults", []) if f.startswith(event)]
    if o is None:
        reasons.append("ours not measured")
    elif o["instep"] is None:
        reasons.append(f"ours never in step in 2.5 s ({o['heard']} ms of tone heard)")
    if o is not None and o["outofstep"]:
        reasons.append(f"ours: {o['outofstep']} ms heard out of step first")
    pnote = (f"; peer: {p['outofstep']} ms heard out of step first, {p['heard']} ms heard" if p else "")
    result(f"sound-back-mp4-{event}", fmt(o["instep"] if o else None), fmt(p["instep"] if p else None), "-", "500ms",
           o is not None and o["instep"] is not None and o["instep"] <= 500 and not o["outofstep"], reasons,
           f" (from the {'server answering again' if event == 'stall' else 'start after the restart'} until the sound "
           f"is in step with the picture{pnote})")

# The long play.
lo, lp = longs["long-ours"], longs["long-peer"]
reasons = []
for who, d in (("ours", lo), ("peer", lp)):
    if "nosound" in d:
        reasons.append(f"{who}: no sound: {d['nosound']}")
    if d.get("ended") != 1:
        reasons.append(f"{who} did not play to the end")
    if d.get("pictures", 0) < 0.9 * d.get("frames", 1):
        reasons.append(f"{who} showed {d.get('pictures', 0)} of {d.get('frames', 0)} pictures")
    if d.get("expected", 0) < 0.95 * 4 * long_s or d.get("edges", 0) < 0.95 * d.get("expected", 1):
        reasons.append(f"{who}: {d.get('edges', 0)} quarters' edges placed of {d.get('expected', 0)}")
our_reasons = [r for r in reasons if not r.startswith("peer")]
result("long-sync-mp4-44.1k", fmt(lo.get("sync")), fmt(lp.get("sync")), "-", "±20ms",
       lo.get("sync") is not None and abs(lo["sync"]) <= 20, reasons,
       f" (sound against the picture at each quarter's edge of the last 10 s, median; ours {lo.get('syncmin')}.."
       f"{lo.get('syncmax')} ms, peer {lp.get('syncmin')}..{lp.get('syncmax')} ms)")
def steps(d):
    return d["steps"] + d["holes"] + d["twice"] if "steps" in d else None
def detail(d):
    if "steps" not in d:
        return "not measured"
    heard = f" ({d['heard']})" if "heard" in d else ""
    return (f"{d['steps']} steps of the phase (worst {d['worst']:.2f} ms), {d['holes']} breaks ({d['holems']} ms), "
            f"{d['twice']} quarters twice or skipped; first: {d['first']}{heard}")
so, sp = steps(lo), steps(lp)
result("long-steps-mp4-44.1k", f"{so}steps" if so is not None else "nansteps",
       f"{sp}steps" if sp is not None else "nansteps", "-", "0steps", so == 0, reasons,
       f" (over a {long_s} s play at 44.1 kHz; ours: {detail(lo)}; peer: {detail(lp)})")

ours, peer = once.get("4k-ours", []), once.get("4k-peer", [])
reasons = []
for who, rs in (("ours", ours), ("peer", peer)):
    for i, r in enumerate(rs):
        if r.get("ended") != "1":
            reasons.append(f"{who} round {i + 1} did not play to the end")
        if int(r.get("pictures", 0)) == 0:
            reasons.append(f"{who} round {i + 1} showed no numbered picture")
if not ours or not peer:
    reasons.append("not measured")
oc = median([float(r["cpu"]) for r in ours])
pc = median([float(r["cpu"]) for r in peer])
if oc is not None and pc:
    result("cpu-4k-hevc-ts", f"{oc:.2f}s", f"{pc:.2f}s", f"{oc / pc:.2f}", "1.20", oc / pc <= 1.20, reasons,
           f" (the player without looks in MPEG-TS against bare libVLC, {uhd_frames} frames)")
else:
    result("cpu-4k-hevc-ts", "nans", "nans", "-", "1.20", False, reasons)
ol = median([uhd_frames - int(r["pictures"]) for r in ours])
pl = median([uhd_frames - int(r["pictures"]) for r in peer])
if ol is not None and pl is not None:
    result("lost-pictures-4k-hevc-ts", f"{ol}pictures", f"{pl}pictures", f"{ol / pl:.2f}" if pl else "-",
           f"{pl}pictures", ol <= pl, reasons, f" (of {uhd_frames}; no more than bare libVLC)")
else:
    result("lost-pictures-4k-hevc-ts", "nanpictures", "nanpictures", "-", "-", False, reasons)
PY
status=$?
echo "whole run: $(( $(date +%s) - began )) s"
exit $status
