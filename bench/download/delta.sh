#!/usr/bin/env bash
# What an update costs through the launcher, side by side with general delta tools on the same files: each
# case builds a content source as version 1 with zorvik-content build, lets zorvik-launcher --headless
# download it into a cache over nginx on loopback, builds the next versions into the same OUT (which writes
# the patches) and runs the launcher again on that cache. Reported for the last run: bodies nginx sent (from
# its access log; headers are some 250 bytes a request more), the launcher's download time (from the tip
# "开始下载补丁文件！" to "清理未使用的缓存文件！": fetching and applying the patches) and its peak memory
# (/usr/bin/time -v); beside them, for the assets that changed, what `zstd -12` makes of each whole new asset
# (against the bundles as stored), and the patches `zstd -19 --patch-from`, xdelta3 -9 and bsdiff make from
# each old asset to its new one (against the bytes on the wire). Then the build of one large asset against
# `zstd -12 -T0` and `zstd -12` of the same file.
#   bench/download/delta.sh [BUILD] [CASE...]
# BUILD is a build folder (default build; Release or RelWithDebInfo). Cases (default: the first seven):
#   rows       a 64 MiB bundle of game-like data (BUILD/bench/download/game_data: an item table and dialogue
#              text), 1 % of its bytes rewritten as single 64-byte table rows at places spread over it; zstd
#   runs       the same, 1 % rewritten in runs of 4 KiB
#   insert     64 KiB of new game data inserted in the middle of the 64 MiB
#   append     an asset of 4 MiB of game data added to the bundle of the 64 MiB
#   small      2,000 bundles of 64 KiB random bytes, 10 % of them replaced by new random bytes
#   v1v3       version 3 (other rows rewritten than version 2's) onto a cache of version 1
#   builtin    rows, with the bundle of version 1 among the launcher's built-in files (--builtin), not cached
#   rows-none  rows with "compression": "none"
#   huge       a 1 GiB bundle of game-like data (1 GiB - 64 KiB, so the two versions fit the 2 GiB window),
#              1 % rewritten in runs of 4 KiB, "compression": "none": the peak memory while a patch makes
#              a 1 GiB file
# LAUNCHER_CPUS (a taskset list, e.g. 0-3) confines the launcher to those cores. DELTA_MIB (default 64) is
# the size of the game data of the cases, BUILD_MIB (default 256) that of the asset
# of the build bench.
set -euo pipefail

build=$(realpath "${1:-build}")
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(rows runs insert append small v1v3 builtin)
launcher=$build/apps/launcher/zorvik-launcher
content_tool=$build/apps/content/zorvik-content
game_data=$build/bench/download/game_data
for program in "$launcher" "$content_tool" "$game_data"; do
  [ -x "$program" ] || { echo "delta.sh: no $program (build it in $build)" >&2; exit 2; }
done
for program in nginx zstd xdelta3 bsdiff; do
  command -v $program >/dev/null || { echo "delta.sh: $program is missing (scripts/setup installs it)" >&2; exit 2; }
done
source "$(dirname "$0")/../../scripts/lib/nginx.sh"

work=$(mktemp -d /tmp/zorvik-delta-bench-XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# A content source of the boot assets the launcher needs to reach its home scene and one bundle per name in
# SOURCE/files (the file name up to its first dot: game.bin and game.extra.bin share the bundle "game"), built
# in when BUILTIN is true.
write_source() { # source compression builtin
  local source=$1
  printf '[]' >"$source/AOTDLLList.json"
  printf '[]' >"$source/HotUpdateDLLList.json"
  printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
  printf '1.0.0' >"$source/VERSION.txt"
  python3 - "$source" "$2" "$3" <<'PY'
import json, os, sys
source, compression, builtin = sys.argv[1], sys.argv[2], sys.argv[3] == "true"
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
groups = {}
for name in sorted(os.listdir(source + "/files")):
    groups.setdefault(name.split(".")[0], []).append(name)
for bundle, names in groups.items():
    bundles.append({"name": bundle, "storage": "plain", "builtin": builtin, "compression": compression,
                    "assets": [{"location": "files/" + name, "kind": "raw", "file": "files/" + name}
                               for name in names]})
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

# Fills SOURCE/files for version VERSION (1, 2 or 3) of the case.
make_files() { # case version folder
  local folder=$3 size=$((${DELTA_MIB:-64} * 1024 * 1024))
  mkdir -p "$folder"
  case $1 in
    rows | rows-none | builtin | runs | huge | v1v3)
      local run=64 edit=()
      case $1 in runs | huge) run=4096 ;; esac
      [ "$1" = huge ] && size=$((1024 * 1024 * 1024 - 64 * 1024))
      [ "$2" -gt 1 ] && edit=(--edit "$(($2 - 1))" --percent 1 --run "$run")
      "$game_data" "$folder/game.bin" "$size" "${edit[@]}" ;;
    insert)
      "$game_data" "$folder/game.bin" "$size"
      if [ "$2" = 2 ]; then
        "$game_data" "$work/other.bin" $((1024 * 1024)) --edit 9 --percent 100
        python3 - "$folder/game.bin" "$work/other.bin" <<'PY'
