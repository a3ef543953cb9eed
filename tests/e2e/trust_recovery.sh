#!/usr/bin/env bash
# Signed releases at their edges, with zorvik-content and headless zorvik-launcher runs over nginx on
# loopback: a leaked release key and the rotation that recovers from it, a fresh install held to the app's
# built-in release, and a release served under another resource version.
#   trust_recovery.sh LAUNCHER CONTENT_TOOL SAMPLE_CONTENT_SOURCE
set -euo pipefail
launcher=$1 tool=$2 source=$3

source "$(dirname "$0")/common.sh"
e2e_logs="*.err *.log"
limit=9007199254740991

tool_ok() {
  local log=$1; shift
  "$tool" "$@" >"$work/$log.log" 2>&1 || fail "zorvik-content $*"
}

# run NAME STATUS [launcher options]: a headless run that must end with STATUS (0: the home scene).
run() {
  local name=$1 expected=$2; shift 2
  local status=0
  "$launcher" --headless --yes --host "127.0.0.1:$port" --cache "$work/cache" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" -eq "$expected" ] || fail "$name exited with $status, not $expected"
  if [ "$expected" -eq 0 ]; then
    grep -q "开始游戏！" "$work/$name.out" || fail "$name did not reach the home scene"
  else
    grep -q "更新补丁清单失败，请检查网络状态" "$work/$name.out" || fail "$name did not show the manifest box"
  fi
}
refused() { grep -qF "$2" "$work/$1.err" || fail "$1 did not say: $2"; }
# What the CDN serves: a copy of a build's server folder over what was there.
serve() { cp -r "$1/server/." "$work/www/"; }

cp -r "$source" "$work/source"
tool_ok keygen-a keygen --release "$work/keys/A"
tool_ok keygen-b keygen --release "$work/keys/B"
tool_ok keys1 sign-keys "$work/keys1.json" --release-public-key "$work/keys/A/release.pub" --number 1
tool_ok keys2 sign-keys "$work/keys2.json" --release-public-key "$work/keys/B/release.pub" --number 2
publish() { # VERSION KEY KEYS: the publisher's next release, into its own OUT
  tool_ok "build-$1" build "$work/source" "$work/out" --package-version "$1" \
    --release-key "$work/keys/$2/release.key" --keys "$3"
}

publish v1 A "$work/keys1.json"
mkdir -p "$work/www"
serve "$work/out"
nginx_start "$work/www" "$work/nginx"
port=$nginx_port
run run1 0

# Key A leaks. The attacker, who also owns the CDN, gets a release numbered at the limit accepted.
tool_ok build-evil build "$work/source" "$work/evil" --package-version evil \
  --release-key "$work/keys/A/release.key" --keys "$work/keys1.json" --release-number "$limit"
serve "$work/evil"
run run2 0
status=0
"$tool" build "$work/source" "$work/evil" --package-version evil2 --release-key "$work/keys/A/release.key" \
  --keys "$work/keys1.json" >"$work/past.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the tool numbered past the limit (status $status)"
grep -qF "release number 9007199254740992 is past $limit" "$work/past.log" || fail "the tool did not name the limit"

# The publisher rotates to B with keys statement 2: the launcher takes B's release 2.
publish v2 B "$work/keys2.json"
grep -q "as release 2" "$work/build-v2.log" || fail "the publisher's numbering moved"
serve "$work/out"
run run3 0
floor=$XDG_STATE_HOME/zorvik-launcher/DefaultPackage/ReleaseTrust.json
grep -q '"keysVersion": 2' "$floor" || fail "the floor is not keys statement 2's: $(cat "$floor")"
grep -q "$limit" "$floor" && fail "the leaked key's number outlived the key: $(cat "$floor")"

# The attacker's release again, under its own keys statement and under the new one.
serve "$work/evil"
run run4 3
refused run4 "keys.json: rollback: version 1 is older than version 2"
cp "$work/out/server/CDN/PC/DefaultPackage/Default/1.1.7/keys.json" "$work/www/CDN/PC/DefaultPackage/Default/1.1.7/"
run run5 3
refused run5 "DefaultPackage_evil.release.json: unknown key"

# B's next release.
publish v3 B "$work/keys2.json"
serve "$work/out"
run run6 0

# A fresh install of an app built with v3 (keys statement 2, release 3): the attacker's release and B's
# older release are refused with an empty cache and no state.
mkdir -p "$work/app" && cp -r "$work/out/builtin" "$work/app/"
rm -rf "$work/cache" "$XDG_STATE_HOME"
serve "$work/evil"
run run7 3 --builtin "$work/app/builtin"
refused run7 "keys.json: rollback: version 1 is older than version 2"
refused run7 "The trust state file $floor is missing: the floor of accepted releases falls back to the built-in release 3 (keys statement 2)"
serve "$work/out"
echo -n v2 >"$work/www/CDN/PC/DefaultPackage/Default/1.1.7/DefaultPackage.version"
run run8 3 --builtin "$work/app/builtin"
refused run8 "rollback: release 2 is older than release 3"

# A release of resource version 1.1.7 served as resource version 9.9.9.
serve "$work/out"
cp -r "$work/www/CDN/PC/DefaultPackage/Default/1.1.7" "$work/www/CDN/PC/DefaultPackage/Default/9.9.9"
echo -n 9.9.9 >"$work/www/CDN/PC/DefaultPackage/Default/VERSION.txt"
run run9 3 --builtin "$work/app/builtin"
refused run9 "another resource version: it is the release of resource version 1.1.7, not of 9.9.9"

echo "ok: a leaked key's release at the limit, then keys statement 2 and B's releases 2 and 3 taken; the" \
  "attacker's release refused after the rotation and on a fresh install; an older release and another" \
  "resource version refused"
