#!/usr/bin/env bash
# Home window figures with many drafts, thumbnails 1920 x 1080 like real
# frames (20 noisy testsrc2 frames hard-linked to every draft name):
#   home-first-paint: from new FirstForm until the window has painted with
#     every tile in view showing its picture; peer: a plain Qt window that
#     queries the drafts table and shows the same in-view pictures, each
#     decoded, cropped and scaled on a pool of as many threads as ours.
#   home-back-from-editor: recvmainsignals() after the current draft's
#     thumbnail changed, until the strip shows it; peer: the same plain
#     window shown again with the changed picture decoded on its pool.
#   home-serial-decode: beside them, one thread decoding every draft's
#     picture (all 50 or 500, most of them out of view): a side figure, one
#     run.
#   home-drafts-memory: resident memory once every picture has arrived, less
#     the same start without drafts (no peer).
# Each at 50 and 500 drafts (the names without a size are the 500 figures).
# The window figures run on the X platform (Xvfb when there is no display).
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_home -j3 >/dev/null; }; then
  echo "bench_home could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
bench=$(realpath "$build/bin/bench_home")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/frames" "$work/runtime"
chmod 700 "$work/runtime"
if ! "$ffmpeg" -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=1,noise=alls=40:allf=t" \
  -frames:v 20 "$work/frames/f%02d.png"; then
  echo "could not make the frames" >&2
  exit 1
fi
cp "$work/frames/f05.png" "$work/changed0.png"
cp "$work/frames/f09.png" "$work/changed1.png"
echo "frame size: $(du -k "$work/frames/f01.png" | cut -f1) kB"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

# Runs the bench in the data folder of one size; its first line is the
# figure, its second "checked=...".
run() {
  local size=$1; shift
  local home="$work/home$size"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$bench" "$@" 2>"$work/stderr"
}

fail() {
  echo "$1" >&2
  grep -v '^\[\|QStandardPaths' "$work/stderr" 2>/dev/null | tail -5 >&2
  exit 1
}

# Window figures on X: the display given, else a private Xvfb.
if [ -n "${DISPLAY:-}" ]; then
  xrun=(env)
else
  command -v xvfb-run >/dev/null || fail "no X display and no xvfb-run"
  xrun=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
xrun_bench() {
  local size=$1; shift
  local home="$work/home$size"
  "${xrun[@]}" env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    QTWEBENGINE_DISABLE_SANDBOX=1 "$bench" "$@" 2>"$work/stderr"
}

declare -A paint peer back backpeer serial mem notes
for size in 0 50 500; do
  out=$(run "$size" setup "$size" "$work/frames") || fail "setup of $size drafts failed"
  [ "$out" = "drafts=$size" ] || fail "setup of $size drafts: $out"
done

