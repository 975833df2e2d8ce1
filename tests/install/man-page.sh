#!/usr/bin/env bash
# Lints the manual page: groff renders it with every warning on, and any
# warning fails. The options it describes must be exactly those --help lists.
#
# usage: man-page.sh QUELBRIN MAN_PAGE
#
# Exit status: 0 when clean, 1 on any fault, 77 when groff is missing (a
# failure instead when QUELBRIN_REQUIRE_NATIVE=1).
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 QUELBRIN MAN_PAGE" >&2
  exit 1
fi
quelbrin=$1 page=$2

fail() {
  echo "FAIL [man page]: $*"
  exit 1
}

if ! command -v groff >/dev/null 2>&1; then
  reason="groff not found (install the Debian package groff-base, or run scripts/install-test-deps as root)"
  if [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]]; then
    fail "$reason; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping"
  fi
  echo "SKIPPED [man page]: $reason"
  exit 77
fi
[[ -f $page ]] || fail "no manual page at $page"

warnings=$(groff -man -ww -z "$page" 2>&1)
status=$?
[[ $status -eq 0 && -z $warnings ]] || fail "groff -man -ww -z (status $status):"$'\n'"$warnings"

# --help lists an option as two blanks, the option and its effect; the page
# describes one as .TP then .B and the option, under OPTIONS.
helped=$("$quelbrin" --help | sed -n 's/^  \(-[^ ]*\)  .*/\1/p' | sort)
[[ -n $helped ]] || fail "--help lists no option"
described=$(awk '/^\.SH /{ inOptions = ($2 == "OPTIONS") }
                 inOptions && previous == ".TP" && $1 == ".B" { print $2 }
                 { previous = $0 }' "$page" | sed 's/^\\-/-/' | sort)
[[ $helped == "$described" ]] ||
  fail "--help lists the options"$'\n'"$helped"$'\n'"and the manual page describes"$'\n'"$described"

echo "PASS [man page]: no warning; options $(echo $helped)"
