#!/usr/bin/env bash
# Runs one example program natively, the way a user would:
#   translate with quelbrin, assemble with nasm, link with the C runtime
#   (by hand, or in one step with quelbrin -exe, or -exe -g for a program
#   with debug information), run the program once per
#   input file with its standard output going to a file, and compare what it
#   printed with the expected output beside it.
#
# usage: run-example.sh QUELBRIN linux|win32 EXAMPLE_DIR WORK_DIR [hand|exe|exe-g]
#
# An example folder holds program.txt and, for each case N, inputN.txt (fed
# to standard input, may be empty) and expectedN.txt (the exact console
# output). The win32 program runs under wine in the prefix named by
# WINEPREFIX, which the wine-prefix fixture creates.
#
# Exit status: 0 when every case matches, 1 on any failure, 77 when a tool
# the test needs is missing (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
set -u

skip_code=77
run_timeout=${QUELBRIN_NATIVE_TIMEOUT:-20}
# A runaway program stops at this output size instead of filling the disk.
output_limit_kib=8192

if [[ $# -ne 4 && $# -ne 5 ]] || [[ ! ${5:-hand} =~ ^(hand|exe|exe-g)$ ]]; then
  echo "usage: $0 QUELBRIN linux|win32 EXAMPLE_DIR WORK_DIR [hand|exe|exe-g]" >&2
  exit 1
fi
quelbrin=$1 target=$2 example=$3 work=$4 build=${5:-hand}
name=$(basename "$example")

fail() {
  echo "FAIL [$target/$name]: $*"
  exit 1
}

# unavailable REASON: the environment lacks something the test needs; skip,
# or fail when native tests are required.
unavailable() {
  if [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]]; then
    echo "FAIL [$target/$name]: $1; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping"
    exit 1
  fi
  echo "SKIPPED [$target/$name]: $1"
  exit "$skip_code"
}

# missing TOOL PACKAGE [DETAIL]
missing() {
  unavailable "$1 ${3:-not found} (install the Debian package $2, or run scripts/install-test-deps as root)"
}

have() { command -v "$1" >/dev/null 2>&1; }

# show_file LABEL FILE: prints a file for the failure report, cut short if long.
show_file() {
  [[ -s $2 ]] || return 0
  echo "--- $1:"
  head -c 4000 "$2"
  [[ $(wc -c <"$2") -gt 4000 ]] && echo "... (cut)"
  echo
}

case $target in
  linux) asm_format=elf32 option=() exe=$work/program ;;
  win32) asm_format=win32 option=(-win32) exe=$work/program.exe ;;
  *) echo "unknown target '$target' (linux or win32)" >&2; exit 1 ;;
esac

[[ -x $quelbrin ]] || fail "translator not found at $quelbrin"
[[ -f $example/program.txt ]] || fail "no program.txt in $example"

# --- the tools -------------------------------------------------------------
have timeout || missing timeout coreutils
have diff || missing diff diffutils
have nasm || missing nasm nasm
rm -rf "$work"
mkdir -p "$work" || fail "cannot create $work"

if [[ $target == linux ]]; then
  have gcc || missing gcc gcc
  # The 32-bit C runtime comes with gcc-multilib; probe it by linking and
  # running the smallest C program, which also shows that the kernel runs
  # 32-bit programs at all.
  printf 'int main(void) { return 0; }\n' >"$work/probe.c"
  gcc -m32 -no-pie "$work/probe.c" -o "$work/probe" 2>"$work/probe.log" ||
    missing "gcc -m32" gcc-multilib "cannot link a 32-bit program: $(head -n 3 "$work/probe.log" | tr '\n' ' ')"
  "$work/probe" 2>"$work/probe.log" ||
    unavailable "this system cannot run 32-bit linux programs: $(head -n 3 "$work/probe.log" | tr '\n' ' ')"
  # -exe -g drops the label symbols from the object file with objcopy.
  [[ $build == exe-g ]] && { have objcopy || missing objcopy binutils; }
  link=(gcc -m32 -no-pie -z noexecstack "$work/program.o" -o "$exe")
  run=()
