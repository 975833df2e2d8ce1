#!/usr/bin/env bash
# Makes the Debian package of the build, as scripts/package does, unpacks it
# into a scratch root with `dpkg -x` and checks what is there: the
# translator, its compressed manual page, the licence, the README and the
# examples as the source has them, nothing else, and the packaged translator
# translating an example as the build's own does.
#
# usage: package-deb.sh CPACK BUILD_DIR QUELBRIN VERSION SOURCE_DIR WORK_DIR
#
# Exit status: 0 when all is well, 1 on any fault, 77 when dpkg is missing
# (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
set -u

if [[ $# -ne 6 ]]; then
  echo "usage: $0 CPACK BUILD_DIR QUELBRIN VERSION SOURCE_DIR WORK_DIR" >&2
  exit 1
fi
cpack=$1 build=$2 built=$3 version=$4 source=$5 work=$6
example=$source/examples/hello

fail() {
  echo "FAIL [deb]: $*"
  exit 1
}

for tool in dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    reason="$tool not found (the Debian package dpkg)"
    [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]] && fail "$reason; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping"
    echo "SKIPPED [deb]: $reason"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
fi
deb=$work/quelbrin_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(cd "$work" && ls ./*.deb 2>/dev/null)"

for field in Package:quelbrin "Version:$version" "Architecture:$(dpkg --print-architecture)"; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [[ $value == "${field#*:}" ]] || fail "the package's ${field%%:*} is '$value', not '${field#*:}'"
done

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack $deb"
unpacked=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
docs=usr/share/doc/quelbrin
examples=$(cd "$source" && find examples ! -type d | sed "s|^|$docs/|")
expected=$(printf '%s\n' usr/bin/quelbrin $docs/copyright $docs/README.md "$examples" usr/share/man/man1/quelbrin.1.gz |
  sort)
[[ $unpacked == "$expected" ]] || fail "the package holds:"$'\n'"$unpacked"$'\n'"expected:"$'\n'"$expected"
cmp -s "$source/README.md" "$root/$docs/README.md" || fail "the packaged README.md is not the source's"
diff -r "$source/examples" "$root/$docs/examples" >/dev/null || fail "the packaged examples are not the source's"

gzip -dc "$root/usr/share/man/man1/quelbrin.1.gz" | cmp -s - "$build/quelbrin.1" ||
  fail "the packaged manual page is not the build's quelbrin.1"

packaged=$root/usr/bin/quelbrin
[[ -x $packaged ]] || fail "$packaged is not executable"
console=$("$packaged" "$example/program.txt" "$work/packaged.asm" -win32)
[[ $console == $'target is win32\n\ndone' ]] || fail "the packaged quelbrin printed: $console"
"$built" "$example/program.txt" "$work/built.asm" -win32 >/dev/null
cmp "$work/packaged.asm" "$work/built.asm" || fail "the packaged quelbrin translated $example otherwise than the build's"

rm -rf "$work"
echo "PASS [deb]: $(basename "$deb") unpacks to the translator, its manual page, copyright, README.md and examples/, and translates $(basename "$example")"
