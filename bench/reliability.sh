#!/usr/bin/env bash
# Reliability roads that must not cost the user time.
#
#   export-after-disk-full  100,000 cues opened in the editor and exported to
#                           SRT from the title bar's export menu while the
#                           draft's own file cannot be written (a plain file
#                           stands where its folder should be, as a full or
#                           read-only data folder refuses it), beside the same
#                           export from a draft whose folder is writable;
#                           median of one export, in the same process road;
#                           no figure unless both files hold every cue
#   png-export-stop         the XML+PNG export of 100,000 cues of a 1080p
#                           video: time from closing the export box to the
#                           export thread's end; no figure unless the export
#                           took every cue and its output is gone
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_draftexports -j4 >/dev/null; }; then
  echo "bench_draftexports could not be built" >&2
  exit 1
fi
bench="$build/bin/bench_draftexports"
export QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t) ? "ok" : "short"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
results=()

n=100000
python3 - "$n" "$work/source.srt" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(path, "w", encoding="utf-8", newline="\r\n") as f:
    for i in range(n):
        f.write("%d\n%s --> %s\n第%d句字幕，用来测试导出\nLine %d of the export\n\n"
                % (i + 1, t(i * 800), t(i * 800 + 600), i + 1, i + 1))
PY

# export-after-disk-full: the unwritable draft against the writable one.
touch "$work/full"
mkdir -p "$work/drafts"
read -r full_ms full_cues full_draft < <("$bench" srt "$work/source.srt" "$work/full/draft.srt" "$work/out-full.srt" "$rounds" 2>>"$work/log") ||
  { echo "the export from the unwritable draft failed" >&2; exit 1; }
read -r ok_ms ok_cues ok_draft < <("$bench" srt "$work/source.srt" "$work/drafts/draft.srt" "$work/out-ok.srt" "$rounds" 2>>"$work/log") ||
  { echo "the export from the writable draft failed" >&2; exit 1; }
echo "export of $n cues: unwritable draft ${full_ms}ms (${full_cues} cues, draft file present=$full_draft);" \
  "writable draft ${ok_ms}ms (${ok_cues} cues, draft file present=$ok_draft)"
if [ "$full_cues" -ne "$n" ] || [ "$ok_cues" -ne "$n" ] || [ "$full_draft" -ne 0 ] || [ "$ok_draft" -ne 1 ]; then
  echo "export-after-disk-full: the exports did not hold every cue" >&2
  results+=("RESULT export-after-disk-full ours=- peer=- ratio=- target=1.10 short (incomplete export)")
else
  q=$(ratio "$full_ms" "$ok_ms")
  results+=("$(printf 'RESULT export-after-disk-full ours=%.1fms peer=%.1fms ratio=%s target=1.10 %s' \
    "$full_ms" "$ok_ms" "$q" "$(verdict "$q" 1.10)")")
fi

# png-export-stop: a 1080p video, 100,000 cues, the box closed early.
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -t 3 -pix_fmt yuv420p "$work/clip.mp4" ||
  { echo "the video could not be made" >&2; exit 1; }
times=()
for ((r = 0; r < rounds; r++)); do
  mkdir -p "$work/png$r"
  read -r ms taken gone < <("$bench" png-stop "$n" "$work/clip.mp4" "$work/png$r" 2>>"$work/log") ||
    { echo "png-stop failed" >&2; exit 1; }
  if [ "$taken" -ne "$n" ] || [ "$gone" -ne 1 ]; then
    echo "png-stop took $taken of $n cues, output removed=$gone" >&2
    exit 1
  fi
  times+=("$ms")
done
m=$(printf '%s\n' "${times[@]}" | median)
echo "png export of $n cues stopped: ${times[*]} ms"
results+=("$(printf 'RESULT png-export-stop ours=%dms peer=- ratio=- target=1000ms %s' "$m" \
  "$(awk -v x="$m" 'BEGIN {print (x < 1000) ? "ok" : "short"}')")")

printf '%s\n' "${results[@]}"
