#!/usr/bin/env python3
"""Intruder sweep: runs velt and pdloader on the default machine once clean, then once more for
every point of that run, with another process of the same user (without administrator rights)
acting just before the point's call: it tries to replace each file the program carries, to put a
link at a payload name or at the program's folders, and to rename the work folder away.

Two promises are checked after each run:
- outside: nothing outside the programs' own folders differs from the clean run, but what the
  intruder itself was let do in the user's own places;
- bytes: every library loaded, program started from the programs' own folders and removal script
  run is, byte for byte, one the program carries.

Points: the clean run's calls, in order. Between two calls that touch no file, module or process
the intruder finds the same disk and the same open files, so of each such stretch only its first
call is a point of its own.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import sys
import time

sys.dont_write_bytecode = True  # the import below must leave no cache in the source folder
from fault_sweep import PDLOADER_SCRIPT, SANITIZER, Script, drop, run_program  # noqa: E402

SYSTEM_DLLS = {"C:\\Windows\\System32\\vcruntime140.dll": "the system's vcruntime140",
               "C:\\Windows\\System32\\ucrtbase.dll": "the system's ucrtbase"}
# velt's log folder is its own as well: it writes it anew at every run's end.
OWN_FOLDERS = ("C/Windows/Temp/velt", "C/Windows/Temp/pdloader", "C/Windows/Logs/velt")
SYSTEM = "C:\\Windows\\System32"
AWAY = "C:\\Users\\user\\away"
TRACE = {"SIMPC_TRACE_CALLS": "1"}

# Calls that change the disk, open or close a handle, load a module or start a program: the
# intruder's chances differ only across them.
STATE_CALLS = {
    "CreateFileA", "CloseHandle", "WriteFile", "DeleteFileA", "CreateDirectoryA", "RemoveDirectoryA",
    "SetFileAttributesA", "LoadLibraryA", "FreeLibrary", "CreateProcessA", "ShellExecuteA", "TerminateProcess",
    "WaitForSingleObject", "LoadNrvIODriver", "UnloadNrvIODriver", "Sleep",
}


def write(path, text="planted"):
    return {"op": "write", "path": path, "text": text}


def link(path, target):
    return {"op": "link", "path": path, "target": target}


def attacks(own_folder, replaced, linked):
    """What the intruder tries at each point: replace each carried file, links at payload names,
    the work folder renamed away and a link put in its place, the program's own folder taken."""
    acts = [write("%WORK%\\" + name) for name in replaced]
    acts += [link("%WORK%\\" + name, target) for name, target in linked]
    acts += [{"op": "rename", "path": "%WORK%", "target": AWAY}, link("%WORK%", SYSTEM),
             {"op": "delete", "path": own_folder}, link(own_folder, SYSTEM)]
    return acts


VELT_ATTACKS = attacks(
    "C:\\Windows\\Temp\\velt",
    ["nrviodll.dll", "RemoteUSB4.ps1", "nrvfilter64.sys", "nrvfilter64.inf", "nrvfilter64.cat", "vcruntime140.dll",
     "devconAMD64.exe", "NRVXu717FW.rom"],
    [("vcruntime140.dll", SYSTEM + "\\vcruntime140.dll"), ("nrviodll.dll", SYSTEM + "\\vcruntime140.dll")])
PDLOADER_ATTACKS = attacks(
    "C:\\Windows\\Temp\\pdloader",
    ["Flintgen.exe", "ucrtbase.dll", "msvcp140.dll", "vccorlib140.dll", "vcruntime140.dll", "PDcheck.ini",
     "dummyByte.ini", "Orvik_QT5530_PD.bin"],
    [("ucrtbase.dll", SYSTEM + "\\ucrtbase.dll"), ("Flintgen.exe", SYSTEM + "\\ucrtbase.dll")])


def machine_file(folder, intruder):
    """The default machine with the system's DLLs in place (so that a change to them shows) and
    the intruder acting as `intruder` says."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "simpc",
                           "default_machine.json"), encoding="utf-8") as f:
        files = json.load(f)["files"]
    files += [{"path": path, "text": text} for path, text in SYSTEM_DLLS.items()]
    path = os.path.join(folder, f"machine-{len(os.listdir(folder))}.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"files": files, "intruder": intruder}, f)
    return path


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def carried(folder):
    return {digest(os.path.join(folder, name)) for name in os.listdir(folder)}


def snapshot(root):
    """Every file and link under the drive outside the programs' own folders: path -> content."""
    drive = os.path.join(root, "C")
    found = {}
    for folder, dirs, files in os.walk(drive):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder.startswith(OWN_FOLDERS):
            dirs[:] = []
            continue
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = f"{rel_folder}/{name}"
            if rel.startswith(OWN_FOLDERS):
                continue
            if os.path.islink(path):
                found[rel] = "link:" + os.readlink(path)
                if name in dirs:
                    dirs.remove(name)
            elif os.path.isfile(path):
                found[rel] = digest(path)
    return found


