#!/usr/bin/env bash
# translate-2000: a 2,000-cue SRT through the translation job (200 batch
# requests) against a python3 fake service on 127.0.0.1 that answers every
# request after 50 ms; peer: curl --parallel with as many transfers at once
# as the global thread pool has threads, sending the same token request and
# the same 200 bodies. The floor 50 ms + ceil(200/P) x 50 ms is printed too.
# segment-files-N: load a JSON segment file with translations and an SRT of
# the same cues, save SRT, TXT, JSON and ASS in "原文在上"; peer: a python3
# reference writing each file as ours does (temporary file, fsync, rename).
# Both sides time their own work in-process.
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
bench_setup bench_translation 5

# ---------------------------------------------------------------- translate
cat > "$work/fake.py" <<'PY'
# The translation service: a token, then one JSON array per batch, each
# answer sent 50 ms after the request came. Counts the requests it answered.
import json, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

count = {"token": 0, "translate": 0, "texts": 0}
lock = threading.Lock()

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave at once, not held for the client's ACK.
    disable_nagle_algorithm = True
    def log_message(self, *args):
        pass
    def reply(self, status, body, kind):
        time.sleep(0.05)
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == "/translate/auth":
            with lock:
                count["token"] += 1
            self.reply(200, b"bench-token", "text/plain")
        elif self.path == "/count":
            body = json.dumps(count).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            self.reply(404, b"", "text/plain")
    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if not self.path.startswith("/translate?") or self.headers.get("authorization") != "Bearer bench-token":
            self.reply(400, b"{}", "application/json")
            return
        items = json.loads(data)
        out = [{"translations": [{"text": "en:" + i["Text"], "to": "en"}]} for i in items]
        with lock:
            count["translate"] += 1
            count["texts"] += len(items)
        self.reply(200, json.dumps(out, ensure_ascii=False).encode(), "application/json")

ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer.request_queue_size = 256
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY

cat > "$work/inputs.py" <<'PY'
# The 2,000-cue SRT and, for curl, the same 200 bodies the job sends: keys
# 1..2000 cut into runs of ten in their string order.
import json, sys
work, count = sys.argv[1], int(sys.argv[2])
def t(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
texts = {}
with open(work + "/in.srt", "w", encoding="utf-8") as f:
    for i in range(1, count + 1):
        texts[i] = "第%d句字幕 line %d of the benchmark" % (i, i)
        f.write("%d\n%s --> %s\n%s\n\n" % (i, t(i * 3000), t(i * 3000 + 2500), texts[i]))
keys = sorted((str(i) for i in range(1, count + 1)))
batches = [keys[i:i + 10] for i in range(0, len(keys), 10)]
for n, batch in enumerate(batches):
    with open("%s/body%d.json" % (work, n), "w", encoding="utf-8") as f:
        json.dump([{"Text": texts[int(k)]} for k in batch], f, ensure_ascii=False, indent=4)
print(len(batches))
PY

python3 "$work/fake.py" "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the fake service did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")"
batches=$(python3 "$work/inputs.py" "$work" 2000)
threads=$("$bench" threads) || { echo "bench_translation failed" >&2; exit 1; }
{
  for ((n = 0; n < batches; n++)); do
    echo "url = \"$base/translate?to=en&api-version=3.0\""
    echo "data-binary = \"@$work/body$n.json\""
    echo "header = \"Content-Type: application/json\""
    echo "header = \"authorization: Bearer bench-token\""
    echo "output = \"$work/peer$n.json\""
    [ "$n" -lt $((batches - 1)) ] && echo "next"
  done
} > "$work/curl.cfg"

counts() { curl -s "$base/count"; }
delta() { python3 -c "import json,sys; a=json.loads(sys.argv[1]); b=json.loads(sys.argv[2]); print(b['token']-a['token'], b['translate']-a['translate'], b['texts']-a['texts'])" "$1" "$2"; }

