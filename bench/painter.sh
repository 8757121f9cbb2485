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
for round in 1 2 3 4 5 6 7 8 9; do
    read -r o of bytes oshown < <("$ours" cues "$work/cues.txt" 40 2>/dev/null) ||
        { echo "painter.sh: bench_painter cues failed" >&2; exit 1; }
    read -r p pf pshown < <("$peer" cues "$font" "$family" "$work/cues.txt" "$size" 2>/dev/null) ||
        { echo "painter.sh: peer_libass_render failed" >&2; exit 1; }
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
ratio=$(awk -v r="$(median "${ratios[@]}")" 'BEGIN { printf "%.2f", r }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0) ? "ok" : "short" }')
[ -z "$reason" ] || verdict="short (not measured as claimed:$reason)"
echo "RESULT cue-render-1080p ours=${o}ms peer=${p}ms ratio=$ratio target=1.00 $verdict"
verdict=$(awk -v v="$b" 'BEGIN { print (v < 0.3) ? "ok" : "short" }')
echo "RESULT painter-burnin-path-1080p ours=${b}ms peer=- ratio=- target=0.30ms $verdict"
