#!/usr/bin/env bash
# Warm starts of the launcher on a cache of 20,000 bundles and on one of the boot bundle alone: everything is
# cached, nothing is downloaded. Prints the median wall time of ROUNDS runs (default 5) from the process start
# to the tip "开始游戏！" (the home scene's load; the headless run then waits the game's second) for each, and
# the CPU time of the whole run; what each cached bundle costs a start (the difference of the
# two over 20,000), in wall time and in CPU time; each patch state's time at 20,000; and the bytes of the
# cached bundles that the start reads, which the first-read SHA-256 check hashes.
#   bench/download/warm_start.sh [BUILD] [ROUNDS] [BEFORE]
# With BEFORE (another build folder) both builds run, alternating run by run, each on the content its own
# content tool built from the same source, and the cost per cached bundle is compared: after's less
# before's, so a start that got faster as a whole (fewer frames waited) does not hide a cost that grows
# with the cache.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-5}
before=${3:+$(realpath "$3")}
names=(after ${before:+before})
folder_of() { [ "$1" = before ] && echo "$before" || echo "$build"; }
for name in "${names[@]}"; do
  for program in apps/launcher/zorvik-launcher apps/content/zorvik-content; do
    [ -x "$(folder_of "$name")/$program" ] || { echo "warm_start.sh: no $program in $(folder_of "$name")" >&2; exit 2; }
  done
done
source "$(dirname "$0")/../../scripts/lib/nginx.sh"
source "$(dirname "$0")/median.sh"
work=$(mktemp -d /tmp/zorvik-warm-start-XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# A source with COUNT bundles of 1 KiB beside the boot bundle.
make_source() { # folder count
  mkdir -p "$1/files"
  printf '[]' >"$1/AOTDLLList.json"
  printf '[]' >"$1/HotUpdateDLLList.json"
  printf '{"format": 1, "objects": []}' >"$1/HomeScene.json"
  printf '1.0.0' >"$1/VERSION.txt"
  python3 - "$1" "$2" <<'PY'
import json, os, sys
source, count = sys.argv[1], int(sys.argv[2])
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
for i in range(count):
    with open(f"{source}/files/f{i:05d}.bin", "wb") as out:
        out.write(os.urandom(1024))
    bundles.append({"name": f"f{i:05d}", "storage": "plain", "builtin": False,
                    "assets": [{"location": f"files/{i}", "kind": "raw", "file": f"files/f{i:05d}.bin"}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
}

counts=(20000 0)
for count in "${counts[@]}"; do
  make_source "$work/source-$count" "$count"
  for name in "${names[@]}"; do
    "$(folder_of "$name")/apps/content/zorvik-content" build "$work/source-$count" "$work/www/$name-$count" \
      >"$work/content.log" 2>&1 || { cat "$work/content.log" >&2; exit 1; }
  done
  rm -rf "$work/source-$count"
done
chmod -R a+rX "$work"
nginx_start "$work/www" "$work/nginx" 0 4

# Prints the seconds from the start to the tip and the CPU seconds of the whole run (all threads, to the exit:
# the same second of the game's idle frames at any cache size, so the difference over the bundles keeps
# only what they cost); the log (-v: each patch state's time) goes to NAME-COUNT.log.
run() { # name count
  XDG_STATE_HOME="$work/state-$1-$2" python3 - "$work/$1-$2.log" "$(folder_of "$1")/apps/launcher/zorvik-launcher" \
    --headless --yes -v --host "http://127.0.0.1:$nginx_port/$1-$2/server" --builtin "$work/www/$1-$2/builtin" \
    --cache "$work/cache-$1-$2" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
with open(sys.argv[1], "ab") as log:
    launcher = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=log)
shown = None
for raw in launcher.stdout:
    if shown is None and raw.decode().rstrip("\n") == "开始游戏！":
        shown = time.monotonic() - start
_, status, usage = os.wait4(launcher.pid, 0)
if os.waitstatus_to_exitcode(status) != 0 or shown is None:
    sys.exit("warm_start.sh: the launcher did not complete")
print(f"{shown:.4f} {usage.ru_utime + usage.ru_stime:.4f}")
PY
}

# The first start of each fills its cache.
for count in "${counts[@]}"; do
  for name in "${names[@]}"; do
    run "$name" "$count" >/dev/null
    rm "$work/$name-$count.log"
  done
done
for _ in $(seq "$rounds"); do
  for count in "${counts[@]}"; do
    for name in "${names[@]}"; do run "$name" "$count" >>"$work/$name-$count.txt"; done
  done
done

value() { # name count column (1: seconds, 2: CPU seconds)
  [ -f "$work/$1-$2.txt" ] && cut -d' ' -f"$3" "$work/$1-$2.txt" | median %.4f || echo -
}
printf '%-26s %9s %9s %9s %9s\n' "warm start (median of $rounds)" before_s after_s before_cpu after_cpu
for count in "${counts[@]}"; do
  printf '%-26s %9s %9s %9s %9s\n' "$count cached bundles" "$(value before "$count" 1)" "$(value after "$count" 1)" \
    "$(value before "$count" 2)" "$(value after "$count" 2)"
done
for column in 1 2; do
  awk -v a2="$(value after 20000 $column)" -v a0="$(value after 0 $column)" -v b2="$(value before 20000 $column)" \
    -v b0="$(value before 0 $column)" -v what="$([ $column = 1 ] && echo "per cached bundle" || echo "CPU per cached bundle")" 'BEGIN {
    after = (a2 - a0) / 20000 * 1e6
    if (b2 == "-") { printf "%s: %.2f us\n", what, after; exit }
    before = (b2 - b0) / 20000 * 1e6
    printf "%s: before %.2f us, after %.2f us, after - before %+.2f us\n", what, before, after, after - before
    printf "%s, (after - before) / 20000 at 20000 bundles: %+.2f us\n", what, (a2 - b2) / 20000 * 1e6
  }'
done
# Where the cached bundles' time goes: each patch state's median at 20,000, from the -v lines
# "State X took N ms, next Y".
"$(dirname "$0")/state_times.py" "state at 20000" "$work/before-20000.log" "$work/after-20000.log"
bundles=$work/cache-after-20000/DefaultPackage/bundles
boot=$(ls "$bundles" | grep '^boot_')
echo "cached bundles: $(ls "$bundles" | grep -c bundle); read by the start: $boot, $(stat -c %s "$bundles/$boot") bytes"
