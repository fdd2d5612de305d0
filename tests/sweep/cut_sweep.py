#!/usr/bin/env python3
"""Cut sweep: cuts the power at every point of a clean run where the PC changes, and at the call
just before each, then boots the machine again and runs the same program with the same script,
and checks what a person needs to be true of the PC after that second run. What the PC holds right
after the cut (and a reboot) is reported beside it.

The scripts are the fault sweep's. A broken promise is a finding; the findings known today are
listed, each with its reason, in cut_expected.json: the sweep fails on a finding not listed there
and on a listed one that no longer occurs.
"""

import concurrent.futures
import dataclasses
import json
import os
import shutil
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import PureWindowsPath

sys.dont_write_bytecode = True  # the import below must leave no cache in the source folder
from fault_sweep import (HUB_VALUE, NOTIFIER, PDLOADER_FOLDER, SANITIZER, VELT_WORK,  # noqa: E402
                         card_functions, carried_image, drop, dword, flagged_disabled, flash_path, functions_wrong, hub_parents,
                         key_of, machine_field, program_arguments, registry_values, run_program, sweep_plans)

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cut_expected.json")
DOWNGRADE_QUESTION = "FW running version is newer.\n\n continue to update?"
PAGE = 256
PD_FLASH = "pd/flash.bin"
FLASH_TOOL = "flintgen.exe"
TRACE = {"SIMPC_TRACE_CALLS": "1"}

PROMISES = {
    "hubs": "a root hub's IdleInWorkingState is not what the description gave",
    "functions": "a PCI function of the card is not present and enabled, or its ConfigFlags bit 0 is set",
    "payload": "a file of the payload is left",
    "touched": "a file that is not the program's was touched",
    "flash": "a controller's flash does not hold the whole carried image",
    "pd-flash": "the PD flash does not hold the whole image",
    "notifier": "the notifier is not running",
    "second-run": "the second run did not end by itself",
    "cut": "the cut did not happen where the clean run said",
}


# --- the clean run: its cut points and the phases they fall in -----------------------------------

def is_change(e):
    """Whether a transcript event changed the PC (a failed call changes nothing)."""
    ev = e.get("ev")
    if ev == "registry":
        return e.get("op") == "set"
    if ev == "device":
        return e.get("result") == 0
    if ev == "file":
        return e.get("ok") is True
    if ev == "process":
        return e.get("ok", True) is not False  # an exit carries no ok
    return ev == "io" and e.get("call") == "fwUpdate"


@dataclass(frozen=True, order=True)
class Point:
    pos: int  # the index of its call event in the clean run's transcript
    at: int  # bytes of the flash write, -1 for a cut as the call begins
    name: str = field(compare=False)  # the SIMPC_CUT value


def calls_of(run):
    """The clean run's call events as (event index, 'Name#N')."""
    return [(i, f"{e['call']}#{e['nth']}") for i, e in enumerate(run.events) if e.get("ev") == "call"]


def maker(run, calls, index):
    """Position in `calls` of the call that made the change event at `index`: the last call that
    began before it; a flash write is its own fwUpdate call."""
    e = run.events[index]
    if e.get("ev") == "io":
        nth = sum(1 for x in run.events[:index + 1] if x.get("ev") == "io" and x.get("call") == e["call"])
        return next(j for j, (_, name) in enumerate(calls) if name == f"{e['call']}#{nth}")
    before = [j for j, (i, _) in enumerate(calls) if i < index]
    return before[-1] if before else None