import sys
path, other = sys.argv[1:]
data = open(path, "rb").read()
new = open(other, "rb").read()[:64 * 1024]
open(path, "wb").write(data[:len(data) // 2] + new + data[len(data) // 2:])
PY
      fi ;;
    append)
      "$game_data" "$folder/game.bin" "$size"
      if [ "$2" = 2 ]; then
        "$game_data" "$folder/game.extra.bin" $((4 * 1024 * 1024)) --edit 3 --percent 100
      fi ;;
    small)
      if [ "$2" = 1 ]; then
        random_files "$folder" 2000 $((64 * 1024)) 0 1
      else
        random_files "$folder" 2000 $((64 * 1024)) 100000 10
      fi ;;
  esac
}

compression_of() { case $1 in *-none | huge) echo none ;; *) echo zstd ;; esac; }
builtin_of() { [ "$1" = builtin ] && echo true || echo false; }
last_version_of() { [ "$1" = v1v3 ] && echo 3 || echo 2; }

# Runs the launcher on CACHE with BUILTIN (or none) as its built-in files; prints "seconds peak_kib".
run_launcher() { # cache builtin
  local builtin=()
  [ -n "$2" ] && builtin=(--builtin "$2")
  local confined=()
  [ -n "${LAUNCHER_CPUS:-}" ] && confined=(taskset -c "$LAUNCHER_CPUS")
  python3 - "$work/time.txt" "$work/launcher.err" /usr/bin/time -v -o "$work/time.txt" "${confined[@]}" \
    "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$1" --state "$1.state" "${builtin[@]}" <<'PY'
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
    sys.stderr.write("\n".join(lines) + "\n" + "".join(open(errors).readlines()[-15:]) +
                     f"delta.sh: the launcher exited with {status}\n")
    sys.exit(1)
print(f"{end - start:.3f} ", end="")
PY
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

served() { awk '{ s += $10 } END { print s + 0 }' "$work/access.log"; }
requests_of() { grep -c "$1" "$work/access.log" || true; }

build_version() { # dir version
  "$content_tool" build "$1/source" "$1/out" --package-version "v$2" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  chmod -R a+rX "$work"
}

# The anchors on what changed from OLD to NEW: zstd -12 of each asset of a bundle that changed, and the
# patches zstd -19 --patch-from, xdelta3 -9 and bsdiff make of each file that changed; prints "zstd12 zstd19
# xdelta3 bsdiff".
anchors() { # old new
  local name z12=0 z19=0 xd=0 bs=0 changed=" "
  size() { stat -c %s "$1"; }
  for name in $(ls "$2"); do
    [ -f "$1/$name" ] && cmp -s "$1/$name" "$2/$name" || changed+="${name%%.*} "
  done
  for name in $(ls "$2"); do
    [[ $changed == *" ${name%%.*} "* ]] || continue
    zstd -q -12 -f "$2/$name" -o "$work/anchor.zst"
    z12=$((z12 + $(size "$work/anchor.zst")))
    [ -f "$1/$name" ] && cmp -s "$1/$name" "$2/$name" && continue
    if [ -f "$1/$name" ]; then
      zstd -q -19 --long=31 --patch-from="$1/$name" -f "$2/$name" -o "$work/anchor.zst" 2>/dev/null
      z19=$((z19 + $(size "$work/anchor.zst")))
      xdelta3 -9 -e -f -s "$1/$name" "$2/$name" "$work/anchor.xd"
      xd=$((xd + $(size "$work/anchor.xd")))
      bsdiff "$1/$name" "$2/$name" "$work/anchor.bs"
      bs=$((bs + $(size "$work/anchor.bs")))
    else
      # A new file has no old one: every tool sends it compressed.
      zstd -q -19 -f "$2/$name" -o "$work/anchor.zst"
      z19=$((z19 + $(size "$work/anchor.zst")))
      xdelta3 -9 -e -f "$2/$name" "$work/anchor.xd"
      xd=$((xd + $(size "$work/anchor.xd")))
      bs=$((bs + $(size "$work/anchor.zst")))
    fi
  done
  echo "$z12 $z19 $xd $bs"
}

printf '%-9s %10s %10s %10s %7s %9s %9s %9s %9s %7s %3s %7s %8s\n' case changed_B stored_B zstd12_B st/z12 \
  wire_B zstd19_B xdelta3_B bsdiff_B w/z19 pat seconds peak_KiB
for name in "${cases[@]}"; do
  dir=$work/$name
  last=$(last_version_of "$name")
  builtin=""
  [ "$(builtin_of "$name")" = true ] && builtin=$dir/builtin
  mkdir -p "$dir/source" && chmod 755 "$dir"
  make_files "$name" 1 "$dir/source/files"
  write_source "$dir/source" "$(compression_of "$name")" "$(builtin_of "$name")"
  build_version "$dir" 1
  cp -r "$dir/source/files" "$dir/v1"
  [ -n "$builtin" ] && cp -r "$dir/out/builtin" "$builtin"
  nginx_access_log="$work/access.log" nginx_start "$dir/out/server" "$dir/nginx" 0 4
  run_launcher "$dir/cache" "$builtin" >/dev/null
  for version in $(seq 2 "$last"); do
    make_files "$name" "$version" "$dir/source/files"
    write_source "$dir/source" "$(compression_of "$name")" "$(builtin_of "$name")"
    build_version "$dir" "$version"
  done
  : >"$work/access.log"
  read -r seconds peak <<<"$(run_launcher "$dir/cache" "$builtin")"
  nginx_stop
  wire=$(served)
  patches=$(requests_of '\.patch ')
  # The plain bytes of the files that changed, and what their new bundles store.
  read -r changed stored <<<"$(python3 - "$dir/v1" "$dir/source/files" "$dir/out" "v$last" <<'PY'
import filecmp, json, os, sys
old, new, out, version = sys.argv[1:]
manifest = json.load(open(f"{out}/server/CDN/PC/DefaultPackage/Default/1.0.0/DefaultPackage_{version}.json"))
sizes = {b["name"]: b["size"] for b in manifest["bundles"]}
changed, bundles = 0, set()
for name in os.listdir(new):
    if not os.path.exists(f"{old}/{name}") or not filecmp.cmp(f"{old}/{name}", f"{new}/{name}", shallow=False):
        changed += os.path.getsize(f"{new}/{name}")
        bundles.add(name.split(".")[0])
print(changed, sum(sizes[b] for b in bundles))
PY
)"
  read -r z12 z19 xd bs <<<"$(anchors "$dir/v1" "$dir/source/files")"
  awk -v n="$name" -v c="$changed" -v s="$stored" -v z="$z12" -v w="$wire" -v a="$z19" -v x="$xd" -v b="$bs" \
    -v k="$patches" -v t="$seconds" -v m="$peak" \
    'BEGIN { printf "%-9s %10d %10d %10d %6.3fx %9d %9d %9d %9d %6.2fx %3d %7.3f %8d\n", n, c, s, z, s / z, w, a, x, b, w / a, k, t, m }'
  rm -rf "$dir"
