#!/usr/bin/env bash
# scripts/install-test-deps --check names a package whose tool is on PATH but
# fails at the use the suite makes of it: a gcc that cannot link a 32-bit
# program finds its 64-bit start files all the same, and a test library can
# be half installed. Each tool here is put behind a wrapper that fails at
# one use, and the packages named must be those that are really missing plus
# exactly the ones behind failing wrappers.
#
# usage: detects-by-use.sh INSTALL_TEST_DEPS WORK_DIR
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 INSTALL_TEST_DEPS WORK_DIR" >&2
  exit 1
fi
deps=$1 work=$2
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL [install-test-deps]: $*"
  exit 1
}

# check [WRAPPERS_DIR]: the sorted packages that --check names; none when it
# says "nothing missing" and exits 0.
check() {
  (
    [[ $# -eq 1 ]] && PATH=$1:$PATH
    "$deps" --check >"$work/check.out"
    status=$?
    if [[ $(cat "$work/check.out") == "nothing missing" ]]; then
      [[ $status -eq 0 ]] || echo "(--check said nothing missing with status $status)"
    else
      cat "$work/check.out"
      [[ $status -eq 1 ]] || echo "(--check named packages with status $status)"
    fi
  ) | sort -u
}

# wrap DIR TOOL [ARGUMENT]: TOOL in DIR fails when given ARGUMENT (always,
# without one) and otherwise runs the real TOOL.
wrap() {
  local dir=$1 tool=$2 argument=${3:-}
  local real
  real=$(command -v "$tool") || real=/bin/false
  mkdir -p "$dir"
  cat >"$dir/$tool" <<WRAPPER
#!/usr/bin/env bash
[[ -z "$argument" ]] && exit 1
for given; do [[ \$given == "$argument" ]] && exit 1; done
exec "$real" "\$@"
WRAPPER
  chmod +x "$dir/$tool"
}

# A gcc without its 32-bit runtime links no 32-bit program, yet names a start
# file when asked for one with -m32: its 64-bit one.
without_multilib() {
  local dir=$1 real
  real=$(command -v gcc) || real=/bin/false
  mkdir -p "$dir"
  cat >"$dir/gcc" <<WRAPPER
#!/usr/bin/env bash
arguments=()
for given; do [[ \$given != -m32 ]] && arguments+=("\$given"); done
[[ \${#arguments[@]} -eq \$# ]] && exec "$real" "\$@"
[[ \$* == *-print-file-name=* ]] && exec "$real" "\${arguments[@]}"
exit 1
WRAPPER
  chmod +x "$dir/gcc"
}

baseline=$(check)

# Each set: the wrappers, then the packages they must add.
without_multilib "$work/a"
wrap "$work/a" g++ -lgtest_main
wrap "$work/a" nasm
wrap "$work/a" i686-w64-mingw32-g++-posix
wrap "$work/a" wine
wrap "$work/a" gdb
wrap "$work/a" groff
# The Windows unit tests' GoogleTest is compiled with the MinGW C++ compiler.
expected_a="gcc-multilib libgtest-dev nasm g++-mingw-w64-i686 googletest wine wine32:i386 gdb groff-base"

wrap "$work/b" g++ -lbenchmark
wrap "$work/b" i686-w64-mingw32-gcc
# wine's probe program is built with the MinGW C compiler.
expected_b="libbenchmark-dev gcc-mingw-w64-i686 wine wine32:i386"

# The page's build and tests: a compiler that cannot link, a browser that
# shows no page.
wrap "$work/c" em++ -sSINGLE_FILE=1
wrap "$work/c" npm
wrap "$work/c" chromium --dump-dom
wrap "$work/c" chromedriver
expected_c="emscripten npm chromium chromium-driver"

status=0
for set in a b c; do
  expected_var=expected_$set
  expected=$(printf '%s\n' $baseline ${!expected_var} | sort -u)
  actual=$(check "$work/$set")
  if [[ $actual != "$expected" ]]; then
    echo "wrappers $(ls "$work/$set" | tr '\n' ' '): --check named"
    echo "$actual"
    echo "instead of"
    echo "$expected"
    status=1
  fi
done
[[ $status -eq 0 ]] || fail "a tool that fails at its use went unnoticed, or one that works was named"
rm -rf "$work"
echo "PASS [install-test-deps]: every broken tool named${baseline:+; missing here: $(echo $baseline)}"
