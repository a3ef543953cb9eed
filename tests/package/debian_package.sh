#!/usr/bin/env bash
# The Debian packages: `cpack -G DEB` makes one per component (the programs, the SDK demo, the JNI library,
# the development files); each depends on the package of every library its own programs and libraries load,
# the launcher's on no Java runtime; lintian finds no error in any; unpacked into a scratch root with
# `dpkg -x`, the programs run from there.
#   debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
for needed in dpkg-deb lintian; do
  command -v "$needed" >/dev/null || { echo "$needed is not installed (scripts/setup installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
declare -A deb
for package in zorvik-launcher zorvik-sdk-demo libzorvik-jni zorvik-launcher-dev; do
  deb[$package]=$(ls "$work"/package/${package}_*.deb 2>/dev/null) || fail "no package $package"
  dpkg -x "${deb[$package]}" "$work/root"
  dpkg-deb -c "${deb[$package]}" | awk '{print $6}' >"$work/$package.contents"
done
contains() { grep -qx "\./$2" "$work/$1.contents" || fail "$1 has no /$2"; }
contains zorvik-launcher usr/bin/zorvik-launcher
contains zorvik-launcher usr/bin/zorvik-content
contains zorvik-launcher usr/share/man/man1/zorvik-content.1.gz
contains zorvik-launcher usr/share/doc/zorvik-launcher/copyright
contains zorvik-launcher usr/share/doc/zorvik-launcher/changelog.gz
contains zorvik-sdk-demo usr/bin/zorvik-sdk-demo
contains libzorvik-jni usr/lib/jni/libzorvik.so
contains libzorvik-jni usr/share/zorvik/java/zorvik-java.jar
contains zorvik-launcher-dev usr/lib/cmake/zorvik/zorvikConfig.cmake
contains zorvik-launcher-dev usr/include/zorvik/runtime/engine/Engine.h
grep -q 'CLI11' "$work/root/usr/share/doc/zorvik-launcher/copyright" || fail "the copyright file lacks CLI11's notice"
[[ ", $(dpkg-deb -f "${deb[zorvik-launcher]}" Depends)," != *openjdk* ]] || fail "the launcher's package depends on a Java runtime"

# Each library an ELF file of a package names itself (transitive ones are its dependencies' business), and
# the package that owns it, asked of dpkg once for all of them: a query reads dpkg's whole file list.
: >"$work/needed"
for package in "${!deb[@]}"; do
  while read -r file; do
    binary=$work/root/${file#./}
    [ -f "$binary" ] && [ "$(head -c 4 "$binary" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    readelf -S "$binary" | grep -q '\.symtab' && fail "$package: ${file#.} is not stripped"
    ldd "$binary" >"$work/ldd" 2>/dev/null || continue
    for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      library=$(awk -v name="$needed" '$1 == name && $3 ~ /^\// {print $3}' "$work/ldd")
      [ -n "$library" ] || continue # the dynamic loader itself
      echo "$package ${file#.} $needed $library $(realpath "$library")" >>"$work/needed"
    done
  done <"$work/$package.contents"
done
declare -A owner
while IFS= read -r line; do
  owner[${line#*: }]=${line%%:*}
done < <(dpkg -S $(cut -d' ' -f4,5 "$work/needed" | tr ' ' '\n' | sort -u) 2>/dev/null || true)
while read -r package file needed library real; do
  depends=$(dpkg-deb -f "${deb[$package]}" Depends)
  owned=${owner[$real]:-${owner[$library]:-}}
  [[ ", $depends," == *", $owned,"* ]] ||
    fail "$package: $file loads $needed from ${owned:-no package}, which Depends lacks: $depends"
done <"$work/needed"

# lintian leaves a database file in TMPDIR behind; in the scratch folder it goes with the rest.
TMPDIR=$work lintian "${deb[@]}" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" | grep '^E: ' && { cat "$work/lintian.log"; fail "lintian's errors"; }

grep -q '^zorvik-launcher ' <<<"$("$work/root/usr/bin/zorvik-launcher" --version)" || fail "zorvik-launcher --version"
grep -q 'build' <<<"$("$work/root/usr/bin/zorvik-content" --help)" || fail "zorvik-content --help"
echo "Debian packages: ok; lintian: $(grep -c '^W: ' "$work/lintian.log" || true) warnings, no error"
