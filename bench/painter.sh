#!/usr/bin/env bash
# The subtitle painter on the roads the program takes:
#   cue-render-1080p: 500 different two-language cues (Chinese over
#     English, outline and shadow), each shown once by the overlay window
#     at 1920 x 1080 (a 1080p video at display scale 1), mean time per cue;
#     peer: libass (bench/peer_libass_render) with one renderer set up once,
#     the same font file and no system font look-up, the same 500 cues as
#     events at separate times, one ass_render_frame each, its glyph images
#     blended into a 1920 x 1080 RGBA picture. Both are timed in-process
#     round the render only; set-up is not timed on either side. libass's
#     font size is set so that its capital letters are as tall as ours
#     (within 5 %), its outline is 3 px (ours a 6 px pen, 3 px outside the
#     glyphs), its shadow 3 px down and right (ours 5 px at 45 degrees).
#     Printed beside it: the first cue (cold caches) and our glyph cache's
#     memory.
#   cue-render-realtext-1080p: the same on 500 cues of real text: Chinese
#     lines whose characters follow a Zipf law over the 3,755 common
#     characters (GB2312 level 1, decoded from GB18030; at least 1,500
#     distinct characters over the 500) over English lines with digits and
#     times; the glyph cache cold at the start, the first cue included.
#     Printed beside it: each side's first and slowest cue (each cue's
#     least time over the rounds, the largest of those).
#   cue-change-x-1080p: those real-text cues shown on X as the player shows
#     them (the overlay window cut by its mask when no compositor runs, under
#     Xvfb when there is no display), each timed from setText until the
#     events that follow are handled and the X server has answered; the
#     figure is the slowest cue, the first included (each cue's least time
#     over the rounds, the largest of those); target under one frame at
#     60 Hz. No peer.
#   painter-burnin-path-1080p: the burn-in's painter on NV12 encoder frames
#     for one two-line cue with outline, blurred shadow and border picture
#     (its layer rendered and turned into premultiplied Y, U and V at its
#     first frame, then blended into the frame's planes on every frame), per frame
#     over the 90 frames a 3-second cue covers at 30 fps; no peer.
# Each figure is the median of nine runs; the cue figure's ratio is the
# median of each run's ratio, ours and libass timed back to back, so load
# that comes and goes on the machine touches both alike. Every picture must
# hold the text's pixels on both sides, or the figure is "short".
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j4 --target bench_painter >/dev/null; }; then
    echo "painter.sh: build failed" >&2
    exit 1
fi
if ! cmake --build "$BUILD" -j4 --target peer_libass_render >/dev/null 2>&1; then
    echo "painter.sh: the libass peer could not be built (is libass-dev installed?)" >&2
    exit 1
