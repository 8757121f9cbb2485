#!/usr/bin/env bash
# recognition-cues: a generated recognition result (2,000 sentences, 24,000
# words, two thirds of the sentences CJK) read, parsed, cut into lines and
# written as SRT text, as the recognition job does; peer: a python3 reference
# of the same rules, whose SRT must match ours byte for byte. Both time their
# own work in-process (ours with its libraries bound at start, which is
# start-up, not work), and both write through a flushed temporary file. Also
# at a tenth of the size.
# storage-upload: 100 MB through the storage client to a python3 fake storage
# on 127.0.0.1 that reads in 1 MiB pieces, checks the signature and hashes the
# body; peer: curl -T with the same signed headers. Both timed in-process:
# ours around the upload call, curl by its own time_total (start-up left
# out on both sides). storage-upload-memory: the upload's peak resident
# growth.
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
bench_setup bench_recognition 5

# --------------------------------------------------------------------- cues
cat > "$work/cues.py" <<'PY'
# make <sentences> <file>: a recognition result. run <file> <out.srt>: the
# reference reading, cutting and writing; prints "<ms> <cues>".
import json, os, random, sys, time

CUT = {",", "，", ";", "；", "。", "!", "！", "?", "？"}
END = set(",，;；。!！?？:：.")
LATEST = 99 * 3600000 + 59 * 60000 + 59999

def one_line(v):
    if not isinstance(v, str):
        return ""
    for c in "\n\r\t\u2028\u2029":
        v = v.replace(c, " ")
    return "".join(c for c in v if ord(c) >= 0x20 and ord(c) != 0x7F).strip()

def time_of(v):
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not v > 0:
        return 0
    return LATEST if v >= LATEST else int(v)

def has_han(t):
    return any(0x4E00 <= ord(c) <= 0x9FFF for c in t)

def wide_mark(c):
    return (0x3000 <= c <= 0x303F or 0xFF00 <= c <= 0xFF65 or c in (0x30FB, 0x201C, 0x201D, 0x2018, 0x2019))

def kana(c):
    return 0x3040 <= c <= 0x30FF or 0x31F0 <= c <= 0x31FF

def han_or_kana(c):
    return (kana(c) or 0x3400 <= c <= 0x4DBF or 0x4E00 <= c <= 0x9FFF or 0xF900 <= c <= 0xFAFF
            or 0x20000 <= c <= 0x2FA1F)

def srt_time(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)

def cues(sentence):
    words = []
    for w in sentence.get("words", []) if isinstance(sentence.get("words"), list) else []:
        w = w if isinstance(w, dict) else {}
        words.append((one_line(w.get("text")), one_line(w.get("punctuation")),
                      time_of(w.get("begin_time")), time_of(w.get("end_time"))))
    out, line, count, start = [], "", 0, -1
    last = len(words) - 1
    i = 0
    while i <= last:
        text, mark, begin, end = words[i]
        if start < 0:
            start = begin
        before, count_before = line, count
        if text:
            count += 1
            line += text + mark
            if i != last:
                n = i + 1
                while n <= last and not words[n][0]:
                    n += 1
                left_end = ord((mark or text)[-1])
                right_start = ord(words[n][0][0]) if n <= last else 0
                if not (has_han(text) or wide_mark(left_end) or wide_mark(right_start)
                        or (kana(left_end) and han_or_kana(right_start))):
                    line += " "
        cut, take_back = True, False
        if text and mark in CUT:
            pass
        elif end - start >= 4000 and count > 1:
            take_back = i != last
        elif count > 25:
            take_back = i != last
        elif i != last:
            cut = False
        if cut:
            line_end = end
            if take_back:
                line, count = before, count_before
                line_end = words[i - 1][3] if i > 0 else end
            t = line.strip()
            while t and t[-1] in END:
                t = t[:-1].strip()
            if t:
                out.append((start, line_end, t))
            line, count, start = "", 0, -1
            if take_back:
                i -= 1
        i += 1
    return out

