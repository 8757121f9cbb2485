#!/usr/bin/env bash
# moban-catalogue-N: parse a catalogue of N items, hand it to the shared list
# and lay the grid out, against python3's xml.etree parsing the same bytes
# into a dict per item; both timed in-process (median of the rounds), warm:
# each process parses the catalogue many times.
# moban-catalogue-cold-N: the same, one round in a fresh process each side
# (what a user gets at start: nothing of the parse in the caches yet), both
# timed in-process; the median of several fresh processes.
# moban-pictures-N: the picture stage of that catalogue into an empty folder,
# six at once, each checked and written atomically, against curl --parallel
# --parallel-max 6 fetching the same addresses; both timed as whole
# processes. The server (bench/mobanserver.py) answers each request after
# 20 ms. The one-at-a-time stage is printed as a reference.
set -u
cd "$(dirname "$0")/.."
source bench/common.sh
bench_setup bench_moban 3
now() { date +%s%N; }

python3 bench/mobanserver.py "$work/site" "$work/port" >/dev/null 2>&1 &
server_pid=$!
mkdir -p "$work/site/p"
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the template server did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")"

# Catalogue of N items: each frame 1 with its own 8 KB thumbnail and one of
# 20 shared top pictures; the pictures themselves are random-pixel PNGs.
python3 - "$work/site" "$base" 2000 200 <<'PY'
import os, random, struct, sys, zlib
site, base = sys.argv[1], sys.argv[2]
random.seed(7)
def png(path, w, h):
    raw = b"".join(b"\0" + bytes(random.getrandbits(8) for _ in range(w * 3)) for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
for i in range(2000):
    png(os.path.join(site, "p", "th%d.png" % i), 52, 52)
for i in range(20):
    png(os.path.join(site, "p", "top%d.png" % i), 52, 52)
fields = ("<width>1920</width><height>200</height><isZoom>1</isZoom><startx>0</startx><starty>40</starty>"
          "<subwidth>1600</subwidth><subheight>80</subheight><mustbe>0</mustbe>"
          "<fontcolorred>255</fontcolorred><fontcolorgreen>255</fontcolorgreen><fontcolorblue>255</fontcolorblue>"
          "<fontcoloralpha>255</fontcoloralpha><outlineflag>1</outlineflag><outlinecolorred>0</outlinecolorred>"
          "<outlinecolorgreen>110</outlinecolorgreen><outlinecolorblue>255</outlinecolorblue>"
          "<outlinecoloralpha>255</outlinecoloralpha><outlinewidth>4</outlinewidth><yinyingflag>0</yinyingflag>"
          "<yinyingcolorred>0</yinyingcolorred><yinyingcolorgreen>0</yinyingcolorgreen>"
          "<yinyingcolorblue>0</yinyingcolorblue><yinyingcoloralpha>205</yinyingcoloralpha>"
          "<yinyingmuohu>85</yinyingmuohu><yinyingjuli>5</yinyingjuli><yinyingjiaodu>45</yinyingjiaodu>")
for n in map(int, sys.argv[3:]):
    items = []
    for i in range(n):
        items.append("<item><name>模板 %d</name><itemversion>1.%d</itemversion><typenum>%d</typenum>"
                     "<frameNum>1</frameNum><top>%s/p/top%d.png</top><thum>%s/p/th%d.png</thum>%s"
                     "<left></left><right></right><bottom></bottom><center></center></item>"
                     % (i, i, i % 5, base, i % 20, base, i, fields))
    with open(os.path.join(site, "list%d.xml" % n), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><root><xmlversion>1</xmlversion>'
                "<softversion>1</softversion><datalist>" + "".join(items) + "</datalist></root>")
    with open(os.path.join(site, "urls%d.txt" % n), "w") as f:
        names = ["top%d.png" % (i % 20) for i in range(min(n, 20))] + ["th%d.png" % i for i in range(n)]
        for name in names:
            f.write('url = "%s/p/%s"\noutput = "%s"\n' % (base, name, name))
PY

# The peer: python's xml.etree parses the bytes into a dict per item; prints
# the median of its rounds and the items of the last.
peer_py=$(cat <<'PY'
import sys, time, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
times = []
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    root = ET.fromstring(data)
    items = [{c.tag: (c.text or "") for c in item} for dl in root.findall("datalist") for item in dl.findall("item")]
    times.append((time.perf_counter() - t) * 1000)
times.sort()
print("peer_ms %.3f" % times[len(times) // 2])
print("items %d" % len(items))
PY
)

results=()
for n in 200 2000; do
  xml="$work/site/list$n.xml"
  # ---------------------------------------------------------------- catalogue
  out=$("$bench" catalogue "$xml" "$((rounds * 3))" 2>/dev/null)
  ours=$(awk '/^catalogue_ms/ {print $2}' <<<"$out")
  records=$(awk '/^records/ {print $2}' <<<"$out")
  peer_out=$(python3 - "$xml" "$((rounds * 3))" <<<"$peer_py")
  peer=$(awk '/^peer_ms/ {print $2}' <<<"$peer_out")
  items=$(awk '/^items/ {print $2}' <<<"$peer_out")
  r=$(ratio "$ours" "$peer")
  if [ "$records" = "$n" ] && [ "$items" = "$n" ]; then v=$(verdict "$r" 2.0); else v="short (records $records, items $items of $n)"; fi
  results+=("RESULT moban-catalogue-$n ours=${ours}ms peer=${peer}ms ratio=$r target=2.00 $v")

  # ---------------------------------------------------------------- cold
  cold_o=(); cold_p=(); why=""
  for round in $(seq "$((rounds * 2 + 1))"); do
    out=$("$bench" catalogue "$xml" 1 2>/dev/null)
    cold_o+=("$(awk '/^catalogue_ms/ {print $2}' <<<"$out")")
    records=$(awk '/^records/ {print $2}' <<<"$out")
    peer_out=$(python3 - "$xml" 1 <<<"$peer_py")
    cold_p+=("$(awk '/^peer_ms/ {print $2}' <<<"$peer_out")")
    items=$(awk '/^items/ {print $2}' <<<"$peer_out")
    [ "$records" = "$n" ] && [ "$items" = "$n" ] || why="short (records $records, items $items of $n)"
  done
  ours=$(printf '%s\n' "${cold_o[@]}" | median)
  peer=$(printf '%s\n' "${cold_p[@]}" | median)
  results+=("RESULT moban-catalogue-cold-$n ours=${ours}ms peer=${peer}ms ratio=$(ratio "$ours" "$peer") target=- ${why:-(reported)}")

  # ---------------------------------------------------------------- pictures
  want=$(( n < 20 ? n * 2 : n + 20 ))
  ours_t=(); peer_t=(); why=""
  for round in $(seq "$rounds"); do
    rm -rf "$work/ours" "$work/peer"; mkdir -p "$work/ours" "$work/peer"
    t0=$(now); out=$("$bench" pictures "$xml" "$work/ours" 2>/dev/null); t1=$(now)
    written=$(awk '/^written/ {print $2}' <<<"$out")
    ours_t+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')")
    t0=$(now); (cd "$work/peer" && curl -s --no-progress-meter --fail --parallel --parallel-max 6 -K "$work/site/urls$n.txt" 2>/dev/null); t1=$(now)
    peer_t+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')")
    got_ours=$(find "$work/ours" -type f -size +0 | wc -l)
    got_peer=$(find "$work/peer" -type f -size +0 | wc -l)
    sum_ours=$(cd "$work/ours" && for f in $(ls | sort); do cat "$f"; done | sha1sum | cut -d' ' -f1)
    sum_peer=$(cd "$work/peer" && for f in $(ls | sort); do cat "$f"; done | sha1sum | cut -d' ' -f1)
    if [ "$written" != "$want" ] || [ "$got_ours" != "$want" ] || [ "$got_peer" != "$want" ] || [ "$sum_ours" != "$sum_peer" ]; then
      why="short (ours wrote $written/$got_ours, curl $got_peer of $want, same bytes: $([ "$sum_ours" = "$sum_peer" ] && echo yes || echo no))"
    fi
  done
  ours=$(printf '%s\n' "${ours_t[@]}" | median)
  peer=$(printf '%s\n' "${peer_t[@]}" | median)
  r=$(ratio "$ours" "$peer")
  v=${why:-$(verdict "$r" 1.15)}
  results+=("RESULT moban-pictures-$n ours=${ours}s peer=${peer}s ratio=$r target=1.15 $v")
done

# The one-at-a-time stage, as a reference (REFERENCE=0 leaves it out).
[ "${REFERENCE:-1}" = 1 ] || { printf '%s\n' "${results[@]}"; exit 0; }
rm -rf "$work/ours"; mkdir -p "$work/ours"
t0=$(now); out=$("$bench" pictures "$work/site/list2000.xml" "$work/ours" serial 2>/dev/null); t1=$(now)
echo "reference moban-pictures-2000 one at a time: $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')s, $(awk '/^written/ {print $2}' <<<"$out") files"
printf '%s\n' "${results[@]}"
exit 0
