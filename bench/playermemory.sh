#!/usr/bin/env bash
# What the program holds while the editor plays a large video again and
# again, and once the user is back home; beside bare libVLC playing the same
# file once into memory (peer_vlcmemory, the player's libVLC arguments).
# bench_playermemory runs the user's road: a fresh home window, the import
# panel's open, the editor playing the video to the end and again (the space
# key's play) four times, the editor closed back home. Both whole processes
# on the X platform (Xvfb without a display); resident memory from
# /proc/self/status.
#   playing-peak-<clip>: ours, the peak (VmHWM) over the four plays; the
#     peer's, its peak over its one play. Target: the peer's peak + 600 MB.
#   growth-over-plays-<clip>: resident memory after the fourth play less
#     after the first. Target: 100 MB (flat).
#   back-home-<clip>: resident memory back home less the fresh home
#     window's. Target: 150 MB.
# Clips (20 s, 25 fps, a key frame every 2 s, AC-3 sound, MPEG-TS): 3840x2160
# HEVC and 1280x720 HEVC (a ninth of the pixels). A round is short when a
# play did not reach the end or painted fewer than half its frames.
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}
plays=4
if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_playermemory peer_vlcmemory -j4 >/dev/null; }; then
  echo "bench_playermemory or peer_vlcmemory could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
run=()
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "no X display and no xvfb-run" >&2; exit 1; }
  run=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A size=([4k-hevc-ts]=3840x2160 [720p-hevc-ts]=1280x720)
clips=(4k-hevc-ts 720p-hevc-ts)
for c in "${clips[@]}"; do
  if ! "$ffmpeg" -nostdin -y -v error -f lavfi -i "testsrc2=s=${size[$c]}:r=25:d=20" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
      -c:v libx265 -preset ultrafast -g 50 -x265-params log-level=error -pix_fmt yuv420p \
      -c:a ac3 -shortest -f mpegts "$work/$c.ts"; then
    echo "the $c clip could not be made" >&2
    exit 1
  fi
done

data=$work/data
: > "$data"
for ((r = 1; r <= rounds; r++)); do
  for c in "${clips[@]}"; do
    if ! ours=$("${run[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_playermemory" "$work/$c.ts" $plays 2>/dev/null) \
        || ! peer=$("$build/bin/peer_vlcmemory" "$work/$c.ts" 2>/dev/null); then
      echo "round $r $c: not measured" >&2
      echo "$c $r failed" >> "$data"
      continue
    fi
    echo "round $r $c:"
    printf '%s\n' "$ours" | sed 's/^/  ours /'
    printf '%s\n' "$peer" | sed 's/^/  peer /'
    printf '%s\n' "$ours" | sed "s/^/$c $r ours /" >> "$data"
    printf '%s\n' "$peer" | sed "s/^/$c $r peer /" >> "$data"
  done
done

python3 - "$data" "$plays" "${clips[*]}" <<'PY'
import sys
from collections import defaultdict

data, plays, clips = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
frames = 500
rounds = defaultdict(dict)   # (clip, round) -> figures
faults = defaultdict(list)
for line in open(data):
    f = line.split()
    clip, r = f[0], f[1]
    if f[2] == "failed":
        faults[clip].append(f"round {r} not measured")
        continue
    fig = rounds[(clip, r)]
    side, what = f[2], f[3]
    if side == "ours" and what == "rss":
        fig[f[4]] = int(f[5])
    elif side == "ours" and what == "pictures":
        if int(f[5]) < frames // 2:
            faults[clip].append(f"round {r} play {f[4]} painted {f[5]} of {frames}")
    elif what == "peak":
        fig[side + "-peak"] = int(f[4])
    elif side == "peer" and what == "once" and "ended 1" not in line:
        faults[clip].append(f"round {r}: the peer did not reach the end")

def median(values):
    v = sorted(values)
    return v[(len(v) - 1) // 2] if v else None

def mb(kb):
    return kb / 1024.0

for clip in clips:
    runs = [fig for (c, _), fig in rounds.items() if c == clip
            and all(k in fig for k in ("home", "play1", f"play{plays}", "back", "ours-peak", "peer-peak"))]
    if not runs:
        print(f"RESULT playing-peak-{clip} ours=- peer=- ratio=- target=- short (not measured)")
        continue
    why = f" ({'; '.join(faults[clip])})" if faults[clip] else ""
    state = "short" if faults[clip] else None
    ours = mb(median([f["ours-peak"] for f in runs]))
    peer = mb(median([f["peer-peak"] for f in runs]))
    target = (peer + 600) / peer
    print(f"RESULT playing-peak-{clip} ours={ours:.0f}MB peer={peer:.0f}MB ratio={ours / peer:.2f} "
          f"target={target:.2f} {state or ('ok' if ours <= peer + 600 else 'short')}{why}")
    growth = mb(median([f[f"play{plays}"] - f["play1"] for f in runs]))
    print(f"RESULT growth-over-plays-{clip} ours={growth:.0f}MB peer=- ratio=- target=100MB "
          f"{state or ('ok' if growth <= 100 else 'short')}{why}")
    back = mb(median([f["back"] - f["home"] for f in runs]))
    print(f"RESULT back-home-{clip} ours={back:.0f}MB peer=- ratio=- target=150MB "
          f"{state or ('ok' if back <= 150 else 'short')}{why}")
PY
