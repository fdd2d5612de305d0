#!/usr/bin/env bash
# Builds the host target in Release and runs the benchmarks: velt's CRC-32 against zlib's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target crc_bench -j "$(nproc)"
build/bench/tests/crc_bench --benchmark_min_time=0.5 "$@"
