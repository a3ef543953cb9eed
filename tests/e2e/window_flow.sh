#!/usr/bin/env bash
# The launcher in a real window: Xvfb as the display, the sample content served by nginx on loopback, with
# the code bundle (whose name is 70 characters long) missing from the server. The window opens with its
# title; once the download box has faded in, a screenshot of the window is saved as
# SHOT_DIR/launcher-download-box.png and checked loosely (the box's panel and its confirm button show their
# own colours, not the background's). A click on the confirm button starts the download, which fails: the
# failure box's screenshot (SHOT_DIR/launcher-long-name-box.png) shows the long name inside the box, its frame
# and the gap between its buttons free of text, and the log keeps the whole name. SIGTERM ends the launcher
# with 143; losing the display ends it with 6. Without a display, or on one nobody serves, --window ends
# with status 2.
#   window_flow.sh LAUNCHER CONTENT_TOOL SAMPLE_CONTENT_SOURCE SHOT_DIR
set -euo pipefail
launcher=$1 tool=$2 source=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)

for needed in Xvfb xwininfo xwd xdotool python3 nginx; do
  command -v "$needed" >/dev/null || { echo "SKIP: $needed is not installed (scripts/setup installs it)"; exit 77; }
done

grep -q 'development root' <<<"$("$tool" --version)" ||
  { echo "SKIP: needs the build's development root to sign releases (ZORVIK_DEVELOPMENT_KEYS=ON)"; exit 77; }
source "$here/../../scripts/lib/nginx.sh"
# A sanitized launcher is still checked for memory errors, but not for leaks at exit: the X11 and D-Bus
# libraries that SDL loads (and partly unloads again) keep allocations the leak checker cannot name. The
# window's own code is leak-checked by its tests on SDL's dummy driver. It draws with SDL's own renderer.
# ldd's output is read whole: with pipefail, grep -q leaving at the first match could fail ldd with SIGPIPE and
# the pipeline with it, and the leak check would stay on.
if grep -qE "libasan|libclang_rt.asan" <<<"$(ldd "$launcher")"; then
  export SDL_RENDER_DRIVER=software
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
work=$(mktemp -d)
# The launchers' trust state stays in the scratch folder, not in the user's own state folder.
export XDG_STATE_HOME="$work/state"
xvfb_pid=""
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; wait "$launcher_pid" 2>/dev/null || true; fi
  nginx_stop
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/launcher.err" ] && { echo "--- launcher's log"; cat "$work/launcher.err"; }; exit 1; }

# No display: the window cannot open, and --window says so.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" --window --host 127.0.0.1:1 >/dev/null 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 2 ] || fail "--window without a display exited with $status"
grep -q "no display" "$work/nodisplay.err" || fail "--window without a display said: $(cat "$work/nodisplay.err")"
# A display that no server answers: the same, rather than a window nobody sees.
status=0
env -u WAYLAND_DISPLAY DISPLAY=:4242 "$launcher" --window --host 127.0.0.1:1 >/dev/null 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 2 ] || fail "--window on a display nobody serves exited with $status"
grep -q "cannot open on the display (DISPLAY=:4242)" "$work/nodisplay.err" ||
  fail "--window on a display nobody serves said: $(cat "$work/nodisplay.err")"

# Xvfb chooses a free display and writes its number to descriptor 3.
# A screen with room for the whole 1280x720 window and its title bar. Without -noreset the server resets when
# its last client leaves and refuses the next launcher for a moment.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "SKIP: Xvfb cannot start here: $(tail -3 "$work/xvfb.log")"; exit 77; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

"$tool" build "$source" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }
missing=$(find "$work/out/server" -name 'code_*.bundle' | head -1)
[ -n "$missing" ] || fail "the sample content has no code bundle"
missing_name=$(basename "$missing")
rm "$missing"
nginx_start "$work/out/server" "$work/nginx"

"$launcher" --window --host "127.0.0.1:$nginx_port" --cache "$work/cache" >"$work/launcher.out" 2>"$work/launcher.err" &
launcher_pid=$!

# Bounds of thirty seconds, not ten: with twice as many tests as cores running, a loaded machine has taken
# more than ten seconds to show the box.
find_window() { xwininfo -root -tree 2>/dev/null | awk '/"zorvik-launcher"/ {print $1; exit}'; }
window=""
for _ in $(seq 600); do
  window=$(find_window)
  [ -n "$window" ] && break
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended before its window opened"
  sleep 0.05
done
[ -n "$window" ] || fail "no window titled zorvik-launcher opened"

# A box fades in over a quarter second; the screenshot is retaken until the box shows (or thirty seconds
# pass) and the last one is kept. take_shot NAME CHECK...
mkdir -p "$shots"
take_shot() {
  local shot="$shots/$1.png" shown=0
  shift
  : >"$work/check.log"
  for _ in $(seq 150); do
    kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended while a box was awaited"
    # A failed capture looks the window up again, in case it was made anew.
    xwd -silent -id "$window" >"$work/window.xwd" 2>"$work/xwd.err" || { sleep 0.2; window=$(find_window); continue; }
    if python3 "$here/screenshot.py" "$work/window.xwd" "$shot" "$@" >"$work/check.log"; then
      shown=1
      break
    fi
    sleep 0.2
  done
  [ "$shown" -eq 1 ] || fail "the box did not show ($(cat "$work/check.log"; grep -m1 Error "$work/xwd.err")
    $(xwininfo -id "$window" 2>&1 | grep -E "Map State|Width|Height|error")); see $shot"
  echo "screenshot: $shot"
}

# The download box: the panel in its upper left corner, and the confirm button left of its label.
take_shot launcher-download-box 375,255=26,28,41 455,425=56,148,97
grep -q "Found total 3 files that need download ！" "$work/launcher.err" || fail "the launcher found no download"

# Confirm with the mouse; the download fails on the missing bundle. Its box: the top frame above the heading,
# the bottom frame, the gap between the buttons and the panel left of the text show their own colours, not a
# text's white.
# The pointer then leaves the button, which shows lighter while it is over it.
xdotool mousemove --window "$window" 530 440 click 1 mousemove --window "$window" 20 20
take_shot launcher-long-name-box 640,236=99,107,146 640,504=99,107,146 640,440=26,28,41 375,320=26,28,41 \
  505,440=56,148,97
grep -q "$missing_name" "$work/launcher.err" || fail "the log does not keep the whole name $missing_name"

# SIGTERM ends the window front end with 128 + 15.
kill -TERM "$launcher_pid"
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
[ "$status" -eq 143 ] || fail "SIGTERM ended the launcher with $status"

# The display goes away under a running launcher: it says so and ends with 6, as --help lists.
"$launcher" --window --host "127.0.0.1:$nginx_port" --cache "$work/cache" >"$work/launcher.out" 2>"$work/launcher.err" &
launcher_pid=$!
for _ in $(seq 600); do
  [ -n "$(find_window)" ] && grep -q "开启补丁更新流程" "$work/launcher.err" && break
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended before its second window opened"
  sleep 0.05
done
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
[ "$status" -eq 6 ] || fail "losing the display ended the launcher with $status"
grep -q "The window lost its display" "$work/launcher.err" || fail "losing the display was not logged"
grep -qE "^  6 +the window lost its display" <<<"$("$launcher" --help)" || fail "--help does not list status 6"
