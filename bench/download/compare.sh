#!/usr/bin/env bash
# Compares the downloader with `curl --parallel --parallel-max 10`: both fetch the same files from one nginx
# on loopback into a fresh folder; wall times and peak memory (/usr/bin/time -v) in one run.
#   [COMPRESSION=zstd|none] bench/download/compare.sh [--launcher] [BUILD] [ROUNDS]
# BUILD is a build folder (default: build). Without --launcher the downloader runs alone in
# BUILD/bench/download/download_driver over plain files. With --launcher each set becomes content (one plain
# bundle per file, built with BUILD/apps/content/zorvik-content) and BUILD/apps/launcher/zorvik-launcher
# --headless runs the whole patch flow into a fresh cache; its time is that of the download, from the tip
# "开始下载补丁文件！" to the tip "清理未使用的缓存文件！" on its stdout. Each set runs ROUNDS times (default 3),
# alternating the two, and the medians are compared. COMPRESSION is the bundles' "compression" (default zstd,
# as content has by default; the random files do not compress, so their entries are stored as they are).
# Each round also copies the served folder with `cp -r` (the disk's pace for the same files: cp_s, and
# vs_cp = cp_s over ours). SETS picks the sets (default "small large").
set -euo pipefail

mode=driver
if [ "${1:-}" = --launcher ]; then
  mode=launcher
  shift
fi
build=$(realpath "${1:-build}")
rounds=${2:-3}
if [ "$mode" = driver ]; then
  driver=$build/bench/download/download_driver
  needed=("$driver")
  ours=driver
else
  launcher=$build/apps/launcher/zorvik-launcher
  content_tool=$build/apps/content/zorvik-content
  needed=("$launcher" "$content_tool")
  ours=launcher
fi
for program in "${needed[@]}"; do
  [ -x "$program" ] || { echo "compare.sh: no $program (build it in $build)" >&2; exit 2; }
done
command -v nginx >/dev/null || { echo "compare.sh: nginx is missing (scripts/setup installs it)" >&2; exit 2; }
source "$(dirname "$0")/../../scripts/lib/nginx.sh"
source "$(dirname "$0")/median.sh"