if sys.argv[1] == "make":
    n, path = int(sys.argv[2]), sys.argv[3]
    rng = random.Random(7)
    han = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质"
    latin = "the of and to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other about out many then them these so some her would make like him into time has look two more write go see number no way could people my than first water been call who oil its now find long down day did get come made may part".split()
    sentences, t = [], 0
    for s in range(n):
        cjk = s % 3 != 2
        words = []
        for k in range(12):
            text = "".join(rng.choice(han) for _ in range(rng.randint(1, 3))) if cjk else rng.choice(latin)
            d = rng.randint(150, 520)
            mark = ""
            if k == 11:
                mark = "。" if cjk else rng.choice([".", ". ", "?"])
            elif rng.random() < 0.12:
                mark = "，" if cjk else rng.choice([",", ", "])
            words.append({"begin_time": t, "end_time": t + d, "text": text, "punctuation": mark})
            t += d
        t += rng.randint(200, 900)
        sentences.append({"begin_time": words[0]["begin_time"], "end_time": words[-1]["end_time"],
                          "text": "".join(w["text"] + w["punctuation"] for w in words), "sentence_id": s + 1,
                          "words": words})
    result = {"file_url": "https://bucket.example/audio.mp3",
              "properties": {"audio_format": "mp3", "channels": [0], "original_sampling_rate": 44100,
                             "original_duration_in_milliseconds": t},
              "transcripts": [{"channel_id": 0, "content_duration_in_milliseconds": t,
                               "text": "".join(s["text"] for s in sentences), "sentences": sentences}]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(result, f, indent=2, ensure_ascii=False)
elif sys.argv[1] == "run":
    start = time.perf_counter()
    with open(sys.argv[2], encoding="utf-8") as f:
        result = json.load(f)
    blocks = []
    for transcript in result["transcripts"]:
        for sentence in transcript.get("sentences", []):
            for (b, e, t) in cues(sentence):
                blocks.append("%d\n%s --> %s\n%s\n" % (len(blocks) + 1, srt_time(b), srt_time(e), t))
    # Written as the job writes it: a temporary file, flushed to disk, renamed.
    tmp = sys.argv[3] + ".tmp"
    with open(tmp, "wb") as f:
        f.write("\n".join(blocks).encode("utf-8"))
        f.flush()
        os.fsync(f.fileno())
    os.rename(tmp, sys.argv[3])
    print("%.1f %d" % ((time.perf_counter() - start) * 1000, len(blocks)))
PY

cue_lines=()
for n in 200 2000; do
  python3 "$work/cues.py" make "$n" "$work/result$n.json"
  echo "result of $n sentences: $(stat -c %s "$work/result$n.json") bytes"
  ours=(); peer=(); short=""
  for ((r = 0; r < rounds; r++)); do
    read -r o oc < <(LD_BIND_NOW=1 "$bench" cues "$work/result$n.json" "$work/ours$n.srt") || { echo "bench_recognition failed" >&2; exit 1; }
    read -r p pc < <(python3 "$work/cues.py" run "$work/result$n.json" "$work/peer$n.srt") || { echo "the reference failed" >&2; exit 1; }
    [ "$oc" = "$pc" ] && [ "$oc" -ge "$n" ] || short="ours wrote $oc cues, the reference $pc"
    cmp -s "$work/ours$n.srt" "$work/peer$n.srt" || short="the SRT files differ"
    echo "recognition-cues $n round $((r + 1)): ours=${o}ms peer=${p}ms cues=$oc"
    ours+=("$o"); peer+=("$p")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  p=$(printf '%s\n' "${peer[@]}" | median)
  ratio=$(ratio "$o" "$p")
  v=$(verdict "$ratio" 0.50)
  [ -n "$short" ] && { echo "short: $short"; v=short; }
  name=recognition-cues
  [ "$n" = 200 ] && name=recognition-cues-200
  cue_lines+=("$(printf 'RESULT %s ours=%.1fms peer=%.1fms ratio=%s target=0.50 %s' "$name" "$o" "$p" "$ratio" "$v")")
done

# ------------------------------------------------------------------- upload
cat > "$work/storage.py" <<'PY'
# The object storage: PUT reads the body in 1 MiB pieces, hashes it and
# checks the signature; GET /last tells what the last PUT stored.
import base64, hashlib, hmac, json, sys, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KEY_ID, SECRET, BUCKET = "bench-id", b"bench-secret", "bench-bucket"
last = {}

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_PUT(self):
        key = urllib.parse.unquote(self.path[1:])
        text = "PUT\n\n%s\n%s\n/%s/%s" % (self.headers.get("Content-Type", ""), self.headers.get("Date", ""), BUCKET, key)
        sig = base64.b64encode(hmac.new(SECRET, text.encode(), hashlib.sha1).digest()).decode()
        length = int(self.headers.get("Content-Length", "0"))
        sha, left = hashlib.sha1(), length
        while left > 0:
            piece = self.rfile.read(min(left, 1 << 20))
            if not piece:
                break
            sha.update(piece)
            left -= len(piece)
        ok = self.headers.get("Authorization") == "OSS %s:%s" % (KEY_ID, sig)
        last.clear()
        last.update({"size": length - left, "sha1": sha.hexdigest(), "signed": ok})
        self.answer(200 if ok and left == 0 else 403)
    def do_GET(self):
        self.answer(200, json.dumps(last).encode())

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY

python3 "$work/storage.py" "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the fake storage did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")"
head -c $((100 * 1024 * 1024)) /dev/urandom > "$work/audio.mp3"
size=$(stat -c %s "$work/audio.mp3")
sha=$(sha1sum "$work/audio.mp3" | cut -d' ' -f1)
stored() { curl -s "$base/last" | python3 -c "import json,sys; d=json.load(sys.stdin); print(d.get('size'), d.get('sha1'), d.get('signed'))"; }

