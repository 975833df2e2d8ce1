#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install BUILD --prefix P`
# does for a user, and checks what is there: the translator and its manual
# page, both working, and the README and the examples as the source has
# them, nothing else.
#
# usage: install-prefix.sh CMAKE BUILD_DIR VERSION SOURCE_DIR PREFIX
set -u

if [[ $# -ne 5 ]]; then
  echo "usage: $0 CMAKE BUILD_DIR VERSION SOURCE_DIR PREFIX" >&2
  exit 1
fi
cmake=$1 build=$2 version=$3 source=$4 prefix=$5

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
examples=$(cd "$source" && find examples ! -type d | sed 's|^|share/doc/quelbrin/|')
expected=$(printf '%s\n' bin/quelbrin share/man/man1/quelbrin.1 share/doc/quelbrin/README.md "$examples" | sort)
[[ $installed == "$expected" ]] || fail "installed files:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
cmp -s "$source/README.md" "$prefix/share/doc/quelbrin/README.md" || fail "the installed README.md is not the source's"
diff -r "$source/examples" "$prefix/share/doc/quelbrin/examples" >/dev/null || fail "the installed examples are not the source's"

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
echo "PASS [install]: bin/quelbrin, share/man/man1/quelbrin.1, share/doc/quelbrin/README.md and examples"