work=$(mktemp -d /tmp/zorvik-download-bench-XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers run as an unprivileged user.
chmod 755 "$work"
# The launcher's trust state stays in the run's folder.
export XDG_STATE_HOME="$work/state"

# Random bytes, so nothing compresses or dedups: COUNT files fNNNN.bin of SIZE bytes in FOLDER, and
# FOLDER.list with one "NAME SIZE SHA256" per file.
make_files() { # folder count size
  mkdir -p "$1"
  python3 - "$@" <<'PY'
import hashlib, os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(folder + ".list", "w") as listing:
    for i in range(count):
        name = f"f{i:04d}.bin"
        data = os.urandom(size)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        listing.write(f"{name} {size} {hashlib.sha256(data).hexdigest()}\n")
PY
}

# Each way of preparing a set sets: root (the folder nginx serves), prefix (the URL path of the files below
# it) and list (one "FILE SIZE SHA256" per file to fetch).
prepare_driver() { # set count size
  make_files "$work/www/$1" "$2" "$3"
  root=$work/www prefix=$1 list=$work/www/$1.list
}

# A content source whose every file is a bundle of its own that only host mode downloads, beside the assets
# the launcher needs to reach its home scene (one bundle more); the list is every bundle of the manifest.
prepare_launcher() { # set count size
  local source=$work/$1/source out=$work/$1/out
  make_files "$source/files" "$2" "$3"
  printf '[]' >"$source/AOTDLLList.json"
  printf '[]' >"$source/HotUpdateDLLList.json"
  printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
  printf '1.0.0' >"$source/VERSION.txt"
  python3 - "$source" "${COMPRESSION:-zstd}" <<'PY'
import json, sys
source, compression = sys.argv[1], sys.argv[2]
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
with open(source + "/files.list") as listing:
    for line in listing:
        name = line.split()[0]
        bundles.append({"name": name.removesuffix(".bin"), "storage": "plain", "builtin": False,
                        "compression": compression,
                        "assets": [{"location": "files/" + name, "kind": "raw", "file": "files/" + name}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
  "$content_tool" build "$source" "$out" >"$work/content.log" 2>&1 || { cat "$work/content.log" >&2; return 1; }
  rm -rf "$source"
  root=$out/server
  prefix=CDN/PC/DefaultPackage/Default/$(cat "$root/CDN/PC/DefaultPackage/Default/VERSION.txt")
  list=$work/$1/bundles.list
  python3 - "$root/$prefix" >"$list" <<'PY'
import json, sys
version = open(sys.argv[1] + "/DefaultPackage.version").read()
with open(f"{sys.argv[1]}/DefaultPackage_{version}.json") as source:
    for bundle in json.load(source)["bundles"]:
        print(bundle["file"], bundle["size"], bundle["sha256"])
PY
}

# Runs a command under /usr/bin/time -v; prints "seconds kibibytes".
measure() {
  local report="$work/time.txt" start end rss
  # time -v reports the peak memory; its wall clock has only centiseconds, so the script times it itself.
  start=$(date +%s%N)
  /usr/bin/time -v "$@" >/dev/null 2>"$report" || { cat "$report" >&2; return 1; }
  end=$(date +%s%N)
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $rss"
}

# A look at one fetched file shows the client wrote the right bytes (the downloader verifies all of them).
check_copy() { # folder
  cmp -s "$1/$(head -1 "$list" | cut -d' ' -f1)" "$root/$prefix/$(head -1 "$list" | cut -d' ' -f1)" ||
    { echo "compare.sh: $ours wrote other bytes than served" >&2; return 1; }
}

run_curl() {
  local out="$work/out-curl"
  rm -rf "$out" && mkdir -p "$out"
  awk -v base="$base/$prefix" -v out="$out" '{ printf "url = \"%s/%s\"\noutput = \"%s/%s\"\n", base, $1, out, $1 }' \
    "$list" >"$work/curl.cfg"
  measure curl -sS --fail --parallel --parallel-max 10 --config "$work/curl.cfg"
  rm -rf "$out"
}

run_driver() {
  local out="$work/out-driver"
  rm -rf "$out" && mkdir -p "$out"
  measure "$driver" "$out" "$base/$prefix" "$list"
  check_copy "$out"
  rm -rf "$out"
}

# The launcher's stdout lines are timestamped as they arrive (it flushes each one); prints "seconds kibibytes".
run_launcher() {
  local cache="$work/cache" seconds rss
  rm -rf "$cache" && mkdir -p "$cache"
  seconds=$(python3 - "$work/time.txt" "$work/launcher.err" /usr/bin/time -v -o "$work/time.txt" \
    "$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$cache" <<'PY'
import subprocess, sys, time
report, errors, *command = sys.argv[1:]
marks, lines = {}, []
with open(errors, "wb") as err:
    launcher = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=err)
    for raw in launcher.stdout:
        now = time.monotonic()
        line = raw.decode().rstrip("\n")
        lines.append(line)
        marks.setdefault(line, now)
    status = launcher.wait()
start, end = marks.get("开始下载补丁文件！"), marks.get("清理未使用的缓存文件！")
if status != 0 or start is None or end is None or "开始游戏！" not in marks:
    sys.stderr.write("\n".join(lines) + f"\ncompare.sh: the launcher exited with {status}; see {errors}\n")
    sys.exit(1)
print(f"{end - start:.4f}")
PY
  )
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  [ "$(ls "$cache/DefaultPackage/bundles" | wc -l)" -eq "$(wc -l <"$list")" ] ||
    { echo "compare.sh: the launcher's cache lacks bundles" >&2; return 1; }
  check_copy "$cache/DefaultPackage/bundles"
  rm -rf "$cache"
  echo "$seconds $rss"
}

# The disk's pace for the same files: a local copy of the folder they are served from.
run_cp() {
  local out="$work/out-cp"
  rm -rf "$out"
  measure cp -r "$root/$prefix" "$out"
  rm -rf "$out"
}


echo "compare.sh: $ours against curl, $rounds rounds, files in $work" >&2
printf '%-6s %6s %8s %10s %9s %13s %12s %16s %8s %7s %6s\n' set files curl_s "${ours}_s" curl_MB/s "${ours}_MB/s" \
  curl_peakKiB "${ours}_peakKiB" speedup cp_s vs_cp
for file_set in "small 2000 $((64 * 1024))" "large 8 $((128 * 1024 * 1024))"; do
  read -r set count size <<<"$file_set"
  [[ " ${SETS:-small large} " == *" $set "* ]] || continue
  "prepare_$mode" "$set" "$count" "$size"
  chmod -R a+rX "$work"
  nginx_start "$root" "$work/nginx-$set" 0 4
  base="http://127.0.0.1:$nginx_port"
  : >"$work/curl.txt"
  : >"$work/ours.txt"
  : >"$work/cp.txt"
  for _ in $(seq "$rounds"); do
    run_curl >>"$work/curl.txt"
    # A launcher has once printed no tip "开始下载补丁文件！" on a fast download, which leaves the run no span
    # to measure: such a run is tried once more.
    "run_$mode" >>"$work/ours.txt" || "run_$mode" >>"$work/ours.txt"
    run_cp >>"$work/cp.txt"
  done
  nginx_stop
  files=$(wc -l <"$list")
  bytes=$(awk '{ s += $2 } END { print s }' "$list")
  curl_s=$(cut -d' ' -f1 "$work/curl.txt" | median)
  ours_s=$(cut -d' ' -f1 "$work/ours.txt" | median)
  curl_kib=$(cut -d' ' -f2 "$work/curl.txt" | sort -n | tail -1)
  ours_kib=$(cut -d' ' -f2 "$work/ours.txt" | sort -n | tail -1)
  cp_s=$(cut -d' ' -f1 "$work/cp.txt" | median)
  awk -v set="$set" -v files="$files" -v bytes="$bytes" -v c="$curl_s" -v o="$ours_s" -v ck="$curl_kib" -v ok="$ours_kib" -v p="$cp_s" \
    'BEGIN { printf "%-6s %6d %8.3f %10.3f %9.0f %13.0f %12d %16d %7.2fx %7.3f %5.2fx\n", set, files, c, o, bytes / c / 1e6, bytes / o / 1e6, ck, ok, c / o, p, p / o }'
  rm -rf "$work/www" "$work/$set"
done
echo "goals: speedup >= 1.2x (small) and >= 1.5x (large); peak memory < 65536 KiB in both (medians of $rounds rounds, worst peak)"