def cut_points(run):
    """Every cut point of the clean run: each call that made a change, the call before it, and
    inside each flash write its start, its middle and one page before its end."""
    calls = calls_of(run)
    points = set()
    for index, e in enumerate(run.events):
        if not is_change(e):
            continue
        j = maker(run, calls, index)
        if j is None:
            continue
        for k in (j - 1, j):
            if k >= 0:
                points.add(Point(calls[k][0], -1, calls[k][1]))
        if e.get("ev") == "io":
            size = e["args"][1]
            for at in (0, size // 2, size - PAGE):
                points.add(Point(calls[j][0], at, f"{calls[j][1]}@{at}"))
    return sorted(points)


def changes(run):
    """Each change event of the run with the position of the call that made it."""
    calls = calls_of(run)
    found = []
    for index, e in enumerate(run.events):
        if is_change(e):
            j = maker(run, calls, index)
            if j is not None:
                found.append((e, calls[j][0]))
    return found


def velt_phases(run):
    """The phases of velt's run, each as (label, the position of the call that ends it): a cut at
    that call is the last of the phase; None: the run has no such phase. The flash writes are
    phases of their own, given by their calls' positions."""
    made = changes(run)

    def first(test):
        return next((pos for e, pos in made if test(e)), None)

    def hub(data):
        return lambda e: e.get("ev") == "registry" and e.get("name") == HUB_VALUE and e.get("data") == data

    def device(op):
        return lambda e: e.get("ev") == "device" and e.get("op") == op

    def payload_delete(e):
        return e.get("ev") == "file" and e.get("op") == "delete" and e["path"].lower().startswith(VELT_WORK.lower())

    writes = [pos for e, pos in made if e.get("ev") == "io"]
    # The close paths switch the hubs on, then delete the payload; the hubs are on again with the
    # last switch before the first of those deletes.
    hubs_on = [pos for e, pos in made if hub(1)(e)]
    deletes = [pos for e, pos in made if hubs_on and pos > hubs_on[0] and payload_delete(e)]
    hubs_back = [pos for pos in hubs_on if not deletes or pos < deletes[0]]
    phases = [("before power saving is off", first(hub(0))),
              ("power saving off, before the removal", first(device("remove"))),
              ("after the removal, before the disable", first(device("disable")))]
    if writes:
        phases.append(("after the disable, before the first flash write", writes[0]))
        phases += [("between the flash writes", pos) for pos in writes[1:]]
        phases.append(("after the flash writes, before the hubs are on again", hubs_back[-1] if hubs_back else None))
    else:
        phases.append(("after the disable, before the hubs are on again", hubs_back[-1] if hubs_back else None))
    phases += [("hubs on again, before the payload is deleted", deletes[-1] if deletes else None),
               ("after the payload is deleted", None)]
    return phases, writes


def is_tool_write(e):
    return (e.get("ev") == "process" and e.get("op") == "start" and FLASH_TOOL in e.get("cmdline", "").lower()
            and e["cmdline"].rstrip().endswith(" W"))


def tool_window(run):
    """The positions of the calls that started the flash tool's write and that saw it end."""
    made = changes(run)
    start = next(((e, pos) for e, pos in made if is_tool_write(e)), None)
    if start is None:
        return None, None
    end = next((pos for e, pos in made if e.get("op") == "exit" and e.get("pid") == start[0].get("pid")), None)
    return start[1], end


def pdloader_phases(run):
    made = changes(run)

    def first(test):
        return next((pos for e, pos in made if test(e)), None)

    def notifier_start(e):
        return (e.get("ev") == "process" and e.get("op") == "start" and NOTIFIER in e.get("cmdline", "")
                and not e["cmdline"].lower().startswith("cmd.exe"))

    deletes = [pos for e, pos in made if e.get("ev") == "file" and e.get("op") == "delete"]
    start, end = tool_window(run)
    phases = [("before the notifier is stopped", first(lambda e: e.get("op") == "terminate"
                                                      and e.get("name") == NOTIFIER)),
              ("notifier stopped, before the flash tool writes", start),
              ("while the flash tool writes", end),
              ("after the write, before the notifier is started again", first(notifier_start)),
              ("notifier started, before its files are deleted", deletes[-1] if deletes else None),
              ("after the files are deleted", None)]
    return phases, []


def phase_of(point, phases, write_pos):
    if point.at >= 0:
        return f"during flash write {write_pos.index(point.pos) + 1}"
    for label, end in phases:
        if end is None and label != phases[-1][0]:
            continue
        if end is None or point.pos <= end:
            return label
    return phases[-1][0]


# --- what the PC holds ---------------------------------------------------------------------------

def disk_files(root):
    """Every file on drive C: as its Windows path (lower case) with its bytes."""
    top = os.path.join(root, "C")
    files = {}
    for folder, _, names in os.walk(top):
        for name in names:
            host = os.path.join(folder, name)
            if os.path.isfile(host) and not os.path.islink(host):
                with open(host, "rb") as f:
                    files["c:\\" + os.path.relpath(host, top).replace(os.sep, "\\").lower()] = f.read()
    return files


def read(root, relative):
    try:
        with open(os.path.join(root, relative), "rb") as f:
            return f.read()
    except OSError:
        return None


def flash_state(data, image):
    """What a flash holds: 'old' (never written), 'erased', 'part-written' (the image's first bytes,
    the rest erased), 'whole' (byte for byte), or 'other'."""
    if data is None:
        return "old"
    if data == image:
        return "whole"
    written = data.rstrip(b"\xff")
    if not written:
        return "erased"
    return "part-written" if image and image.startswith(written) else "other"


@dataclass
class Context:
    """What one script's points are judged against, taken from the description and the clean run."""
    program: str
    exe: str
    script: object
    label: str
    clean: object = None
    points: list = field(default_factory=list)
    phases: list = field(default_factory=list)
    write_pos: list = field(default_factory=list)
    hubs: dict = field(default_factory=dict)  # hub key -> value the clean run leaves
    described_hubs: dict = field(default_factory=dict)  # hub key -> value the description gives
    hub_names: dict = field(default_factory=dict)  # hub key -> "bus N hub"
    functions: dict = field(default_factory=dict)  # PCI instance id (lower) -> short name
    flashes: dict = field(default_factory=dict)  # controller flash path -> image expected, or None
    image: bytes = b""
    pd_image: bytes = b""
    disk: dict = field(default_factory=dict)  # the clean run's files that are not the program's
    rest: list = field(default_factory=list)  # the clean run's answers to all but downgrade questions
    downgrades: int = 0  # downgrade questions of the clean run
    tool_window: tuple = (None, None)  # positions of the calls between which the flash tool writes
    left_by_design: set = field(default_factory=set)  # payload files the clean run leaves (Escape)
    flash_names: dict = field(default_factory=dict)  # controller flash path -> "bus N flash"


def is_payload(ctx, path):
    return path.startswith((VELT_WORK if ctx.program == "velt" else PDLOADER_FOLDER).lower())


# velt's logs, which each run writes anew, are its own files too.
VELT_LOGS = "c:\\windows\\logs\\velt\\"


def is_own(ctx, path):
    return is_payload(ctx, path) or (ctx.program == "velt" and path.startswith(VELT_LOGS))


def make_context(program, exe, script, image, timeout):
    ctx = Context(program, exe, script, f"{program} {script.name}" if program == "velt" else program)
    problems = []
    runs = [run_program(exe, program, script, "", timeout, TRACE) for _ in range(2)]
    ctx.clean = runs[0]
    for run in runs:
        if run.how != "exit" or run.code != 0 or SANITIZER.search(run.err):
            problems.append(f"the clean run ended with {run.how} {run.code}")
    ctx.points = cut_points(runs[0])
    if not any(e.get("ev") == "call" for e in runs[0].events):
        problems.append("the clean run has no call events: the simulated PC does not know SIMPC_TRACE_CALLS")
    if [p.name for p in ctx.points] != [p.name for p in cut_points(runs[1])]:
        problems.append("two clean runs give different cut points")
    drop(runs[1])
    phases = velt_phases if program == "velt" else pdloader_phases
    ctx.phases, ctx.write_pos = phases(ctx.clean)

    machine = script.machine
    devices = machine_field(machine, "devices")
    ids = {d["instanceId"].lower(): d for d in devices}
    values = registry_values(ctx.clean.root, machine)
    for key, parent in hub_parents(machine).items():
        ctx.hubs[key] = dword(values.get((key, HUB_VALUE.lower())))
        ctx.hub_names[key] = f"bus {ids[parent.lower()]['properties'].get('BusNumber')} hub"
    described = {(key_of(v["key"]), v["name"].lower()): v["data"] for v in machine_field(machine, "registry")}
    ctx.described_hubs = {k: described.get((k, HUB_VALUE.lower())) for k in ctx.hubs}
    if ctx.described_hubs != ctx.hubs:
        problems.append("the clean run leaves a hub's power saving other than the description gave")
    ctx.functions = card_functions(machine)

    files = disk_files(ctx.clean.root)
    if program == "velt":
        ctx.image = image
        for c in machine_field(machine, "card")["controllers"]:
            path = flash_path((c.get("bus", 0), c.get("dev", 0), c.get("func", 0)))
            ctx.flashes[path] = image if script.updates else read(ctx.clean.root, path)
            ctx.flash_names[path] = f"bus {c.get('bus', 0)} flash"
        ctx.downgrades = sum(1 for e in ctx.clean.of("msgbox") if e.get("text") == DOWNGRADE_QUESTION)
        actions = script.actions.split(",") if script.actions else []
        ctx.rest = [a for a, e in zip(actions, ctx.clean.of("msgbox")) if e.get("text") != DOWNGRADE_QUESTION]
        ctx.rest += actions[len(ctx.clean.of("msgbox")):]
        ctx.left_by_design = {p for p in files if is_payload(ctx, p)}
        if ctx.left_by_design:
            problems.append("the clean run leaves a file of the payload")
    else:
        ctx.pd_image = read(ctx.clean.root, PD_FLASH)
        ctx.tool_window = tool_window(ctx.clean)
        if not ctx.pd_image:
            problems.append("the clean run flashed nothing")
    ctx.disk = {p: b for p, b in files.items() if not is_own(ctx, p)}
    return ctx, problems


def tool_may_write(ctx, point):
    """Whether the flash tool may be writing at this cut: what it has written then is timing."""
    start, end = ctx.tool_window
    return start is not None and start < point.pos and (end is None or point.pos <= end)


@dataclass
class PcState:
    hubs: dict
    disabled: set  # PCI functions whose ConfigFlags bit 0 is set
    files: dict
    flashes: dict
    pd: bytes


def pc_state(ctx, root):
    values = registry_values(root, ctx.script.machine)
    disabled = flagged_disabled(values, ctx.functions)
    hubs = {key: dword(values.get((key, HUB_VALUE.lower()))) for key in ctx.hubs}
    return PcState(hubs, disabled, disk_files(root), {p: read(root, p) for p in ctx.flashes}, read(root, PD_FLASH))


def disabled_text(names):
    """'6D41 of buses 5 and 8 disabled' for functions named '6D41 of bus 5', '6D41 of bus 8'."""
    if not names:
        return "PCI functions enabled"
    buses = {}
    for name in names:
        dev, _, bus = name.partition(" of bus ")
        buses.setdefault(dev, []).append(bus)
    return " and ".join(f"{dev} of bus{'es' if len(b) > 1 else ''} {' and '.join(b)}"
                        for dev, b in buses.items()) + " disabled"


def describe_cut(ctx, point, state):
    """What the PC holds after the cut and a reboot, field by field for the table."""
    fields = {}
    if ctx.program == "velt":
        off = [ctx.hub_names[k] for k, v in sorted(state.hubs.items()) if v != ctx.described_hubs[k]]
        fields["hubs"] = ("hubs on" if not off else "hubs off" if len(off) == len(ctx.hubs)
                          else f"{', '.join(off)} off")
        fields["functions"] = disabled_text(sorted(ctx.functions[i] for i in state.disabled))
    fields["payload"] = sum(1 for p in state.files if is_payload(ctx, p))
    fields["flashes"] = tuple((ctx.flash_names[p], flash_state(d, ctx.image)) for p, d in sorted(state.flashes.items()))
    if ctx.program == "pdloader":
        fields["pd"] = "timing" if tool_may_write(ctx, point) else flash_state(state.pd, ctx.pd_image)
    return fields


def cut_text(fields):
    """One point's state after the cut, in a line."""
    parts = [fields[k] for k in ("hubs", "functions") if k in fields]
    parts.append(f"payload: {fields['payload']} files")
    parts += [f"{name} {state}" for name, state in fields["flashes"]]
    if "pd" in fields:
        parts.append(f"PD flash {fields['pd']}")
    return "; ".join(parts)


# --- the second run ------------------------------------------------------------------------------

def corrected_actions(run, actions, rest):
    """The actions that answer every downgrade question of `run` with yes and every other box with
    the script's next answer, or None when `actions` already do. Only boxes before the dialog is
    shown are looked at: the questions come from the update at start."""
    wanted, k = [], 0
    for e in run.events:
        if e.get("ev") == "dialog":
            break
        if e.get("ev") != "msgbox":
            continue
        if e.get("text") == DOWNGRADE_QUESTION:
            wanted.append("yes")
        elif k < len(rest):
            wanted.append(rest[k])
            k += 1
        else:
            break
        # A box that took a word meant for another: what follows it is no guide.
        if actions[len(wanted) - 1:len(wanted)] != wanted[-1:]:
            break
    fixed = wanted + rest[k:]
    return None if fixed == actions else fixed


def second_run(ctx, root, timeout):
    """Boots the machine the cut left and runs the program again with the script's answers, each
    downgrade question answered yes; returns the run, the answers it took and the runs it needed."""
    if ctx.program != "velt":
        return run_program(ctx.exe, ctx.program, ctx.script, "", timeout, boot_from=root), "", 1
    # A first guess: an erased flash reads as newer firmware and asks. Each try that guessed wrong
    # settles at least one more box, so the tries are bounded by the boxes of the update.
    erased = sum(1 for p in ctx.flashes if flash_state(read(root, p), ctx.image) == "erased")
    actions = ["yes"] * (ctx.downgrades + erased) + ctx.rest
    tries = len(ctx.flashes) + len(ctx.rest) + 2
    for attempt in range(tries):
        script = dataclasses.replace(ctx.script, actions=",".join(actions))
        run = run_program(ctx.exe, ctx.program, script, "", timeout, boot_from=root)
        fixed = corrected_actions(run, actions, ctx.rest)
        if fixed is None or attempt == tries - 1:
            return run, script.actions, attempt + 1
        drop(run)
        actions = fixed


def notifier_running(ctx, run):
    """Whether the notifier runs when the run ends: the boot starts it when described so."""
    running = NOTIFIER in machine_field(ctx.script.machine, "pd").get("notifierRunning", [])
    for e in run.of("process"):
        if e.get("op") == "terminate" and e.get("name") == NOTIFIER:
            running = False
        elif (e.get("op") == "start" and e.get("ok") and NOTIFIER in e.get("cmdline", "")
              and not e["cmdline"].lower().startswith("cmd.exe")):
            running = True
    return running


def judge(ctx, point, boot, run):
    """The promises the second run broke, as {promise: detail}. `boot` is the PC it booted from."""
    broken = {}
    if run.how != "exit" or run.code == 3 or SANITIZER.search(run.err):
        broken["second-run"] = f"{run.how} {run.code}"
    end = pc_state(ctx, run.root)
    if ctx.program == "velt":
        wrong = [ctx.hub_names[k] for k, v in sorted(end.hubs.items()) if v != ctx.hubs[k]]
        if wrong:
            broken["hubs"] = ", ".join(wrong)
    wrong = functions_wrong(run, ctx.functions, boot.disabled, end.disabled)
    if wrong:
        broken["functions"] = ", ".join(wrong)
    left = sorted(p for p in end.files if is_payload(ctx, p) and p not in ctx.left_by_design)
    if left:
        broken["payload"] = ", ".join(PureWindowsPath(p).name for p in left)
    others = {p: b for p, b in end.files.items() if not is_own(ctx, p)}
    touched = sorted((set(others) ^ set(ctx.disk)) | {p for p in set(others) & set(ctx.disk) if others[p] != ctx.disk[p]})
    if touched:
        broken["touched"] = ", ".join(touched)
    wrong = [f"{ctx.flash_names[p]} {flash_state(d, ctx.image)}" for p, d in sorted(end.flashes.items())
             if d != ctx.flashes[p]]
    if wrong:
        broken["flash"] = ", ".join(wrong)
    if ctx.program == "pdloader":
        wrote = any(e.get("op") == "exit" and e.get("exitCode") == 0 and e.get("pid") in tool_writes(run)
                    for e in run.of("process"))
        # Without a write of its own, the second run leaves what the killed tool got to write.
        if end.pd != ctx.pd_image and (wrote or not tool_may_write(ctx, point)):
            broken["pd-flash"] = flash_state(end.pd, ctx.pd_image)
        if not notifier_running(ctx, run):
            broken["notifier"] = "stopped"
    return broken


def tool_writes(run):
    return {e.get("pid") for e in run.events if is_tool_write(e) and e.get("ok")}


@dataclass
class Outcome:
    point: Point
    phase: str
    after_cut: dict = field(default_factory=dict)
    actions: str = ""
    code: object = None
    broken: dict = field(default_factory=dict)
    runs: int = 1  # the cut run and the second runs


def sweep_point(ctx, point, timeout):
    out = Outcome(point, phase_of(point, ctx.phases, ctx.write_pos))
    cut = run_program(ctx.exe, ctx.program, ctx.script, "", timeout, {"SIMPC_CUT": point.name})
    try:
        last = cut.events[-1] if cut.events else {}
        if cut.how != "signal 9" or last.get("ev") != "cut" or last.get("point") != point.name:
            out.broken["cut"] = f"ended with {cut.how} {cut.code}, last event {last.get('ev')}"
            return out
        boot = pc_state(ctx, cut.root)
        out.after_cut = describe_cut(ctx, point, boot)
        run, out.actions, tries = second_run(ctx, cut.root, timeout)
        out.runs += tries
        try:
            out.code = run.code
            out.broken = judge(ctx, point, boot, run)
        finally:
            drop(run)
    finally:
        drop(cut)
    return out


# --- expected findings, report, table ------------------------------------------------------------

def load_expected(path):
    """The expected findings as {(script, point, promise): reason} and the points of each entry."""
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)["findings"]
    expected = {}
    for entry in entries:
        unknown = [p for p in [entry["promise"]] if p not in PROMISES]
        if unknown:
            raise ValueError(f"{path}: unknown promise {unknown[0]}")
        for script in entry["scripts"]:
            for name in entry["points"]:
                expected[(script, name, entry["promise"])] = entry["reason"]
    return expected, entries


