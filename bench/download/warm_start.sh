#!/usr/bin/env bash
# A warm start of the launcher on a cache of 20,000 bundles: everything is cached, nothing is downloaded.
# Prints the median wall time of ROUNDS runs (default 5) from the process start to the tip "开始游戏！" (the
# home scene's load; the headless run then waits the game's second) and the bytes of the cached bundles that
# the start reads, which the first-read SHA-256 check hashes.
#   bench/download/warm_start.sh [BUILD] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-5}
launcher=$build/apps/launcher/zorvik-launcher
content_tool=$build/apps/content/zorvik-content
for program in "$launcher" "$content_tool"; do
  [ -x "$program" ] || { echo "warm_start.sh: no $program (build it in $build)" >&2; exit 2; }
done
source "$(dirname "$0")/../../scripts/lib/nginx.sh"
work=$(mktemp -d /tmp/zorvik-warm-start-XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

source=$work/source
mkdir -p "$source/files"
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
for i in range(20000):
    with open(f"{source}/files/f{i:05d}.bin", "wb") as out:
        out.write(os.urandom(1024))
    bundles.append({"name": f"f{i:05d}", "storage": "plain", "builtin": False,
                    "assets": [{"location": f"files/{i}", "kind": "raw", "file": f"files/f{i:05d}.bin"}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
"$content_tool" build "$source" "$work/out" >"$work/content.log" 2>&1 || { cat "$work/content.log" >&2; exit 1; }
chmod -R a+rX "$work"
nginx_start "$work/out/server" "$work/nginx" 0 4

run() { # prints the seconds from the start to the tip
  python3 - "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$work/cache" <<'PY'
import subprocess, sys, time
start = time.monotonic()
launcher = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
shown = None
for raw in launcher.stdout:
    if shown is None and raw.decode().rstrip("\n") == "开始游戏！":
        shown = time.monotonic() - start
if launcher.wait() != 0 or shown is None:
    sys.exit("warm_start.sh: the launcher did not complete")
print(f"{shown:.4f}")
PY
}

run >/dev/null
for _ in $(seq "$rounds"); do run; done | sort -g | awk '{ v[NR] = $1 } END { printf "warm start to the home scene: %.3f s (median of %d)\n", v[int((NR + 1) / 2)], NR }'
boot=$(ls "$work/cache/DefaultPackage/bundles" | grep '^boot_')
echo "cached bundles: $(ls "$work/cache/DefaultPackage/bundles" | grep -c bundle); read by the start: $boot, $(stat -c %s "$work/cache/DefaultPackage/bundles/$boot") bytes"
