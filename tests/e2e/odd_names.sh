#!/usr/bin/env bash
# Every name the content tool accepts downloads: bundles and the package version (and so the manifest's name)
# holding a space, "#", "?", "%", "+", "&" and non-ASCII letters, and a resource version (a folder of every
# address) with "+", "&" and non-ASCII letters, built by zorvik-content, served by nginx on loopback and
# fetched by a headless zorvik-launcher.
#   odd_names.sh LAUNCHER CONTENT_TOOL
set -euo pipefail
launcher=$1 tool=$2

source "$(dirname "$0")/common.sh"
chmod 755 "$work"
e2e_logs="run.out run.err"

source=$work/source
mkdir -p "$source"
printf '[]' >"$source/AOTDLLList.json"
printf '[]' >"$source/HotUpdateDLLList.json"
printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
printf '1.0+é&' >"$source/VERSION.txt"
names=("with space" "hash#tag" "ask?me" "100%" "%41%2F" "plus+and&semi;" "ünï中文")
python3 - "$source" "${names[@]}" <<'PY'
import json, sys
source, names = sys.argv[1], sys.argv[2:]
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
for i, name in enumerate(names):
    with open(f"{source}/file{i}.bin", "w") as out:
        out.write(f"the bundle named {name}\n")
    bundles.append({"name": name, "storage": "plain", "builtin": False,
                    "assets": [{"location": f"files/{i}", "kind": "raw", "file": f"file{i}.bin"}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "packageVersion": "v 2#?%é+&",
               "bundles": bundles}, content, ensure_ascii=False)
PY
"$tool" build "$source" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }

nginx_start "$work/out/server" "$work/nginx"
"$launcher" --headless --yes --host "127.0.0.1:$nginx_port" --cache "$work/cache" \
  >"$work/run.out" 2>"$work/run.err" || fail "the launcher exited with $?"
grep -q "开始游戏！" "$work/run.out" || fail "the launcher did not reach the home scene"

remote=$work/out/server/CDN/PC/DefaultPackage/Default/"1.0+é&"
cache=$work/cache/DefaultPackage
for name in "${names[@]}" boot; do
  file=$(cd "$remote" && ls -- "${name}"_*.bundle) || fail "the build wrote no bundle named $name"
  cmp -s "$remote/$file" "$cache/bundles/$file" || fail "\"$file\" was not downloaded whole"
done
cmp -s "$remote/DefaultPackage_v 2#?%é+&.json" "$cache/manifests/DefaultPackage_v 2#?%é+&.json" ||
  fail "the manifest \"DefaultPackage_v 2#?%é+&.json\" was not fetched"
[ "$(cat "$cache/PackageVersion.txt")" = "v 2#?%é+&" ] || fail "the package version was not saved"
echo "ok: ${#names[@]} bundles with odd names, the manifest and the version files downloaded"
