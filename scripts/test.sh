#!/usr/bin/env bash
# Sets up, builds every target (host, host with sanitizers, Windows) and runs all tests, the
# Windows programs under Wine last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh

jobs=$(nproc)
for preset in host host-asan windows; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== Windows programs: PE32+ x86-64, no MinGW runtime DLL"
scripts/check-windows-binaries.sh build/windows

for preset in host host-asan; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j "$jobs"
done

# Two runs at a time whatever the machine: the sweep's budget is set for that.
echo "== fault sweep (Release)"
cmake --preset sweep >/dev/null
cmake --build --preset sweep -j "$jobs"
ctest --preset sweep

# Each fuzz target briefly over its seeds (clang, libFuzzer, ASan and UBSan); only the targets and
# what they link are built.
echo "== fuzz targets (short)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# The Windows programs under Wine on a virtual display, two at a time (the preset says so);
# skipped, with the reason, without Wine.
echo "== tests: windows (under Wine)"
ctest --preset windows