fi
command -v python3 >/dev/null || { echo "painter.sh: python3 is not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ours="$BUILD/bin/bench_painter"
peer="$BUILD/bin/peer_libass_render"
font="$BUILD/bin/font/zh-hans.ttf"
family=$(fc-scan --format '%{family[0]}\n' "$font" 2>/dev/null | head -n 1)
[ -n "$family" ] || { echo "painter.sh: cannot read the font's family" >&2; exit 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The slowest cue of a side: each cue's least time over the rounds (every
# round is a fresh process, so each pays the same cold caches; a cue that
# was only slow when the machine was busy elsewhere does not count), the
# largest of those. Fails unless every round timed 500 cues.
slowest() {
    local files=("$work/$1".*) f
    for f in "${files[@]}"; do [ "$(wc -l < "$f")" = 500 ] || return 1; done
    paste "${files[@]}" | awk '{ m = $1; for (i = 2; i <= NF; ++i) if ($i < m) m = $i; if (m > w) w = m } END { printf "%.4f", w }'
}

# 500 different cues in the manner of dialogue: words drawn from a small
# vocabulary on each side, "\n" between the languages.
python3 - "$work/cues.txt" <<'PY'
import random, sys
random.seed(34)
zh = ("我们 你们 他们 今天 明天 昨天 时候 知道 觉得 因为 所以 但是 如果 已经 还是 现在 这个 那个 什么 怎么 为什么 "
      "一起 没有 可以 应该 需要 喜欢 朋友 家里 工作 学校 老师 学生 城市 电影 音乐 故事 世界 问题 办法 地方 东西 事情 "
      "时间 生活 孩子 妈妈 爸爸 医生 警察 晚上 早上 下午 天气 下雨 回家 吃饭 睡觉 开始 结束 等待 相信 记得 忘记 希望 "
      "害怕 高兴 难过 真的 一定 马上 终于 突然 慢慢 再见 谢谢 对不起 没关系 小心 快点 出去 进来 电话 消息 秘密 计划 "
      "机会 未来 过去 历史 国家 河流 山上 大海 火车 飞机 汽车 道路 窗户 房间 门口 钥匙 书本 报纸 新闻").split()
en = ("we you they today tomorrow yesterday time know think because so but if already still now this that what how "
      "why together nothing can should need like friend home work school teacher student city movie music story world "
      "problem way place thing life child mother father doctor police night morning afternoon weather rain eat sleep "
      "begin end wait believe remember forget hope afraid happy sad really surely soon finally suddenly slowly goodbye "
      "thanks sorry careful hurry outside inside phone message secret plan chance future past history country river "
      "mountain sea train plane car road window room door key book paper news").split()
seen, out = set(), []
while len(out) < 500:
    a = "".join(random.choice(zh) for _ in range(random.randint(4, 8)))
    b = " ".join(random.choice(en) for _ in range(random.randint(5, 9)))
    t = a + "\\n" + b[0].upper() + b[1:] + random.choice(".?!")
    if t not in seen:
        seen.add(t)
        out.append(t)
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
count=$(wc -l < "$work/cues.txt")
[ "$count" = 500 ] || { echo "painter.sh: made $count cues, not 500" >&2; exit 1; }

# 500 cues of real text: Zipf's law over the level-1 characters of GB2312,
# which come roughly from the most to the least common; prints how many
# distinct characters the cues hold.
distinct=$(python3 - "$work/real.txt" <<'PY'
import bisect, random, sys
han = [bytes([row, col]).decode("gb18030") for row in range(0xB0, 0xD8) for col in range(0xA1, 0xFF)
       if not (row == 0xD7 and col > 0xF9)]
assert len(han) == 3755
rnd = random.Random(38)
cum, total = [], 0.0
for k in range(1, len(han) + 1):
    total += 1.0 / k ** 0.9
    cum.append(total)
def char():
    return han[min(bisect.bisect_left(cum, rnd.random() * total), len(han) - 1)]
words = ("we you they today tomorrow time know think because but if already still now this that what how why "
         "together nothing can should need friend home work school city movie music story world problem place "
         "life night morning weather rain believe remember hope afraid happy really soon finally goodbye thanks "
         "sorry hurry phone message secret plan chance future history country river train plane road window "
         "room door key book news").split()
def latin():
    out = []
    for _ in range(rnd.randint(4, 8)):
        r = rnd.random()
        if r < 0.15:
            out.append(str(rnd.randint(1, 2025)))
        elif r < 0.2:
            out.append("%d:%02d" % (rnd.randint(0, 23), rnd.randint(0, 59)))
        else:
            out.append(rnd.choice(words))
    s = " ".join(out)
    return s[0].upper() + s[1:] + rnd.choice(".?!")
cues, seen = [], set()
while len(cues) < 500:
    n = rnd.randint(8, 16)
    zh = "".join(char() for _ in range(n))
    if n > 10 and rnd.random() < 0.5:
        cut = rnd.randint(4, n - 4)
        zh = zh[:cut] + "\uff0c" + zh[cut:]
    t = zh + "\\n" + latin()
    if t not in seen:
        seen.add(t)
        cues.append(t)
common = set(han)
print(len({c for t in cues for c in t if c in common}))
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(cues) + "\n")
PY
) || { echo "painter.sh: the real-text cues could not be made" >&2; exit 1; }
count=$(wc -l < "$work/real.txt")
[ "$count" = 500 ] || { echo "painter.sh: made $count real-text cues, not 500" >&2; exit 1; }
[ "$distinct" -ge 1500 ] || { echo "painter.sh: the real-text cues hold $distinct distinct characters, not 1,500" >&2; exit 1; }
echo "real-text cues: $distinct distinct common characters"

# The X runs: the display there is, else Xvfb.
xrun=()
if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "painter.sh: no display and no xvfb-run" >&2; exit 1; }
    xrun=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

