#!/usr/bin/env python3
"""Fault sweep: runs velt and pdloader on the default machine once clean, then once more for every
call the clean run made that the simulated PC can fail, once per occurrence (SIMPC_FAULTS=Name#k),
and checks each run for what the programs promise whatever fails.

Each finding is either a fault (the sweep fails) or a case of a documented limit (docs/faults.md),
which is accepted only in exactly the shape the limit describes.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import PureWindowsPath

VELT_WORK = "C:\\Users\\user\\AppData\\Local\\Temp\\velt\\"
PDLOADER_FOLDER = "C:\\Tools\\"
NOTIFIER = "Chimewell_v2.exe"
HUB_VALUE = "IdleInWorkingState"
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:")


@dataclass
class Run:
    program: str
    script: str
    fault: str  # "" for the clean run
    code: int = 0  # signed exit code; None when it did not end by itself
    how: str = "exit"  # "exit", "timeout", "signal N"
    err: str = ""
    events: list = field(default_factory=list)
    root: str = ""  # the machine's root folder
    tmp: str = ""  # the run's own folder, removed by drop()

    def of(self, ev):
        return [e for e in self.events if e.get("ev") == ev]

    def disk(self, windows_path):
        """The host path of a path on drive C: of this run's machine."""
        parts = PureWindowsPath(windows_path).parts[1:]
        return os.path.join(self.root, "C", *parts)

    def exists(self, windows_path):
        """Whether the file exists, names compared without regard to case as the disk does."""
        parent = PureWindowsPath(windows_path)
        folder = self.disk(str(parent.parent))
        try:
            names = os.listdir(folder)
        except OSError:
            return False
        return parent.name.lower() in (n.lower() for n in names)

    def read_root(self, relative):
        try:
            with open(os.path.join(self.root, relative), "rb") as f:
                return f.read()
        except OSError:
            return None


def run_program(exe, program, script, fault, timeout):
    root = tempfile.mkdtemp(prefix=f"sweep-{program}-")
    transcript = os.path.join(root, "transcript.jsonl")
    env = {k: v for k, v in os.environ.items() if not k.startswith("SIMPC_")}
    env.update(SIMPC_ROOT=os.path.join(root, "pc"), SIMPC_TRANSCRIPT=transcript, SIMPC_SCRIPT=script,
               SIMPC_FAULTS=fault, SIMPC_DRAW="0")
    run = Run(program, script, fault, root=os.path.join(root, "pc"))
    proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True, text=True, errors="replace")
    try:
        _, run.err = proc.communicate(timeout=timeout)
        if proc.returncode < 0:
            run.how, run.code = f"signal {-proc.returncode}", None
        else:
            run.code = proc.returncode - 256 if proc.returncode > 127 else proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        _, run.err = proc.communicate()
        run.how, run.code = "timeout", None
    try:
        with open(transcript, encoding="utf-8") as f:
            for line in f:
                try:
                    run.events.append(json.loads(line))
                except json.JSONDecodeError:
                    run.events.append({"ev": "unreadable", "line": line})
    except OSError:
        pass
    run.tmp = root
    return run


def drop(run):
    shutil.rmtree(run.tmp, ignore_errors=True)


# --- what holds after every run -----------------------------------------------------------------

def common_findings(run, allowed_codes):
    found = []
    if run.how != "exit":
        found.append(f"did not end: {run.how}")
    elif run.code not in allowed_codes:
        found.append(f"exit code {run.code}")
    if SANITIZER.search(run.err):
        found.append("sanitizer report: " + SANITIZER.search(run.err).group(0))
    if run.how == "exit":
        tail = [e.get("ev") for e in run.events[-2:]]
        if tail != ["calls", "exit"] or run.events[-1].get("code") != run.code:
            found.append(f"transcript does not end with calls and exit {run.code}: {tail}")
    return found


def fault_of(run):
    """(name, k) of the run's injected failure, and whether the simulated PC recorded it."""
    name, _, k = run.fault.partition("#")
    injected = any(e.get("call") == name and e.get("nth") == int(k) for e in run.of("fault"))
    return name, int(k), injected


def written_files(run, folder):
    return {e["path"].lower(): e["path"] for e in run.of("file")
            if e.get("op") == "write" and e.get("ok") and e["path"].lower().startswith(folder.lower())}


