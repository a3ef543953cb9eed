#!/usr/bin/env bash
# Updates by patches end to end, over nginx on loopback: the sample content plus a server-only table bundle
# (compressed, so its updates come as patches over its plain bytes), built as version after version into one
# OUT, and headless runs of zorvik-launcher against one cache; then the table among the built-in files, so
# that the next update patches the built-in file.
#   delta_update.sh LAUNCHER CONTENT_TOOL SAMPLE_CONTENT_SOURCE
set -euo pipefail
launcher=$1 tool=$2 source=$3

source "$(dirname "$0")/common.sh"
e2e_logs="run*.err access.log"

# Rows of an item table; the rows named by the arguments carry a version mark.
write_table() {
  python3 - "$work/source/raw/table.txt" "$@" <<'PY'
import sys
path, changed = sys.argv[1], set(int(a) for a in sys.argv[2:])
rows = []
for i in range(60000):
    mark = " (changed)" if i in changed else ""
    rows.append(f"item {i}: price {i * 7919 % 1000}, weight {i * 31 % 50}, rarity {i % 5}{mark}\n")
open(path, "w").write("".join(rows))
PY
}

build() {
  "$tool" build "$work/source" "$work/out" --package-version "$1" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build $1"; }
}

run_launcher() { # name [launcher options...]
  local name=$1
  shift
  : >"$work/access.log"
  "$launcher" --headless --yes --host "127.0.0.1:$port" --cache "$work/cache" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || fail "$name exited with $?"
  grep -q "开始游戏！" "$work/$name.out" || fail "$name did not reach the home scene"
}

# The file names the last run fetched (its HEADs only open the download's connections ahead).
requested() { awk '$6 == "\"GET" {print $7}' "$work/access.log" | sed 's#.*/##' | sort; }
cached() { ls "$work/cache/DefaultPackage/bundles" | sort; }

cp -r "$source" "$work/source"
write_table
python3 - "$work/source/content.json" <<'PY'
import json, sys
path = sys.argv[1]
content = json.load(open(path))
content["bundles"].append({"name": "table", "storage": "stream", "builtin": False,
                           "assets": [{"location": "Table", "kind": "raw", "file": "raw/table.txt"}]})
json.dump(content, open(path, "w"), indent=2)
PY
build v1
root="$work/out/server/CDN/PC/DefaultPackage/Default/$(cat "$work/source/VERSION.txt")"
nginx_access_log="$work/access.log" nginx_start "$work/out/server" "$work/nginx"
port=$nginx_port

run_launcher run1
grep -q "Found total 4 files that need download ！" "$work/run1.err" || fail "run1 did not download the four bundles"
requested | grep -q '\.patch$' && fail "run1 asked for a patch with nothing cached"

# Version 2 changes 1 % of the rows, scattered over the table: every 1 MiB frame of the compressed bundle
# changes, so the table comes as a patch over its plain bytes, nothing else is fetched whole.
write_table $(seq 50 100 59999)
build v2
run_launcher run2
grep -q "Found total 1 files that need download ！" "$work/run2.err" || fail "run2 did not find one file"
grep -q "下载0.1MB内容" "$work/run2.out" || fail "run2 did not offer the patch's size (shown as at least 0.1 MB)"
[ "$(requested | grep -c '\.plain\.patch$')" -eq 1 ] || fail "run2 did not fetch one plain patch"
grep -q "The patch .* failed" "$work/run2.err" && fail "run2's patch failed"
requested | grep -q '\.bundle$' && fail "run2 fetched whole bundles: $(requested | grep '\.bundle$')"
table=$(cached | grep '^table_')
[ "$(echo "$table" | wc -l)" -eq 1 ] || fail "the cache holds the tables $table"
grep -q "$table" "$root/DefaultPackage_v2.json" || fail "the cache does not hold version 2's table"

# Version 3 on a cache without the old table: the whole file.
write_table 7 30000
build v3
rm "$work/cache/DefaultPackage/bundles/$table"
run_launcher run3
requested | grep -q '\.patch$' && fail "run3 fetched a patch without the old file"
requested | grep -q '^table_.*\.bundle$' || fail "run3 did not fetch the table whole"

# The table among the built-in files of version 4, and a cache that holds nothing of it: version 5 comes as
# a patch to the built-in file.
python3 - "$work/source/content.json" <<'PY'
import json, sys
path = sys.argv[1]
content = json.load(open(path))
for bundle in content["bundles"]:
    if bundle["name"] == "table":
        bundle["builtin"] = True
json.dump(content, open(path, "w"), indent=2)
PY
write_table 11 22222
build v4
cp -r "$work/out/builtin" "$work/builtin"
rm -rf "$work/cache"
run_launcher run4 --builtin "$work/builtin"
requested | grep -q '^table_' && fail "run4 fetched the built-in table"
write_table $(seq 70 100 59999)
build v5
run_launcher run5 --builtin "$work/builtin"
[ "$(requested | grep -c '\.plain\.patch$')" -eq 1 ] || fail "run5 did not fetch one plain patch"
requested | grep -q '^table_.*\.bundle$' && fail "run5 fetched the table whole"
grep -q "The patch .* failed" "$work/run5.err" && fail "run5's patch failed"
grep -q "$(cached | grep '^table_')" "$root/DefaultPackage_v5.json" || fail "the cache does not hold version 5's table"

echo "ok: v1 whole, v2 by one plain patch and no bundle, v3 whole without the old file, v5 by a patch to the built-in v4"
