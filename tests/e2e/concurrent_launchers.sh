#!/usr/bin/env bash
# Two launchers on one cache: a second zorvik-launcher started while the first is downloading large bundles
# from nginx, one of the two killed (SIGKILL or SIGTERM) at a different moment each round, or none. After
# every round each file under its final name in the cache is the served file, and the launcher that was not
# killed has completed; a last run on the cache completes too.
#   concurrent_launchers.sh LAUNCHER CONTENT_TOOL
set -euo pipefail
launcher=$1 tool=$2

source "$(dirname "$0")/common.sh"
pids=()
e2e_on_exit() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
chmod 755 "$work"
e2e_logs="*.out *.err"
e2e_show="tail -20"

source=$work/source
mkdir -p "$source"
printf '[]' >"$source/AOTDLLList.json"
printf '[]' >"$source/HotUpdateDLLList.json"
printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
printf '1.0.0' >"$source/VERSION.txt"
python3 - "$source" <<'PY'
import json, os, sys
source = sys.argv[1]
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
for i in range(4):
    with open(f"{source}/large{i}.bin", "wb") as out:
        out.write(os.urandom(12 << 20))
    bundles.append({"name": f"large{i}", "storage": "plain", "builtin": False,
                    "assets": [{"location": f"large/{i}", "kind": "raw", "file": f"large{i}.bin"}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
"$tool" build "$source" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }
rm -rf "$source"
remote=$work/out/server/CDN/PC/DefaultPackage/Default/1.0.0
cache=$work/cache/DefaultPackage

# 8 MB/s per connection: the four large bundles take about a second and a half.
nginx_start "$work/out/server" "$work/nginx" 8m

start_launcher() { # name
  "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$work/cache" \
    >"$work/$1.out" 2>"$work/$1.err" &
  last_pid=$!
  pids+=("$last_pid")
}

# Every file under a final name is the file the server holds under that name.
check_cache() { # round
  local file name
  for file in "$cache"/bundles/* "$cache"/manifests/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    cmp -s "$file" "$remote/$name" || fail "round $1: $name in the cache is not the served file"
  done
}

# Waits until the first launcher's download has begun: a partial file in the incoming folder.
wait_for_download() {
  local _
  for _ in $(seq 1000); do
    ls "$cache/bundles/.incoming/" 2>/dev/null | grep -q . && return 0
    sleep 0.02
  done
  fail "the first launcher did not begin its download"
}

waited=0
# victim signal delay: who is killed, how, and how long after the second started ("-" kills nobody).
rounds=("first KILL 0.3" "second KILL 0.3" "first TERM 0.6" "second TERM 0.1" "first KILL 0" "- - 0"
  "first TERM 1.2")
for round in "${!rounds[@]}"; do
  read -r victim signal delay <<<"${rounds[$round]}"
  rm -rf "$work/cache"
  start_launcher first
  first=$last_pid
  wait_for_download
  start_launcher second
  second=$last_pid
  sleep "$delay"
  case $victim in
    first) kill "-$signal" "$first"; survivor=$second; survivor_name=second ;;
    second) kill "-$signal" "$second"; survivor=$first; survivor_name=first ;;
    -) survivor=$second; survivor_name=second ;;
  esac
  status=0
  wait "$survivor" || status=$?
  [ "$victim" = - ] && { wait "$first" || fail "round $round: the first exited with $?"; }
  # The killed one's end, quietly.
  [ "$victim" = - ] || { wait "$([ "$victim" = first ] && echo "$first" || echo "$second")" || true; } 2>/dev/null
  [ "$status" -eq 0 ] || fail "round $round (${rounds[$round]}): the $survivor_name exited with $status"
  grep -q "开始游戏！" "$work/$survivor_name.out" || fail "round $round: the $survivor_name did not complete"
  grep -q "等待另一个启动器释放资源缓存！" "$work/second.out" && waited=$((waited + 1))
  if [ "$victim" = - ]; then
    grep -q "Not found any download files !" "$work/second.err" ||
      fail "round $round: the second downloaded again what the first had left"
  fi
  check_cache "$round"
  pids=()
done
[ "$waited" -gt 0 ] || fail "the second launcher never showed that it waited for the cache"

"$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$work/cache" \
  >"$work/last.out" 2>"$work/last.err" || fail "the last run exited with $?"
grep -q "Not found any download files !" "$work/last.err" || fail "the last run found files to download"
check_cache last
echo "ok: ${#rounds[@]} rounds of two launchers on one cache, $waited with the second waiting for the first"