ours=(); peer=(); growth=(); short=""
for ((r = 0; r < rounds; r++)); do
  read -r ok o kib < <("$bench" upload "$work/audio.mp3" "$base" bench-bucket bench-id bench-secret 2>/dev/null) || { echo "our upload failed" >&2; exit 1; }
  [ "$(stored)" = "$size $sha True" ] || short="our upload was not stored whole and signed"
  date_h=$(LC_ALL=C date -u '+%a, %d %b %Y %H:%M:%S GMT')
  sig=$(python3 -c "import base64,hashlib,hmac,sys; print(base64.b64encode(hmac.new(b'bench-secret', ('PUT\n\naudio/mpeg\n' + sys.argv[1] + '\n/bench-bucket/audio.mp3').encode(), hashlib.sha1).digest()).decode())" "$date_h")
  t=$(curl -s -S -o /dev/null -w '%{time_total}' -T "$work/audio.mp3" -H "Expect:" -H "Date: $date_h" \
    -H "Content-Type: audio/mpeg" -H "Authorization: OSS bench-id:$sig" "$base/audio.mp3") || { echo "curl failed" >&2; exit 1; }
  p=$(awk -v s="$t" 'BEGIN {printf "%.1f", s * 1000}')
  [ "$(stored)" = "$size $sha True" ] || short="the peer's upload was not stored whole and signed"
  echo "storage-upload round $((r + 1)): ours=${o}ms peer=${p}ms growth=${kib}KiB"
  ours+=("$o"); peer+=("$p"); growth+=("$kib")
done
o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
g=$(printf '%s\n' "${growth[@]}" | sort -g | tail -1)
ratio=$(ratio "$o" "$p")
v=$(verdict "$ratio" 1.50)
gm=$(awk -v k="$g" 'BEGIN {printf "%.1f", k / 1024}')
gv=$(awk -v m="$gm" 'BEGIN {print (m < 16) ? "ok" : "short"}')
[ -n "$short" ] && { echo "short: $short"; v=short; gv=short; }

printf '%s\n' "${cue_lines[@]}"
printf 'RESULT storage-upload ours=%.0fms peer=%.0fms ratio=%s target=1.50 %s\n' "$o" "$p" "$ratio" "$v"
printf 'RESULT storage-upload-memory ours=%sMB peer=- ratio=- target=16MB %s\n' "$gm" "$gv"
