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
#   endless-reply-peak      the template list at start, a picture named in a
#                           good catalogue and the update check over its
#                           three hosts each meet an answer that never ends
#                           (a small python server on 127.0.0.1);
#                           bench_reliability runs the three in one process
#                           and prints the idle memory and the peak growth of
#                           each; no figure unless each road ended failed with
#                           nothing kept and the server saw the client hang
#                           up on every endless answer; the figure is the
#                           largest growth, target 64 MB
#   large-file-peak         the peak memory growth while the editor opens an
#                           SRT file through the home window's "+" button
#                           (bench_editoropen, which checks every cue in the
#                           track), at 20 MB and 200 MB; "peer" is the file's
#                           size, target at most 3 times the file
#   update-silent-input     the update hosts accept and never answer (a small
#                           python server on 127.0.0.1 logs each request and
#                           keeps the connection open); from the home
#                           window's start, bench_updateinput queues a mouse
#                           move every 5 ms for 4 s, on X (Xvfb when there is
#                           no display); the figure is the longest wait of an
#                           event over the rounds, target 100 ms; no figure
#                           unless every event arrived, the check asked the
#                           first host once and was still waiting at the end
#   autosave-full-disk      the draft's autosave of 100,000 cues (and 10,000)
#                           while its folder fills (writes past half the
#                           draft's size fail) beside the same autosave with
#                           room (bench_autosavefull); no figure unless every
#                           failed autosave kept the old draft byte for byte
#                           and was reported, and every other wrote all cues
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_draftexports bench_reliability bench_editoropen bench_updateinput bench_autosavefull -j4 >/dev/null; }; then
  echo "the benchmark programs could not be built" >&2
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

# The memory figures take fewer rounds: each opens a 200 MB file.
few=${MEMORY_ROUNDS:-3}

# ---- endless-reply-peak ----
cat >"$work/endless.py" <<'PY'
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log = open(sys.argv[2], "a", buffering=1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/good/list.xml":
            base = "http://127.0.0.1:%d" % self.server.server_address[1]
            body = ('<?xml version="1.0" encoding="UTF-8"?><root><xmlversion>1</xmlversion><datalist>'
                    '<item><name>good</name><frameNum>1</frameNum><mustbe>1</mustbe>'
                    '<top>%s/endless/pic.png</top><thum>%s/endless/pic.png</thum></item>'
                    '</datalist></root>' % (base, base)).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if not self.path.startswith("/endless/"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.end_headers()
        piece = b"x" * 65536
        sent = 0
        try:
            while sent < 8 << 30:
                self.wfile.write(piece)
                sent += len(piece)
            log.write("%s never-closed %d\n" % (self.path, sent))
        except (BrokenPipeError, ConnectionResetError):
            log.write("%s hung-up %d\n" % (self.path, sent))

    do_POST = do_GET


ThreadingHTTPServer.daemon_threads = True
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/endless.py" "$work/port" "$work/served.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 50; i++)); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the endless server did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")"

growths=(); endless_ok=1; reason=
for ((r = 0; r < few; r++)); do
  : >"$work/served.log"
  if ! out=$("$build/bin/bench_reliability" endless "$base" 2>>"$work/log"); then
    endless_ok=0; reason="a road did not end failed, or the program died"
  fi
  echo "$out" | sed "s/^/round $((r + 1)): /"
  lines=$(echo "$out" | awk 'NF == 4' | wc -l)
  failed=$(echo "$out" | awk '$4 == 1' | wc -l)
  [ "$lines" -eq 3 ] && [ "$failed" -eq 3 ] || { endless_ok=0; reason="not every road ended failed"; }
  sleep 0.5
  # Every endless answer was cut off by the client.
  if grep -q never-closed "$work/served.log" || ! grep -q "^/endless/list.xml hung-up" "$work/served.log" \
     || ! grep -q "^/endless/pic.png hung-up" "$work/served.log" || ! grep -q "^/endless/a/" "$work/served.log"; then
    endless_ok=0; reason="the server did not see every endless answer refused"
  fi
  growths+=("$(echo "$out" | awk 'NF == 4 {if ($3 > m) m = $3} END {print m + 0}')")
done
endless=$(printf '%s\n' "${growths[@]}" | median)
kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null
trap 'rm -rf "$work"' EXIT