def grouped(keys):
    """(script, point, promise) keys grouped by script and promise, points in sweep order."""
    groups = {}
    for script, name, promise in keys:
        groups.setdefault((script, promise), []).append(name)
    return groups


def in_order(values):
    """The distinct values in the order they first come."""
    return list(dict.fromkeys(values))


def in_turn(values):
    """The values as they change from one cut to the next."""
    turns = []
    for v in values:
        if not turns or turns[-1] != v:
            turns.append(v)
    return " → ".join(turns)


def phase_text(outcomes):
    """What the PC holds after the cuts of one phase, each field as it changes from cut to cut."""
    fields = [o.after_cut for o in outcomes if o.after_cut]
    if not fields:
        return "no cut"

    parts = [in_turn(f[k] for f in fields) for k in ("hubs", "functions") if k in fields[0]]
    counts = [f["payload"] for f in fields]
    parts.append("no payload" if max(counts) == 0 else f"payload {min(counts)}–{max(counts)} files"
                 if min(counts) != max(counts) else f"payload {counts[0]} files")
    flashes = {}
    for f in fields:
        for name, state in f["flashes"]:
            flashes.setdefault(name, []).append(state)
    sequences = {name: in_turn(states) for name, states in flashes.items()}
    if sequences and len(set(sequences.values())) == 1:
        parts.append(f"flashes {next(iter(sequences.values()))}")
    else:
        parts += [f"{name} {seq}" for name, seq in sequences.items()]
    if "pd" in fields[0]:
        parts.append("PD flash " + in_turn(f["pd"] for f in fields))
    return "; ".join(parts)


