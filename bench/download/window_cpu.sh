#!/usr/bin/env bash
# What the patch window costs while it shows a download: the launcher's CPU (all its threads, in % of one
# core) over SECONDS of a download, in a real window on Xvfb drawn by SDL's software renderer, and the same
# download headless, which draws nothing, beside it. The content is the sample plus four bundles of 64 MiB of
# random bytes, served by nginx on loopback at RATE per connection (nginx's limit_rate, default 4m: the four
# transfers together about 16 MiB/s), so the download runs for the whole measurement. The window's download
# box is confirmed with a click on its button; the measurement starts a second after the first file began
# arriving in the cache and must end before the download does.
#   bench/download/window_cpu.sh [BUILD] [BEFORE] [ROUNDS]
# BUILD (default build) and BEFORE (another build folder) alternate run by run, each on the content its own
# content tool built from the same source; medians of ROUNDS runs (default 3). SECONDS_MEASURED: the
# seconds measured (default 5).
set -euo pipefail
build=$(realpath "${1:-build}")
before=${2:+$(realpath "$2")}
rounds=${3:-3}
rate=${RATE:-4m}
seconds=${SECONDS_MEASURED:-5}
names=(after ${before:+before})
folder_of() { [ "$1" = before ] && echo "$before" || echo "$build"; }
for name in "${names[@]}"; do
  folder=$(folder_of "$name")
  for program in apps/launcher/zorvik-launcher apps/content/zorvik-content; do
    [ -x "$folder/$program" ] || { echo "window_cpu.sh: no $program in $folder" >&2; exit 2; }
  done
  [ -d "$folder/sample-content" ] || { echo "window_cpu.sh: no $folder/sample-content (build zorvik_sample_content)" >&2; exit 2; }
done
for tool in Xvfb xwininfo xdotool nginx; do
  command -v "$tool" >/dev/null || { echo "window_cpu.sh: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
source "$(dirname "$0")/../../scripts/lib/nginx.sh"
source "$(dirname "$0")/median.sh"
work=$(mktemp -d /tmp/zorvik-window-cpu-XXXXXX)
xvfb_pid="" launcher_pid=""
stop() { # pid
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$launcher_pid"
  nginx_stop
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# Each build's own sample (its code and metadata images go with its launcher) and the same four large
# bundles, which only host mode downloads.
mkdir -p "$work/extra"
for i in 0 1 2 3; do head -c $((64 << 20)) /dev/urandom >"$work/extra/data$i.bin"; done
for name in "${names[@]}"; do
  source=$work/source-$name
  cp -r "$(folder_of "$name")/sample-content" "$source"
  chmod -R u+w "$source"
  ln -s "$work/extra" "$source/extra"
  python3 - "$source/content.json" <<'PY'
import json, sys
with open(sys.argv[1]) as file:
    content = json.load(file)
for i in range(4):
    content["bundles"].append({"name": f"extra_pack_{i}", "storage": "plain", "builtin": False,
                               "assets": [{"location": f"Extra/data{i}.bin", "kind": "raw",
                                           "file": f"extra/data{i}.bin"}]})
with open(sys.argv[1], "w") as file:
    json.dump(content, file)
PY
  "$(folder_of "$name")/apps/content/zorvik-content" build "$source" "$work/www/$name" >"$work/content.log" 2>&1 ||
    { cat "$work/content.log" >&2; exit 1; }
  rm -rf "$source"
done
rm -rf "$work/extra"
chmod -R a+rX "$work"
nginx_start "$work/www" "$work/nginx" "$rate" 4

# Xvfb picks a free display and writes its number to descriptor 3; -noreset keeps it serving between launchers.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "window_cpu.sh: Xvfb did not start: $(tail -3 "$work/xvfb.log")" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY

ticks() { awk '{ print $14 + $15 }' "/proc/$launcher_pid/stat"; }
fail() {
  echo "window_cpu.sh: $*; the launcher's log:" >&2
  tail -20 "$work/launcher.err" >&2
  exit 1
}
# Waits until a condition (a shell command) holds, at most 30 s, while the launcher runs.
await() { # what command...
  local what=$1 _
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended while $what was awaited"
    sleep 0.05
  done
  fail "no $what within 30 s"
}
incoming=""
arriving() { [ -n "$(ls -A "$incoming" 2>/dev/null)" ]; }
window=""
found_window() { window=$(xwininfo -root -tree 2>/dev/null | awk '/"zorvik-launcher"/ { print $1; exit }') && [ -n "$window" ]; }
box_shown() { grep -q "Found total" "$work/launcher.err"; }

# One run of NAME in MODE (window, headless): prints the CPU in % of one core over the measured seconds.
run() { # name mode
  local cache=$work/cache
  rm -rf "$cache" "$work/state"
  incoming=$cache/DefaultPackage/bundles/.incoming
  local launcher=("$(folder_of "$1")/apps/launcher/zorvik-launcher" --host "http://127.0.0.1:$nginx_port/$1/server"
    --builtin "$work/www/$1/builtin" --cache "$cache")
  if [ "$2" = window ]; then
    XDG_STATE_HOME=$work/state SDL_RENDER_DRIVER=software "${launcher[@]}" --window >/dev/null 2>"$work/launcher.err" &
    launcher_pid=$!
    await "a window" found_window
    await "the download box" box_shown
    # The box fades in; then its confirm button takes the click, and the pointer leaves it.
    sleep 0.5
    xdotool mousemove --window "$window" 530 440 click 1 mousemove --window "$window" 5 5
  else
    XDG_STATE_HOME=$work/state "${launcher[@]}" --headless --yes >/dev/null 2>"$work/launcher.err" &
    launcher_pid=$!
  fi
  await "the download" arriving
  sleep 1
  local t0 t1
  t0=$(ticks)
  sleep "$seconds"
  t1=$(ticks)
  arriving || fail "the download ended before the measurement did (raise RATE's limit or lower SECONDS_MEASURED)"
  stop "$launcher_pid"
  launcher_pid=""
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f\n", t / hz / s * 100 }'
}

for _ in $(seq "$rounds"); do
  for mode in window headless; do
    for name in "${names[@]}"; do run "$name" "$mode" >>"$work/$name-$mode.txt"; done
  done
done
# The median of a file of figures, "-" without one.
file_median() { [ -f "$1" ] && median %.1f <"$1" || echo -; }
printf '%-34s %9s %9s\n' "CPU % of a core, median of $rounds" before after
for mode in window headless; do
  printf '%-34s %9s %9s\n' "download at $rate/connection, $mode" "$(file_median "$work/before-$mode.txt")" \
    "$(file_median "$work/after-$mode.txt")"
done