# Text size: "HHHH" as tall in both.
ours_cap=$("$ours" caps 40 2>/dev/null) || { echo "painter.sh: no text in our text-size picture" >&2; exit 1; }
trial=$("$peer" caps "$font" "$family" 40 2>/dev/null) || { echo "painter.sh: no text in libass's text-size picture" >&2; exit 1; }
size=$(awk -v o="$ours_cap" -v t="$trial" 'BEGIN { printf "%d", 40 * o / t + 0.5 }')
peer_cap=$("$peer" caps "$font" "$family" "$size" 2>/dev/null) || { echo "painter.sh: no text in libass's text-size picture" >&2; exit 1; }
echo "capital height: ours ${ours_cap} px at 40 px; libass ${trial} px at FontSize=40, ${peer_cap} px at FontSize=${size}"
if ! awk -v o="$ours_cap" -v p="$peer_cap" 'BEGIN { d = (p - o) / o; exit !(d <= 0.05 && d >= -0.05) }'; then
    echo "painter.sh: the text sizes could not be matched within 5 %" >&2
    exit 1
fi

cue_ours=(); cue_peer=(); ratios=(); first_ours=(); first_peer=(); memory=(); burnin=(); reason=""
real_ours=(); real_peer=(); real_ratios=(); real_first_ours=(); real_first_peer=()
x_mean=(); x_first=(); x_slow=(); real_reason=""; x_reason=""
for round in 1 2 3 4 5 6 7 8 9; do
    read -r o of _ bytes oshown < <("$ours" cues "$work/cues.txt" 40 2>/dev/null) ||
        { echo "painter.sh: bench_painter cues failed" >&2; exit 1; }
    read -r p pf _ pshown < <("$peer" cues "$font" "$family" "$work/cues.txt" "$size" 2>/dev/null) ||
        { echo "painter.sh: peer_libass_render failed" >&2; exit 1; }
    read -r ro rof ros _ roshown < <("$ours" cues "$work/real.txt" 40 "$work/ours.$round" 2>/dev/null) ||
        { echo "painter.sh: bench_painter cues (real text) failed" >&2; exit 1; }
    read -r rp rpf rps rpshown < <("$peer" cues "$font" "$family" "$work/real.txt" "$size" "$work/peer.$round" 2>/dev/null) ||
        { echo "painter.sh: peer_libass_render (real text) failed" >&2; exit 1; }
    read -r xm xf xs xshown < <(QT_QPA_PLATFORM=xcb "${xrun[@]}" "$ours" xcues "$work/real.txt" 40 "$work/x.$round" 2>/dev/null) ||
        { echo "painter.sh: bench_painter xcues failed" >&2; exit 1; }
    echo "round $round: real text ours ${ro}ms (first ${rof}ms, slowest ${ros}ms, ${roshown} of 500 shown)," \
         "libass ${rp}ms (first ${rpf}ms, slowest ${rps}ms, ${rpshown} of 500 shown);" \
         "on X ${xm}ms (first ${xf}ms, slowest ${xs}ms, ${xshown} of 500 on the screen)"
    [ "$roshown" = 500 ] || real_reason="$real_reason ours-showed-$roshown-of-500"
    [ "$rpshown" = 500 ] || real_reason="$real_reason libass-showed-$rpshown-of-500"
    [ "$xshown" = 500 ] || x_reason="$x_reason $xshown-of-500-on-the-screen"
    real_ours+=("$ro"); real_peer+=("$rp"); real_ratios+=("$(awk -v a="$ro" -v b="$rp" 'BEGIN { printf "%.4f", a / b }')")
    real_first_ours+=("$rof"); real_first_peer+=("$rpf")
    x_mean+=("$xm"); x_first+=("$xf"); x_slow+=("$xs")
    if ! b=$("$ours" burnin 2>"$work/burnin.err"); then
        cat "$work/burnin.err" >&2
        echo "painter.sh: bench_painter burnin failed" >&2
        exit 1
    fi
    echo "round $round: cue ours ${o}ms (first ${of}ms, cache ${bytes} bytes, ${oshown} of 500 shown)," \
         "libass ${p}ms (first ${pf}ms, ${pshown} of 500 shown); burn-in ${b}ms per frame ($(grep '^burn-in' "$work/burnin.err"))"
    [ "$oshown" = 500 ] || reason="$reason ours-showed-$oshown-of-500"
    [ "$pshown" = 500 ] || reason="$reason libass-showed-$pshown-of-500"
    cue_ours+=("$o"); cue_peer+=("$p"); ratios+=("$(awk -v a="$o" -v b="$p" 'BEGIN { printf "%.4f", a / b }')"); first_ours+=("$of"); first_peer+=("$pf"); memory+=("$bytes"); burnin+=("$b")