def table(results):
    """The cut points of each program by phase: what the PC holds after the cut and a reboot, and
    which promises the second run broke. Scripts whose phase looks the same share a row."""
    lines = []
    for program in in_order(ctx.program for ctx, _ in results):
        rows = {}
        for ctx, outcomes in results:
            if ctx.program != program:
                continue
            for phase in in_order(o.phase for o in outcomes):
                these = [o for o in outcomes if o.phase == phase]
                row = rows.setdefault((phase, phase_text(these)), {"points": these, "second": {}})
                seconds = in_order(", ".join(sorted(o.broken)) or "all kept" for o in these)
                for outcome in seconds:
                    n = sum(1 for o in these if (", ".join(sorted(o.broken)) or "all kept") == outcome)
                    key = outcome if len(seconds) == 1 else f"{outcome} ({n} of {len(these)})"
                    row["second"].setdefault(key, []).append(ctx.script.name)
        lines += ["", f"**{program}**", "",
                  "| cut points | after the cut and a reboot | after a second run |", "|---|---|---|"]
        scripts = in_order(ctx.script.name for ctx, _ in results if ctx.program == program)
        # The phases in run order: a script's phase the others lack follows the one before it.
        order = []
        for ctx, outcomes in results:
            if ctx.program == program:
                for phase in in_order(o.phase for o in outcomes):
                    if phase not in order:
                        before = in_order(o.phase for o in outcomes)
                        at = before.index(phase)
                        order.insert(order.index(before[at - 1]) + 1 if at else 0, phase)
        for (phase, after), row in sorted(rows.items(), key=lambda item: order.index(item[0][0])):
            names = [o.point.name for o in row["points"]]
            where = f"{phase}: `{names[0]}`" if len(names) == 1 else \
                f"{phase}: {len(names)} points, `{names[0]}` to `{names[-1]}`"
            second = "<br>".join(
                outcome if set(who) == set(scripts) or len(scripts) == 1 else f"{', '.join(who)}: {outcome}"
                for outcome, who in row["second"].items())
            lines.append(f"| {where} | {after} | {second} |")
    return "\n".join(lines)


