#!/usr/bin/env bash
# Sets up, builds the host target and runs pdloader on the simulated PC (the embedded default
# machine unless SIMPC_MACHINE names another), then shows what it did: the notifier ended and
# started again, its files, the flash tool's runs and the PD controller's flash. The machine's disk
# and the transcript are kept in SIMPC_ROOT and SIMPC_TRANSCRIPT when they are set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake --preset host -S "$top" >/dev/null
cmake --build "$top/build/host" --target pdloader -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SIMPC_ROOT=${SIMPC_ROOT:-$work/root}
export SIMPC_TRANSCRIPT=${SIMPC_TRANSCRIPT:-$work/pdloader.jsonl}
code=0
"$top/build/host/pdloader/pdloader" || code=$?
python3 "$top/scripts/pdloader_report.py" "$SIMPC_TRANSCRIPT" "$SIMPC_ROOT" \
  "$top/build/host/pdloader/payload/Orvik_QT5530_PD.bin"
exit "$code"
