#!/usr/bin/env bash
# quelbrin -exe with the real nasm when a command is missing or fails: the
# exact console text, exit status 1, and no file left beside the program
# (no executable, no build folder); and nasm's own message at the program's
# line.
#
# usage: exe-failures.sh QUELBRIN WORK_DIR
#
# Exit status: 0 when all holds, 1 on a failure, 77 when nasm is missing (a
# failure instead when QUELBRIN_REQUIRE_NATIVE=1).
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 QUELBRIN WORK_DIR" >&2
  exit 1
fi
quelbrin=$1 work=$2

if ! command -v nasm >/dev/null 2>&1; then
  reason="nasm not found (install the Debian package nasm, or run scripts/install-test-deps as root)"
  if [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]]; then
    echo "FAIL [exe failures]: $reason; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping"
    exit 1
  fi
  echo "SKIPPED [exe failures]: $reason"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/empty" "$work/only-nasm" || exit 1
ln -s "$(command -v nasm)" "$work/only-nasm/nasm"
nasm_missing="error: could not run nasm; install it (Debian: apt-get install nasm)"

# name | option | environment settings (blank-separated) | the error line
cases=(
  "no assembler|-elf|PATH=$work/empty|$nasm_missing"
  "no win32 assembler|-win32|PATH=$work/empty|$nasm_missing"
  "no linker|-elf|PATH=$work/only-nasm|error: could not run gcc; install it (Debian: apt-get install gcc-multilib)"
  "no win32 linker|-win32|PATH=$work/only-nasm|error: could not run i686-w64-mingw32-gcc; install it (Debian: apt-get install gcc-mingw-w64-i686)"
  "assembler fails|-elf|QUELBRIN_LINUX_ASSEMBLER=false|error: nasm failed"
  "linker fails|-elf|QUELBRIN_LINUX_LINKER=false|error: linking failed"
  "win32 linker fails|-win32|QUELBRIN_WIN32_LINKER=false|error: linking failed"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name option settings error <<<"$entry"
  folder=$work/${name// /-}
  mkdir "$folder" || exit 1
  printf 'INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n' >"$folder/program.txt"
  target=linux
  [[ $option == -win32 ]] && target=win32
  read -r -a assignments <<<"$settings"
  console=$(cd "$folder" &&
    env -u QUELBRIN_LINUX_ASSEMBLER -u QUELBRIN_LINUX_OBJCOPY -u QUELBRIN_LINUX_LINKER \
      -u QUELBRIN_WIN32_ASSEMBLER -u QUELBRIN_WIN32_LINKER "${assignments[@]}" \
      "$quelbrin" program.txt program -exe "$option" 2>&1; echo "status $?")
  wanted="target is $target"$'\n'"$error"$'\n'$'\n'"failed"$'\n'"status 1"
  left=$(ls -A "$folder")
  if [[ $console != "$wanted" || $left != program.txt ]]; then
    failures=$((failures + 1))
    echo "=== $name ($option, $settings)"
    echo "--- wanted:"; echo "$wanted"
    echo "--- got:"; echo "$console"
    echo "--- files left: $(echo $left)"
  else
    echo "ok: $name"
  fi
done

# What the assembler rejects beyond the symbols checked before it: its
# message names the program's file, by its absolute path, and the line an
# editor shows (the empty line counted), not the deleted build folder.
folder=$work/assembler-message
mkdir "$folder" || exit 1
printf 'INIT 0;\n\nLIT 1+;\nJMP 0;\n' >"$folder/program.txt"
console=$(cd "$folder" && env -u QUELBRIN_LINUX_ASSEMBLER -u QUELBRIN_LINUX_LINKER \
  "$quelbrin" program.txt program -exe 2>&1; echo "status $?")
cases+=("assembler message")
if [[ $console != *"$folder/program.txt:3: error: "* || $console != *"error: nasm failed"*"status 1" ||
      $(ls -A "$folder") != program.txt ]]; then
  failures=$((failures + 1))
  echo "=== assembler message: wanted $folder/program.txt:3: error: ..., then nasm failed; got:"
  echo "$console"
  echo "--- files left: $(ls -A "$folder")"
else
  echo "ok: assembler message"
fi

if [[ $failures -ne 0 ]]; then
  echo "FAIL [exe failures]: $failures of ${#cases[@]} cases"
  exit 1
fi
echo "PASS [exe failures]: ${#cases[@]} cases"
