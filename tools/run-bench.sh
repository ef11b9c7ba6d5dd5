#!/bin/sh
# The timing benchmark (make bench): builds zintra-bench in the given build
# folder and runs it on a virtual X server of 1920 x 1080 x 24, writing the
# result CSVs into docs/bench/. Every further argument goes to zintra-bench
# (for a quick look: tools/run-bench.sh build --blocks 1 --startup-runs 3).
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

for tool in xvfb-run Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-bench.sh: $tool is missing (apt-get install xvfb xauth)" >&2
    exit 2
  fi
done

# Qt wants a private runtime folder; a bare root shell often has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=/tmp/zintra-bench-runtime-$(id -u)
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi

# The program's own X server, so that nothing else draws on it or takes the
# pointer. zintra-bench ends every process it starts, also on a signal.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  "$build/zintra-bench" --out "$root/docs/bench" --exe "$build/zintra-task" "$@"