done

o=$(median "${cue_ours[@]}"); p=$(median "${cue_peer[@]}")
fo=$(median "${first_ours[@]}"); fp=$(median "${first_peer[@]}")
mem=$(median "${memory[@]}")
b=$(median "${burnin[@]}")
echo "first cue (cold caches): ours ${fo}ms, libass ${fp}ms; our glyph cache after 500 cues: $(awk -v m="$mem" 'BEGIN { printf "%.2f", m / 1048576 }') MiB"
results=()
ratio=$(awk -v r="$(median "${ratios[@]}")" 'BEGIN { printf "%.2f", r }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0) ? "ok" : "short" }')
[ -z "$reason" ] || verdict="short (not measured as claimed:$reason)"
results+=("RESULT cue-render-1080p ours=${o}ms peer=${p}ms ratio=$ratio target=1.00 $verdict")

ro=$(median "${real_ours[@]}"); rp=$(median "${real_peer[@]}")
so=$(slowest ours) || { echo "painter.sh: our cue times are missing" >&2; exit 1; }
sp=$(slowest peer) || { echo "painter.sh: libass's cue times are missing" >&2; exit 1; }
echo "real text: first cue ours $(median "${real_first_ours[@]}")ms, libass $(median "${real_first_peer[@]}")ms;" \
     "slowest cue ours ${so}ms, libass ${sp}ms (each cue's least time over the rounds)"
ratio=$(awk -v r="$(median "${real_ratios[@]}")" 'BEGIN { printf "%.2f", r }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0) ? "ok" : "short" }')
[ -z "$real_reason" ] || verdict="short (not measured as claimed:$real_reason)"
results+=("RESULT cue-render-realtext-1080p ours=${ro}ms peer=${rp}ms ratio=$ratio target=1.00 $verdict")

xs=$(slowest x) || { echo "painter.sh: the cue times on X are missing" >&2; exit 1; }
echo "on X per cue: mean $(median "${x_mean[@]}")ms, first $(median "${x_first[@]}")ms (medians over the rounds);" \
     "slowest ${xs}ms (each cue's least time over the rounds; the rounds' own slowest $(median "${x_slow[@]}")ms median," \
     "$(printf '%s\n' "${x_slow[@]}" | sort -g | tail -n 1)ms worst)"
verdict=$(awk -v v="$xs" 'BEGIN { print (v < 16) ? "ok" : "short" }')
[ -z "$x_reason" ] || verdict="short (not measured as claimed:$x_reason)"
results+=("RESULT cue-change-x-1080p ours=${xs}ms peer=- ratio=- target=16ms $verdict")

verdict=$(awk -v v="$b" 'BEGIN { print (v < 0.3) ? "ok" : "short" }')
results+=("RESULT painter-burnin-path-1080p ours=${b}ms peer=- ratio=- target=0.30ms $verdict")
printf '%s\n' "${results[@]}"