def nth_event(clean, ev, op, k):
    """The k-th event of kind (ev, op) in the clean run: what the k-th call of its function did."""
    matching = [e for e in clean.of(ev) if e.get("op") == op]
    return matching[k - 1] if k <= len(matching) else None


def files_left(run, clean, folder, label, name, k, whole_run_limit):
    """Each file the run wrote to `folder` that is still there, as (text, limit): a limit that covers
    the whole run (`whole_run_limit`, or None) accepts every one; otherwise a failed delete of that
    very file, or a handle the failed call kept open, does."""
    failed_delete = nth_event(clean, "file", "delete", k) if name == "DeleteFileA" else None
    found = []
    for lower, path in sorted(written_files(run, folder).items()):
        if not run.exists(path):
            continue
        if whole_run_limit:
            limit = whole_run_limit
        elif failed_delete and failed_delete["path"].lower() == lower:
            limit = "failed-call"
        elif kept_open(run, path, name):
            limit = "kept-open"
        else:
            limit = None
        found.append((f"{label}: {path}", limit))
    return found


# --- velt -----------------------------------------------------------------------------------------

HUB_WRITE_CALLS = {"MultiByteToWideChar", "RegCreateKeyExW", "RegSetValueExW"}
# The exit finds the hubs to switch on in a new device list; these calls build and walk it.
HUB_LIST_CALLS = {"SetupDiGetClassDevsA", "SetupDiEnumDeviceInfo", "SetupDiGetDeviceInfoListDetailA",
                  "SetupDiGetDeviceRegistryPropertyA", "SetupDiGetDeviceInstanceIdA"}
RESTORE_FAILED = "ENABLE PowerSaving fail."


def after_shown(run, event):
    """Whether `event` came after the dialog was shown: in the close paths."""
    shown = next((i for i, e in enumerate(run.events) if e.get("ev") == "dialog" and e.get("when") == "shown"), None)
    return shown is not None and run.events.index(event) > shown


def kept_open(run, path, name):
    """Whether the run's last delete of `path` failed because the failed call kept it open: a file
    handle that could not be closed (sharing violation, 32) or the IO library that could not be
    freed (a loaded module's file, access denied, 5)."""
    deletes = [e for e in run.of("file") if e.get("op") == "delete" and e["path"].lower() == path.lower()]
    expected = {"CloseHandle": 32, "FreeLibrary": 5}.get(name)
    return expected is not None and bool(deletes) and deletes[-1].get("error") == expected


def velt_findings(run, ref):
    """Findings of one velt run, each as (text, limit) where limit names the documented limit that
    accepts it (docs/faults.md), or None for a fault."""
    clean, old_flash, new_flash = ref["clean"], ref["old"], ref["new"]
    name, k, _ = fault_of(run)
    fault = next(e for e in run.of("fault"))
    found = [(text, None) for text in common_findings(run, {0, -1})]
    driver_stop = run.code == -1
    boxes = [e.get("text") for e in run.of("msgbox")]
    # The dialog's message loop is GetMessageA's only caller: failed, it ends the dialog at once,
    # with nothing of the close paths after it.
    after = run.events[run.events.index(fault):]
    loop_failed = name == "GetMessageA" and not any(e.get("ev") in ("registry", "file", "io") for e in after)

    # Power saving: every hub switched off is on again at the end.
    last = {}
    off = set()
    for e in run.of("registry"):
        if e.get("name") == HUB_VALUE:
            key = e["key"].lower().rstrip("\\")
            last[key] = e["data"]
            if e["data"] == 0:
                off.add(key)
    left_off = sorted(key for key in off if last[key] != 1)
    for key in left_off:
        text = f"root hub left with power saving off: {key}"
        if driver_stop:
            found.append((text, "driver-stop"))
        elif loop_failed:
            found.append((text, "message-loop"))
        elif name in HUB_WRITE_CALLS and after_shown(run, fault) and len(left_off) == 1 and RESTORE_FAILED in boxes:
            found.append((text, "hub-write"))
        elif name in HUB_LIST_CALLS and after_shown(run, fault) and (
                name != "SetupDiGetClassDevsA" or RESTORE_FAILED in boxes):
            found.append((text, "hub-list"))
        else:
            found.append((text, None))

    # The payload: every file written to the work folder is gone at the end.
    whole_run = "driver-stop" if driver_stop else "message-loop" if loop_failed else None
    found += files_left(run, clean, VELT_WORK, "payload file left", name, k, whole_run)

    # The flash: the old firmware or the whole new image; a row that says it passed holds the new.
    flashes = {flash: run.read_root(flash) for flash in new_flash}
    for flash, data in sorted(flashes.items()):
        if data not in (old_flash.get(flash), new_flash[flash]):
            found.append((f"{flash} holds neither the old firmware nor the new image", None))
    shown = [e for e in run.of("dialog") if e.get("when") == "shown"]
    for row in (shown[-1]["table"]["rows"] if shown else []):
        flash = f"card/flash-{row[1]['text']}-00-0.rom"
        if row[4]["text"] == "Update fw pass" and flashes.get(flash) != new_flash.get(flash):
            found.append((f"row of bus {row[1]['text']} shows a pass, the flash holds no new image", None))
    return found


