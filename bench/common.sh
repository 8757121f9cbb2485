# Shared set-up of the benchmark scripts that run a fake service: sourced
# after `cd` to the repository root with the benchmark program's target and
# the default number of rounds. Sets build, rounds, work (removed at exit with
# the server in server_pid) and bench; defines median, ratio and verdict.
bench_setup() {
  local target=$1
  build=${BUILD_DIR:-build}
  rounds=${ROUNDS:-$2}
  work=$(mktemp -d)
  server_pid=
  trap bench_cleanup EXIT
  if ! { cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target "$target" -j4 >/dev/null; }; then
    echo "$target could not be built" >&2
    exit 1
  fi
  bench="$build/bin/$target"
  command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
  command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
}

bench_cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  rm -rf "$work"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t) ? "ok" : "short"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