ours=(); peer=(); short=""
for ((r = 0; r < rounds; r++)); do
  before=$(counts)
  read -r o segs done_ < <("$bench" translate "$work/in.srt" "$base") || { echo "the translation job failed" >&2; exit 1; }
  read -r tok req txt < <(delta "$before" "$(counts)")
  if [ "$segs" != 2000 ] || [ "$done_" != 2000 ] || [ "$tok" != 1 ] || [ "$req" != "$batches" ] || [ "$txt" != 2000 ]; then
    short="ours did less: $segs segments, $done_ translated, $tok token and $req batch requests"
  fi
  rm -f "$work"/peer*.json
  before=$(counts)
  start=$(date +%s%N)
  curl -s -o /dev/null "$base/translate/auth" && curl -s -S --no-progress-meter --parallel --parallel-max "$threads" -K "$work/curl.cfg"
  p=$(awk -v n="$(( $(date +%s%N) - start ))" 'BEGIN {printf "%.1f", n / 1e6}')
  read -r tok req txt < <(delta "$before" "$(counts)")
  answered=$(python3 -c "import json,glob,sys; print(sum(len(json.load(open(f))) for f in glob.glob(sys.argv[1] + '/peer*.json')))" "$work")
  if [ "$tok" != 1 ] || [ "$req" != "$batches" ] || [ "$answered" != 2000 ]; then
    short="the peer did less: $tok token and $req batch requests, $answered answers"
  fi
  echo "round $((r + 1)): ours=${o}ms peer=${p}ms"
  ours+=("$o"); peer+=("$p")
done
kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; server_pid=

o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
floor=$(( 50 + (batches + threads - 1) / threads * 50 ))
echo "floor with P=$threads: ${floor}ms"
ratio=$(ratio "$o" "$p")
v=$(verdict "$ratio" 1.25)
[ -n "$short" ] && { echo "short: $short"; v=short; }
translate_line=$(printf 'RESULT translate-2000 ours=%.0fms peer=%.0fms ratio=%s target=1.25 %s' "$o" "$p" "$ratio" "$v")

# ------------------------------------------------------------ segment files
cat > "$work/segments.py" <<'PY'
# make <n> <folder>: a JSON segment file with translations and an SRT of the
# same cues. run <json> <srt> <folder>: the reference load and save; prints ms.
import json, os, re, sys, time

def srt_time(ms):
    ms = max(ms, 0)
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)

def ass_time(ms):
    ms = max(ms, 0)
    return "%d:%02d:%02d.%02d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000 // 10)

def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.rename(tmp, path)

BREAK = re.compile(r"\n\s*\n")
TIME = re.compile(r"(\d{2}):(\d{2}):(\d{1,2})[.,](\d{3})\s-->\s(\d{2}):(\d{2}):(\d{1,2})[.,](\d{3})")

