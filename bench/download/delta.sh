#!/usr/bin/env bash
# What an update costs through the launcher: each case builds a content source as version 1, lets
# zorvik-launcher --headless download it into a cache over nginx on loopback, builds version 2 into the same
# OUT (which writes the patches) and runs the launcher again on that cache. Reported for the second run:
# bodies nginx sent (from its access log; headers are some 250 bytes a request more), the launcher's download
# time (from the tip "开始下载补丁文件！" to "清理未使用的缓存文件！") and its peak memory (/usr/bin/time -v).
#   bench/download/delta.sh [BUILD] [CASE...]
# BUILD is a build folder (default build; Release or RelWithDebInfo). Cases (default: all):
#   game       a 64 MiB bundle of game-like data (BUILD/bench/download/game_data: an item table and dialogue
#              text), 1 % of its bytes rewritten in runs of 4 KiB at places spread over it; zstd
#   game-none  the same, "compression": "none"
#   rows       the 64 MiB bundle with 1 % of its bytes rewritten as single 64-byte table rows; zstd
#   rows-none  the same, "compression": "none"
#   small      2,000 bundles of 64 KiB random bytes, 10 % of them replaced by new random bytes
#   huge       a 1 GiB bundle of game-like data (1 GiB - 64 KiB, so the two versions fit the 2 GiB window),
#              1 % rewritten in runs of 4 KiB, "compression": "none": the peak memory while a patch makes
#              a 1 GiB file
set -euo pipefail

build=$(realpath "${1:-build}")
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(game game-none rows rows-none small huge)
launcher=$build/apps/launcher/zorvik-launcher
content_tool=$build/apps/content/zorvik-content
game_data=$build/bench/download/game_data
for program in "$launcher" "$content_tool" "$game_data"; do
  [ -x "$program" ] || { echo "delta.sh: no $program (build it in $build)" >&2; exit 2; }
done
command -v nginx >/dev/null || { echo "delta.sh: nginx is missing (scripts/setup installs it)" >&2; exit 2; }
source "$(dirname "$0")/../../scripts/lib/nginx.sh"

work=$(mktemp -d /tmp/zorvik-delta-bench-XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# A content source of the boot assets the launcher needs to reach its home scene and one bundle per file in
# SOURCE/files, none of them built in.
write_source() { # source compression
  local source=$1
  printf '[]' >"$source/AOTDLLList.json"
  printf '[]' >"$source/HotUpdateDLLList.json"
  printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
  printf '1.0.0' >"$source/VERSION.txt"
  python3 - "$source" "$2" <<'PY'
import json, os, sys
source, compression = sys.argv[1], sys.argv[2]
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
for name in sorted(os.listdir(source + "/files")):
    bundles.append({"name": name.removesuffix(".bin"), "storage": "plain", "builtin": False,
                    "compression": compression,
                    "assets": [{"location": "files/" + name, "kind": "raw", "file": "files/" + name}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
}

# Files fNNNN.bin for every STEP-th N below COUNT, random bytes seeded by SEED + N.
random_files() { # folder count size seed step
  python3 - "$@" <<'PY'
import random, sys
folder, count, size, seed, step = sys.argv[1], *map(int, sys.argv[2:])
for i in range(0, count, step):
    with open(f"{folder}/f{i:04d}.bin", "wb") as out:
        out.write(random.Random(seed + i).randbytes(size))
PY
}

# Fills SOURCE/files for version VERSION (1 or 2) of the case.
make_files() { # case version folder
  local folder=$3 edit=()
  mkdir -p "$folder"
  case $1 in
    game | game-none | rows | rows-none | huge)
      local size=$((64 * 1024 * 1024)) run=4096
      [ "$1" = huge ] && size=$((1024 * 1024 * 1024 - 64 * 1024))
      case $1 in rows*) run=64 ;; esac
      [ "$2" = 2 ] && edit=(--edit 1 --percent 1 --run "$run")
      "$game_data" "$folder/game.bin" "$size" "${edit[@]}" ;;
    small)
      if [ "$2" = 1 ]; then
        random_files "$folder" 2000 $((64 * 1024)) 0 1
      else
        random_files "$folder" 2000 $((64 * 1024)) 100000 10
      fi ;;
  esac
}

compression_of() { case $1 in *-none | huge) echo none ;; *) echo zstd ;; esac; }

