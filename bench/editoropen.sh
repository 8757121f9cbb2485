#!/usr/bin/env bash
# Opening a large SRT in the editor as a user does: the home window's "+"
# button, the file chosen, until the editor is idle (bench_editoropen drives
# that road in-process and checks every cue in the track before it prints).
# Each round is a fresh process; the median of ROUNDS rounds (default 5) of
# the time and of the peak memory growth, at 10,000 and 100,000 cues. There
# is no peer tool in this script.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_editoropen -j3 >/dev/null; }; then
  echo "bench_editoropen could not be built" >&2
  exit 1
fi

# Cue i (from 0) runs from i * 600 ms for 500 ms: 100,000 cues end at 16.7 h.
make_srt() {
  python3 - "$1" "$2" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(path, "w", encoding="utf-8", newline="\r\n") as f:
    for i in range(count):
        s = i * 600
        f.write("%d\n%s --> %s\n第%d句字幕，这是一段用来测试的中文文本内容\nLine %d of the benchmark, plain Latin text here\n\n"
                % (i + 1, t(s), t(s + 500), i + 1, i + 1))
PY
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

declare -A time memory
for n in 10000 100000; do
  make_srt "$work/cues$n.srt" "$n" || { echo "could not write the input" >&2; exit 1; }
  times=(); mems=()
  for ((r = 0; r < rounds; r++)); do
    if ! out=$("$build/bin/bench_editoropen" "$work/cues$n.srt" "$n"); then
      echo "bench_editoropen failed at $n cues" >&2
      exit 1
    fi
    read -r s m <<<"$out"
    echo "$n cues, round $((r + 1)): ${s}s peak growth ${m}MB"
    times+=("$s"); mems+=("$m")
  done
  time[$n]=$(printf '%s\n' "${times[@]}" | median)
  memory[$n]=$(printf '%s\n' "${mems[@]}" | median)
done

verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t) ? "ok" : "short"}'; }
printf 'RESULT editor-open-10k ours=%.3fs peer=- ratio=- target=- (reported)\n' "${time[10000]}"
printf 'RESULT editor-open-10k-memory ours=%.1fMB peer=- ratio=- target=- (reported)\n' "${memory[10000]}"
printf 'RESULT editor-open-100k ours=%.3fs peer=- ratio=- target=0.15s %s\n' "${time[100000]}" "$(verdict "${time[100000]}" 0.15)"
printf 'RESULT editor-open-100k-memory ours=%.1fMB peer=- ratio=- target=30MB %s\n' "${memory[100000]}" "$(verdict "${memory[100000]}" 30)"
