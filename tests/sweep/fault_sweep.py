#!/usr/bin/env python3
"""Fault sweep: runs velt and pdloader on the default machine once clean, then once more for every
call the clean run made that the simulated PC can fail, once per occurrence (SIMPC_FAULTS=Name#k)
and once with every occurrence failed (Name#*), and checks each run for what the programs promise
whatever fails. velt is swept over every script a person can take.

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

DEFAULT_MACHINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "simpc",
                               "default_machine.json")
# The programs' own folders: each run works in a fresh folder inside.
VELT_WORK = "C:\\Windows\\Temp\\velt\\"
PDLOADER_FOLDER = "C:\\Windows\\Temp\\pdloader\\"
# velt's exit code for a failed update or a start-up stop, and how every stop's message ends.
FAILED = 1603
STOP_TAIL = "Please close the tool and try it again."
NOTIFIER = "Chimewell_v2.exe"
HUB_VALUE = "IdleInWorkingState"
# Each run writes some megabytes (payload, flash, transcript): in memory where the host has a
# memory-backed folder, which makes a run about three times faster than on disk.
RUNS_FOLDER = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:")


@dataclass(frozen=True)
class Script:
    """One way a person takes through velt: the actions, the command line, the machine."""
    name: str
    actions: str
    args: tuple = ()
    machine: str = ""  # a description file; "" for the default machine
    updates: bool = True  # the clean run writes the carried image


def downgrade_machine(folder):
    """The default machine with bus 8 running firmware newer than the carried image."""
    with open(DEFAULT_MACHINE, encoding="utf-8") as f:
        card = json.load(f)["card"]
    card["controllers"][1]["versions"]["fw"] = "0F 26 01 01 00 00 00 00 00 00"
    path = os.path.join(folder, "downgrade.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"card": card}, f)
    return path


def velt_scripts(folder):
    return {s.name: s for s in [
        Script("ok", "no,ok"),
        Script("close", "no,close"),
        Script("esc", "no,esc"),
        Script("restart", "yes"),
        Script("listing", "ok", args=("/V",), updates=False),
        # Bus 5 is updated; bus 8's downgrade is declined, then the restart offer and OK.
        Script("downgrade", "no,no,ok", machine=downgrade_machine(folder)),
    ]}


PDLOADER_SCRIPT = Script("pdloader", "")


@dataclass
class Run:
    program: str
    script: Script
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


def run_program(exe, program, script, fault, timeout, extra_env=None, boot_from=None):
    """One run on a fresh root, or, with `boot_from`, on a copy of that root: the machine's next
    boot after the run that left it, which stays as it was for another try."""
    root = tempfile.mkdtemp(prefix=f"sweep-{program}-", dir=RUNS_FOLDER)
    transcript = os.path.join(root, "transcript.jsonl")
    if boot_from:
        shutil.copytree(boot_from, os.path.join(root, "pc"), symlinks=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("SIMPC_")}
    env.update(SIMPC_ROOT=os.path.join(root, "pc"), SIMPC_TRANSCRIPT=transcript, SIMPC_SCRIPT=script.actions,
               SIMPC_FAULTS=fault, SIMPC_DRAW="0")
    env.update(extra_env or {})
    if script.machine:
        env["SIMPC_MACHINE"] = script.machine
    run = Run(program, script, fault, root=os.path.join(root, "pc"))
    proc = subprocess.Popen([exe, *script.args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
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
    # The process status holds the exit code's low eight bits; the transcript holds it whole.
    exits = [e for e in run.events if e.get("ev") == "exit"]
    if run.how == "exit" and exits and (exits[-1].get("code", 0) - run.code) % 256 == 0:
        run.code = exits[-1]["code"]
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
    """(name, k) of the run's injected failure, k None when every call fails, and whether the
    simulated PC recorded it."""
    name, _, k = run.fault.partition("#")
    nth = None if k == "*" else int(k)
    injected = any(e.get("call") == name and nth in (None, e.get("nth")) for e in run.of("fault"))
    return name, nth, injected


def written_files(run, folder):
    return {e["path"].lower(): e["path"] for e in run.of("file")
            if e.get("op") == "write" and e.get("ok") and e["path"].lower().startswith(folder.lower())}


def nth_event(clean, ev, op, k):
    """The k-th event of kind (ev, op) in the clean run: what the k-th call of its function did."""
    matching = [e for e in clean.of(ev) if e.get("op") == op]
    return matching[k - 1] if k <= len(matching) else None


def files_left(run, clean, folder, label, name, k):
    """Each file the run wrote to `folder` that is still there, as (text, limit): a failed delete of
    that very file, or a handle the failed call kept open, is a limit; anything else is not."""
    failed_delete = nth_event(clean, "file", "delete", k) if name == "DeleteFileA" and k else None
    found = []
    for lower, path in sorted(written_files(run, folder).items()):
        if not run.exists(path):
            continue
        if name == "DeleteFileA" and (k is None or (failed_delete and failed_delete["path"].lower() == lower)):
            limit = "failed-call"
        elif kept_open(run, path, name):
            limit = "kept-open"
        else:
            limit = None
        found.append((f"{label}: {path}", limit))
    return found


# --- velt -----------------------------------------------------------------------------------------

def kept_open(run, path, name):
    """Whether the run's last delete of `path` failed because the failed call kept it open: a file
    handle that could not be closed (sharing violation, 32) or the IO library that could not be
    freed (a loaded module's file, access denied, 5)."""
    deletes = [e for e in run.of("file") if e.get("op") == "delete" and e["path"].lower() == path.lower()]
    expected = {"CloseHandle": 32, "FreeLibrary": 5}.get(name)
    return expected is not None and bool(deletes) and deletes[-1].get("error") == expected


RESULT_TEXTS = {3: "Update fw pass", 4: "Update fw fail", 16: "Can't open file", 17: "Allocate memory Fail",
                38: "The file crc32 check fail"}
OUTCOME = re.compile(r"vUpdate: .*bSts = (-?\d+)")


def machine_field(machine, name):
    """A top-level field of the description, or the default machine's when it leaves it out."""
    with open(machine or DEFAULT_MACHINE, encoding="utf-8") as f:
        value = json.load(f).get(name)
    if value is None:
        with open(DEFAULT_MACHINE, encoding="utf-8") as f:
            value = json.load(f)[name]
    return value


def hub_parents(machine):
    """Each root hub's key, lower case, as velt writes it, with the instance id of the function
    it hangs from."""
    devices = machine_field(machine, "devices")
    return {("system\\currentcontrolset\\enum\\" + d["instanceId"] + "\\device parameters\\wdf").lower():
            d["parent"] for d in devices if d.get("parent")}


def key_of(key):
    return key.lower().rstrip("\\")


def registry_values(root, machine):
    """Every HKLM value the machine boots with from `root`: the description's, then what programs
    set and the machine kept, as raw bytes by (key, name) in lower case."""
    values = {}
    for v in machine_field(machine, "registry"):
        data = v["data"]
        raw = (int(data).to_bytes(4, "little") if v["type"] == "REG_DWORD"
               else (str(data) + "\0").encode("utf-16-le") if v["type"] == "REG_SZ" else bytes.fromhex(data))
        values[(key_of(v["key"]), v["name"].lower())] = raw
    try:
        with open(os.path.join(root, "registry", "hklm.json"), encoding="utf-8") as f:
            kept = json.load(f)
    except (OSError, ValueError):
        kept = {}
    for v in kept.get("values", []):
        if v.get("erased"):
            values.pop((key_of(v["key"]), v["name"].lower()), None)
        else:
            values[(key_of(v["key"]), v["name"].lower())] = bytes.fromhex(v["hex"])
    return values


def dword(raw):
    return int.from_bytes(raw[:4], "little") if raw and len(raw) >= 4 else None


def card_functions(machine):
    """The card's PCI functions present at boot, by instance id in lower case, with a name a
    person reads ("6D41 of bus 5")."""
    functions = {}
    for d in machine_field(machine, "devices"):
        iid = d["instanceId"].upper()
        if iid.startswith("PCI\\") and d.get("present", True):
            dev = iid.split("DEV_")[1][:4] if "DEV_" in iid else "?"
            functions[iid.lower()] = f"{dev} of bus {d.get('properties', {}).get('BusNumber')}"
    return functions


def flagged_disabled(values, functions):
    """The functions whose ConfigFlags bit 0 (CONFIGFLAG_DISABLED) is set in `values`."""
    flagged = set()
    for iid in functions:
        flags = dword(values.get((key_of("system\\currentcontrolset\\enum\\" + iid), "configflags")))
        if flags is not None and flags & 1:
            flagged.add(iid)
    return flagged


def functions_wrong(run, functions, start_disabled, end_flagged):
    """What is wrong with the card's functions at the end of the run, as "<name> <why>": each boots
    as `start_disabled` says, then the run's device events move it; `end_flagged` are those whose
    ConfigFlags bit 0 is set at the end."""
    removed, disabled = set(), set(start_disabled)
    for e in run.of("device"):
        iid = e.get("instanceId", "").lower()
        if e.get("op") == "reenumerate":
            removed -= {r.lower() for r in e.get("restored", [])}
        elif e.get("result") == 0 and e.get("op") == "remove":
            removed.add(iid)
        elif e.get("result") == 0 and e.get("op") == "disable":
            disabled.add(iid)
        elif e.get("result") == 0 and e.get("op") == "enable":
            disabled.discard(iid)
    return sorted(f"{functions[i]} {why}" for i in functions for why, bad in
                  (("removed", i in removed), ("disabled", i in disabled), ("ConfigFlags 1", i in end_flagged))
                  if bad)


def outcomes(run):
    """Each controller's outcome in the update run, by (bus, device, function): the code of its
    vUpdate trace, after the link that chose it."""
    found, linked = {}, None
    for e in run.events:
        if e.get("ev") == "io" and e.get("call") == "LinkNrvIODriver":
            linked = tuple(e["args"])
        elif e.get("ev") == "debug" and linked and OUTCOME.search(e["text"]):
            found[linked] = int(OUTCOME.search(e["text"]).group(1))
    return found


def rows_shown(run):
    """The rows of the last table shown, by (bus, device, function), with their status texts."""
    shown = [e for e in run.of("dialog") if e.get("when") == "shown"]
    rows = shown[-1]["table"]["rows"] if shown else []
    return {(int(r[1]["text"]), int(r[2]["text"]), int(r[3]["text"])): r[4]["text"] for r in rows
            if all(r[i]["text"].isdigit() for i in (1, 2, 3))}


def flash_path(place):
    bus, dev, func = place
    return f"card/flash-{bus:02X}-{dev:02X}-{func:X}.rom"


def velt_findings(run, ref):
    """Findings of one velt run, each as (text, limit) where limit names the documented limit that
    accepts it (docs/faults.md), or None for a fault."""
    clean, image = ref["clean"], ref["image"]
    name, k, _ = fault_of(run)
    found = [(text, None) for text in common_findings(run, {0, -1, FAILED})]
    boxes = [e.get("text") for e in run.of("msgbox")]
    # A failed update or a stop's message is not reported as success.
    failed = any(code != 3 for code in outcomes(run).values()) or any(b and b.endswith(STOP_TAIL) for b in boxes)
    if run.code == 0 and failed:
        found.append(("a failed update or a stop ended with exit code 0", None))

    # Power saving: every hub switched off is on again at the end, wherever the run ended.
    last = {}
    off = set()
    for e in run.of("registry"):
        if e.get("name") == HUB_VALUE:
            key = e["key"].lower().rstrip("\\")
            last[key] = e["data"]
            if e["data"] == 0:
                off.add(key)
    found += [(f"root hub left with power saving off: {key}", None) for key in sorted(off) if last[key] != 1]

    # The card's functions: every one present and enabled at the end, ConfigFlags bit 0 clear.
    machine = run.script.machine
    functions = card_functions(machine)
    flagged = flagged_disabled(registry_values(run.root, machine), functions)
    # A platform that refuses every enable leaves them off; the record keeps them for the next start.
    refused = "enable-refused" if name == "CM_Enable_DevNode" and k is None else None
    found += [(f"function {text}", refused) for text in functions_wrong(run, functions, set(), flagged)]

    # The payload: every file written to the work folder is gone at the end.
    found += files_left(run, clean, VELT_WORK, "payload file left", name, k)

    # The flash: the old firmware (none was written) or the whole new image.
    flashes = run_flashes(run)
    for flash, data in sorted(flashes.items()):
        if data != image:
            found.append((f"{flash} holds neither the old firmware nor the new image", None))
    # Every outcome stays beside its own controller; a pass is backed by the new image.
    rows = rows_shown(run)
    if rows:
        for place, code in sorted(outcomes(run).items()):
            text = RESULT_TEXTS.get(code, "Out of definitions")
            if rows.get(place) != text:
                found.append((f"bus {place[0]} ended with \"{text}\", its row shows {rows.get(place)!r}", None))
    for place, status in sorted(rows.items()):
        if status == RESULT_TEXTS[3] and flashes.get(flash_path(place)) != image:
            found.append((f"row of bus {place[0]} shows a pass, the flash holds no new image", None))
    return found


def run_flashes(run):
    """The controllers' flashes by path under the root; one never written is not there."""
    folder = os.path.join(run.root, "card")
    try:
        names = sorted(n for n in os.listdir(folder) if n.startswith("flash-") and n.endswith(".rom"))
    except OSError:
        return {}
    return {f"card/{n}": run.read_root(f"card/{n}") for n in names}


def velt_reference(exe, script, timeout):
    clean = run_program(exe, "velt", script, "", timeout)
    new = run_flashes(clean)
    ref = {"clean": clean, "hubs": hub_parents(script.machine)}
    problems = [t for t in common_findings(clean, {0})]
    if script.updates and (not new or len(set(new.values())) != 1):
        problems.append("the clean run did not write the one carried image")
    if not script.updates and new:
        problems.append("the clean run wrote a flash")
    return ref, problems


def carried_image(exe, timeout):
    """The image velt carries, as the clean run of the OK script leaves it in the flash."""
    run = run_program(exe, "velt", Script("ok", "no,ok"), "", timeout)
    image = next(iter(run_flashes(run).values()), None)
    drop(run)
    return image


# --- pdloader -------------------------------------------------------------------------------------

# The calls that make pdloader's own folder or check one an earlier run made.
PDLOADER_FOLDER_CALLS = {"GetWindowsDirectoryA", "ConvertStringSecurityDescriptorToSecurityDescriptorA",
                         "CreateDirectoryA", "GetFileAttributesA", "GetNamedSecurityInfoA", "IsWellKnownSid"}
PDLOADER_THROWING_CALLS = {"GetModuleHandleA", "FindResourceA", "LoadResource", "LockResource", "SizeofResource",
                           "CreateFileA", "WriteFile"}


def pdloader_findings(run, ref):
    clean = ref["clean"]
    name, k, _ = fault_of(run)
    # The abnormal end is documented for a resource that cannot be had and a file that cannot be
    # written, and nowhere else.
    abnormal = run.code == 3 and name in PDLOADER_THROWING_CALLS and "pdloader: abnormal end:" in run.err
    # Its own folder that cannot be made or checked: nothing is stopped or written.
    refused = (run.code == 4 and name in PDLOADER_FOLDER_CALLS and "cannot make a folder of its own" in run.err
               and not run.of("process") and not any(e.get("op") == "write" for e in run.of("file")))
    found = [(text, None) for text in common_findings(run, {0, 3} if abnormal else {0, 4} if refused else {0})]

    # The notifier stopped by the run is started again.
    stopped = any(e.get("op") == "terminate" and e.get("name") == NOTIFIER for e in run.of("process"))
    # The notifier's own process, not the command interpreter asked to start it.
    started = any(e.get("op") == "start" and e.get("ok") and NOTIFIER in e.get("cmdline", "")
                  and not e["cmdline"].lower().startswith("cmd.exe") for e in run.of("process"))
    if stopped and not started:
        text = "notifier stopped and not started again"
        start_command = any("START" in e.get("cmdline", "") for e in run.of("process"))
        if name in ("CreateProcessA", "GetSystemDirectoryA") and not start_command:
            found.append((text, "failed-call"))
        else:
            found.append((text, None))

    # Its files are gone at the end.
    found += files_left(run, clean, PDLOADER_FOLDER, "file left", name, k)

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


def program_arguments(description):
    """A parser with the options every sweep of whole runs takes: the programs, velt's scripts, and
    the time one run may take."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--velt", help="the host velt to sweep")
    parser.add_argument("--pdloader", help="the host pdloader to sweep")
    parser.add_argument("--velt-scripts", default="ok,close,esc,restart,listing,downgrade",
                        help="velt's scripts by name, comma-separated (default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds one run may take (default: %(default)s)")
    return parser


def sweep_plans(parser, args, folder):
    """(program, executable, script) for each program and script the arguments name; a script
    machine is written into `folder`. An unknown script or no program is refused."""
    scripts = velt_scripts(folder)
    plans = []
    if args.velt:
        names = args.velt_scripts.split(",")
        unknown = [n for n in names if n not in scripts]
        if unknown:
            parser.error(f"unknown script {', '.join(unknown)}; the scripts are {', '.join(scripts)}")
        plans += [("velt", args.velt, scripts[n]) for n in names]
    if args.pdloader:
        plans.append(("pdloader", args.pdloader, PDLOADER_SCRIPT))
    if not plans:
        parser.error("nothing to sweep: give --velt and/or --pdloader")
    return plans


def main():
    parser = program_arguments(__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: %(default)s)")
    parser.add_argument("--budget", type=float, default=600,
                        help="seconds the whole sweep may take; runs not started by then fail it (default: %(default)s)")
    parser.add_argument("--only", help="sweep only these calls, comma-separated (to look into a finding)")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="sweep-machines-")
    plans = sweep_plans(parser, args, folder)

    start = time.monotonic()
    faults, accepted, runs, skipped = [], {}, {}, 0
    image = carried_image(args.velt, args.timeout) if args.velt else None
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for program, exe, script in plans:
            make_ref, check = PROGRAMS[program]
            label = f"{program} [{script.name}]"
            ref, problems = make_ref(exe, script, args.timeout)
            if program == "velt":
                ref["image"] = image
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
                    plan.append((n, "1", probe))
                    plan += [(n, str(k), None) for k in range(2, counts[n] + 1)]
                    if counts[n] > 1:  # else the same run as Name#1
                        plan.append((n, "*", None))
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
    shutil.rmtree(folder, ignore_errors=True)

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