def read_srt(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    segs = []
    for block in BREAK.split(text):
        lines = [l for l in block.split("\n") if l]
        if len(lines) < 3:
            continue
        m = TIME.search(lines[1])
        if not m:
            continue
        g = [int(x) for x in m.groups()]
        segs.append({"original_subtitle": " ".join(lines[2:]), "translated_subtitle": "",
                     "start_time": ((g[0] * 60 + g[1]) * 60 + g[2]) * 1000 + g[3],
                     "end_time": ((g[4] * 60 + g[5]) * 60 + g[6]) * 1000 + g[7]})
    return [s for s in sorted(segs, key=lambda s: s["start_time"]) if s["original_subtitle"].strip()]

def read_json(path):
    with open(path, encoding="utf-8") as f:
        obj = json.load(f)
    segs = []
    for key in sorted(obj, key=lambda k: int(k) if k.lstrip("-").isdigit() else 0):
        v = obj[key]
        segs.append({"original_subtitle": v.get("original_subtitle", ""),
                     "translated_subtitle": v.get("translated_subtitle", ""),
                     "start_time": v.get("start_time", 0), "end_time": v.get("end_time", 0)})
    return [s for s in sorted(segs, key=lambda s: s["start_time"]) if s["original_subtitle"].strip()]

def text(s):
    if s["translated_subtitle"]:
        return s["original_subtitle"] + "\n" + s["translated_subtitle"]
    return s["original_subtitle"]

STYLE = ("[V4+ Styles]\n"
         "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,Bold,Italic,"
         "Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,Alignment,MarginL,MarginR,"
         "MarginV,Encoding\n"
         "Style: Default,MicrosoftYaHei-Bold,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,"
         "2,0,2,10,10,15,1\n"
         "Style: Secondary,MicrosoftYaHei-Bold,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
         "1,2,0,2,10,10,15,1")

def save(segs, folder):
    out = []
    for n, s in enumerate(segs, 1):
        out.append("%d\n%s --> %s\n%s\n" % (n, srt_time(s["start_time"]), srt_time(s["end_time"]), text(s)))
    write(folder + "/peer.srt", "\n".join(out).encode())
    write(folder + "/peer.txt", "\n".join(text(s) for s in segs).encode())
    obj = {str(n): {"start_time": s["start_time"], "end_time": s["end_time"],
                    "original_subtitle": s["original_subtitle"], "translated_subtitle": s["translated_subtitle"]}
           for n, s in enumerate(segs, 1)}
    write(folder + "/peer.json", (json.dumps(obj, indent=4, ensure_ascii=False, sort_keys=True) + "\n").encode())
    ass = ["[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n\n", STYLE,
           "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"]
    for s in segs:
        a, b = ass_time(s["start_time"]), ass_time(s["end_time"])
        src = s["original_subtitle"].replace("\n", "\\N")
        if s["translated_subtitle"].strip():
            ass.append("Dialogue: 0,%s,%s,Secondary,,0,0,0,,%s\n" % (a, b, s["translated_subtitle"].replace("\n", "\\N")))
        ass.append("Dialogue: 0,%s,%s,Default,,0,0,0,,%s\n" % (a, b, src))
    write(folder + "/peer.ass", "".join(ass).encode())

if sys.argv[1] == "make":
    n, folder = int(sys.argv[2]), sys.argv[3]
    obj, srt = {}, []
    for i in range(1, n + 1):
        s, e = i * 2000, i * 2000 + 1500
        src = "第%d句字幕，这是一段中文 \"quoted\" text" % i
        obj[str(i)] = {"start_time": s, "end_time": e, "original_subtitle": src,
                       "translated_subtitle": "Line %d of the translation" % i}
        srt.append("%d\n%s --> %s\n%s\n" % (i, srt_time(s), srt_time(e), src))
    with open(folder + "/in.json", "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=4)
    with open(folder + "/in.srt", "w", encoding="utf-8") as f:
        f.write("\n".join(srt))
elif sys.argv[1] == "run":
    start = time.perf_counter()
    segs = read_json(sys.argv[2])
    cues = read_srt(sys.argv[3])
    save(segs, sys.argv[4])
    print("%.1f %d %d" % ((time.perf_counter() - start) * 1000, len(segs), len(cues)))
elif sys.argv[1] == "same-json":
    a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[2:4])
    print("yes" if a == b else "no")
PY

segment_lines=()
for n in 2000 50000; do
  dir="$work/seg$n"
  mkdir -p "$dir"
  python3 "$work/segments.py" make "$n" "$dir"
  ours=(); peer=(); short=""
  for ((r = 0; r < rounds; r++)); do
    rm -f "$dir"/ours.* "$dir"/peer.*
    read -r o js ss < <("$bench" segment-files "$dir/in.json" "$dir/in.srt" "$dir") || { echo "bench_translation failed" >&2; exit 1; }
    read -r p pjs pss < <(python3 "$work/segments.py" run "$dir/in.json" "$dir/in.srt" "$dir") || { echo "the reference failed" >&2; exit 1; }
    [ "$js" = "$n" ] && [ "$ss" = "$n" ] || short="ours loaded $js and $ss of $n segments"
    [ "$pjs" = "$n" ] && [ "$pss" = "$n" ] || short="the reference loaded $pjs and $pss of $n segments"
    for ext in srt txt ass; do
      cmp -s "$dir/ours.$ext" "$dir/peer.$ext" || short="the $ext files differ"
    done
    [ "$(python3 "$work/segments.py" same-json "$dir/ours.json" "$dir/peer.json")" = yes ] || short="the JSON files differ"
    echo "segment-files-$n round $((r + 1)): ours=${o}ms peer=${p}ms"
    ours+=("$o"); peer+=("$p")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  p=$(printf '%s\n' "${peer[@]}" | median)
  ratio=$(ratio "$o" "$p")
  v=$(verdict "$ratio" 0.50)
  [ -n "$short" ] && { echo "short: $short"; v=short; }
  segment_lines+=("$(printf 'RESULT segment-files-%d ours=%.0fms peer=%.0fms ratio=%s target=0.50 %s' "$n" "$o" "$p" "$ratio" "$v")")
done

echo "$translate_line"
printf '%s\n' "${segment_lines[@]}"