done
echo "goals: w/z19 (bytes on the wire over zstd -19 --patch-from) <= 1.5x; st/z12 (bundles stored over zstd -12) <= 1.1x"

# The build of one large compressible asset, against zstd -12 of the same file on every core and on one.
mib=${BUILD_MIB:-256}
dir=$work/build
mkdir -p "$dir/source/files"
"$game_data" "$dir/source/files/asset.bin" $((mib * 1024 * 1024))
write_source "$dir/source" zstd false
timed() { # output command...: prints "seconds peak_kib bytes"
  local output=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  echo "$(cat "$work/time.txt") $(stat -c %s "$output")"
}
printf '\n%-22s %8s %9s %12s %10s\n' "build of ${mib} MiB" seconds MB/s stored_B peak_KiB
for what in "zstd -12 -T0" "zstd -12" "zorvik-content build"; do
  rm -rf "$dir/out" "$dir/asset.zst"
  case $what in
    "zstd -12 -T0") read -r t m b <<<"$(timed "$dir/asset.zst" zstd -q -12 -T0 "$dir/source/files/asset.bin" -o "$dir/asset.zst")" ;;
    "zstd -12") read -r t m b <<<"$(timed "$dir/asset.zst" zstd -q -12 "$dir/source/files/asset.bin" -o "$dir/asset.zst")" ;;
    *)
      read -r t m _ <<<"$(timed "$dir/source/content.json" "$content_tool" build "$dir/source" "$dir/out" --patch-versions 0)"
      b=$(stat -c %s "$dir"/out/server/CDN/PC/DefaultPackage/Default/1.0.0/asset_*.bundle) ;;
  esac
  awk -v n="$what" -v t="$t" -v m="$m" -v b="$b" -v s="$mib" \
    'BEGIN { printf "%-22s %8.2f %9.1f %12d %10d\n", n, t, s * 1.048576 / t, b, m }'
done
echo "goal: zorvik-content build at least 0.8x the MB/s of zstd -12 -T0"