# ---- large-file-peak ----
# The format bench_editoropen checks: cue i (from 0) at i * step ms for 5/6
# of the step; a step of 60 ms keeps 1.4 million cues within a day.
make_srt() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, count, step = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(path, "w", encoding="utf-8", newline="\r\n") as f:
    for i in range(count):
        s = i * step
        f.write("%d\n%s --> %s\n第%d句字幕，这是一段用来测试的中文文本内容\nLine %d of the benchmark, plain Latin text here\n\n"
                % (i + 1, t(s), t(s + step * 5 // 6), i + 1, i + 1))
PY
}
declare -A peak size
large_ok=1
for n in 140000 1400000; do
  step=600; [ "$n" -gt 140000 ] && step=60
  make_srt "$work/large$n.srt" "$n" "$step" || { echo "could not write the input" >&2; exit 1; }
  size[$n]=$(awk -v b="$(stat -c %s "$work/large$n.srt")" 'BEGIN {printf "%.1f", b / 1048576}')
  mems=()
  for ((r = 0; r < few; r++)); do
    if ! out=$("$build/bin/bench_editoropen" "$work/large$n.srt" "$n" "$step" 2>>"$work/log"); then
      echo "bench_editoropen failed at $n cues" >&2
      large_ok=0
      continue
    fi
    read -r s m <<<"$out"
    echo "$n cues (${size[$n]} MB), round $((r + 1)): ${s}s peak growth ${m}MB"
    mems+=("$m")
  done
  [ "${#mems[@]}" -gt 0 ] || { echo "no measurement at $n cues" >&2; exit 1; }
  peak[$n]=$(printf '%s\n' "${mems[@]}" | median)
  rm -f "$work/large$n.srt"
done

if [ "$endless_ok" -eq 1 ]; then
  results+=("$(printf 'RESULT endless-reply-peak ours=%.1fMB peer=- ratio=- target=64MB %s' "$endless" "$(verdict "$endless" 64)")")
else
  results+=("$(printf 'RESULT endless-reply-peak ours=%.1fMB peer=- ratio=- target=64MB short (%s)' "$endless" "$reason")")
fi
for n in 140000 1400000; do
  r=$(ratio "${peak[$n]}" "${size[$n]}")
  v=$(verdict "$r" 3)
  [ "$large_ok" -eq 1 ] || v="short (a cue was missing or wrong)"
  label=large-file-peak; [ "$n" -eq 140000 ] && label=large-file-peak-20mb
  results+=("$(printf 'RESULT %s ours=%.1fMB peer=%sMB ratio=%s target=3.00 %s' "$label" "${peak[$n]}" "${size[$n]}" "$r" "$v")")
done

# ---- burnin-8k-peak ----
# A 5 s 7680x4320 burn-in with cues (bench_burnin --peak): the export's peak
# memory growth beside one frame's BGRA size; target at most 8 frames' worth.
# No figure unless the output holds every frame at the input's size.
burnin_peak() {
  local width=7680 height=4320 rate=25 seconds=5
  local clip="$work/8k.mp4" out="$work/8k_export.mp4" frames line grown took count size
  frames=$((rate * seconds))
  if ! cmake --build "$build" --target bench_burnin -j4 >/dev/null; then
    results+=("RESULT burnin-8k-peak ours=- peer=- ratio=- target=8.00 short (bench_burnin not built)")
    return
  fi
  if ! ffmpeg -hide_banner -loglevel error -y -f lavfi \
      -i "testsrc2=duration=$seconds:size=${width}x$height:rate=$rate" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"; then
    results+=("RESULT burnin-8k-peak ours=- peer=- ratio=- target=8.00 short (no 8K input)")
    return
  fi
  line=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_burnin" --peak "$clip" "$out" "$rate" 2>>"$work/log") || line=""
  read -r grown took <<<"$line"
  count=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$out" 2>/dev/null)
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$out" 2>/dev/null)
  local frame_mb peak_mb
  frame_mb=$(awk -v w="$width" -v h="$height" 'BEGIN {printf "%.1f", w * h * 4 / 1048576}')
  echo "8K burn-in: peak growth ${grown:-?} kB in ${took:-?} s; $count of $frames frames written at $size"
  if [ -z "$grown" ] || [ "$count" != "$frames" ] || [ "$size" != "${width}x$height" ]; then
    results+=("RESULT burnin-8k-peak ours=- peer=${frame_mb}MB ratio=- target=8.00 short (the export did not write every frame)")
    return
  fi
  peak_mb=$(awk -v k="$grown" 'BEGIN {printf "%.1f", k / 1024}')
  local q
  q=$(ratio "$peak_mb" "$frame_mb")
  results+=("$(printf 'RESULT burnin-8k-peak ours=%sMB peer=%sMB ratio=%s target=8.00 %s' \
    "$peak_mb" "$frame_mb" "$q" "$(verdict "$q" 8)")")
}
burnin_peak

# ---- update-silent-input ----
cat >"$work/silent.py" <<'PY'
import socket, sys, threading

log = open(sys.argv[2], "a", buffering=1)
held = []


def serve(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return
        data += piece
    log.write("%s\n" % data.split(b" ")[1].decode())
    held.append(conn)  # never answered, never closed


server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
with open(sys.argv[1], "w") as f:
    f.write(str(server.getsockname()[1]))
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
python3 "$work/silent.py" "$work/silent-port" "$work/silent.log" &
silent_pid=$!
trap 'kill "$silent_pid" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 50; i++)); do [ -s "$work/silent-port" ] && break; sleep 0.1; done
[ -s "$work/silent-port" ] || { echo "the silent server did not start" >&2; exit 1; }
silent_base="http://127.0.0.1:$(cat "$work/silent-port")"
mkdir -p "$work/runtime"; chmod 700 "$work/runtime"
x_env=(env QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 XDG_RUNTIME_DIR="$work/runtime")
on_x=("${x_env[@]}")
[ -n "${DISPLAY:-}" ] || on_x=(xvfb-run -a -s "-screen 0 1280x800x24" "${x_env[@]}")
waits=(); silent_ok=1; silent_reason=
for ((r = 0; r < few; r++)); do
  : >"$work/silent.log"
  read -r longest delivered queued still < <("${on_x[@]}" "$build/bin/bench_updateinput" "$silent_base" 4000 2>>"$work/log") ||
    { silent_ok=0; silent_reason="the program failed"; continue; }
  asked=$(grep -c . "$work/silent.log")
  first=$(grep -c '^/a/kelo/kelo_check_update.xml$' "$work/silent.log")
  echo "silent update hosts, round $((r + 1)): longest wait ${longest}ms, $delivered of $queued events,"     "still checking=$still, requests=$asked"
  [ "$queued" -ge 100 ] && [ "$delivered" -eq "$queued" ] || { silent_ok=0; silent_reason="not every event arrived"; }
  [ "$still" -eq 1 ] && [ "$asked" -eq 1 ] && [ "$first" -eq 1 ] ||
    { silent_ok=0; silent_reason="the check did not wait for the first host alone"; }
  waits+=("$longest")
done
kill "$silent_pid" 2>/dev/null; wait "$silent_pid" 2>/dev/null
trap 'rm -rf "$work"' EXIT
silent_wait=$(printf '%s\n' "${waits[@]:-0}" | sort -g | tail -1)
if [ "$silent_ok" -eq 1 ]; then
  results+=("$(printf 'RESULT update-silent-input ours=%dms peer=- ratio=- target=100ms %s' "$silent_wait" \
    "$(verdict "$silent_wait" 100)")")
else
  results+=("$(printf 'RESULT update-silent-input ours=%dms peer=- ratio=- target=100ms short (%s)' "$silent_wait" \
    "$silent_reason")")
fi
# ---- autosave-full-disk ----
autosave_full_disk() {
  local n src out failed written verified why q
  for n in 10000 100000; do
    src="$work/autosave$n.srt"
    make_srt "$src" "$n" 800 || { echo "could not write the autosave input" >&2; exit 1; }
    rm -rf "$work/autosave"; mkdir -p "$work/autosave"
    out=$("$build/bin/bench_autosavefull" "$src" "$n" "$work/autosave" "$rounds" 2>>"$work/log")
    read -r failed written verified why <<<"$out"
    echo "autosave of $n cues: on a full folder ${failed}ms, with room ${written}ms"
    label=autosave-full-disk; [ "$n" -eq 10000 ] && label=autosave-full-disk-10k
    if [ "${verified:-0}" != 1 ]; then
      results+=("RESULT $label ours=- peer=- ratio=- target=1.50 short (${why:-the benchmark did not run})")
    else
      q=$(ratio "$failed" "$written")
      results+=("$(printf 'RESULT %s ours=%.1fms peer=%.1fms ratio=%s target=1.50 %s' \
        "$label" "$failed" "$written" "$q" "$(verdict "$q" 1.50)")")
    fi
    rm -f "$src"
  done
}
autosave_full_disk

printf '%s\n' "${results[@]}"
