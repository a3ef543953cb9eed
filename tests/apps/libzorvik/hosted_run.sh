#!/usr/bin/env bash
# libzorvik as an Android app runs it: loaded by a Java VM (System.loadLibrary), its frames driven from a
# Java render thread, the SDK's answers arriving on another Java thread. The patch flow runs headless against
# the sample content served by nginx on loopback; the SDK demo runs every request against the desktop
# stand-in; a class loader of its own lets the library be unloaded and loaded again.
#   hosted_run.sh JAVA LIBRARY ENGINE_JAR TEST_JAR CONTENT_TOOL GAME_CONTENT_SOURCE
set -euo pipefail
java=$1 library=$2 jar=$3 test_jar=$4 tool=$5 source=$6

command -v nginx >/dev/null || { echo "nginx is not installed (scripts/setup installs it)"; exit 77; }
grep -q 'development root' <<<"$("$tool" --version)" ||
  { echo "needs the build's development root to sign releases (ZORVIK_DEVELOPMENT_KEYS=ON)"; exit 77; }

source "$(dirname "$0")/../../../scripts/lib/nginx.sh"
work=$(mktemp -d)
export XDG_STATE_HOME="$work/state"
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }

# -Xcheck:jni: every JNI call of the library is checked, and a missed exception check fails loudly. A
# sanitized build names the sanitizer runtimes to load first in ZORVIK_JAVA_PRELOAD.
hosted() {
  local name=$1; shift
  local status=0
  LD_PRELOAD="${ZORVIK_JAVA_PRELOAD:-}" "$java" -Xcheck:jni -Djava.library.path="$(dirname "$library")" -cp "$jar:$test_jar" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status"
}
expect_out() { grep -qF -- "$2" "$work/$1.out" || fail "$1: no line '$2' on stdout"; }
expect_err() { grep -qF -- "$2" "$work/$1.err" || fail "$1: no line '$2' on stderr"; }

"$tool" build "$source" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }
nginx_start "$work/out/server" "$work/nginx"
launcher=(--headless --yes --host "127.0.0.1:$nginx_port")

# The patch flow to the home screen; the built-in files hold some of the bundles, so the activity's
# CheckAssetExist answers decide what is downloaded.
status=$(hosted flow com.zorvik.host.Main launcher "${launcher[@]}" --cache "$work/cache" --builtin "$work/out/builtin")
[ "$status" -eq 0 ] || fail "flow exited with $status"
expect_err flow "[info] libzorvik loaded: the engine's natives are bound"
expect_out flow "开始游戏！"
expect_out flow "Package version: "
expect_err flow "加载热更新Dll:HotUpdate/Game.so"
grep -q "Found total [1-9][0-9]* files that need download ！" "$work/flow.err" || fail "flow downloaded nothing"

# An activity finished and relaunched in a cached process: create, flow to the home screen, destroy, three
# times in one process; each run goes through the whole flow, and the game's module is mapped once.
status=$(hosted relaunch com.zorvik.test.RelaunchCheck 3 Game.so launcher "${launcher[@]}" --cache "$work/cache4" \
  --builtin "$work/out/builtin")
[ "$status" -eq 0 ] || fail "relaunch exited with $status"
for run in 1 2 3; do expect_out relaunch "ok: run $run reached the home screen and was destroyed"; done
[ "$(grep -c '开始游戏！' "$work/relaunch.out")" -eq 3 ] || fail "relaunch: the game did not start three times"
[ "$(grep -c '开启补丁更新流程...' "$work/relaunch.err")" -eq 3 ] || fail "relaunch: the flow did not run three times"
[ "$(grep -c '加载热更新Dll:HotUpdate/Game.so' "$work/relaunch.err")" -eq 3 ] || fail "relaunch: the module was not loaded by each run"
expect_out relaunch "mapped copies of Game.so: 1"
grep -q "already exists" "$work/relaunch.err" && fail "relaunch: a singleton of the first run was still there"