def main():
    parser = program_arguments(__doc__.splitlines()[0])
    parser.add_argument("--points", help="cut only at these points, comma-separated (to look into a finding)")
    parser.add_argument("--expected", default=EXPECTED, help="the expected findings (default: %(default)s)")
    parser.add_argument("--jobs", type=int, default=2, help="cut points at a time (default: %(default)s)")
    parser.add_argument("--budget", type=float, default=240,
                        help="seconds the whole sweep may take; points not started by then fail it "
                             "(default: %(default)s)")
    parser.add_argument("--table", action="store_true", help="print the Markdown table of what the sweep found")
    parser.add_argument("--verbose", action="store_true", help="print every cut point's outcome")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="cut-machines-")
    plans = sweep_plans(parser, args, folder)
    only = set(args.points.split(",")) if args.points else None

    start = time.monotonic()
    problems, results, skipped = [], [], 0
    image = carried_image(args.velt, args.timeout) if args.velt else None
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        contexts = list(pool.map(lambda p: make_context(*p, image, args.timeout), plans))
        for ctx, found in contexts:
            problems += [f"{ctx.label} clean run: {p}" for p in found]

        def one(item):
            ctx, point = item
            if time.monotonic() - start > args.budget:
                return ctx, None
            return ctx, sweep_point(ctx, point, args.timeout)

        work = [(ctx, p) for ctx, _ in contexts for p in ctx.points if only is None or p.name in only]
        outcomes = {id(ctx): [] for ctx, _ in contexts}
        for ctx, out in pool.map(one, work):
            if out is None:
                skipped += 1
            else:
                outcomes[id(ctx)].append(out)
        results = [(ctx, outcomes[id(ctx)]) for ctx, _ in contexts]
        for ctx, _ in contexts:
            drop(ctx.clean)
    shutil.rmtree(folder, ignore_errors=True)
    elapsed = time.monotonic() - start

    found = {}
    for ctx, outs in results:
        for out in outs:
            for promise, detail in out.broken.items():
                found[(ctx.label, out.point.name, promise)] = detail
    expected, entries = load_expected(args.expected)
    # A script expects an entry's points that it cuts at: not every script makes every change.
    cut = {(ctx.label, p.name) for ctx, _ in results for p in ctx.points}
    swept = {(ctx.label, o.point.name) for ctx, outs in results for o in outs}
    labels = {ctx.label for ctx, _ in results}
    stray = [(e["promise"], name) for e in entries if set(e["scripts"]) <= labels
             for name in e["points"] if not any((s, name) in cut for s in e["scripts"])]
    expected = {k: v for k, v in expected.items() if (k[0], k[1]) in swept}
    new = [k for k in found if k not in expected]
    gone = [k for k in expected if k not in found]

    if args.table:
        print(table(results))
        print()
    print(f"cut sweep: {elapsed:.0f} s, {args.jobs} at a time")
    for ctx, outs in results:
        print(f"  {ctx.label}: {len(outs)} cut points, {sum(o.runs for o in outs) + 2} runs")
    if args.verbose:
        for ctx, outs in results:
            for o in outs:
                print(f"  {ctx.label} {o.point.name} [{o.phase}] cut: {cut_text(o.after_cut)} | second run "
                      f"({o.actions or '-'}, {o.runs - 1} tries, exit {o.code}): {o.broken or 'all kept'}")
    listed = [k for k in found if k in expected]
    if listed:
        print(f"expected findings, as listed in {os.path.basename(args.expected)}:")
        for (label, promise), names in sorted(grouped(listed).items()):
            print(f"  {label} [{promise}] {len(names)} points, {names[0]} to {names[-1]}")
    failures = list(problems)
    for label, name, promise in new:
        failures.append(f"{label} {name}: {PROMISES[promise]} ({found[(label, name, promise)]})")
    for (label, promise), names in sorted(grouped(gone).items()):
        failures.append(f"{label} [{promise}] listed but not found at {', '.join(names)}: shorten the list")
    for promise, name in stray:
        failures.append(f"[{promise}] {name} is listed, but none of its scripts cuts there")
    if skipped:
        failures.append(f"{skipped} cut points not started within the budget of {args.budget:.0f} s")
    if failures:
        print(f"{len(failures)} findings:")
        for f in failures:
            print("  " + f)
        if new:
            print("unlisted findings in the form of the list:")
            print(json.dumps([{"scripts": [label], "promise": promise, "reason": "", "points": names}
                              for (label, promise), names in sorted(grouped(new).items())], indent=2))
        return 1
    print("no findings beyond the expected ones")
    return 0


if __name__ == "__main__":
    sys.exit(main())
