#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: velt's CRC-32 against zlib's, the controller scan over
machines of growing size, and whole runs of velt and pdloader on the default machine (CPU time and
peak memory of the process, and its own work against the machine's virtual time).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass

# What the figures must reach; a figure past its target is marked, not failed: timings depend on
# the machine, and the table is read by a person.
TARGETS = {
    "crc": ("velt's CRC-32 of the carried image, ms", "<", 1.0),
    "scan2000": ("scan of 2,000 functions", "<", 20.0),
    "velt_cpu": ("velt CPU", "<", 50.0),
    "velt_mem": ("velt peak memory", "<", 16.0),
    "pdloader_cpu": ("pdloader CPU", "<", 50.0),
}


@dataclass
class Run:
    own_ms: float  # the process's own CPU time
    total_ms: float  # with the programs it started
    peak_mib: float  # the largest of the process and the programs it started
    virtual_ms: int  # the machine's clock at the end: waits and the card's busy time


def google_benchmarks(exe, min_time):
    out = subprocess.run([exe, f"--benchmark_min_time={min_time}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def whole_run(measure, exe, script):
    """One run on a fresh default machine, started by the measuring launcher."""
    root = tempfile.mkdtemp(prefix="bench-")
    try:
        transcript = os.path.join(root, "transcript.jsonl")
        env = {k: v for k, v in os.environ.items() if not k.startswith("SIMPC_")}
        env.update(SIMPC_ROOT=os.path.join(root, "pc"), SIMPC_TRANSCRIPT=transcript, SIMPC_SCRIPT=script,
                   SIMPC_DRAW="0")
        out = subprocess.run([measure, exe], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             check=True).stdout
        own, total, peak_kib, status = out.split()
        with open(transcript, encoding="utf-8") as f:
            last = json.loads(f.readlines()[-1])
        if last.get("ev") != "exit" or os.waitstatus_to_exitcode(int(status)) != 0:
            raise RuntimeError(f"{exe}: did not end with exit code 0 ({last})")
        return Run(float(own), float(total), int(peak_kib) / 1024, last["ms"])
    finally:
        shutil.rmtree(root, ignore_errors=True)


def median_run(measure, exe, script, repeat):
    runs = [whole_run(measure, exe, script) for _ in range(repeat)]
    return Run(statistics.median(r.own_ms for r in runs), statistics.median(r.total_ms for r in runs),
               max(r.peak_mib for r in runs), runs[0].virtual_ms)


def mark(key, value):
    _, op, target = TARGETS[key]
    met = value >= target if op == ">=" else value < target
    return f"{op} {target:g}: {'met' if met else 'MISSED'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True, help="the velt_bench binary")
    parser.add_argument("--measure", required=True, help="the measuring launcher")
    parser.add_argument("--velt", required=True, help="the host velt")
    parser.add_argument("--pdloader", required=True, help="the host pdloader")
    parser.add_argument("--min-time", default="0.5", help="Google Benchmark's minimum time per benchmark, seconds")
    parser.add_argument("--repeat", type=int, default=5, help="whole runs of each program (median CPU)")
    args = parser.parse_args()

    bench = google_benchmarks(args.bench, args.min_time)
    rows = []
    velt, zlib = bench["VeltCrc32"], bench["ZlibCrc32"]
    velt_ms = velt["cpu_time"]  # one check of the carried image's covered area, milliseconds
    rows.append(("CRC-32, velt", f"{velt['bytes_per_second'] / 2**30:.2f} GiB/s ({velt_ms:.3f} ms an image)",
                 mark("crc", velt_ms)))
    rows.append(("CRC-32, zlib", f"{zlib['bytes_per_second'] / 2**30:.2f} GiB/s", ""))
    rows.append(("CRC-32, velt/zlib", f"{velt['bytes_per_second'] / zlib['bytes_per_second']:.2f}", ""))
    for size in (10, 500, 2000, 8000):
        b = bench[f"Scan/{size}"]
        ms = b["cpu_time"]  # milliseconds; CPU time, as other work on the machine stretches real time
        per_device_us = b["per_device"] * 1e6
        note = mark("scan2000", ms) if size == 2000 else ""
        rows.append((f"scan, {size} functions", f"{ms:.3f} ms ({per_device_us:.2f} us/function)", note))

    for name, exe, script, what in (("velt", args.velt, "no,ok", "waits and flash writes"),
                                    ("pdloader", args.pdloader, "", "its mandated waits")):
        run = median_run(args.measure, exe, script, args.repeat)
        rows.append((f"{name} run, CPU", f"{run.own_ms:.1f} ms", mark(f"{name}_cpu", run.own_ms)))
        if run.total_ms > run.own_ms + 1:
            rows.append((f"{name} run, CPU with the programs it starts", f"{run.total_ms:.1f} ms", ""))
        rows.append((f"{name} run, peak memory", f"{run.peak_mib:.1f} MiB",
                     mark("velt_mem", run.peak_mib) if name == "velt" else ""))
        rows.append((f"{name} run, virtual time", f"{run.virtual_ms / 1000:.1f} s", what))
        rows.append((f"{name}'s share of the run", f"{100 * run.own_ms / (run.own_ms + run.virtual_ms):.2f} %", ""))

    width = [max(len(r[i]) for r in rows) for i in range(3)]
    header = ("figure", "value", "target")
    width = [max(w, len(h)) for w, h in zip(width, header)]
    line = "  ".join(f"{{:<{w}}}" for w in width)
    print(line.format(*header))
    print(line.format(*("-" * w for w in width)))
    for r in rows:
        print(line.format(*r))
    return 0


if __name__ == "__main__":
    sys.exit(main())