for size in 50 500; do
  ps=(); pp=(); bs=(); bp=(); ss=()
  for ((r = 0; r < rounds; r++)); do
    list="$work/inview$size"
    out=$(xrun_bench "$size" first-paint "$list") || fail "first paint with $size drafts failed"
    value=$(echo "$out" | head -1); check=$(echo "$out" | sed -n 2p)
    echo "first paint $size round $((r + 1)): ${value}ms $check"
    inview=${check##*in-view-with-picture:}
    [[ "$check" == checked=tiles:$size,in-view-with-picture:* ]] && [ "$inview" -gt 0 ] &&
      [ "$(wc -l < "$list")" = "$inview" ] || notes[$size]="first paint saw ${check#checked=}"
    ps+=("$value")
    out=$(xrun_bench "$size" peer-first-paint "$list") || fail "peer first paint with $size drafts failed"
    value=$(echo "$out" | head -1); check=$(echo "$out" | sed -n 2p)
    echo "peer first paint $size round $((r + 1)): ${value}ms $check"
    [ "$check" = "checked=rows:$size,in-view-with-picture:$inview" ] || notes[$size]="peer first paint did ${check#checked=}"
    pp+=("$value")
    out=$(xrun_bench "$size" back-from-editor "$work/changed$((r % 2)).png") || fail "back from editor with $size drafts failed"
    value=$(echo "$out" | head -1); check=$(echo "$out" | sed -n 2p)
    echo "back from editor $size round $((r + 1)): ${value}ms $check"
    [ "$check" = "checked=decoded:1,changed:yes,visible:yes" ] || notes[$size]="back from editor did ${check#checked=}"
    bs+=("$value")
    # The peer rewrites its first picture: a copy of a frame in place of the
    # first listed file, so the drafts keep their pictures for the next round.
    cp "$work/frames/f01.png" "$work/peerchanged.png"
    sed -i "1s|.*|$work/peerchanged.png|" "$list"
    out=$(xrun_bench "$size" peer-back "$list" "$work/changed$((r % 2)).png") || fail "peer back with $size drafts failed"
    value=$(echo "$out" | head -1); check=$(echo "$out" | sed -n 2p)
    echo "peer back $size round $((r + 1)): ${value}ms $check"
    [ "$check" = "checked=decoded:1,changed:yes,visible:yes" ] || notes[$size]="peer back did ${check#checked=}"
    bp+=("$value")
  done
  # The side figure, once: it decodes every picture on one thread.
  out=$(run "$size" serial-load) || fail "serial load of $size drafts failed"
  value=$(echo "$out" | head -1); check=$(echo "$out" | sed -n 2p)
  echo "serial decode $size: ${value}ms $check"
  [ "$check" = "checked=rows:$size,pictures:$size" ] || notes[$size]="serial decode did ${check#checked=}"
  ss+=("$value")
  paint[$size]=$(printf '%s\n' "${ps[@]}" | median)
  peer[$size]=$(printf '%s\n' "${pp[@]}" | median)
  back[$size]=$(printf '%s\n' "${bs[@]}" | median)
  backpeer[$size]=$(printf '%s\n' "${bp[@]}" | median)
  serial[$size]=$(printf '%s\n' "${ss[@]}" | median)
done

ms=(); m0=()
for ((r = 0; r < rounds; r++)); do
  out=$(run 500 memory) || fail "memory with 500 drafts failed"
  check=$(echo "$out" | sed -n 2p)
  echo "memory 500 round $((r + 1)): $(echo "$out" | head -1) kB $check"
  [ "$check" = "checked=drafts:500,pictures:500" ] || notes[mem]="memory run saw ${check#checked=}"
  ms+=("$(echo "$out" | head -1)")
  out=$(run 0 memory) || fail "memory without drafts failed"
  echo "memory 0 round $((r + 1)): $(echo "$out" | head -1) kB"
  m0+=("$(echo "$out" | head -1)")
done
mem500=$(printf '%s\n' "${ms[@]}" | median)
mem0=$(printf '%s\n' "${m0[@]}" | median)

# The targets are set for 500 drafts; the 50 figures show how cost grows.
result() { # name ours peer target note
  awk -v n="$1" -v o="$2" -v p="$3" -v t="$4" -v note="$5" 'BEGIN {
    ratio = (p > 0) ? o / p : 0
    if (t == "-")
      verdict = (note == "") ? "(reported)" : "short"
    else
      verdict = (note == "" && p > 0 && ratio <= t) ? "ok" : "short"
    printf "RESULT %s ours=%.1fms peer=%.1fms ratio=%.3f target=%s %s%s\n", n, o, p, ratio, t, verdict, (note == "") ? "" : " (" note ")"
  }'
}
for size in 50 500; do
  note=${notes[$size]:-}
  if [ "$size" = 500 ]; then suffix=; target=1.5; else suffix=-50; target=-; fi
  result home-first-paint$suffix "${paint[$size]}" "${peer[$size]}" "$target" "$note"
  result home-back-from-editor$suffix "${back[$size]}" "${backpeer[$size]}" "$target" "$note"
  printf 'RESULT home-serial-decode-%s ours=%.1fms peer=- ratio=- target=- (reported: one thread decoding all %s pictures, beside the window figures)\n' \
    "$size" "${serial[$size]}" "$size"
done
awk -v a="$mem500" -v b="$mem0" -v note="${notes[mem]:-}" 'BEGIN {
  mb = (a - b) / 1024
  printf "RESULT home-drafts-memory ours=%.1fMB peer=- ratio=- target=60MB %s%s\n", mb, (note == "" && mb <= 60) ? "ok" : "short", (note == "") ? "" : " (" note ")"
}'
