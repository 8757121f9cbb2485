#!/usr/bin/env bash
# Downloads a random installer announced with its MD5 in an update
# description, served by python's http.server on 127.0.0.1, against a peer
# that streams too: `curl -s URL | tee f | md5sum`, one pipe that writes the
# file and hashes it as the bytes arrive. Ours is bench_update, the update
# dialog's road from "立即升级" to the verified, started installer. Both are
# timed with their start-up taken out: ours in-process from the click (the
# program's start-up, which loads the whole library, is not the download's),
# the peer's pipe minus the same pipe on an empty file. The whole
# process times are printed beside. Sizes: 20 MB and 200 MB.
# Neither side syncs its file to the disk (the program keeps the installer
# as a cache, unsynced), so neither may pay for bytes the other wrote: the
# served installer is synced before the rounds, and each side's file is
# removed as soon as it is checked, before its dirty pages reach the disk
# while the other side runs.
set -u
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target bench_update -j3 >/dev/null; }; then
  echo "bench_update could not be built" >&2
  exit 1
fi
curl=$(command -v curl) || { echo "curl is not installed" >&2; exit 1; }
python=$(command -v python3) || { echo "python3 is not installed" >&2; exit 1; }

port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/site/a/kelo" "$work/site/dl"
"$python" -m http.server --bind 127.0.0.1 --directory "$work/site" "$port" >/dev/null 2>&1 &
server=$!
base="http://127.0.0.1:$port"
for ((i = 0; i < 50; i++)); do
  "$curl" -s -o /dev/null "$base/" && break
  sleep 0.1
done

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The peer: the file written and hashed in one pipe; prints the hash.
peer_pipe() ( # url file
  set -o pipefail
  "$curl" -s "$1" | tee "$2" | md5sum | cut -d' ' -f1
)

# The peer's start-up: the same pipe on an empty file.
: > "$work/site/dl/empty"
startups=()
for ((r = 0; r < 5; r++)); do
  start=$(now_ms)
  peer_pipe "$base/dl/empty" "$work/empty" >/dev/null
  startups+=("$(( $(now_ms) - start ))")
done
peer_startup=$(printf '%s\n' "${startups[@]}" | median)
echo "peer start-up: ${peer_startup}ms"

results=()
for mb in 20 200; do
  installer="$work/site/dl/caplume_3.5.40_amd64.deb"
  head -c "$((mb * 1000 * 1000))" /dev/urandom > "$installer"
  sync "$installer"
  size=$(stat -c %s "$installer")
  sum=$(md5sum "$installer" | cut -d' ' -f1)
  cat > "$work/site/a/kelo/kelo_check_update.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Update><Platform Name="Linux" LastVersion="3.5.40">
<Version Ver="3.5.40" ReleaseDate="2026-12-01" DLURL="$base/dl/caplume_3.5.40_amd64.deb" DLMD5="$sum"><Line Info="bench"/></Version>
</Platform></Update>
XML
  ours=(); peer=(); memory=()
  for ((r = 0; r < rounds; r++)); do
    export XDG_CACHE_HOME="$work/cache"
    rm -rf "$work/cache"
    start=$(now_ms)
    out=$("$build/bin/bench_update" "$base" 2>/dev/null) || { echo "bench_update failed" >&2; exit 1; }
    o=$(( $(now_ms) - start ))
    got_md5=$(sed -n 's/.*md5=\([0-9a-f]*\).*/\1/p' <<<"$out")
    got_size=$(sed -n 's/.*size=\([0-9]*\).*/\1/p' <<<"$out")
    if [ "$got_md5" != "$sum" ] || [ "$got_size" != "$size" ]; then
      echo "RESULT update-download-${mb}mb ours=- peer=- ratio=- target=1.20 short (ours started md5=$got_md5 size=$got_size)"
      exit 1
    fi
    m=$(sed -n 's/.*peak_growth_kb=\([-0-9]*\).*/\1/p' <<<"$out")
    d=$(sed -n 's/.*download_ms=\([0-9]*\).*/\1/p' <<<"$out")
    rm -rf "$work/cache"

    start=$(now_ms)
    peer_md5=$(peer_pipe "$base/dl/caplume_3.5.40_amd64.deb" "$work/peer.deb") || { echo "the peer's pipe failed" >&2; exit 1; }
    pw=$(( $(now_ms) - start ))
    # The file it wrote is the installer too.
    if [ "$(stat -c %s "$work/peer.deb")" != "$size" ]; then
      peer_md5="wrote $(stat -c %s "$work/peer.deb") bytes"
    fi
    rm -f "$work/peer.deb"
    p=$(( pw - peer_startup ))
    if [ "$peer_md5" != "$sum" ]; then
      echo "RESULT update-download-${mb}mb ours=- peer=- ratio=- target=1.20 short (peer md5=$peer_md5)"
      exit 1
    fi
    echo "${mb} MB round $((r + 1)): ours=${d}ms (whole process ${o}ms) peer=${p}ms (whole pipe ${pw}ms)" \
      "peak-growth=$((m / 1024))MB"
    ours+=("$d"); peer+=("$p"); memory+=("$m")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  p=$(printf '%s\n' "${peer[@]}" | median)
  m=$(printf '%s\n' "${memory[@]}" | sort -g | tail -1)
  ratio=$(awk -v a="$o" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
  verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.20) ? "ok" : "short"}')
  results+=("$(printf 'RESULT update-download-%smb ours=%.2fs peer=%.2fs ratio=%s target=1.20 %s' \
    "$mb" "$(awk -v x="$o" 'BEGIN {print x / 1000}')" "$(awk -v x="$p" 'BEGIN {print x / 1000}')" "$ratio" "$verdict")")
  if [ "$mb" = 200 ]; then
    mverdict=$(awk -v x="$m" 'BEGIN {print (x <= 64 * 1024) ? "ok" : "short"}')
    results+=("$(printf 'RESULT update-download-memory ours=%.1fMB peer=- ratio=- target=64MB %s' \
      "$(awk -v x="$m" 'BEGIN {print x / 1024}')" "$mverdict")")
  fi
done
rm -f "$work/site/dl/caplume_3.5.40_amd64.deb"
printf '%s\n' "${results[@]}"