else
  have i686-w64-mingw32-gcc || missing i686-w64-mingw32-gcc gcc-mingw-w64-i686
  have wine || missing wine wine
  [[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set; run this through ctest, whose wine-prefix fixture creates it"
  if [[ -f $WINEPREFIX.unusable ]]; then
    unavailable "$(cat "$WINEPREFIX.unusable")"
  fi
  [[ -d $WINEPREFIX ]] || fail "wine prefix $WINEPREFIX does not exist (did the prefix fixture run?)"
  export WINEDEBUG=-all
  link=(i686-w64-mingw32-gcc "$work/program.o" -o "$exe" -lkernel32)
  run=(wine)
fi

# --- translate, assemble, link ---------------------------------------------
# The way the README shows it: quelbrin, nasm and the linker one by one.
build_by_hand() {
  local asm=$work/program.asm
  "$quelbrin" "$example/program.txt" "$asm" "${option[@]}" >"$work/translate.log" 2>&1
  local status=$?
  if [[ $status -ne 0 ]] || [[ $(tail -n 1 "$work/translate.log") != done ]]; then
    show_file "quelbrin console" "$work/translate.log"
    fail "quelbrin exited with status $status instead of translating the program"
  fi

  if ! nasm -f "$asm_format" "$asm" -o "$work/program.o" >"$work/nasm.log" 2>&1; then
    show_file "nasm" "$work/nasm.log"
    # Show the assembly lines nasm complains about.
    grep -o 'program\.asm:[0-9]*' "$work/nasm.log" | cut -d: -f2 | sort -un | head -n 5 |
      while read -r line; do
        echo "--- program.asm around line $line:"
        sed -n "$((line > 3 ? line - 3 : 1)),$((line + 3))p" "$asm"
      done
    fail "nasm -f $asm_format rejected the translated program (kept in $asm)"
  fi

  if ! "${link[@]}" >"$work/link.log" 2>&1; then
    show_file "linker" "$work/link.log"
    fail "linking failed: ${link[*]}"
  fi
}

# In one step: quelbrin -exe (and any further option given) prints what a
# translation prints, and leaves the executable and nothing else.
build_with_exe() {
  : >"$work/translate.log"
  local before
  before=$(ls -A "$work")
  "$quelbrin" "$example/program.txt" "$exe" -exe "${option[@]}" "$@" >"$work/translate.log" 2>&1
  local status=$?
  local wanted
  printf -v wanted 'target is %s\n\ndone\n' "$target"
  if [[ $status -ne 0 ]] || [[ $(cat "$work/translate.log"; echo .) != "$wanted." ]]; then
    show_file "quelbrin -exe console" "$work/translate.log"
    fail "quelbrin -exe $* exited with status $status, or printed more than \"target is $target\" and \"done\""
  fi
  [[ -x $exe ]] || fail "quelbrin -exe made no executable $exe"
  local after
  after=$(ls -A "$work" | grep -vxF "$(basename "$exe")")
  [[ $after == "$before" ]] || fail "quelbrin -exe left other files behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
}

case $build in
  hand) build_by_hand ;;
  exe) build_with_exe ;;
  exe-g) build_with_exe -g ;;
esac

# --- run every case ---------------------------------------------------------
shopt -s nullglob
cases=0 failed=0
for input in "$example"/input*.txt; do
  n=${input##*/input}; n=${n%.txt}
  [[ -f $example/expected$n.txt ]] || fail "$input has no expected$n.txt beside it"
done
for expected in "$example"/expected*.txt; do
  n=${expected##*/expected}; n=${n%.txt}
  input=$example/input$n.txt
  [[ -f $input ]] || fail "$expected has no input$n.txt beside it (use an empty file for no input)"
  cases=$((cases + 1))
  out=$work/output$n.txt err=$work/stderr$n.txt
  (
    ulimit -f "$output_limit_kib"
    exec timeout "$run_timeout" "${run[@]}" "$exe" <"$input" >"$out" 2>"$err"
  )
  status=$?
  actual=$out
  if [[ $target == win32 ]]; then
    # The Windows runtime writes a carriage return before each line feed.
    actual=$work/output$n.lf.txt
    sed 's/\r$//' "$out" >"$actual"
  fi
  problem=
  if [[ $status -eq 124 ]]; then
    problem="timed out after ${run_timeout}s"
  elif [[ $status -ne 0 ]]; then
    problem="exited with status $status"
    [[ $target == linux && $status -gt 128 ]] && problem+=" (signal $((status - 128)))"
  fi
  if ! cmp -s "$expected" "$actual"; then
    problem+="${problem:+; }printed something else than expected$n.txt"
  fi
  if [[ -n $problem ]]; then
    failed=$((failed + 1))
    echo "=== case $n (input$n.txt): $problem"
    echo "--- input:"
    head -c 1000 "$input"
    echo "--- diff expected actual:"
    diff -u --label "expected$n.txt" --label "output (${run[*]:+${run[*]} }$(basename "$exe"))" \
      "$expected" "$actual" | head -n 60
    show_file "stderr" "$err"
  else
    echo "ok: case $n"
  fi
done

[[ $cases -gt 0 ]] || fail "no expected*.txt in $example"
if [[ $failed -gt 0 ]]; then
  echo "(translated program and outputs kept in $work)"
  fail "$failed of $cases cases failed"
fi
echo "PASS [$target/$name]: $cases cases"
