#!/usr/bin/env bash
# quelbrin -exe with the real tools, twice on the same input and options,
# a second apart: the two programs are the same byte for byte (no random
# name of the build folder and no time of the build in them), and nothing
# is left beside them.
#
# usage: exe-reproducible.sh QUELBRIN EXAMPLE_PROGRAM WORK_DIR
#
# Exit status: 0 when all holds, 1 on a failure, 77 when a tool is missing
# (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
set -u

if [[ $# -ne 3 ]]; then
  echo "usage: $0 QUELBRIN EXAMPLE_PROGRAM WORK_DIR" >&2
  exit 1
fi
quelbrin=$1 program=$2 work=$3

for tool in nasm gcc i686-w64-mingw32-gcc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    reason="$tool not found (run scripts/install-test-deps as root)"
    if [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]]; then
      echo "FAIL [exe reproducible]: $reason; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping"
      exit 1
    fi
    echo "SKIPPED [exe reproducible]: $reason"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work" || exit 1
cp "$program" "$work/program.txt" || exit 1
failures=0
for options in "-elf" "-elf -g" "-win32" "-win32 -g"; do
  read -r -a words <<<"$options"
  built=()
  for attempt in 1 2; do
    (cd "$work" && env -u QUELBRIN_LINUX_ASSEMBLER -u QUELBRIN_LINUX_OBJCOPY -u QUELBRIN_LINUX_LINKER \
      -u QUELBRIN_WIN32_ASSEMBLER -u QUELBRIN_WIN32_LINKER \
      "$quelbrin" program.txt program -exe "${words[@]}" >/dev/null 2>&1) || {
      echo "=== $options: build $attempt failed"; failures=$((failures + 1)); continue 2; }
    mv "$work/program" "$work/program.$attempt" || exit 1
    built+=("$work/program.$attempt")
    [[ $attempt == 1 ]] && sleep 1
  done
  left=$(cd "$work" && ls -A | tr '\n' ' ')
  if ! cmp -s "${built[@]}"; then
    failures=$((failures + 1))
    echo "=== $options: the two programs differ: $(cmp "${built[@]}" 2>&1 | head -1)"
  elif [[ $left != "program.1 program.2 program.txt " ]]; then
    failures=$((failures + 1))
    echo "=== $options: left $left"
  else
    echo "ok: $options"
  fi
  rm -f "${built[@]}"
done

if [[ $failures -ne 0 ]]; then
  echo "FAIL [exe reproducible]: $failures of 4 option sets"
  exit 1
fi
echo "PASS [exe reproducible]: 4 option sets"
