#!/usr/bin/env bash
# Creates or removes the temporary wine prefix that the win32 native tests
# share during one test run.
#
# usage: wine-prefix.sh create|remove PREFIX
#
# create: makes a fresh 32-bit prefix and keeps its wineserver running, so
#   that the tests do not each pay for starting it. When wine is missing or
#   cannot make the prefix, it writes the reason to PREFIX.unusable (the win32
#   tests read it and skip) and exits 77, or 1 when QUELBRIN_REQUIRE_NATIVE=1.
# remove: stops that prefix's wineserver and deletes the prefix.
set -u

if [[ $# -ne 2 ]] || [[ $1 != create && $1 != remove ]]; then
  echo "usage: $0 create|remove PREFIX" >&2
  exit 1
fi
action=$1 prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all

if [[ $action == remove ]]; then
  if command -v wineserver >/dev/null 2>&1 && [[ -d $prefix ]]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
  fi
  rm -rf "$prefix" "$prefix.unusable" "$prefix.log"
  echo "removed wine prefix $prefix"
  exit 0
fi

unusable() {
  echo "$1" >"$prefix.unusable"
  if [[ ${QUELBRIN_REQUIRE_NATIVE:-0} == 1 ]]; then
    echo "FAIL: $1; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping the win32 tests"
    exit 1
  fi
  echo "SKIPPED: $1; the win32 native tests will be skipped"
  exit 77
}

rm -rf "$prefix" "$prefix.unusable" "$prefix.log"
mkdir -p "$(dirname "$prefix")"
for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null 2>&1 ||
    unusable "$tool not found (install the Debian packages wine and wine32:i386, or run scripts/install-test-deps as root)"
done

# A 32-bit prefix is all the tests need; no Mono or Gecko installers.
export WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
if ! timeout 300 wineboot -i >"$prefix.log" 2>&1; then
  tail -n 5 "$prefix.log"
  unusable "wine could not create a 32-bit prefix (is wine32:i386 installed?)"
fi
wineserver -w
# Keep one server alive for the run; it ends by itself after a quiet minute
# if the remove step never comes. It must not hold this test's output open,
# or the test does not end.
wineserver -p60 </dev/null >/dev/null 2>&1
echo "created wine prefix $prefix"
