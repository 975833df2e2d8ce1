#!/usr/bin/env bash
# quelbrin.exe needs no DLL beyond those every Windows has: it is linked
# static, the C++ and thread libraries included, and a user copies it alone.
#
# usage: imports.sh OBJDUMP QUELBRIN_EXE
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 OBJDUMP QUELBRIN_EXE" >&2
  exit 1
fi
objdump=$1 exe=$2
# The system's own: the kernel, the C runtime every Windows ships, and the
# shell's command-line parsing.
allowed="KERNEL32.dll msvcrt.dll SHELL32.dll"

headers=$("$objdump" -p "$exe") || { echo "FAIL [windows/imports]: $objdump -p $exe failed"; exit 1; }
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
[[ -n $imports ]] || { echo "FAIL [windows/imports]: $exe imports no DLL at all; is it a PE file?"; exit 1; }
status=0
for dll in $imports; do
  if [[ " $allowed " != *" $dll "* ]]; then
    echo "FAIL [windows/imports]: $exe needs $dll, which Windows does not ship"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "PASS [windows/imports]: $exe needs only" $imports
exit $status
