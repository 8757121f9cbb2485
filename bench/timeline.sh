#!/usr/bin/env bash
# Timeline track figures:
#   timeline-repaint: one repaint of the visible 1920 px of a 2-hour track
#     with 2,000 cues and a border style (no peer).
#   timeline-repaint-dense: the same with 1,000,000 cues (5,333 in view);
#     -plain without the border style.
#   strips-vs-single-pass: the waveform strips of a 2-hour sound file, made
#     one 60 s stretch after another, against one ffmpeg showwavespic pass
#     over the whole file.
#   strips-vs-plain-loop: the same, against a shell loop that runs the same
#     ffmpeg command lines with the same 50 ms pauses and nothing else; it
#     shows what the program adds to the cost of starting ffmpeg per stretch.
#   autosave-gui-pause-100k: the GUI thread's time inside one timer autosave
#     of 100,000 cues (the copy handed to the writing thread); 10,000 and
#     1,000,000 cues beside it. No peer; each is printed beside a "before"
#     line, the same autosave written on the GUI thread as the program did
#     before. Every file written is read back and checked.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}
seconds=${SECONDS_OF_SOUND:-7200}

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_timeline -j3 >/dev/null; }; then
  echo "bench_timeline could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
now() { date +%s.%N; }

# Repaint: each round prints the median of 200 repaints across the track;
# the dense track has 1,000,000 cues, several per pixel column, with the
# border style and without it.
paints=(); dense=(); dense_plain=()
for ((r = 0; r < rounds; r++)); do
  if ! value=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_timeline" repaint 200 2>/dev/null) ||
     ! d=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_timeline" repaint 200 1000000 2>/dev/null) ||
     ! dp=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_timeline" repaint 200 1000000 plain 2>/dev/null); then
    echo "bench_timeline repaint failed" >&2
    exit 1
  fi
  echo "repaint round $((r + 1)): ${value}ms, 1,000,000 cues ${d}ms, without the border ${dp}ms"
  paints+=("$value"); dense+=("$d"); dense_plain+=("$dp")
done

# Autosave: each round prints "ours peer", medians of 5 autosaves.
declare -A save_ours save_before
for cues in 10000 100000 1000000; do
  o=(); p=()
  for ((r = 0; r < rounds; r++)); do
    if ! pair=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_timeline" autosave "$cues" 5 2>/dev/null); then
      echo "bench_timeline autosave $cues failed" >&2
      exit 1
    fi
    echo "autosave $cues cues round $((r + 1)): ours=${pair% *}ms before (written on the GUI thread)=${pair#* }ms"
    o+=("${pair% *}"); p+=("${pair#* }")
  done
  save_ours[$cues]=$(printf '%s\n' "${o[@]}" | median)
  save_before[$cues]=$(printf '%s\n' "${p[@]}" | median)
done

sound="$work/sound.m4a"
if ! "$ffmpeg" -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$seconds" -c:a aac -b:a 64k "$sound"; then
  echo "could not make the sound file" >&2
  exit 1
fi

# The strip commands of the whole file, one after another, 50 ms apart.
plain_loop() {
  local s rest width length
  rm -f "$work"/loop/*.png
  for ((s = 0; s < seconds; s += 60)); do
    rest=$((seconds - s)); width=3000; length=60
    if ((rest < 60)); then width=$((rest * 50)); length=$rest; fi
    "$ffmpeg" -nostdin -ss "$s" -t "$length" -i "$sound" -filter_complex \
      "showwavespic=s=${width}x96:colors=0x156b4c:filter=average" -frames:v 1 \
      "$work/loop/$s.png" 2>/dev/null || return 1
    sleep 0.05
  done
}
mkdir -p "$work/loop"

ours=()
peers=()
loops=()
for ((r = 0; r < rounds; r++)); do
  if ! value=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_timeline" strips "$sound" "$seconds" 2>/dev/null); then
    echo "bench_timeline strips failed" >&2
    exit 1
  fi
  start=$(now)
  if ! "$ffmpeg" -nostdin -v error -y -i "$sound" -filter_complex "showwavespic=s=3000x96:colors=0x156b4c:filter=average" -frames:v 1 "$work/peer.png"; then
    echo "the single ffmpeg pass failed" >&2
    exit 1
  fi
  peer=$(awk -v a="$start" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}')
  start=$(now)
  if ! plain_loop; then
    echo "the plain loop failed" >&2
    exit 1
  fi
  loop=$(awk -v a="$start" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}')
  echo "strips round $((r + 1)): ours=${value}s single pass=${peer}s plain loop=${loop}s"
  ours+=("$value")
  peers+=("$peer")
  loops+=("$loop")
done

paint=$(printf '%s\n' "${paints[@]}" | median)
verdict=$(awk -v m="$paint" 'BEGIN {print (m < 4.0) ? "ok" : "short"}')
printf 'RESULT timeline-repaint ours=%.3fms peer=- ratio=- target=4.00ms %s\n' "$paint" "$verdict"
d=$(printf '%s\n' "${dense[@]}" | median)
dp=$(printf '%s\n' "${dense_plain[@]}" | median)
printf 'RESULT timeline-repaint-dense ours=%.3fms peer=- ratio=- target=4.00ms %s\n' "$d" "$(awk -v m="$d" 'BEGIN {print (m < 4.0) ? "ok" : "short"}')"
printf 'RESULT timeline-repaint-dense-plain ours=%.3fms peer=- ratio=- target=- (reported: no border, the overlay answers without measuring)\n' "$dp"

o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peers[@]}" | median)
awk -v o="$o" -v p="$p" 'BEGIN {
  ratio = (p > 0) ? o / p : 0
  printf "RESULT strips-vs-single-pass ours=%.3fs peer=%.3fs ratio=%.2f target=4.0 %s\n", o, p, ratio, (p > 0 && ratio <= 4.0) ? "ok" : "short"
}'
l=$(printf '%s\n' "${loops[@]}" | median)
awk -v o="$o" -v l="$l" 'BEGIN {
  printf "RESULT strips-vs-plain-loop ours=%.3fs peer=%.3fs ratio=%.2f target=- (reported)\n", o, l, (l > 0) ? o / l : 0
}'
for cues in 10000 100000 1000000; do
  case $cues in
    10000) name=autosave-gui-pause-10k; target=- ;;
    100000) name=autosave-gui-pause-100k; target=8.00 ;;
    1000000) name=autosave-gui-pause-1m; target=- ;;
  esac
  awk -v n="$name" -v o="${save_ours[$cues]}" -v b="${save_before[$cues]}" -v t="$target" 'BEGIN {
    verdict = (t == "-") ? "(reported)" : ((o <= t) ? "ok" : "short")
    printf "RESULT %s ours=%.3fms peer=- ratio=- target=%s%s %s\n", n, o, t, (t == "-") ? "" : "ms", verdict
    printf "RESULT %s-before ours=%.3fms peer=- ratio=- target=- (reported: before, the whole file written on the GUI thread)\n", n, b
  }'
done
