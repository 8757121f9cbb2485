#!/usr/bin/env bash
# One step of a move-all drag, from the mouse move to the repainted track,
# over 10,000, 100,000 and 1,000,000 cues (median of the steps of each
# round, then of ROUNDS rounds). bench_moveall fails unless every step moved
# every cue and repainted the track. There is no peer tool for this figure.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_moveall -j3 >/dev/null; }; then
  echo "bench_moveall could not be built" >&2
  exit 1
fi

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

declare -A step
for n in 10000 100000 1000000; do
  results=()
  for ((r = 0; r < rounds; r++)); do
    if ! value=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_moveall" "$n" 200 2>"${TMPDIR:-/tmp}/bench_moveall.err"); then
      grep -v '^=\|^ALLMove\|QStandardPaths\|QWidget::setMinimumSize' "${TMPDIR:-/tmp}/bench_moveall.err" >&2
      echo "bench_moveall failed at $n cues" >&2
      exit 1
    fi
    echo "$n cues, round $((r + 1)): ${value}ms"
    results+=("$value")
  done
  step[$n]=$(printf '%s\n' "${results[@]}" | median)
done
rm -f "${TMPDIR:-/tmp}/bench_moveall.err"

result() {
  awk -v name="$1" -v m="$2" -v t="$3" 'BEGIN {
    if (t == "-") printf "RESULT %s ours=%.3fms peer=- ratio=- target=- (reported)\n", name, m
    else printf "RESULT %s ours=%.3fms peer=- ratio=- target=%sms %s\n", name, m, t, (m <= t) ? "ok" : "short" }'
}
result moveall-step-10k "${step[10000]}" -
result moveall-step-100k "${step[100000]}" 2.00
result moveall-step-1m "${step[1000000]}" 16.00
