#!/usr/bin/env bash
# Two launchers on one cache: a second zorvik-launcher started while the first is downloading large bundles
# from nginx, one of the two killed (SIGKILL or SIGTERM) at a different moment each round, or none. After
# every round each file under its final name in the cache is the served file, and the launcher that was not
# killed has completed; a last run on the last round's cache completes too. The rounds are independent and
# run at the same time, each in its own folder with its own cache and pair of launchers, against one nginx.
#   concurrent_launchers.sh LAUNCHER CONTENT_TOOL
set -euo pipefail
launcher=$1 tool=$2

source "$(dirname "$0")/common.sh"
round_pids=()
e2e_on_exit() {
  local pid
  for pid in "${round_pids[@]}" $(cat "$work"/round*/pids 2>/dev/null); do
    kill -KILL "$pid" 2>/dev/null || true
  done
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

# 8 MB/s per connection: the four large bundles take about a second and a half.
nginx_start "$work/out/server" "$work/nginx" 8m

start_launcher() { # folder name
  "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$1/cache" >"$1/$2.out" 2>"$1/$2.err" &
  last_pid=$!
  echo "$last_pid" >>"$1/pids"
}

# Every file under a final name in the folder's cache is the file the server holds under that name.
check_cache() { # folder label
  local file name
  for file in "$1"/cache/DefaultPackage/bundles/* "$1"/cache/DefaultPackage/manifests/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    cmp -s "$file" "$remote/$name" || fail "$2: $name in the cache is not the served file"
  done
}

# Waits until the first launcher's download has begun: a partial file in the incoming folder. Bounded
# generously: all the rounds' launchers share the cores.
wait_for_download() { # folder label
  local _
  for _ in $(seq 3000); do
    ls "$1/cache/DefaultPackage/bundles/.incoming/" 2>/dev/null | grep -q . && return 0
    sleep 0.02
  done
  fail "$2: the first launcher did not begin its download"
}

# victim signal delay: who is killed, how, and how long after the second started ("-" kills nobody).
rounds=("first KILL 0.3" "second KILL 0.3" "first TERM 0.6" "second TERM 0.1" "first KILL 0" "- - 0"
  "first TERM 1.2")

# One round in $work/round<N>, run in the background: it exits 1 through fail (with the round's logs) when a
# check fails, and leaves the file "waited" when the second launcher showed that it waited for the cache.
run_round() { # round
  local round=$1 victim signal delay first second survivor survivor_name status
  local dir=$work/round$round label="round $1 (${rounds[$1]})"
  read -r victim signal delay <<<"${rounds[$round]}"
  e2e_logs="round$round/*.out round$round/*.err"
  start_launcher "$dir" first
  first=$last_pid
  wait_for_download "$dir" "$label"
  start_launcher "$dir" second
  second=$last_pid
  sleep "$delay"
  case $victim in
    first) kill "-$signal" "$first"; survivor=$second; survivor_name=second ;;
    second) kill "-$signal" "$second"; survivor=$first; survivor_name=first ;;
    -) survivor=$second; survivor_name=second ;;
  esac
  status=0
  wait "$survivor" || status=$?
  [ "$victim" = - ] && { wait "$first" || fail "$label: the first exited with $?"; }
  # The killed one's end, quietly.
  [ "$victim" = - ] || { wait "$([ "$victim" = first ] && echo "$first" || echo "$second")" || true; } 2>/dev/null
  [ "$status" -eq 0 ] || fail "$label: the $survivor_name exited with $status"
  grep -q "开始游戏！" "$dir/$survivor_name.out" || fail "$label: the $survivor_name did not complete"
  grep -q "等待另一个启动器释放资源缓存！" "$dir/second.out" && : >"$dir/waited"
  if [ "$victim" = - ]; then
    grep -q "Not found any download files !" "$dir/second.err" ||
      fail "$label: the second downloaded again what the first had left"
  fi
  check_cache "$dir" "$label"
}

for round in "${!rounds[@]}"; do
  mkdir "$work/round$round"
  run_round "$round" >"$work/round$round/result" 2>&1 &
  round_pids+=("$!")
done
failed=()
for round in "${!rounds[@]}"; do
  wait "${round_pids[$round]}" || { cat "$work/round$round/result"; failed+=("$round"); }
done
round_pids=()
[ "${#failed[@]}" -eq 0 ] || { echo "FAIL: rounds ${failed[*]}"; exit 1; }
waited=$(find "$work" -maxdepth 2 -name waited | wc -l)
[ "$waited" -gt 0 ] || fail "the second launcher never showed that it waited for the cache"

# A last run on the cache the last round left.
last=$work/round$((${#rounds[@]} - 1))
"$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$last/cache" \
  >"$work/last.out" 2>"$work/last.err" || fail "the last run exited with $?"
grep -q "Not found any download files !" "$work/last.err" || fail "the last run found files to download"
check_cache "$last" "the last run"
echo "ok: ${#rounds[@]} rounds of two launchers on one cache, $waited with the second waiting for the first"
