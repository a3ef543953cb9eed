#!/usr/bin/env bash
# Only ZORVIK_DEVELOPMENT_KEYS makes keys up: every build type without it, whatever its spelling or none,
# stops at configure time until both the root and the module key are given, and then generates nothing.
#   release_configuration.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for key in root signing; do
  openssl genpkey -algorithm ed25519 -out "$work/$key.key" 2>/dev/null
  openssl pkey -in "$work/$key.key" -pubout -out "$work/$key.pub"
done

# configure NAME BUILD_TYPE ARGS...: configures a scratch build, its output in $work/NAME.log.
configure() {
  local name=$1 type=$2; shift 2
  cmake -S "$source_dir" -B "$work/$name" -G Ninja "-DCMAKE_BUILD_TYPE=$type" -DZORVIK_BUILD_TESTS=OFF \
    -DZORVIK_BUILD_BENCH=OFF "$@" >"$work/$name.log" 2>&1
}
refused() {
  local name=$1 missing=$2; shift 2
  configure "$name" "$@" && fail "$name: configured without $missing"
  # CMake wraps the message's lines.
  local said; said=$(tr -s ' \n' '  ' <"$work/$name.log")
  [[ $said == *"This build has no $missing:"* ]] || { cat "$work/$name.log"; fail "$name: not named"; }
  [[ $said == *"zorvik-content keygen --root"* ]] || fail "$name: the recipe lacks keygen --root"
  [ ! -e "$work/$name/signing" ] || fail "$name: generated keys"
}
both="ZORVIK_ROOT_PUBLIC_KEY_FILE and ZORVIK_SIGNING_PUBLIC_KEY_FILE"
for type in Release RelWithDebInfo MinSizeRel Debug None release ""; do
  refused "type-${type:-empty}" "$both" "$type"
done
refused root-only ZORVIK_SIGNING_PUBLIC_KEY_FILE Release "-DZORVIK_ROOT_PUBLIC_KEY_FILE=$work/root.pub"
refused module-only ZORVIK_ROOT_PUBLIC_KEY_FILE None "-DZORVIK_SIGNING_PUBLIC_KEY_FILE=$work/signing.pub"

configure studio Release "-DZORVIK_ROOT_PUBLIC_KEY_FILE=$work/root.pub" \
  "-DZORVIK_SIGNING_PUBLIC_KEY_FILE=$work/signing.pub" || { cat "$work/studio.log"; fail "studio keys refused"; }
[ ! -e "$work/studio/signing" ] || fail "a build with the studio's keys generated keys of its own"
grep -q "$(sed -n 2p "$work/root.pub")" "$work/studio/generated/ContentKeys.h" || fail "the studio root is not compiled in"
grep -q 'DevelopmentRootKey = false' "$work/studio/generated/ContentKeys.h" || fail "the studio root is taken for a development one"

configure development RelWithDebInfo -DZORVIK_DEVELOPMENT_KEYS=ON || { cat "$work/development.log"; fail "development"; }
for key in root release signing; do
  [ -e "$work/development/signing/dev-$key.pub" ] || fail "the development build has no $key key"
done
grep -q 'DevelopmentRootKey = true' "$work/development/generated/ContentKeys.h" || fail "development root unmarked"
echo "release configuration: ok"
