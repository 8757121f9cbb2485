#!/usr/bin/env bash
# Style panel figures, each beside a plain QPainter drawing the same text at
# the same sizes (path text, 6 px pen stroke, fill) on a cleared 1920 x 1080
# ARGB32 image, timed the same way in the same process:
#   style-drag-1080p: per value of the first font-size drag from 40 to 96 px
#     (every size new to the glyph cache), until the overlay picture is
#     rebuilt and the track has painted;
#   style-trackswitch-1080p: per selector click between two tracks that
#     differ in every switch, size and colour, until both are redrawn.
#   template-render-clamped: a two-language render on the 1080p overlay after
#     choosing a template whose outline, blur, distance and angle are far
#     beyond their sliders, beside the same render after a template with the
#     largest in-range numbers; target 1.20. Both pictures must be the same.
# Median of three rounds, on the X platform (under Xvfb when there is no
# display): the overlay is a translucent window cut by its mask where no
# compositor runs, as a user's is. A step that rendered or painted more than
# once, or a picture with nothing drawn, makes the figure "short".
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$BUILD" -j3 --target bench_stylepanel >/dev/null; }; then
    echo "stylepanel.sh: build failed" >&2
    exit 1
fi
export QT_QPA_PLATFORM=xcb
run=()
if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "stylepanel.sh: no display and no xvfb-run" >&2; exit 1; }
    run=(xvfb-run -a -s "-screen 0 2560x1440x24")
fi
# shellcheck source=bench/common.sh
source bench/common.sh

# One result line from the rounds' figures; a reason makes it "short".
report() {
    local name=$1 target=$2 reason=$3 o p r v
    o=$(printf '%s\n' "${ours[@]}" | median)
    p=$(printf '%s\n' "${peer[@]}" | median)
    r=$(ratio "$o" "$p")
    v=$(verdict "$r" "$target")
    if [ -n "$reason" ]; then
        v="short"
        echo "$name: not measured as claimed:$reason"
    fi
    RESULTS+=("RESULT $name ours=${o}ms peer=${p}ms ratio=$r target=$target $v")
}

figure() {
    local name=$1 mode=$2 target=$3 ours=() peer=() reason=""
    for round in 1 2 3; do
        if ! out=$("${run[@]}" "$BUILD/bin/bench_stylepanel" "$mode" 2>/dev/null); then
            echo "stylepanel.sh: bench_stylepanel $mode failed" >&2
            exit 1
        fi
        read -r o p renders paints drawn peerDrawn <<<"$out"
        echo "$name round $round: ours ${o}ms peer ${p}ms renders/step $renders paints/step $paints"
        ours+=("$o")
        peer+=("$p")
        [ "$renders" = "1.000" ] || reason="$reason renders/step=$renders"
        [ "$paints" = "1.000" ] || reason="$reason paints/step=$paints"
        [ "$drawn" -gt 0 ] || reason="$reason overlay-empty"
        [ "$peerDrawn" -gt 0 ] || reason="$reason peer-empty"
    done
    report "$name" "$target" "$reason"
}

# The template figure: ours is the out-of-range template, the peer the
# in-range one, timed alternately in the same process.
template_figure() {
    local name=template-render-clamped ours=() peer=() reason=""
    for round in 1 2 3; do
        if ! out=$("${run[@]}" "$BUILD/bin/bench_stylepanel" template 2>/dev/null); then
            echo "stylepanel.sh: bench_stylepanel template failed" >&2
            exit 1
        fi
        read -r o p renders sumOurs sumPeer drawn <<<"$out"
        echo "$name round $round: ours ${o}ms peer ${p}ms renders/step $renders pictures $sumOurs/$sumPeer"
        ours+=("$o")
        peer+=("$p")
        [ "$renders" = "1.000" ] || reason="$reason renders/step=$renders"
        [ "$sumOurs" = "$sumPeer" ] || reason="$reason pictures-differ"
        [ "$drawn" -gt 0 ] || reason="$reason overlay-empty"
    done
    report "$name" 1.20 "$reason"
}

RESULTS=()
figure style-drag-1080p drag 1.20
figure style-trackswitch-1080p switch 1.50
template_figure
printf '%s\n' "${RESULTS[@]}"
