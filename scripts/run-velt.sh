#!/usr/bin/env bash
# Sets up, builds the host target and runs velt on the simulated PC (the embedded default machine
# unless SIMPC_MACHINE names another). Arguments are passed to velt, e.g. /V.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake --preset host -S "$top" >/dev/null
# One job per core: Ninja's default runs more, which only slows a small machine down.
cmake --build "$top/build/host" --target velt -j "$(nproc)"
exec "$top/build/host/velt/velt" "$@"
