#!/bin/sh
# The timing benchmark (make bench): builds zintra-bench in the given build
# folder and runs it, writing the result CSVs into docs/bench/. Every further
# argument goes to zintra-bench (for a quick look:
# tools/run-bench.sh build --blocks 1 --idle-only --startup-runs 3 --no-memory-run --out /tmp/bench).
#
# Where it measures: on the X display it is started on when DISPLAY is set
# (so that a lab measures its own X server and screen; its first screen must
# show at least 1158 x 916 pixels, and nothing else may draw on it or use
# the pointer meanwhile); otherwise on a virtual X server of 1920 x 1080 x 24
# started with xvfb-run for the run.
#
# The whole run takes about 14 minutes: six blocks idle, six blocks with
# every core busy, then the real executable's start-up and one block of it.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build}
[ $# -gt 0 ] && shift

case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run-bench.sh: $build is not a configured build folder (run make build first)" >&2
  exit 2
fi

cmake --build "$build" --target zintra-bench zintra-task -j "$(nproc 2>/dev/null || echo 2)"

# Qt wants a private runtime folder; a bare root shell often has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=/tmp/zintra-bench-runtime-$(id -u)
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

bench="$build/zintra-bench"
set -- --out "$root/docs/bench" --exe "$build/zintra-task" "$@"

# zintra-bench ends every process it starts, also on a signal.
if [ -n "${DISPLAY:-}" ]; then
  echo "run-bench.sh: measuring on the display $DISPLAY. Leave its screen and pointer alone until the end."
  unset ZINTRA_BENCH_XVFB
  exec "$bench" "$@"
fi

for tool in xvfb-run Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-bench.sh: no DISPLAY, and $tool is missing (apt-get install xvfb xauth)" >&2
    exit 2
  fi
done
echo "run-bench.sh: no DISPLAY: measuring on a virtual X server (Xvfb, 1920 x 1080 x 24)."
# An X server of the benchmark's own, so that nothing else draws on it or
# takes the pointer; zintra-bench records it as Xvfb.
ZINTRA_BENCH_XVFB=1
export ZINTRA_BENCH_XVFB
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$bench" "$@"
