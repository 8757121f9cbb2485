#!/usr/bin/env bash
# SRT files as the program reads and writes them, beside ffmpeg on the same
# files, and the two-language import check.
#
#   srt-load-write, -1m         load as the track opens a file and write back
#                               as its autosave does, against
#                               `ffmpeg -i in.srt -c:s copy out.srt` (read
#                               and written as SRT, no conversion through
#                               another subtitle format); 100,000 and
#                               1,000,000 two-line cues under 24 hours (the
#                               10,000-cue run is printed for the trend)
#   srt-read-crlf-variants      the same load and write of the 100,000-cue
#                               file with LF, CR LF, CR and CR CR LF line
#                               ends, against ffmpeg reading each (its SRT
#                               demuxer) and copying it out the same way
#   srt-load-memory             resident growth of the 100,000-cue load (peak)
#   bilingual-check-4mb-noarrows  the two-language check (read, blocks,
#                               faults, preview) of 4 MB of text lines
#                               without time lines
#   bilingual-check-50k         the import dialog, shown, loading and
#                               checking a 50,000-cue two-language file until
#                               it is idle, text widgets included
#
# Both sides of a comparison run as whole processes; each figure is the
# median time less the median time of the same command on a one-cue file,
# so the program's and ffmpeg's start-up do not count. No figure is printed
# unless every cue was loaded and written (count, first and last cue).
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
rounds_big=${ROUNDS_1M:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_srt -j3 >/dev/null; }; then
  echo "bench_srt could not be built" >&2
  exit 1
fi
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg is not installed" >&2; exit 1; }
bench="$build/bin/bench_srt"
export QT_QPA_PLATFORM=offscreen

