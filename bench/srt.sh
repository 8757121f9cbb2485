#!/usr/bin/env bash
# Loads and writes back an SRT of 100,000 two-line cues (Chinese and Latin)
# against `ffmpeg -i big.srt out.srt`, and measures the memory of the load.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_srt -j3 >/dev/null; }; then
  echo "bench_srt could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }

python3 - "$work/big.srt" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8", newline="\r\n") as f:
    for i in range(100000):
        s = i * 3000
        e = s + 2500
        def t(ms):
            return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
        f.write("%d\n%s --> %s\n第%d句字幕，这是一段用来测试的中文文本内容\nLine %d of the benchmark, plain Latin text here\n\n"
                % (i + 1, t(s), t(e), i + 1, i + 1))
PY
echo "input: $(du -h "$work/big.srt" | cut -f1)"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

ours=()
peer=()
memory=()
for ((r = 0; r < rounds; r++)); do
  o=$("$build/bin/bench_srt" load-write "$work/big.srt" "$work/ours.srt") || { echo "bench_srt failed" >&2; exit 1; }
  start=$(date +%s%N)
  "$ffmpeg" -loglevel error -y -i "$work/big.srt" "$work/peer.srt" || { echo "ffmpeg failed" >&2; exit 1; }
  p=$(( ($(date +%s%N) - start) / 1000000 ))
  m=$("$build/bin/bench_srt" load-memory "$work/big.srt") || { echo "bench_srt failed" >&2; exit 1; }
  echo "round $((r + 1)): ours=${o}ms peer=${p}ms load-memory=${m}MB"
  ours+=("$o"); peer+=("$p"); memory+=("$m")
done

o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
m=$(printf '%s\n' "${memory[@]}" | median)
ratio=$(awk -v a="$o" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
v1=$(awk -v r="$ratio" 'BEGIN {print (r <= 0.20) ? "ok" : "short"}')
v2=$(awk -v x="$m" 'BEGIN {print (x < 100) ? "ok" : "short"}')
printf 'RESULT srt-load-write ours=%.0fms peer=%.0fms ratio=%s target=0.20 %s\n' "$o" "$p" "$ratio" "$v1"
printf 'RESULT srt-load-memory ours=%.1fMB peer=- ratio=- target=100MB %s\n' "$m" "$v2"