def run_flashes(run):
    """The controllers' flashes by path under the root; one never written is not there (None)."""
    folder = os.path.join(run.root, "card")
    try:
        names = sorted(n for n in os.listdir(folder) if n.startswith("flash-") and n.endswith(".rom"))
    except OSError:
        return {}
    return {f"card/{n}": run.read_root(f"card/{n}") for n in names}


def velt_reference(exe, script, timeout):
    clean = run_program(exe, "velt", script, "", timeout)
    old = run_program(exe, "velt", script, "fwUpdate#*", timeout)
    ref = {"clean": clean, "new": run_flashes(clean), "old": run_flashes(old)}
    drop(old)
    problems = [t for t in common_findings(clean, {0})]
    if not ref["new"]:
        problems.append("the clean run left no flash to compare with")
    elif any(ref["new"][f] == ref["old"].get(f) for f in ref["new"]):
        problems.append("the clean run updated no flash")
    return ref, problems


# --- pdloader -------------------------------------------------------------------------------------

PDLOADER_THROWING_CALLS = {"GetModuleHandleA", "FindResourceA", "LoadResource", "LockResource", "SizeofResource",
                           "CreateFileA", "WriteFile"}


def pdloader_findings(run, ref):
    clean = ref["clean"]
    name, k, _ = fault_of(run)
    # The abnormal end is documented for a resource that cannot be had and a file that cannot be
    # written, and nowhere else.
    abnormal = run.code == 3 and name in PDLOADER_THROWING_CALLS and "pdloader: abnormal end:" in run.err
    # A look at one of its own names that fails counts as a file in the way: the folder is refused
    # before anything is stopped or written.
    refused = (run.code == 4 and name == "GetFileAttributesA" and "already exists in" in run.err
               and not run.of("process") and not run.of("file"))
    found = [(text, None) for text in common_findings(run, {0, 3} if abnormal else {0, 4} if refused else {0})]

    # The notifier stopped by the run is started again.
    stopped = any(e.get("op") == "terminate" and e.get("name") == NOTIFIER for e in run.of("process"))
    # The notifier's own process, not the command interpreter asked to start it.
    started = any(e.get("op") == "start" and e.get("ok") and NOTIFIER in e.get("cmdline", "")
                  and not e["cmdline"].lower().startswith("cmd.exe") for e in run.of("process"))
    if stopped and not started:
        text = "notifier stopped and not started again"
        start_command = any("START" in e.get("cmdline", "") for e in run.of("process"))
        if abnormal:
            found.append((text, "pdloader-exception"))
        elif name in ("CreateProcessA", "GetSystemDirectoryA") and not start_command:
            found.append((text, "failed-call"))
        else:
            found.append((text, None))

    # Its files are gone at the end.
    found += files_left(run, clean, PDLOADER_FOLDER, "file left", name, k,
                        "pdloader-exception" if abnormal else None)

    # The PD controller's flash: untouched or the whole image.
    flash = run.read_root("pd/flash.bin")
    if flash is not None and flash != ref["new"]:
        found.append(("pd/flash.bin holds neither its old content nor the whole image", None))
    return found


