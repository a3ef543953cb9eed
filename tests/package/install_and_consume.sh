#!/usr/bin/env bash
# The installed tree: `cmake --install` into a scratch prefix, the programs run from there (finding their
# jar and built-in folder beside themselves), and a consumer project built against the exported package.
#   install_and_consume.sh BUILD_DIR CONSUMER_SOURCE
set -euo pipefail
build=$1 consumer=$2
work=$(mktemp -d)
export XDG_STATE_HOME="$work/state"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
prefix=$work/prefix
# Only a development build signs the sample's built-in files (a studio's build ships its own game's).
development=false
grep -q 'development root' <<<"$("$build/apps/content/zorvik-content" --version)" && development=true
builtin=""
$development && builtin=share/zorvik/builtin/VERSION.txt
for file in bin/zorvik-launcher bin/zorvik-content bin/zorvik-sdk-demo share/zorvik/java/zorvik-java.jar \
            $builtin share/man/man1/zorvik-launcher.1.gz share/man/man1/zorvik-content.1.gz \
            share/man/man1/zorvik-sdk-demo.1.gz share/doc/zorvik-launcher/README.md \
            share/doc/zorvik-launcher/CHANGELOG.md share/doc/zorvik-launcher/LICENSE \
            include/zorvik/runtime/engine/Engine.h include/zorvik/boot/PatchManager.h lib/cmake/zorvik/zorvikConfig.cmake \
            lib/cmake/zorvik/ZorvikCodeModule.cmake share/zorvik/metadata/zorvik_engine.meta.json \
            lib/jni/libzorvik.so; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
page=$(zcat "$prefix/share/man/man1/zorvik-content.1.gz")
grep -q '^\.TH zorvik-content 1' <<<"$page" || fail "zorvik-content.1 is no man page"
for option in --root-public-key --release-public-key --patch-versions --dry-run --bind; do
  grep -q -- "$option" <<<"$page" || fail "zorvik-content.1 lacks the option $option of a command"
done

# Moved away from the build tree, the programs find their own files.
mv "$prefix" "$work/moved" && prefix=$work/moved
grep -q '^zorvik-launcher ' <<<"$("$prefix/bin/zorvik-launcher" --version)" || fail "zorvik-launcher --version"
grep -q 'share/zorvik/builtin' <<<"$("$prefix/bin/zorvik-launcher" --help)" || fail "launcher help names the installed folder"
"$prefix/bin/zorvik-sdk-demo" --help >/dev/null || fail "zorvik-sdk-demo --help"
java -Djava.library.path="$prefix/lib/jni" -cp "$prefix/share/zorvik/java/zorvik-java.jar" com.zorvik.host.Main \
  launcher --version | grep -q '^zorvik-launcher ' || fail "the installed libzorvik does not run in a Java VM"
# Headless against no server: the built-in files are found (no complaint about VERSION.txt), then the
# network check fails and the run ends for want of a person.
if $development; then
  status=0
  "$prefix/bin/zorvik-launcher" --headless --host 127.0.0.1:1 --cache "$work/cache" >"$work/run.out" 2>&1 || status=$?
  [ "$status" -eq 3 ] || { cat "$work/run.out"; fail "headless run without a server exited with $status, not 3"; }
  # The network check's own line names the server's VERSION.txt; any other mention is a complaint.
  grep -v 'the network check' "$work/run.out" | grep -q 'VERSION.txt' &&
    { cat "$work/run.out"; fail "the installed built-in files were not found"; }
fi

cmake -S "$consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "consumer configure"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "consumer build"; }
out=$("$work/consumer/zorvik-consumer")
[ "$out" = "root Home, width 4, sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" ] ||
  fail "consumer printed: $out"
echo "installed tree and consumer: ok"
