#!/usr/bin/env bash
# The long fuzz campaign over the targets of tests/fuzz (preset fuzz). Each target runs on its own
# working corpus, build/fuzz/corpus-work/<target>, seeded from tests/fuzz/corpus/<target>, for a
# number of executions or a time, whichever ends first; findings go to build/fuzz/findings/<target>.
# Prints per target the executions, exec/s, coverage (libFuzzer's cov and ft) and findings.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/fuzz.sh [-r RUNS] [-t SECONDS] [-j JOBS] [-m] [TARGET...]
  -r RUNS     executions per target (default 10000000)
  -t SECONDS  time limit per target (default: none)
  -j JOBS     targets run at once (default 1)
  -m          afterwards, merge what the working corpora add to coverage into tests/fuzz/corpus
  TARGET      the targets to run (default: all)
TEXT
}

runs=10000000
seconds=0
jobs=1
merge=0
while getopts "r:t:j:mh" option; do
  case $option in
    r) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    m) merge=1 ;;
    *) usage; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/tests/fuzz
seeds=tests/fuzz/corpus
out=build/fuzz
targets=("$@")
((${#targets[@]})) || targets=($(ls "$seeds"))

run_target() {
  local target=$1
  local work=$out/corpus-work/$target findings=$out/findings/$target
  mkdir -p "$work" "$findings"
  # Nobody answers at a terminal, and a finding does not end the others.
  "$bin/$target" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds/$target" \
    </dev/null >"$out/fuzz-$target.log" 2>&1 || true
}

for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  echo "== $target"
  run_target "$target" &
done
wait

# The last status line carries cov and ft; the final statistics the executions and their rate.
printf '%-20s %12s %8s %6s %7s  %s\n' target executions exec/s cov ft findings
for target in "${targets[@]}"; do
  log=$out/fuzz-$target.log
  status=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  executions=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log")
  findings=$(find "$out/findings/$target" -type f | wc -l)
  printf '%-20s %12s %8s %6s %7s  %s\n' "$target" "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$findings"
  find "$out/findings/$target" -type f -printf '    %p\n'
done

if ((merge)); then
  for target in "${targets[@]}"; do
    echo "== merge: $target"
    "$bin/$target" -merge=1 "$seeds/$target" "$out/corpus-work/$target" </dev/null >"$out/merge-$target.log" 2>&1
  done
fi
