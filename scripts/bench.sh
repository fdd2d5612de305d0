#!/usr/bin/env bash
# Builds the host target in Release (preset bench) and prints one table: velt's CRC-32 against
# zlib's, the controller scan over machines of growing size, and whole runs of velt and pdloader.
# Arguments go to tests/bench/run_bench.py (--min-time, --repeat).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target velt_bench measure velt pdloader -j "$(nproc)"
exec python3 tests/bench/run_bench.py --bench build/bench/tests/velt_bench --measure build/bench/tests/measure \
  --velt build/bench/velt/velt --pdloader build/bench/pdloader/pdloader "$@"