# Runs the launcher on CACHE; prints "seconds peak_kib".
run_launcher() { # cache
  python3 - "$work/time.txt" "$work/launcher.err" /usr/bin/time -v -o "$work/time.txt" \
    "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$1" <<'PY'
import subprocess, sys, time
report, errors, *command = sys.argv[1:]
marks, lines = {}, []
with open(errors, "wb") as err:
    launcher = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=err)
    for raw in launcher.stdout:
        line = raw.decode().rstrip("\n")
        lines.append(line)
        marks.setdefault(line, time.monotonic())
    status = launcher.wait()
start, end = marks.get("开始下载补丁文件！"), marks.get("清理未使用的缓存文件！")
if status != 0 or start is None or end is None:
    sys.stderr.write("\n".join(lines) + f"\ndelta.sh: the launcher exited with {status}; see {errors}\n")
    sys.exit(1)
print(f"{end - start:.3f} ", end="")
PY
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

served() { awk '{ s += $10 } END { print s + 0 }' "$work/access.log"; }
requests_of() { grep -c "$1" "$work/access.log" || true; }

printf '%-10s %12s %12s %12s %12s %8s %8s %8s %10s %10s\n' case plain_B changed_B stored_B wire_B wire/plain \
  wire/chg patches seconds peak_KiB
for name in "${cases[@]}"; do
  dir=$work/$name
  mkdir -p "$dir/source" && chmod 755 "$dir"
  make_files "$name" 1 "$dir/source/files"
  write_source "$dir/source" "$(compression_of "$name")"
  "$content_tool" build "$dir/source" "$dir/out" --package-version v1 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  cp -r "$dir/source/files" "$dir/v1"
  make_files "$name" 2 "$dir/source/files"
  chmod -R a+rX "$work"
  nginx_access_log="$work/access.log" nginx_start "$dir/out/server" "$dir/nginx" 0 4
  run_launcher "$dir/cache" >/dev/null
  "$content_tool" build "$dir/source" "$dir/out" --package-version v2 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  chmod -R a+rX "$work"
  : >"$work/access.log"
  read -r seconds peak <<<"$(run_launcher "$dir/cache")"
  nginx_stop
  wire=$(served)
  patches=$(requests_of '\.patch ')
  # The plain bytes of the files that changed, and what their new bundles store.
  read -r plain changed stored <<<"$(python3 - "$dir/v1" "$dir/source/files" "$dir/out" <<'PY'
import filecmp, json, os, sys
old, new, out = sys.argv[1:]
manifest = json.load(open(out + "/server/CDN/PC/DefaultPackage/Default/1.0.0/DefaultPackage_v2.json"))
sizes = {b["name"]: b["size"] for b in manifest["bundles"]}
plain = changed = stored = 0
for name in os.listdir(new):
    size = os.path.getsize(f"{new}/{name}")
    plain += size
    if not filecmp.cmp(f"{old}/{name}", f"{new}/{name}", shallow=False):
        changed += size
        stored += sizes[name.removesuffix(".bin")]
print(plain, changed, stored)
PY
)"
  awk -v n="$name" -v p="$plain" -v c="$changed" -v s="$stored" -v w="$wire" -v k="$patches" -v t="$seconds" -v m="$peak" \
    'BEGIN { printf "%-10s %12d %12d %12d %12d %7.2f%% %7.2f%% %8d %10.3f %10d\n", n, p, c, s, w, 100 * w / p, 100 * w / c, k, t, m }'
  rm -rf "$dir"
done
echo "goals: game <= 3 % of the plain bundle; small <= 1.2x the stored (compressed) size of the changed files; huge peak < 65536 KiB"