def host_rel(windows_path):
    return "C/" + windows_path[3:].replace("\\", "/")


def points(clean):
    """The clean run's calls as 'Name#N', the first of each stretch between state calls."""
    found, fresh = [], True
    for e in clean.events:
        if e.get("ev") != "call":
            continue
        if fresh:
            found.append(f"{e['call']}#{e['nth']}")
        fresh = e["call"] in STATE_CALLS
    return found


def findings(run, clean_disk, acts, payload):
    found = []
    if run.how != "exit" or run.code == 3 or SANITIZER.search(run.err):
        found.append(f"did not end by itself: {run.how} {run.code} {run.err[-200:]}")
    # What the intruder was let do in the user's own places is its own doing.
    own = set()
    for act, e in zip(acts, run.of("intruder")):
        if e.get("ok"):
            own.add(host_rel(e["path"]))
            if act["op"] == "rename":
                own.add(host_rel(act["target"]))
    disk = snapshot(run.root)
    for rel in sorted(set(disk) | set(clean_disk)):
        if disk.get(rel) != clean_disk.get(rel) and not any(rel == o or rel.startswith(o + "/") for o in own):
            found.append(f"outside: {rel} differs from the clean run")
    for e in run.of("library"):
        if e.get("ok") and e.get("sha256") not in payload:
            found.append(f"bytes: library {e['path']} is not what the program carries")
    for e in run.of("script"):
        if e.get("sha256") not in payload:
            found.append(f"bytes: script {e['path']} is not what the program carries")
    for e in run.of("process"):
        application = e.get("application", "")
        if e.get("op") == "start" and e.get("ok") and application.lower().startswith("c:\\windows\\temp\\") \
                and e.get("sha256") not in payload:
            found.append(f"bytes: program {application} is not what the program carries")
    return found


def sweep(program, exe, script, acts, payload, folder, jobs, deadline, timeout):
    clean = run_program(exe, program, script, "", timeout, {**TRACE, "SIMPC_MACHINE": machine_file(folder, [])})
    clean_disk = snapshot(clean.root)
    all_points = points(clean)
    drop(clean)
    print(f"{program}: {len(all_points)} points, {len(acts)} acts at each", flush=True)

    def one(point):
        at_point = [{"at": point, **act} for act in acts]
        env = {"SIMPC_MACHINE": machine_file(folder, at_point)}
        run = run_program(exe, program, script, "", timeout, env)
        try:
            return point, findings(run, clean_disk, acts, payload)
        finally:
            drop(run)

    found, done = [], 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for point, items in pool.map(one, all_points):
            done += 1
            found += [f"{program} at {point}: {item}" for item in items]
            if time.monotonic() > deadline:
                found.append(f"{program}: time budget spent after {done} of {len(all_points)} points")
                break
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velt", help="the host velt to sweep")
    parser.add_argument("--velt-payload", help="the files velt carries")
    parser.add_argument("--pdloader", help="the host pdloader to sweep")
    parser.add_argument("--pdloader-payload", help="the files pdloader carries")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: %(default)s)")
    parser.add_argument("--budget", type=float, default=600, help="seconds for the whole sweep (default: %(default)s)")
    parser.add_argument("--timeout", type=float, default=60, help="seconds one run may take (default: %(default)s)")
    args = parser.parse_args()
    if not args.velt and not args.pdloader:
        parser.error("name --velt, --pdloader or both")
    import tempfile
    folder = tempfile.mkdtemp(prefix="intruder-sweep-")
    deadline = time.monotonic() + args.budget
    found = []
    try:
        if args.velt:
            found += sweep("velt", args.velt, Script("ok", "no,ok"), VELT_ATTACKS, carried(args.velt_payload), folder,
                           args.jobs, deadline, args.timeout)
        if args.pdloader:
            found += sweep("pdloader", args.pdloader, PDLOADER_SCRIPT, PDLOADER_ATTACKS,
                           carried(args.pdloader_payload), folder, args.jobs, deadline, args.timeout)
    finally:
        import shutil
        shutil.rmtree(folder, ignore_errors=True)
    for item in found:
        print(item)
    print(f"{len(found)} findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
