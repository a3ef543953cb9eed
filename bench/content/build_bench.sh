#!/usr/bin/env bash
# zorvik-content build and verify on a large content source against cp -r of the same files, in one run:
# peak memory (maximum resident set) and throughput.
#   build_bench.sh CONTENT_TOOL [GIB]      (default 4 GiB, in 16 MiB files, 128 MiB bundles)
# The assets are random bytes stored plain and uncompressed (as already-compressed textures and audio are),
# on the server only; the page cache is warm for every run, which is what each run gets after the first.
set -euo pipefail
tool=$1 gib=${2:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-build-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=$((gib * 64))

mkdir -p "$work/source/assets"
echo -n "1.0.0" >"$work/source/VERSION.txt"
for i in $(seq 0 $((files - 1))); do
  head -c $((16 << 20)) /dev/urandom >"$work/source/assets/a$i.bin"
done
python3 - "$work/source" "$files" <<'PY'
import json, sys
folder, files = sys.argv[1], int(sys.argv[2])
bundles = [{"name": f"bundle{b:03}", "storage": "plain", "compression": "none", "builtin": False,
            "assets": [{"location": f"Assets/a{i}", "kind": "raw", "file": f"assets/a{i}.bin"}
                       for i in range(b * 8, min(files, b * 8 + 8))]}
           for b in range((files + 7) // 8)]
json.dump({"format": 1, "package": "DefaultPackage", "packageVersion": "bench", "bundles": bundles},
          open(f"{folder}/content.json", "w"))
PY

# run NAME COMMAND...: prints "NAME seconds peak-KiB" after running COMMAND once.
run() {
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/time.$name" "$@" >/dev/null 2>"$work/err.$name" || { cat "$work/err.$name"; exit 1; }
  end=$(date +%s.%N)
  echo "$name $(echo "$end - $start" | bc) $(tail -1 "$work/time.$name")"
}

sync
for round in 1 2; do
  rm -rf "$work/copy" "$work/out"
  sync
  copy=$(run cp cp -r "$work/source" "$work/copy")
  sync
  build=$(run build "$tool" build "$work/source" "$work/out")
  sync
  verify=$(run verify "$tool" verify "$work/out")
done
bytes=$(du -sb "$work/source/assets" | cut -f1)
read -r _ cps cpk <<<"$copy"
read -r _ bs bk <<<"$build"
read -r _ vs vk <<<"$verify"
awk -v bytes="$bytes" -v cps="$cps" -v cpk="$cpk" -v bs="$bs" -v bk="$bk" -v vs="$vs" -v vk="$vk" 'BEGIN {
  mb = bytes / 1e6
  printf "content: %.0f MB in %d files\n", mb, '"$files"'
  printf "cp -r:   %6.2f s  %7.0f MB/s  peak %6.1f MiB\n", cps, mb / cps, cpk / 1024
  printf "build:   %6.2f s  %7.0f MB/s  peak %6.1f MiB  (%.2f of cp -r)\n", bs, mb / bs, bk / 1024, cps / bs
  printf "verify:  %6.2f s  %7.0f MB/s  peak %6.1f MiB\n", vs, mb / vs, vk / 1024
}'