# The host's signals are the host's: a SIGQUIT makes the VM print its thread dump and the process goes on.
status=$(hosted signal com.zorvik.test.SignalCheck launcher --headless --host "127.0.0.1:1" --cache "$work/cache5" \
  --builtin "$work/out/builtin")
[ "$status" -eq 0 ] || fail "signal exited with $status"
expect_out signal "Full thread dump"
expect_out signal "ok: still running after SIGQUIT; the engine was destroyed with status 0"

# The launcher's own failure path: no server answers, and headless a retry box needs a person.
status=$(hosted offline com.zorvik.host.Main launcher --headless --yes --host "127.0.0.1:1" --cache "$work/cache2")
[ "$status" -eq 3 ] || fail "offline exited with $status, not 3 (a box that needs a person)"

# Every SDK request in turn, each answered on the stand-in's thread and delivered in a later frame.
status=$(hosted sdk com.zorvik.host.Main sdk-demo)
[ "$status" -eq 0 ] || fail "sdk exited with $status"
expect_out sdk '  java: setEngineGameObjectName("ZorvikGameDemo")'
expect_out sdk "» pay"
expect_out sdk '  java: requestSdkDownloadArchivesFile(true, "")'
expect_out sdk "角色信息提交成功"
expect_out sdk "激励广告被关闭了"
expect_out sdk "游戏进度打点上报成功"
expect_out sdk '  java: requestSdkExitGame()'
[ "$(grep -c '^» ' "$work/sdk.out")" -eq 14 ] || fail "sdk made $(grep -c '^» ' "$work/sdk.out") requests, not 14"

status=$(hosted sdkfail com.zorvik.host.Main sdk-demo --fail)
[ "$status" -eq 0 ] || fail "sdkfail exited with $status"
expect_out sdkfail "init failed (desktop stand-in)"
grep -q "激励广告被关闭了" "$work/sdkfail.out" && fail "sdkfail: a failed advert was reported closed"

# A bad command line is refused before any frame.
status=$(hosted usage com.zorvik.host.Main launcher --no-such-flag)
[ "$status" -eq 2 ] || fail "usage exited with $status, not 2"
status=$(hosted unknown com.zorvik.host.Main no-such-program)
[ "$status" -eq 2 ] || fail "unknown exited with $status, not 2"

# Without the library where java.library.path points, the host says which flag names its folder.
status=0
"$java" -Djava.library.path="$work" -cp "$jar" com.zorvik.host.Main sdk-demo >"$work/nolib.out" 2>"$work/nolib.err" \
  || status=$?
[ "$status" -eq 1 ] || fail "nolib exited with $status, not 1"
expect_err nolib "zorvik: cannot load libzorvik (-Djava.library.path names its folder)"

# The natives refuse to be used out of order or from a thread that is not the engine's.
status=$(hosted natives com.zorvik.test.NativesCheck)
[ "$status" -eq 0 ] || fail "natives exited with $status"
expect_out natives "ok: every broken rule was refused with its exception"

# The patch flow in a class loader of its own, then the loader let go: the VM unloads the library.
status=$(hosted unload com.zorvik.test.UnloadCheck "$jar" launcher "${launcher[@]}" --cache "$work/cache3" \
  --builtin "$work/out/builtin")
[ "$status" -eq 0 ] || fail "unload exited with $status"
expect_out unload "ok: the library was unloaded and loaded again"
expect_out unload "ok: the natives are bound to the second loader's classes"
expect_out unload "ok: the patch flow ran again in the second loader"
expect_err unload "[info] libzorvik unloaded"
[ "$(grep -c 'libzorvik loaded' "$work/unload.err")" -eq 2 ] || fail "unload: the library was not loaded twice"

echo "ok: the patch flow (three relaunches in one process, and again after a reload), the SDK demo (success and failure), the natives' rules, the host's signals and an unload, driven from Java threads"
