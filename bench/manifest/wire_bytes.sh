#!/usr/bin/env bash
# Bytes on the wire for a 2,000-bundle manifest served by nginx with docs/nginx/zorvik-content.conf, asked
# for without and with compression (as the launcher asks for it).
#   wire_bytes.sh CONTENT_TOOL [BUNDLES]
set -euo pipefail
tool=$1 count=${2:-2000}
source "$(dirname "$0")/../../scripts/lib/nginx.sh"
work=$(mktemp -d)
trap 'nginx_stop; rm -rf "$work"' EXIT

mkdir -p "$work/source"
echo -n "1.0.0" >"$work/source/VERSION.txt"
python3 - "$work/source" "$count" <<'PY'
import json, sys
folder, count = sys.argv[1], int(sys.argv[2])
bundles = []
for i in range(count):
    name = f"level{i // 100:02}_chunk{i:04}"
    with open(f"{folder}/{name}.txt", "w") as f:
        f.write(f"content of {name}\n")
    bundles.append({"name": name, "storage": "plain",
                    "assets": [{"location": f"Levels/{name}/Data", "kind": "raw", "file": f"{name}.txt"}]})
json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, open(f"{folder}/content.json", "w"))
PY
"$tool" build "$work/source" "$work/out" >/dev/null
nginx_start "$work/out/server" "$work/nginx"
root="CDN/PC/DefaultPackage/Default/1.0.0"
manifest=$(cd "$work/out/server/$root" && ls DefaultPackage_*.json)
url="http://127.0.0.1:$nginx_port/$root/$manifest"
plain=$(curl -s -o /dev/null -w '%{size_download}' "$url")
compressed=$(curl -s -o /dev/null -H 'Accept-Encoding: deflate, gzip, br, zstd' -w '%{size_download}' "$url")
echo "manifest of $count bundles: $plain bytes plain, $compressed bytes compressed"
