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
# Each library a program names itself (transitive ones are its dependencies' business), and the package that
# owns it, asked of dpkg once for all of them: a query reads dpkg's whole file list.
for program in zorvik-launcher zorvik-content zorvik-sdk-demo; do
  binary=$work/root/usr/bin/$program
  ldd "$binary" >"$work/ldd"
  for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    library=$(awk -v name="$needed" '$1 == name && $3 ~ /^\// {print $3}' "$work/ldd")
    [ -n "$library" ] || continue # the dynamic loader itself
    echo "$program $needed $library $(realpath "$library")" >>"$work/needed"
  done
done
declare -A owner
while IFS= read -r line; do
  owner[${line#*: }]=${line%%:*}
done < <(dpkg -S $(cut -d' ' -f3,4 "$work/needed" | tr ' ' '\n' | sort -u) 2>/dev/null || true)
while read -r program needed library real; do
  package=${owner[$real]:-${owner[$library]:-}}
  [[ ", $depends," == *", $package,"* ]] || fail "$program loads $needed from ${package:-no package}, which Depends lacks: $depends"
done <"$work/needed"

grep -q '^zorvik-launcher ' <<<"$("$work/root/usr/bin/zorvik-launcher" --version)" || fail "zorvik-launcher --version"
grep -q 'build' <<<"$("$work/root/usr/bin/zorvik-content" --help)" || fail "zorvik-content --help"
echo "Debian package: ok ($depends)"
