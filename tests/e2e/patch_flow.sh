#!/usr/bin/env bash
# The launcher's main job end to end: sample content built by zorvik-content, served by nginx on loopback,
# three headless runs of zorvik-launcher against one cache, then a rollback to the first release that the
# signed releases refuse.
#   patch_flow.sh LAUNCHER CONTENT_TOOL SAMPLE_CONTENT_SOURCE
set -euo pipefail
launcher=$1 tool=$2 source=$3

source "$(dirname "$0")/common.sh"
e2e_logs="run*.err"

build_content() {
  "$tool" build "$1" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }
}

run_launcher() {
  local name=$1
  "$launcher" --headless --yes --host "127.0.0.1:$port" --cache "$work/cache" \
    >"$work/$name.out" 2>"$work/$name.err" || fail "$name exited with $?"
  grep -q "开始游戏！" "$work/$name.out" || fail "$name did not reach the home scene"
  grep -q "Package version: " "$work/$name.out" || fail "$name did not show the game's home screen"
}

bundles() { ls "$work/cache/DefaultPackage/bundles" | sort; }
cache_state() { (cd "$work/cache" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

cp -r "$source" "$work/source"
build_content "$work/source"

nginx_start "$work/out/server" "$work/nginx"
port=$nginx_port

# First run: everything is downloaded.
run_launcher run1
grep -q "Found total 3 files that need download ！" "$work/run1.err" || fail "run1 did not download the three bundles"
[ "$(bundles | wc -l)" -eq 3 ] || fail "run1 left $(bundles | wc -l) bundles in the cache"
before=$(bundles)

# Second run: nothing to download.
run_launcher run2
grep -q "Not found any download files !" "$work/run2.err" || fail "run2 found files to download"
[ "$(bundles)" = "$before" ] || fail "run2 changed the cache"

remote_root=$(dirname "$(find "$work/out/server" -name DefaultPackage.version)")
first_version=$(cat "$remote_root/DefaultPackage.version")

# A new package version that changes the scenes bundle only.
sed -i 's/"objects": \[/"objects": [{"name": "NewInVersion2", "active": true},/' "$work/source/scenes/HomeScene.json"
build_content "$work/source"
run_launcher run3
grep -q "Found total 1 files that need download ！" "$work/run3.err" || fail "run3 did not download exactly one bundle"
after=$(bundles)
[ "$(echo "$after" | wc -l)" -eq 3 ] || fail "clearing left: $after"
gone=$(comm -23 <(echo "$before") <(echo "$after"))
case "$gone" in scenes_*) ;; *) fail "the old scenes bundle was not removed (removed: '$gone')" ;; esac
ls "$work/cache/DefaultPackage/temp" 2>/dev/null | grep -q . && fail "temporary files left in the cache"

# Rollback: the server points back at the first release, whose files are all still there and signed.
state=$(cache_state)
echo -n "$first_version" >"$remote_root/DefaultPackage.version"
status=0
"$launcher" --headless --yes --host "127.0.0.1:$port" --cache "$work/cache" >"$work/run4.out" 2>"$work/run4.err" ||
  status=$?
[ "$status" -eq 3 ] || fail "run4 (rollback) exited with $status, not 3 (a box that needs a person)"
grep -q "更新补丁清单失败，请检查网络状态" "$work/run4.out" || fail "run4 did not show the manifest box"
grep -q "rollback: release 1 is older than release 2" "$work/run4.err" || fail "run4 did not name the rollback"
[ "$(cache_state)" = "$state" ] || fail "the refused rollback changed the cache"

echo "ok: three runs: 3 bundles downloaded, then none, then 1; the old $gone was cleared; the rollback refused"
