#!/usr/bin/env bash
# The Debian package: `cpack -G DEB`, its dependencies (every library the programs load comes from a package
# it depends on), unpacked into a scratch root with `dpkg -x`, and the programs run from there.
#   debian_package.sh BUILD_DIR
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -c "$deb" >"$work/contents"
grep -q '\./usr/bin/zorvik-launcher$' "$work/contents" || fail "the package has no /usr/bin/zorvik-launcher"

dpkg -x "$deb" "$work/root"
# Each library a program names itself (transitive ones are its dependencies' business).
for program in zorvik-launcher zorvik-content zorvik-sdk-demo; do
  binary=$work/root/usr/bin/$program
  for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    library=$(ldd "$binary" | awk -v name="$needed" '$1 == name && $3 ~ /^\// {print $3}')
    [ -n "$library" ] || continue # the dynamic loader itself
    package=$(dpkg -S "$(realpath "$library")" 2>/dev/null || dpkg -S "$library")
    package=${package%%:*}
    [[ ", $depends," == *", $package,"* ]] || fail "$program loads $needed from $package, which Depends lacks: $depends"
  done
done

"$work/root/usr/bin/zorvik-launcher" --version | grep -q '^zorvik-launcher ' || fail "zorvik-launcher --version"
"$work/root/usr/bin/zorvik-content" --help | grep -q 'build' || fail "zorvik-content --help"
echo "Debian package: ok ($depends)"