def pdloader_reference(exe, script, timeout):
    clean = run_program(exe, "pdloader", script, "", timeout)
    ref = {"clean": clean, "new": clean.read_root("pd/flash.bin")}
    problems = [t for t in common_findings(clean, {0})]
    if not ref["new"]:
        problems.append("the clean run flashed nothing")
    return ref, problems


# --- the sweep ------------------------------------------------------------------------------------

PROGRAMS = {"velt": (velt_reference, velt_findings), "pdloader": (pdloader_reference, pdloader_findings)}


def injectable(exe, program, script, name, timeout):
    """Whether the simulated PC can fail `name`: it refuses a fault plan for a call without a failure."""
    probe = run_program(exe, program, script, f"{name}#1", timeout)
    refused = probe.code == 2 and f"{name} cannot fail" in probe.err
    return not refused, probe


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velt", help="the host velt to sweep")
    parser.add_argument("--pdloader", help="the host pdloader to sweep")
    parser.add_argument("--velt-scripts", default="no,ok;no,close",
                        help="the person's scripts for velt, separated by ';' (default: %(default)s)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds one run may take (default: %(default)s)")
    parser.add_argument("--budget", type=float, default=600,
                        help="seconds the whole sweep may take; runs not started by then fail it (default: %(default)s)")
    parser.add_argument("--only", help="sweep only these calls, comma-separated (to look into a finding)")
    args = parser.parse_args()

    plans = []
    if args.velt:
        plans += [("velt", args.velt, s) for s in args.velt_scripts.split(";")]
    if args.pdloader:
        plans.append(("pdloader", args.pdloader, ""))
    if not plans:
        parser.error("nothing to sweep: give --velt and/or --pdloader")

    start = time.monotonic()
    faults, accepted, runs, skipped = [], {}, {}, 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for program, exe, script in plans:
            make_ref, check = PROGRAMS[program]
            label = f"{program} [{script or 'no script'}]"
            ref, problems = make_ref(exe, script, args.timeout)
            faults += [f"{label} clean run: {p}" for p in problems]
            counts = next((e["counts"] for e in ref["clean"].of("calls")), {})
            names = sorted(counts)
            if args.only:
                names = [n for n in names if n in args.only.split(",")]
            probes = dict(zip(names, pool.map(lambda n: injectable(exe, program, script, n, args.timeout), names)))
            plan = []
            for n in names:
                can_fail, probe = probes[n]
                if can_fail:
                    plan.append((n, 1, probe))
                    plan += [(n, k, None) for k in range(2, counts[n] + 1)]
                else:
                    drop(probe)

            def sweep_one(item):
                n, k, probe = item
                if time.monotonic() - start > args.budget:
                    if probe:
                        drop(probe)
                    return n, k, None
                run = probe or run_program(exe, program, script, f"{n}#{k}", args.timeout)
                try:
                    if not fault_of(run)[2]:
                        return n, k, [(f"the fault {n}#{k} was not injected", None)]
                    return n, k, check(run, ref)
                finally:
                    drop(run)

            done = 0
            for n, k, found in pool.map(sweep_one, plan):
                if found is None:
                    skipped += 1
                    continue
                done += 1
                for text, limit in found:
                    if limit:
                        accepted.setdefault((label, limit, text), []).append(f"{n}#{k}")
                    else:
                        faults.append(f"{label} {n}#{k}: {text}")
            runs[label] = (done, len([n for n in names if probes[n][0]]))
            drop(ref["clean"])

    elapsed = time.monotonic() - start
    print(f"fault sweep: {elapsed:.0f} s, {args.jobs} at a time")
    for label, (done, calls) in runs.items():
        print(f"  {label}: {done} faulted runs over {calls} injectable calls, plus the clean run")
    if accepted:
        print("accepted, as documented in docs/faults.md:")
        for (label, limit, text), where in sorted(accepted.items()):
            print(f"  {label} [{limit}] {text}: {', '.join(where)}")
    if skipped:
        faults.append(f"{skipped} runs not started within the budget of {args.budget:.0f} s")
    if faults:
        print(f"{len(faults)} findings:")
        for f in faults:
            print("  " + f)
        return 1
    print("no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
