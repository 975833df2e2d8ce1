#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install BUILD --prefix P`
# does for a user, and checks what is there: the translator and its manual
# page, nothing else, both working.
#
# usage: install-prefix.sh CMAKE BUILD_DIR VERSION PREFIX
set -u

if [[ $# -ne 4 ]]; then
  echo "usage: $0 CMAKE BUILD_DIR VERSION PREFIX" >&2
  exit 1
fi
cmake=$1 build=$2 version=$3 prefix=$4

fail() {
  echo "FAIL [install]: $*"
  exit 1
}

rm -rf "$prefix" "$prefix.work"
mkdir -p "$prefix.work"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.work/install.log" 2>&1; then
  cat "$prefix.work/install.log"
  fail "cmake --install failed"
fi

installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
expected=$'bin/quelbrin\nshare/man/man1/quelbrin.1'
[[ $installed == "$expected" ]] || fail "installed files:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"

quelbrin=$prefix/bin/quelbrin
[[ -x $quelbrin ]] || fail "$quelbrin is not executable"
[[ $("$quelbrin" --version) == "quelbrin $version" ]] || fail "$quelbrin --version printed: $("$quelbrin" --version)"
printf 'INIT 0;\nJMP 0;\n' >"$prefix.work/in.txt"
console=$(cd "$prefix.work" && "$quelbrin" in.txt out.asm)
[[ $console == $'target is linux\n\ndone' ]] || fail "the installed quelbrin printed: $console"
grep -q '^segment \.text$' "$prefix.work/out.asm" || fail "the installed quelbrin wrote no program"

page=$prefix/share/man/man1/quelbrin.1
head -n 1 "$page" | grep -qF "\"quelbrin $version\"" || fail "the manual page's title line names no version $version: $(head -n 1 "$page")"
! grep -n '@[A-Z_]*@' "$page" || fail "the manual page holds a placeholder the build did not fill in"

rm -rf "$prefix" "$prefix.work"
echo "PASS [install]: bin/quelbrin and share/man/man1/quelbrin.1"
