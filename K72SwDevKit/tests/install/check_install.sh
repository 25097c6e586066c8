#!/usr/bin/env bash
# Installs the SDK into a scratch prefix, then builds the receipt example against it twice, as an
# application programmer would: with find_package(K72SDK) and with pkg-config. Both programs must
# link and start (they report that the machine has no printer, which is the expected refusal).
#
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/k72-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/K72SDK.h"
test -f "$work/prefix/include/K72TB.h"
test -f "$work/prefix/include/K72Platform/K72Platform.h"

cmake -S "$source/K72SwDevKit/tests/install" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DEXAMPLE_SOURCE="$source/examples/print_receipt.c" >/dev/null
cmake --build "$work/consumer" >/dev/null

libdir=$(ls -d "$work/prefix"/lib*/ | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -Wall -Wextra -o "$work/with_pkg_config" "$source/examples/print_receipt.c" $(pkg-config --cflags --libs k72sdk)

export K72_MACHINE="$work/no-machine"
export LD_LIBRARY_PATH="$libdir"
for program in "$work/consumer/print_receipt" "$work/with_pkg_config"; do
  set +e
  output=$("$program" 2>&1)
  status=$?
  set -e
  if [ "$status" -ne 1 ] || [[ "$output" != *"no K-72 printer"* ]]; then
    echo "unexpected result from $program: status $status: $output" >&2
    exit 1
  fi
done
# The installed command line finds its libraries and its programs in the prefix alone.
unset LD_LIBRARY_PATH
export K72_MACHINE="$work/machine"
"$work/prefix/bin/k72" machine init >/dev/null
"$work/prefix/bin/k72" virtual-printer start --output "$work/tickets" >/dev/null
trap '"$work/prefix/bin/k72" virtual-printer stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
state=$("$work/prefix/bin/k72" virtual-printer status)
"$work/prefix/bin/k72" virtual-printer stop >/dev/null
if [[ "$state" != *"virtual printer running"* ]]; then
  echo "the installed k72 could not run the installed virtual printer: $state" >&2
  exit 1
fi
echo "installed SDK found by find_package and by pkg-config; installed k72 runs"

