#!/usr/bin/env bash
# A studio with its own keys, end to end, from the installed tree and from the unpacked Debian packages: its
# root, release and module keys made once; the launcher built in Release with the root and module public
# keys; then from each tree: a keys statement (sign-keys), the game module built against the installed
# package, the content built, verified and published with the tree's zorvik-content, served, and the tree's
# launcher bringing it up to its home screen. scripts/test runs it; the sequence is docs/security.md's.
#   studio.sh SOURCE_DIR BUILD_DIR KEYGEN_TOOL [CMAKE_ARGS...]
set -euo pipefail
source_dir=$(realpath "$1") build=$(realpath -m "$2") keygen_tool=$3
shift 3
work=$(mktemp -d)
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*/*.log "$work"/*/*.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }

# The studio's keys, kept with its build: made once (the root would live offline).
keys=$build/studio-keys
if [ ! -e "$keys/root/root.pub" ]; then
  "$keygen_tool" keygen --root "$keys/root" >/dev/null
  "$keygen_tool" keygen --release "$keys/release" >/dev/null
  "$keygen_tool" keygen "$keys/modules" >/dev/null
fi
# As the release preset builds: optimised, with the debug information that the -dbgsym packages carry.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG" \
  -DZORVIK_BUILD_TESTS=OFF \
  -DZORVIK_BUILD_BENCH=OFF "-DZORVIK_ROOT_PUBLIC_KEY_FILE=$keys/root/root.pub" \
  "-DZORVIK_SIGNING_PUBLIC_KEY_FILE=$keys/modules/signing.pub" "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "build"; }
root_id=$("$build/apps/launcher/zorvik-launcher" --version | sed -n 's/^root key: //p')

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
(cd "$build" && cpack -G DEB -B "$work/debs") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/debroot"; done
ls "$work"/debs/zorvik-launcher-dbgsym_*.ddeb >/dev/null 2>&1 || fail "no package of the launcher's debug symbols"

# studio TREE NAME: the studio's sequence with the programs and the package of TREE.
studio() {
  local tree=$1 name=$2
  local here=$work/$name
  mkdir -p "$here"
  local tool=$tree/bin/zorvik-content launcher=$tree/bin/zorvik-launcher
  grep -qx "root key: $root_id" <<<"$("$launcher" --version)" || fail "$name: the launcher does not trust the studio's root"
  "$tool" --version | grep -q development && fail "$name: a development root"
  (cd "$here" && "$tool" sign-keys keys.json --root-key "$keys/root/root.key" \
    --release-public-key "$keys/release/release.pub" --number 1 --expires 30d) >"$here/sign-keys.log" 2>&1 ||
    fail "$name: sign-keys"

  cmake -S "$source_dir/tests/package/studio_module" -B "$here/game" -G Ninja "-DCMAKE_PREFIX_PATH=$tree" \
    "-DGAME_SOURCES=$source_dir/content/sample" >"$here/game.log" 2>&1 || fail "$name: the game module's configure"
  cmake --build "$here/game" >>"$here/game.log" 2>&1 || fail "$name: the game module's build"

  "$tool" build "$here/game/content" "$here/out" --secret-key "$keys/modules/signing.key" \
    --release-key "$keys/release/release.key" --keys "$here/keys.json" >"$here/content.log" 2>&1 ||
    fail "$name: content build"
  "$tool" verify "$here/out" >>"$here/content.log" 2>&1 || fail "$name: verify"
  "$tool" publish "$here/out" "$here/www" >>"$here/content.log" 2>&1 || fail "$name: publish"

  "$tool" serve "$here/www" --port 0 >"$here/serve.out" 2>"$here/serve.err" &
  server=$!
  local port="" tries
  for tries in $(seq 100); do
    port=$(sed -n 's|^serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$here/serve.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || fail "$name: serve printed no address"
  local status=0
  "$launcher" --headless --yes --host "127.0.0.1:$port" --cache "$here/cache" --state "$here/state" \
    --builtin "$here/out/builtin" \
    >"$here/launcher.out" 2>"$here/launcher.err" || status=$?
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
  [ "$status" -eq 0 ] || fail "$name: the launcher exited with $status"
  grep -q "开始游戏！" "$here/launcher.out" || fail "$name: the launcher did not reach the home scene"
  grep -q "Package version: " "$here/launcher.out" || fail "$name: the studio's game module did not run"
  echo "$name: keys statement, module, content, verify, publish and launcher: ok"
}
studio "$work/prefix" prefix
studio "$work/debroot/usr" deb
echo "studio end to end with root $root_id: ok"
