#!/usr/bin/env bash
# One step of a move-all drag, from the mouse move to the repainted track,
# over 10,000, 100,000 and 1,000,000 cues (median of the steps of each
# round, then of ROUNDS rounds), and the release, where every cue moves:
# from the release to the repainted track, with the undo command it
# records (median of ROUNDS releases). bench_moveall fails unless every step
# moved the dragged cue and repainted the track, and the release moved every
# cue, repainted and left one undo command that puts them back. There is no
# peer tool for these figures.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_moveall -j3 >/dev/null; }; then
  echo "bench_moveall could not be built" >&2
  exit 1
fi

# The track is a window: on X (Xvfb when there is no display).
if [ -n "${DISPLAY:-}" ]; then
  xrun=(env)
else
  command -v xvfb-run >/dev/null || { echo "no X display and no xvfb-run" >&2; exit 1; }
  xrun=(xvfb-run -a -s "-screen 0 1280x800x24")
fi

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

declare -A step release
for n in 10000 100000 1000000; do
  results=(); releases=()
  for ((r = 0; r < rounds; r++)); do
    if ! value=$("${xrun[@]}" env QT_QPA_PLATFORM=xcb "$build/bin/bench_moveall" "$n" 200 2>"${TMPDIR:-/tmp}/bench_moveall.err"); then
      grep -v '^=\|^ALLMove\|QStandardPaths\|QWidget::setMinimumSize' "${TMPDIR:-/tmp}/bench_moveall.err" >&2
      echo "bench_moveall failed at $n cues" >&2
      exit 1
    fi
    echo "$n cues, round $((r + 1)): step ${value% *}ms, release ${value#* }ms"
    results+=("${value% *}"); releases+=("${value#* }")
  done
  step[$n]=$(printf '%s\n' "${results[@]}" | median)
  release[$n]=$(printf '%s\n' "${releases[@]}" | median)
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
result moveall-release-10k "${release[10000]}" -
result moveall-release-100k "${release[100000]}" -
result moveall-release-1m "${release[1000000]}" -