# gen N FILE [line end]: N two-line cues spread over less than 24 hours; the
# expected first and last cue go to FILE.expect.
gen() {
  python3 - "$@" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
end = {"lf": b"\n", "crlf": b"\r\n", "cr": b"\r", "crcrlf": b"\r\r\n"}[sys.argv[3] if len(sys.argv) > 3 else "crlf"]
step = 86000000 // n
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
def cue(i):
    s = i * step
    return ["%s --> %s" % (t(s), t(s + step * 8 // 10)),
            "第%d句字幕，这是一段用来测试的中文文本内容" % (i + 1),
            "Line %d of the benchmark, plain Latin text here" % (i + 1)]
with open(path, "wb") as f:
    chunk = []
    for i in range(n):
        chunk.append("%d\n%s\n\n" % (i + 1, "\n".join(cue(i))))
        if len(chunk) == 10000:
            f.write("".join(chunk).encode().replace(b"\n", end))
            chunk = []
    f.write("".join(chunk).encode().replace(b"\n", end))
with open(path + ".expect", "w") as f:
    f.write("\n".join(cue(0) + cue(n - 1)) + "\n")
PY
}

# check OUT N EXPECT: the written file holds N cues, and its first and last
# cue are the expected ones.
check() {
  tr -d '\r' < "$1" | awk -v n="$2" -v expect="$3" '
    BEGIN { while ((getline line < expect) > 0) e[++k] = line }
    /-->/ { c++; last = $0; getline l2; getline l3; if (c == 1) { f1 = last; f2 = l2; f3 = l3 } }
    END {
      ok = (c == n && f1 == e[1] && f2 == e[2] && f3 == e[3] && last == e[4] && l2 == e[5] && l3 == e[6])
      if (!ok) printf "%d cues of %d; first \"%s\" \"%s\"; last \"%s\" \"%s\"\n", c, n, f1, f2, last, l3 > "/dev/stderr"
      exit !ok
    }'
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
now() { date +%s%N; }

# timed N ROUNDS IN CMD...: median wall milliseconds of the command ("@IN@"
# and "@OUT@" in it stand for the files); checks every round's output.
timed() {
  local n=$1 rounds=$2 in=$3; shift 3
  local times=() r start
  for ((r = 0; r < rounds; r++)); do
    local args=("${@//@OUT@/$work/out.srt}")
    args=("${args[@]//@IN@/$in}")
    rm -f "$work/out.srt"
    start=$(now)
    "${args[@]}" >/dev/null || { echo "failed: ${args[*]}" >&2; return 1; }
    times+=($((($(now) - start) / 1000000)))
    check "$work/out.srt" "$n" "$in.expect" || { echo "incomplete output: ${args[*]}" >&2; return 1; }
  done
  printf '%s\n' "${times[@]}" | median
}

ours_cmd=("$bench" load-write @IN@ @OUT@)
peer_cmd=("$ffmpeg" -loglevel error -y -i @IN@ -c:s copy @OUT@)

gen 1 "$work/one.srt"
ours_start=$(timed 1 "$rounds" "$work/one.srt" "${ours_cmd[@]}") || exit 1
peer_start=$(timed 1 "$rounds" "$work/one.srt" "${peer_cmd[@]}") || exit 1
echo "start-up: ours=${ours_start}ms ffmpeg=${peer_start}ms"

results=()
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t) ? "ok" : "short"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

for size in 10000 100000 1000000; do
  gen "$size" "$work/big.srt"
  r=$rounds
  [ "$size" -ge 1000000 ] && r=$rounds_big
  o=$(timed "$size" "$r" "$work/big.srt" "${ours_cmd[@]}") || exit 1
  p=$(timed "$size" "$r" "$work/big.srt" "${peer_cmd[@]}") || exit 1
  o=$((o - ours_start)); p=$((p - peer_start))
  echo "load-write $size cues: ours=${o}ms peer=${p}ms (start-up subtracted)"
  q=$(ratio "$o" "$p")
  name=srt-load-write
  [ "$size" -eq 1000000 ] && name=srt-load-write-1m
  [ "$size" -ne 10000 ] &&
    results+=("$(printf 'RESULT %s ours=%dms peer=%dms ratio=%s target=0.50 %s' "$name" "$o" "$p" "$q" "$(verdict "$q" 0.50)")")

  if [ "$size" -eq 100000 ]; then
    peaks=()
    for ((i = 0; i < rounds; i++)); do
      read -r count peak settled < <("$bench" load-memory "$work/big.srt") || exit 1
      [ "$count" -eq "$size" ] || { echo "load-memory loaded $count of $size cues" >&2; exit 1; }
      peaks+=("$peak")
    done
    m=$(printf '%s\n' "${peaks[@]}" | median)
    echo "load-memory 100000 cues: peak growth ${m}MB, settled ${settled}MB"
    results+=("$(printf 'RESULT srt-load-memory ours=%.1fMB peer=- ratio=- target=25MB %s' "$m" \
      "$(awk -v x="$m" 'BEGIN {print (x <= 25) ? "ok" : "short"}')")")

    ours_sum=0; peer_sum=0
    for variant in lf crlf cr crcrlf; do
      gen "$size" "$work/$variant.srt" "$variant"
      o=$(timed "$size" "$rounds" "$work/$variant.srt" "${ours_cmd[@]}") || exit 1
      p=$(timed "$size" "$rounds" "$work/$variant.srt" "${peer_cmd[@]}") || exit 1
      o=$((o - ours_start)); p=$((p - peer_start))
      echo "line ends $variant: ours=${o}ms peer=${p}ms"
      ours_sum=$((ours_sum + o)); peer_sum=$((peer_sum + p))
      rm -f "$work/$variant.srt"
    done
    q=$(ratio "$ours_sum" "$peer_sum")
    results+=("$(printf 'RESULT srt-read-crlf-variants ours=%dms peer=%dms ratio=%s target=0.50 %s' \
      "$ours_sum" "$peer_sum" "$q" "$(verdict "$q" 0.50)")")
  fi
done
rm -f "$work/big.srt"

# The two-language check: 4 MB of text lines and no time line.
python3 - "$work/noarrows.srt" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    size, i = 0, 0
    while size < 4 * 1024 * 1024:
        block = "%d\n这是没有时间行的文本 %d\nplain text line number %d\n\n" % (i, i, i)
        data = block.encode().replace(b"\n", b"\r\n")
        f.write(data)
        size += len(data)
        i += 1
PY
chars=$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8", newline="").read().replace("\r\n", "\n")))' "$work/noarrows.srt")
times=()
for ((r = 0; r < rounds; r++)); do
  read -r ms blocks faults got < <("$bench" check "$work/noarrows.srt") || { echo "check failed" >&2; exit 1; }
  [ "$blocks" -eq 0 ] && [ "$got" -eq "$chars" ] || { echo "check read $got of $chars characters, $blocks blocks" >&2; exit 1; }
  times+=("$ms")
done
m=$(printf '%s\n' "${times[@]}" | median)
read -r dms _ _ _ < <("$bench" bilingual-check "$work/noarrows.srt" 2>/dev/null)
echo "bilingual check, 4 MB without time lines: ${m}ms; in the shown import dialog ${dms}ms"
results+=("$(printf 'RESULT bilingual-check-4mb-noarrows ours=%sms peer=- ratio=- target=500ms %s' "$m" \
  "$(awk -v x="$m" 'BEGIN {print (x < 500) ? "ok" : "short"}')")")

# The import dialog on a 50,000-cue two-language file, every 1000th block
# with a third line.
python3 - "$work/two.srt" <<'PY'
import sys
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(sys.argv[1], "w", encoding="utf-8", newline="\r\n") as f:
    for i in range(50000):
        extra = "\n第三行" if i % 1000 == 999 else ""
        f.write("%d\n%s --> %s\n第%d句字幕，这是一段中文\nLine %d in English%s\n\n"
                % (i + 1, t(i * 1700), t(i * 1700 + 1500), i + 1, i + 1, extra))
PY
times=()
for ((r = 0; r < rounds; r++)); do
  read -r ms blocks faults _ < <("$bench" bilingual-check "$work/two.srt" 2>/dev/null) || { echo "bilingual-check failed" >&2; exit 1; }
  [ "$blocks" -eq 50000 ] && [ "$faults" -eq 50 ] || { echo "the dialog found $blocks blocks, $faults faults" >&2; exit 1; }
  times+=("$ms")
done
m=$(printf '%s\n' "${times[@]}" | median)
results+=("$(printf 'RESULT bilingual-check-50k ours=%sms peer=- ratio=- target=250ms %s' "$m" \
  "$(awk -v x="$m" 'BEGIN {print (x <= 250) ? "ok" : "short"}')")")

printf '%s\n' "${results[@]}"
