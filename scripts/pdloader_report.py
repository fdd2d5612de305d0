#!/usr/bin/env python3
"""What a run of pdloader on the simulated PC did, read from its transcript and the machine's disk.

    pdloader_report.py TRANSCRIPT ROOT IMAGE

TRANSCRIPT is the run's SIMPC_TRANSCRIPT, ROOT its SIMPC_ROOT, IMAGE the PD image the build
carries. Prints the notifier's end and new start, the files and folders it made, each run of the
flash tool with its last line, and whether the PD controller's flash now holds IMAGE.
"""
import json
import sys
import zlib
from pathlib import Path

FLASH_TOOL = "flintgen.exe"
DONE = {"write": "written", "delete": "deleted", "mkdir": "made", "rmdir": "removed", "attributes": "attributes set"}


def read_events(path):
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


def program_of(cmdline):
    first = cmdline.split('"')[1] if cmdline.startswith('"') else cmdline.split(" ")[0]
    return first.rsplit("\\", 1)[-1].lower()


def notifier_lines(events):
    lines = []
    for e in events:
        if e["ev"] == "process" and e["op"] == "terminate":
            lines.append(f"ended {e['name']} (pid {e['pid']})")
        elif e["ev"] == "process" and e["op"] == "start" and program_of(e["cmdline"]).startswith("chimewell"):
            lines.append(f"started {e['cmdline']}" + ("" if e["ok"] else " FAILED"))
    return lines


def file_lines(events):
    """One line a file, in the order first touched; names as written (the disk ignores case)."""
    files = {}
    for e in events:
        if e["ev"] != "file":
            continue
        entry = files.setdefault(e["path"].lower(), {"path": e["path"], "what": [], "size": None})
        entry["what"].append(DONE[e["op"]] if e["ok"] else f"{e['op']} FAILED (error {e.get('error')})")
        entry["size"] = e.get("size", entry["size"])
    return [f"{f['path']:<48} {'' if f['size'] is None else f['size']:>8}  {', '.join(f['what'])}"
            for f in files.values()]


def flash_tool_runs(events):
    """The flash tool's runs: command line, exit code (None while unknown) and its last line."""
    runs = {}
    for e in events:
        if e["ev"] == "process" and e["op"] == "start" and program_of(e["cmdline"]) == FLASH_TOOL:
            runs[e.get("pid", f"failed{len(runs)}")] = {"cmdline": e["cmdline"], "ok": e["ok"],
                                                        "code": None, "last": ""}
        elif e["ev"] in ("stdout", "stderr") and e.get("pid") in runs:
            runs[e["pid"]]["last"] = e["text"]
        elif e["ev"] == "process" and e["op"] == "exit" and e["pid"] in runs:
            runs[e["pid"]]["code"] = e["exitCode"]
    return list(runs.values())


def run_line(run):
    if not run["ok"]:
        return f"{run['cmdline']}: could not start"
    return f"{run['cmdline']}: exit code {run['code']}, \"{run['last']}\""


def passed(runs, mode):
    return any(r["ok"] and r["code"] == 0 and r["cmdline"].split()[-1] == mode for r in runs)


def flash_verdict(flash, image, runs):
    if not flash.exists():
        return "empty (the controller's flash was never written)"
    carried = image.read_bytes()
    if flash.read_bytes() != carried:
        return f"does not hold the carried image {image.name}"
    written = "written" if passed(runs, "W") else "not written by this run"
    verified = "verified" if passed(runs, "V") else "not verified"
    return (f"holds the carried image {image.name} ({len(carried)} bytes, CRC-32 {zlib.crc32(carried):08X}): "
            f"{written} and {verified}")


def report(transcript, root, image):
    events = read_events(transcript)
    runs = flash_tool_runs(events)
    exits = [e["code"] for e in events if e["ev"] == "exit"]
    out = ["", "---- What pdloader did ----", "Notifier:"]
    out += ["  " + line for line in notifier_lines(events) or ["nothing ended or started"]]
    out += ["Files:"] + ["  " + line for line in file_lines(events) or ["none"]]
    out += ["Flash tool runs:"] + ["  " + run_line(run) for run in runs] + (["  none"] if not runs else [])
    out.append("PD flash: " + flash_verdict(Path(root) / "pd" / "flash.bin", Path(image), runs))
    out.append(f"Exit code: {exits[-1] if exits else 'none (the run did not end)'}")
    return "\n".join(out)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    print(report(*argv[1:]))


if __name__ == "__main__":
    main(sys.argv)
