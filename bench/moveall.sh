#!/usr/bin/env bash
# Times one step of a move-all drag over 10,000 cues (median of several
# rounds). There is no peer tool for this figure.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
target=2.00

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_moveall -j3 >/dev/null; }; then
  echo "bench_moveall could not be built" >&2
  exit 1
fi

results=()
for ((r = 0; r < rounds; r++)); do
  if ! value=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_moveall" 10000 400 2>/dev/null); then
    echo "bench_moveall failed" >&2
    exit 1
  fi
  echo "round $((r + 1)): ${value}ms"
  results+=("$value")
done

median=$(printf '%s\n' "${results[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}')
verdict=$(awk -v m="$median" -v t="$target" 'BEGIN {print (m < t) ? "ok" : "short"}')
printf 'RESULT moveall-step ours=%.3fms peer=- ratio=- target=%sms %s\n' "$median" "$target" "$verdict"
