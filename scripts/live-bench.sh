#!/usr/bin/env bash
# What the live demo costs to watch: starts a virtual X server of the given
# size, runs zanfir on it at that screen size, clicks the start button, waits
# for the last stage (100 s of the demo in), then measures the CPU share of
# the program and the processes it started (user + system time from
# /proc/PID/stat: the viewer, the engine that runs the demo, its checkpoints)
# over N seconds, and their memory (the sum of their proportional set sizes,
# shared pages shared out, and the viewer's own peak, VmHWM). Prints one
# line, with the viewer's window thread apart from the rest.
#
#   scripts/live-bench.sh [--screen WxH] [--seconds N] [--program PATH] [--data DIR]
#
# --program and --data default to the release build (build/release/zanfir and
# build/release/data), so another build can be measured the same way. Extra
# arguments after -- go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

screen=1024x768
seconds=30
program=build/release/zanfir
data=build/release/data
stage_at=100
extra=()
usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --screen) screen=${2:?--screen needs WxH}; shift 2 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --program) program=${2:?--program needs a path}; shift 2 ;;
    --data) data=${2:?--data needs a directory}; shift 2 ;;
    --help | -h) usage; exit 0 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "live-bench: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ "$screen" =~ ^[0-9]+x[0-9]+$ ]] || { echo "live-bench: --screen: '$screen' is not WxH" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "live-bench: --seconds: '$seconds' is not a whole number" >&2; exit 2; }
[[ -x "$program" ]] || { echo "live-bench: $program is not built (scripts/build.sh release zanfir)" >&2; exit 2; }
[[ -f "$data/sondrel4.s3m" ]] || { echo "live-bench: no data files in $data" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "live-bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
program=$(realpath "$program")
data=$(realpath "$data")

log=$(mktemp /tmp/live-bench.XXXXXX)
numberfile=$(mktemp /tmp/live-bench-display.XXXXXX)
xpid=
zpid=
cleanup() {
  if [[ -n "$zpid" ]] && kill -0 "$zpid" 2>/dev/null; then
    kill -TERM "$zpid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$zpid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$zpid" 2>/dev/null || true
  fi
  [[ -n "$xpid" ]] && kill "$xpid" 2>/dev/null || true
  rm -f "$log" "$numberfile"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Sleeps that a signal can cut short.
pause() { sleep "$1" & wait $!; }

# Xvfb takes a display number nobody holds and says which once it is ready:
# one picked here could be taken by another server meanwhile.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xpid=$!
display=
for _ in $(seq 100); do
  if [[ -s "$numberfile" ]]; then display=:$(head -n1 "$numberfile"); break; fi
  kill -0 "$xpid" 2>/dev/null || { echo "live-bench: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$display" ]] || { echo "live-bench: Xvfb did not start" >&2; exit 1; }

(cd "$data" && DISPLAY=$display exec "$program" --screen "$screen" "${extra[@]}") >"$log" 2>&1 &
zpid=$!

# The window's centre is the start button's: the main window is centred on
# the emulated screen, and the button in the main window.
window=
for _ in $(seq 300); do
  window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$zpid" 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  kill -0 "$zpid" 2>/dev/null || { echo "live-bench: the program ended early:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$window" ]] || { echo "live-bench: no window appeared" >&2; exit 1; }
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
pause 1  # the first picture
DISPLAY=$display xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1

pause "$stage_at"
kill -0 "$zpid" 2>/dev/null || { echo "live-bench: the program ended early:" >&2; cat "$log" >&2; exit 1; }

# The program and every process below it (those whose parent is gone come
# back to it).
tree() {
  local all=("$1") i=0
  while [[ $i -lt ${#all[@]} ]]; do
    for c in $(cat /proc/"${all[$i]}"/task/*/children 2>/dev/null); do all+=("$c"); done
    i=$((i + 1))
  done
  echo "${all[@]}"
}
# Sums what the awk program prints for a /proc file of each of them.
tree_sum() {
  local sum=0
  for p in $(tree "$zpid"); do
    sum=$((sum + $(awk "$1" "/proc/$p/$2" 2>/dev/null || echo 0)))
  done
  echo "$sum"
}
# User + system time, with that of children already ended; memory.
ticks() { tree_sum '{ print $14 + $15 + $16 + $17 }' stat; }
pss() { tree_sum '/^Pss:/ { print $2 }' smaps_rollup; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
m0=$(awk '{ print $14 + $15 }' "/proc/$zpid/task/$zpid/stat")
w0=$(date +%s.%N)
pause "$seconds"
t1=$(ticks)
m1=$(awk '{ print $14 + $15 }' "/proc/$zpid/task/$zpid/stat")
w1=$(date +%s.%N)
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$zpid/status")
total=$(pss)
count=$(tree "$zpid" | wc -w)
awk -v t="$((t1 - t0))" -v m="$((m1 - m0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v hwm="$hwm" -v pss="$total" \
  -v n="$count" -v screen="$screen" -v secs="$seconds" 'BEGIN {
    w = w1 - w0
    printf "live-bench: %s, last stage, %d s: CPU %.1f%% of one core (viewer window thread %.1f%%, the rest %.1f%%), memory %.1f MB over %d processes (PSS), viewer peak (VmHWM) %.1f MB\n",
      screen, secs, 100 * t / hz / w, 100 * m / hz / w, 100 * (t - m) / hz / w, pss / 1024, n, hwm / 1024 }'
