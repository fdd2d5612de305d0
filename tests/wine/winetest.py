#!/usr/bin/env python3
"""The Windows programs under Wine on a virtual display, checked by what a person sees.

One case per run (its name is the first argument). Each case gets a fresh copy of a Wine prefix
made once per build (wineboot is the slow part), its own Xvfb display, and ends every process it
starts by its id; every wait is bounded. Window titles, control texts and states and the list
view's rows come from the window tree (winprobe.exe, run inside the same Wine); the programs'
debugger lines from Wine's +debugstr channel. Exit code 77 (skipped) when Wine or Xvfb is not
there, with the reason on standard output.
"""
import argparse
import collections
import copy
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

import winemachine

SKIP = 77
CAPTION = "Norvane 717x Auto Firmware Upgrade Tool v4.13"
OK_BUTTON = 1
REBOOT_BOX = 1007
LIST = 1002
PROGRESS = 1012
# The controls a stop leaves locked; only the Reboot box stays usable.
LOCKED = [1, 2, 1000, 1001, 1003, 1004, 1005, 1006, 1008, 1009, 1010, 1011, 1012, 1028]
PD_FILES = ["msvcp140.dll", "ucrtbase.dll", "vccorlib140.dll", "vcruntime140.dll",
            "dummyByte.ini", "PDcheck.ini", "Orvik_QT5530_PD.bin", "Flintgen.exe"]
TOOLS = ["wine", "wineboot", "wineserver", "Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"]
# No Mono or Gecko installers: the programs need neither. No crash debugger: with a display it
# would wait for someone to close its window, so a program that crashes ends on its own.
BASE_ENV = {"WINEDLLOVERRIDES": "mscoree,mshtml=;winedbg.exe=d", "WINEDEBUG": "-all"}
# velt and velt-capture with the test-only setupapi.dll before Wine's own.
WITH_SETUPAPI_SHIM = BASE_ENV["WINEDLLOVERRIDES"] + ";setupapi=n,b"
MACHINES = Path(__file__).resolve().parent / "machines"
RESTART_QUESTION = "Update or erase successfully. Reboot now?"
SIGN_OF_LIFE = "Norvane 717x firmware update in progress"
SIGN_OF_LIFE_NOTICE = ("The firmware of the USB4 card is being updated. Do not restart or turn off the PC until the "
                       "result is shown.")
# velt's exit codes that Wine passes on as their low eight bits.
FAILED = 1603
RESTART_NEEDED = 3010
HUB_KEY = r"HKLM\System\CurrentControlSet\Enum\USB\ROOT_HUB30\{}\Device Parameters\WDF"
PASS_COLOR = "80FFFF"
BLUE = "0080FF"
STATUS_COLUMN = 4


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what)


def wait_for(what, probe, timeout):
    """Calls probe() until it gives something other than None, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.25)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


def end_process(process, grace=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def windows_path(path):
    """A host path as Wine's programs name it (drive Z: is the host's root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Display:
    """An Xvfb display on a free number; a number taken meanwhile by a parallel test is passed over."""

    def __init__(self):
        for number in range(100 + os.getpid() % 100, 300):
            if Path(f"/tmp/.X{number}-lock").exists():
                continue
            self.name = f":{number}"
            self.server = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                # Wine's display driver gives up at once on a display that does not answer yet.
                wait_for(f"display {self.name} to answer", self.answers, 20)
                return
            except Failure:
                end_process(self.server)
        raise Skip("Xvfb could not start a display")

    def answers(self):
        if self.server.poll() is not None:
            raise Failure(f"Xvfb {self.name} ended")
        result = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True, timeout=10)
        return True if result.returncode == 0 else None

    def close(self):
        end_process(self.server)


def make_template(template):
    """The prefix every test copies: booted once, Wine drawing its windows' frames itself (there is
    no window manager), so that a screenshot shows the caption."""
    partial = template.with_name(template.name + ".partial")
    shutil.rmtree(partial, ignore_errors=True)
    env = dict(os.environ, WINEPREFIX=str(partial), **BASE_ENV)
    env.pop("DISPLAY", None)
    steps = [["wineboot", "-i"],
             ["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f"],
             ["wineserver", "-w"]]
    for step in steps:
        result = subprocess.run(step, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=180)
        if result.returncode != 0:
            raise Skip(f"cannot make a Wine prefix: {' '.join(step)}: {result.stderr.decode(errors='replace')[-300:]}")
    partial.rename(template)


def template_prefix(work):
    """The template, made by the first test that needs it; the others wait for it."""
    work.mkdir(parents=True, exist_ok=True)
    template = work / "template"
    with open(work / "template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not template.is_dir():
            make_template(template)
    return template


class Wine:
    """A fresh prefix and display for one test; programs started in it and ended by their ids."""

    def __init__(self, args):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            raise Skip("not installed: " + ", ".join(missing) + " (scripts/setup.sh installs them)")
        template = template_prefix(Path(args.work))
        self.display = Display()
        self.folder = Path(tempfile.mkdtemp(prefix="winetest-", dir=args.work))
        self.prefix = self.folder / "prefix"
        try:
            subprocess.run(["cp", "-a", str(template), str(self.prefix)], check=True, timeout=120)
        except BaseException:
            self.display.close()
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), DISPLAY=self.display.name, **BASE_ENV)
        self.winprobe = args.winprobe
        self.started = []

    def drive_c(self):
        return self.prefix / "drive_c"

    def start(self, program, arguments=(), cwd=None, env=None, debug="-all"):
        process = subprocess.Popen(["wine", str(program), *arguments], cwd=cwd,
                                   env=dict(self.env, WINEDEBUG=debug, **(env or {})),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
        self.started.append(process)
        return process

    def finish(self, process, timeout):
        """The process's exit code (as Wine passes it on: the low eight bits), output and errors."""
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"program still running after {timeout} s")
        return process.returncode, out, err

    def windows(self):
        """The visible top-level windows; none while the probe cannot read them in time."""
        # A file, not a pipe: the prefix's services, when this probe is the first program to start
        # them, inherit its output and would hold a pipe open until the prefix shuts down.
        with tempfile.TemporaryFile("w+", dir=self.folder, errors="replace") as listed:
            try:
                subprocess.run(["wine", str(self.winprobe), "list"], env=self.env, stdout=listed,
                               stderr=subprocess.DEVNULL, timeout=30)
            except subprocess.TimeoutExpired:
                return []
            listed.seek(0)
            return [json.loads(line) for line in listed.read().splitlines() if line.startswith("{")]

    def window(self, title, having=lambda w: True):
        """The visible top-level window with this title that passes `having`, or None."""
        return next((w for w in self.windows() if w["title"] == title and having(w)), None)

    def probe(self, *command):
        subprocess.run(["wine", str(self.winprobe), *command], env=self.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screenshot(self, title, png):
        """The window of that title as the display shows it, as PNG; returns its pixels."""
        found = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], env=self.env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        check(len(found) >= 1, f"X window of \"{title}\" found")
        xwd = subprocess.run(["xwd", "-silent", "-id", found[0]], env=self.env, capture_output=True,
                             timeout=30, check=True).stdout
        pnm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, timeout=30, check=True).stdout
        Path(png).write_bytes(subprocess.run(["pnmtopng"], input=pnm, capture_output=True, timeout=30,
                                             check=True).stdout)
        return Pixels(subprocess.run(["pnmtoplainpnm"], input=pnm, capture_output=True, timeout=30,
                                     check=True).stdout.decode())

    def close(self):
        for process in self.started:
            end_process(process)
        # The prefix's own server and whatever still runs in it (the test's prefix only).
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=30, stderr=subprocess.DEVNULL)
        self.display.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Pixels:
    """A plain PPM (P3) image."""

    def __init__(self, plain):
        words = plain.split()
        if words[0] != "P3":
            raise Failure("screenshot is not a colour image")
        self.width, self.height, scale = int(words[1]), int(words[2]), int(words[3])
        values = [int(v) * 255 // scale for v in words[4:]]
        self.rgb = [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]

    def colours(self, rect):
        """How often each colour shows in the rectangle, the most frequent first."""
        left, top, right, bottom = rect
        return collections.Counter(self.rgb[y * self.width + x] for y in range(top, bottom)
                                   for x in range(left, right)).most_common()

    def count(self, rect, colour):
        left, top, right, bottom = rect
        return sum(1 for y in range(top, bottom) for x in range(left, right)
                   if self.rgb[y * self.width + x] == colour)


def control(window, control_id):
    return next(c for c in window["controls"] if c["id"] == control_id)


def message_box(wine, text):
    """The message box that shows `text`, once it is up."""
    def shown():
        for window in wine.windows():
            if any(c["class"] == "Static" and c["text"] == text for c in window["controls"]):
                return window
        return None
    box = wait_for(f"the message \"{text}\"", shown, 60)
    print(f"ok: message \"{text}\" shown")
    return box


def answer(wine, box, button_text):
    button = next(c for c in box["controls"] if c["class"] == "Button" and c["text"] == button_text)
    wine.probe("click", str(box["hwnd"]), str(button["id"]))


def machine_without_controller(wine):
    """A machine description whose card has no controller; the driver loads."""
    description = wine.folder / "machine.json"
    description.write_text(json.dumps({"card": {"controllers": [], "loadDriverResults": [1]}}))
    return {"SIMPC_MACHINE": windows_path(description)}


def tools_folder(wine, program):
    folder = wine.drive_c() / "Tools"
    folder.mkdir(exist_ok=True)
    shutil.copy(program, folder)
    return folder, folder / Path(program).name


def own_folder(wine, program):
    """The program's own folder under the system's temp folder."""
    return wine.drive_c() / "windows" / "temp" / program


def payload_left(wine):
    """What is left in velt's own folder: its run's folder is removed with the payload."""
    return sorted(str(p.relative_to(own_folder(wine, "velt"))) for p in own_folder(wine, "velt").rglob("*"))


def dialog_shown(wine):
    return wait_for("velt's dialog", lambda: wine.window(CAPTION, lambda w: w["controls"]), 90)


def case_velt_no_controller(wine, args):
    folder, velt = tools_folder(wine, args.velt)
    process = wine.start(velt, cwd=folder, env=machine_without_controller(wine), debug="-all,+debugstr")
    dialog = wait_for("the dialog with OK shown",
                      lambda: wine.window(CAPTION, lambda w: w["controls"] and control(w, OK_BUTTON)["visible"]), 90)
    check(dialog["title"] == CAPTION, "caption " + CAPTION)
    rows = control(dialog, LIST)["rows"]
    check(len(rows) == 1 and rows[0][:5] == ["0", "na", "na", "na", "None"],
          f"one placeholder row: {rows[0][:5] if rows else rows}")
    ok = control(dialog, OK_BUTTON)
    check(ok["text"] == "OK" and ok["enabled"], "OK shown and usable")
    bar = control(dialog, PROGRESS)["progress"]
    check(bar["color"] == "FF0000", f"progress bar colour red: {bar}")
    pixels = wine.screenshot(CAPTION, args.screenshot)
    # The bar's range is empty (no controller), so no part of it is painted, in red or otherwise.
    left, top, right, bottom = control(dialog, PROGRESS)["rect"]
    inside = (left + 2, top + 2, right - 2, bottom - 2)
    check(bar["min"] == bar["max"] == bar["pos"] == 0 and pixels.count(inside, (255, 0, 0)) == 0,
          "progress bar empty: range 0..0, no red pixel painted")
    check([pixels.width, pixels.height] == dialog["size"], f"screenshot of the dialog only: {args.screenshot}")
    wine.probe("click", str(dialog["hwnd"]), str(OK_BUTTON))
    code, _, err = wine.finish(process, 60)
    check(code == 0, f"OK ends velt with code 0 (got {code})")
    check("LoadNrvIODriver return, bRes=1" in err, "the emulated card's driver loaded (debugger line)")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")


def case_velt_list_chips(wine, args):
    folder, velt = tools_folder(wine, args.velt)
    process = wine.start(velt, ["/V"], cwd=folder, env=machine_without_controller(wine))
    box = message_box(wine, "can not found device.")
    answer(wine, box, "OK")
    code, _, _ = wine.finish(process, 60)
    check(code == 0, f"velt /V ends with code 0 (got {code})")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")


def case_velt_library_without_link(wine, args):
    folder, velt = tools_folder(wine, args.velt_nolink)
    process = wine.start(velt, cwd=folder, env=machine_without_controller(wine))
    box = message_box(wine, "Load DLL fail. Please close the tool and try it again.")
    answer(wine, box, "OK")
    dialog = dialog_shown(wine)
    check(all(not control(dialog, i)["enabled"] for i in LOCKED), "dialog locked")
    reboot = control(dialog, REBOOT_BOX)
    check(reboot["enabled"] and reboot["checked"], "Reboot box usable and checked")
    wine.probe("close", str(dialog["hwnd"]))
    code, _, _ = wine.finish(process, 60)
    check(code == FAILED & 0xFF, f"the close box after a stop ends velt with {FAILED}'s low byte (got {code})")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")


def pd_run(wine, args):
    """pdloader started from C:\\Tools\\, with the stand-in flash tool's PD flash beside the prefix;
    `seen` holds what appeared in its run's folders. Wine's taskkill rejects /t, so the two
    notifier-ending commands fail there; no notifier runs in the prefix, so pdloader, which looks at
    no result, goes on as on Windows."""
    folder, pdloader = tools_folder(wine, args.pdloader)
    flash = wine.folder / "pd-flash.bin"
    process = wine.start(pdloader, cwd=folder, env={"SIMPC_PD_FLASH": windows_path(flash)})
    own = own_folder(wine, "pdloader")
    seen = set()
    deadline = time.monotonic() + 120
    while process.poll() is None and time.monotonic() < deadline:
        seen.update(p.name for p in own.glob("*/*"))
        time.sleep(0.1)
    code, out, err = wine.finish(process, 10)
    seen.update(p.name for p in own.glob("*/*"))
    return folder, flash, seen, code, out, err


def case_pdloader_flash(wine, args):
    folder, flash, seen, code, out, err = pd_run(wine, args)
    check(set(PD_FILES) <= seen, f"the eight files written in its own folder: {sorted(seen & set(PD_FILES))}")
    check(out.count("Flintgen PD flash tool (stand-in)") == 2, "flash tool run twice")
    check(": image written" in out and ": flash verified" in out, "PD flash written and verified")
    check(flash.read_bytes() == Path(args.pd_image).read_bytes(), "PD flash holds the carried image")
    check(not own_folder(wine, "pdloader").exists(), "its folders removed")
    check(sorted(p.name for p in folder.iterdir()) == ["pdloader.exe"], "nothing written in the current folder")
    check(code == 0 and err.strip() == "", f"exit code 0, nothing on standard error (got {code}: {err.strip()})")


def case_pdloader_second_run(wine, args):
    # Each run makes its folders afresh and removes them at its end, so the next run does too.
    for run in ("first", "second"):
        folder, flash, seen, code, out, err = pd_run(wine, args)
        check(code == 0 and err.strip() == "", f"{run} run: exit code 0, nothing on standard error (got {code}: {err.strip()})")
        check(out.count(": flash verified") == 1 and set(PD_FILES) <= seen, f"{run} run: written and flashed")
        check(not own_folder(wine, "pdloader").exists(), f"{run} run: its folders removed")


def case_pdloader_no_folder(wine, args):
    # A file in the place of its own folder: pdloader has no folder of its own and does nothing.
    own_folder(wine, "pdloader").parent.mkdir(parents=True, exist_ok=True)
    own_folder(wine, "pdloader").write_bytes(b"somebody else's")
    folder, flash, seen, code, out, err = pd_run(wine, args)
    lines = err.strip().splitlines()
    check(len(lines) == 1 and lines[0].startswith("pdloader: cannot make a folder of its own to work in"),
          f"one line on standard error: {lines}")
    check(code == 4, f"exit code 4 (got {code})")
    check(seen == set() and sorted(p.name for p in folder.iterdir()) == ["pdloader.exe"], "nothing written")
    check("Flintgen" not in out and not flash.exists(), "flash tool never run")
    check(own_folder(wine, "pdloader").read_bytes() == b"somebody else's", "that file untouched")


# ---- A whole update on a described machine, under Wine and on the simulated PC ----

def as_wine_holds_it(machine):
    """The description of the machine as a Wine prefix can present it, so that both runs see the same
    machine (docs/wine.md lists why): devices in the order Wine's SetupAPI lists them (its registry's
    order of key names), no MCFG table, and no function that the USB4 removal script removes, as
    Wine's powershell.exe runs nothing."""
    machine = copy.deepcopy(machine)
    machine["devices"].sort(key=lambda d: [part.upper() for part in d["instanceId"].split("\\")])
    for device in machine["devices"]:
        device["removedByScript"] = False
    machine["mcfg"] = None
    return machine


@dataclass
class Seen:
    """What a person and the card saw of one run, in a form both runs give."""
    boxes: list = field(default_factory=list)  # [caption, text, buttons, icon, topmost]
    table: list = None  # rows of [text, background, text colour]
    progress: dict = None  # min, max, pos, color
    io: list = field(default_factory=list)
    flashes: dict = field(default_factory=dict)  # file name: bytes
    code: int = None


@dataclass
class UpdateCase:
    machine: str
    arguments: list
    answers: list  # (message text, button text) in the order velt asks
    end: str  # how the dialog is ended: "ok", "close", or "" when velt ends by itself
    status: list = None  # the status column afterwards, in the dialog's row order
    code: int = 0  # velt's exit code


BUTTONS = {0: ["OK"], 1: ["OK", "Cancel"], 3: ["&Yes", "&No", "Cancel"], 4: ["&Yes", "&No"]}
SCRIPT_WORDS = {"OK": "ok", "&Yes": "yes", "&No": "no", "Cancel": "cancel"}


def hex_of(colorref):
    return f"{colorref & 0xFF:02X}{(colorref >> 8) & 0xFF:02X}{(colorref >> 16) & 0xFF:02X}"


def read_flashes(folder):
    return {p.name: p.read_bytes() for p in sorted(Path(folder).glob("flash-*.rom"))}


def io_calls(transcript):
    if not Path(transcript).exists():
        return []
    return [e for e in map(json.loads, Path(transcript).read_text().splitlines()) if e.get("ev") == "io"]


def host_run(args, machine, case, folder):
    """velt on the simulated PC (the host build) on the same machine, the same answers given."""
    description = folder / "machine.json"
    description.write_text(json.dumps(machine))
    script = [SCRIPT_WORDS[button] for _, button in case.answers] + ([case.end] if case.end else [])
    transcript = folder / "transcript.jsonl"
    env = dict(os.environ, SIMPC_MACHINE=str(description), SIMPC_ROOT=str(folder / "root"),
               SIMPC_SCRIPT=",".join(script), SIMPC_TRANSCRIPT=str(transcript), SIMPC_DRAW="0")
    result = subprocess.run([args.host_velt, *case.arguments], env=env, capture_output=True, timeout=120)
    events = [json.loads(line) for line in transcript.read_text().splitlines()]
    seen = Seen(code=result.returncode, io=[e for e in events if e["ev"] == "io"],
                flashes=read_flashes(folder / "root" / "card"))
    for box in (e for e in events if e["ev"] == "msgbox"):
        seen.boxes.append([box["caption"], box["text"], BUTTONS[box["type"] & 0xF], (box["type"] & 0xF0) != 0,
                           (box["type"] & 0x40000) != 0])
    dialogs = [e for e in events if e["ev"] == "dialog"]
    if dialogs and case.end:
        seen.table = [[[c["text"], hex_of(c["bk"]), hex_of(c["fg"]) if c["text"].strip() else None] for c in row]
                      for row in dialogs[-1]["table"]["rows"]]
        bar = dialogs[-1]["progress"]
        seen.progress = {"min": bar["min"], "max": bar["max"], "pos": bar["pos"], "color": hex_of(bar["barColor"])}
    return seen


def box_seen(box):
    statics = [c for c in box["controls"] if c["class"] == "Static"]
    text = next(c["text"] for c in statics if c["text"])
    buttons = [c["text"] for c in sorted(box["controls"], key=lambda c: c["rect"][0])
               if c["class"] == "Button" and c["visible"]]
    return [box["title"], text, buttons, any(c.get("icon") and c["visible"] for c in statics), box["topmost"]]


def rgb_hex(rgb):
    return "".join(f"{v:02X}" for v in rgb)


def cell_colours(pixels, rect):
    """A drawn cell's background (its most frequent colour) and text colour (None where no text is
    drawn), inside its grid lines. Text is smoothed into the background at its edges, so its own
    colour is the one farthest from the background."""
    left, top, right, bottom = rect
    shown = pixels.colours((left + 2, top + 2, right - 2, bottom - 1))
    background = shown[0][0]
    text = max((colour for colour, _ in shown[1:]), default=None,
               key=lambda colour: sum((a - b) ** 2 for a, b in zip(colour, background)))
    return rgb_hex(background), rgb_hex(text) if text else None


def table_seen(wine, dialog):
    """Each cell's text and the colours the screen shows it in. The table is wider than the list,
    so it is scrolled sideways until every cell has been on the screen whole; then back."""
    view = control(dialog, LIST)
    colours = [[None] * len(row) for row in view["rows"]]
    shot = wine.folder / "table.png"
    scrolled = 0
    while True:
        pixels = wine.screenshot(CAPTION, shot)
        view = control(wine.window(CAPTION, lambda w: w["controls"]), LIST)
        left, top, right, bottom = view["rowsArea"]
        for r, row in enumerate(view["cells"]):
            for c, (x0, y0, x1, y1) in enumerate(row):
                if colours[r][c] is None and left <= x0 and x1 <= right and top <= y0 and y1 <= bottom:
                    colours[r][c] = cell_colours(pixels, (x0, y0, x1, y1))
        if all(all(row) for row in colours):
            break
        # A step that leaves the widest column whole at one of the places.
        step = right - left - max(x1 - x0 for row in view["cells"] for x0, _, x1, _ in row) - 4
        if step <= 0 or scrolled > 20 * (right - left):
            break
        wine.probe("scroll", str(view["hwnd"]), str(step))
        scrolled += step
    wine.probe("scroll", str(view["hwnd"]), str(-scrolled))
    missing = [(r, c, view["cells"][r][c]) for r, row in enumerate(colours) for c, seen in enumerate(row) if not seen]
    check(not missing, f"every cell of the table seen on the screen whole (not: {missing}, rows' area {view['rowsArea']})")
    return [[[text, *colour] for text, colour in zip(row, row_colours)]
            for row, row_colours in zip(view["rows"], colours)]


def dialog_seen(wine, seen, dialog):
    seen.table = table_seen(wine, dialog)
    bar = control(dialog, PROGRESS)["progress"]
    seen.progress = {k: bar[k] for k in ("min", "max", "pos", "color")}


def dialog_done(case):
    """The dialog as the case leaves it: OK shown after an update, or every control locked."""
    def done(window):
        if not window["controls"]:
            return False
        if case.end == "ok":
            return control(window, OK_BUTTON)["visible"] and control(window, OK_BUTTON)["enabled"]
        return all(not control(window, i)["enabled"] for i in LOCKED)
    return done


def hub_values(wine, machine):
    """Each root hub's IdleInWorkingState as Wine's registry holds it (None: not there)."""
    values = {}
    for entry in machine["registry"]:
        if entry["name"] != "IdleInWorkingState":
            continue
        key = "HKLM\\" + entry["key"]
        result = subprocess.run(["wine", "reg", "query", key, "/v", entry["name"]], env=wine.env,
                                capture_output=True, text=True, timeout=60)
        words = next((line.split() for line in result.stdout.splitlines() if entry["name"] in line), [])
        values[entry["key"]] = int(words[-1], 16) if len(words) == 3 else None
    return values


def update_machine(wine, args, machine):
    """The prefix made into `machine` for velt.exe: the folder of its description and card, the
    description, and velt's folder and path in the prefix."""
    if not args.setupapi_shim:
        raise Skip(f"no test-only setupapi.dll: Wine's own is not at {args.wine_setupapi}")
    folder = wine.folder / "wine"
    folder.mkdir()
    description = folder / "machine.json"
    description.write_text(json.dumps(machine))
    winemachine.prepare(wine.prefix, description, args.setupapi_shim, args.wine_setupapi, wine.env)
    return (folder, description, *tools_folder(wine, args.velt))


def wine_run(wine, args, machine, case, watch=None):
    """velt.exe under Wine on the machine: answers each message box as the case says, then ends the
    dialog; what it saw, and its debugger output. `watch(wine)` looks on while velt starts."""
    folder, description, tools, velt = update_machine(wine, args, machine)
    transcript = folder / "io.jsonl"
    process = wine.start(velt, case.arguments, cwd=tools, debug="-all,+debugstr",
                         env={"SIMPC_MACHINE": windows_path(description), "SIMPC_TRANSCRIPT": windows_path(transcript),
                              "WINEDLLOVERRIDES": WITH_SETUPAPI_SHIM})
    if watch:
        watch(wine)
    seen = Seen()
    for text, button in case.answers:
        box = message_box(wine, text)
        seen.boxes.append(box_seen(box))
        answer(wine, box, button)
    if case.end:
        dialog = wait_for("the dialog as the run leaves it", lambda: wine.window(CAPTION, dialog_done(case)), 120)
        dialog_seen(wine, seen, dialog)
        if args.update_screenshot and case.end == "ok":
            wine.screenshot(CAPTION, args.update_screenshot)
        if case.end == "ok":
            wine.probe("click", str(dialog["hwnd"]), str(OK_BUTTON))
        else:
            wine.probe("close", str(dialog["hwnd"]))
    seen.code, _, err = wine.finish(process, 90)
    seen.io = io_calls(transcript)
    seen.flashes = read_flashes(folder / "card")
    return seen, err


def as_wine_shows_it(seen):
    """What the simulated PC's run would look like under Wine where Wine departs from Windows
    (docs/wine.md): Wine's MessageBox ignores MB_TOPMOST, so no box stays on top."""
    seen = copy.deepcopy(seen)
    for box in seen.boxes:
        box[4] = False
    return seen


def compare(wine_seen, host_seen):
    """Each difference between the runs, as a line; none when they agree."""
    differences = []
    expected = as_wine_shows_it(host_seen)
    for name in ("boxes", "table", "progress", "io", "code"):
        ours, theirs = getattr(expected, name), getattr(wine_seen, name)
        if ours != theirs:
            differences.append(f"{name}: simulated PC {json.dumps(ours)}\n{' ' * len(name)}  Wine         {json.dumps(theirs)}")
    if host_seen.flashes != wine_seen.flashes:
        differences.append(f"flashes: simulated PC {sorted(host_seen.flashes)}, Wine {sorted(wine_seen.flashes)}, "
                           "or their bytes differ")
    return differences


def require_host_velt(args, purpose):
    if not Path(args.host_velt).exists():
        raise Skip(f"no host build of velt to {purpose} at {args.host_velt} "
                   "(cmake --preset host && cmake --build --preset host)")


def check_agree(wine_seen, host_seen, what):
    differences = compare(wine_seen, host_seen)
    check(not differences, what + "".join("\n  " + d for d in differences))


def update_case(wine, args, case):
    """Runs the case both ways; fails on any difference; returns what Wine's run saw."""
    machine = as_wine_holds_it(winemachine.load(MACHINES / case.machine))
    hubs_before = {e["key"]: e["data"] for e in machine["registry"] if e["name"] == "IdleInWorkingState"}
    require_host_velt(args, "compare with")
    seen, err = wine_run(wine, args, machine, case)
    host = host_run(args, machine, case, Path(tempfile.mkdtemp(prefix="host-", dir=wine.folder)))
    check_agree(seen, host, "velt.exe under Wine and velt on the simulated PC agree")
    check(seen.code == case.code & 0xFF, f"velt ends with code {case.code}'s low byte (got {seen.code})")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")
    check(hub_values(wine, machine) == hubs_before, f"root hubs' IdleInWorkingState back as they were: {hubs_before}")
    check("setupapi shim: " in err, "the device calls Wine lacks came from the test-only setupapi.dll")
    if case.status:
        check([row[STATUS_COLUMN][0] for row in seen.table] == case.status, f"status column {case.status}")
    return seen


def check_written(seen, args, written):
    image = Path(args.velt_image).read_bytes()
    for name in written:
        check(seen.flashes.get(name) == image, f"{name} byte-equal to the carried image")


def case_velt_update(wine, args):
    seen = update_case(wine, args, UpdateCase("update.json", [], [(RESTART_QUESTION, "&No")], "ok",
                                              ["Update fw pass", "Update fw pass"]))
    check(all(row[STATUS_COLUMN][1] == PASS_COLOR for row in seen.table), "both status cells on the pass colour")
    bar = seen.progress
    check(bar["color"] == BLUE and bar["pos"] == bar["max"] == 2, f"the bar full and blue: {bar}")
    check_written(seen, args, ["flash-05-00-0.rom", "flash-08-00-0.rom"])


def case_velt_update_revision(wine, args):
    # Wine lists the controller at bus 8 first: its revision refuses the image.
    seen = update_case(wine, args, UpdateCase("revision.json", [], [("FW not match!!", "OK"),
                                                                      (RESTART_QUESTION, "&No")], "ok",
                                              ["Update fw fail", "Update fw pass"], code=FAILED))
    check_written(seen, args, ["flash-05-00-0.rom"])
    check("flash-08-00-0.rom" not in seen.flashes, "the refused controller's flash untouched")


def case_velt_update_listing(wine, args):
    seen = update_case(wine, args, UpdateCase("listing.json", ["/V"], [("NRV7170L B0\r\nNRV7170 A1\r\n", "OK")], ""))
    check(seen.flashes == {}, "nothing written")


def case_velt_update_reads_fail(wine, args):
    seen = update_case(wine, args, UpdateCase(
        "reads_fail.json", [], [("Read hardware IO fail. Please close the tool and try it again.", "OK")], "close",
        code=FAILED))
    check(seen.flashes == {}, "nothing written")


def sign_of_life_watch(sightings):
    """Waits for velt's window that it is working, then looks at it a few times more while velt works."""
    def watch(wine):
        started = time.monotonic()
        sightings.append(wait_for("the window that velt is working", lambda: wine.window(SIGN_OF_LIFE), 30))
        print(f"ok: seen {time.monotonic() - started:.1f} s after Wine was asked to start velt.exe")
        for _ in range(3):
            time.sleep(0.5)
            if again := wine.window(SIGN_OF_LIFE):
                sightings.append(again)
    return watch


def case_velt_sign_of_life(wine, args):
    sightings = []
    case = UpdateCase("update.json", [], [(RESTART_QUESTION, "&No")], "ok", ["Update fw pass", "Update fw pass"])
    machine = as_wine_holds_it(winemachine.load(MACHINES / case.machine))
    seen, _ = wine_run(wine, args, machine, case, watch=sign_of_life_watch(sightings))
    shown = [c["text"] for c in sightings[0]["controls"] if c["class"] == "Static"]
    check(len(shown) == 2 and shown[0] == SIGN_OF_LIFE_NOTICE, f"the notice not to restart or turn off the PC: {shown}")
    check(shown[1].startswith(("Preparing the card: step ", "Writing the firmware: controller ")),
          f"how far the work is: {shown[1]}")
    check(all(w["answers"] for w in sightings),
          f"the window answered each time it was looked at while velt worked: {[w['answers'] for w in sightings]}")
    check(seen.code == 0, f"velt ends with code 0 (got {seen.code})")
    check(wine.window(SIGN_OF_LIFE) is None, "the window is gone once velt ended")


def log_folder(wine):
    """velt's log folder: the Windows folder's Logs, which a Wine prefix names in lower case."""
    return wine.drive_c() / "windows" / "logs" / "velt"


def logged(wine):
    log = log_folder(wine) / "velt.log"
    return log.read_bytes().decode(errors="replace") if log.exists() else ""


def case_velt_unattended(wine, args):
    """velt.exe /S: nobody answers anything, no window waits, both flashes written, 3010."""
    machine = as_wine_holds_it(winemachine.load(MACHINES / "update.json"))
    folder, description, tools, velt = update_machine(wine, args, machine)
    process = wine.start(velt, ["/S"], cwd=tools, env={"SIMPC_MACHINE": windows_path(description),
                                                       "WINEDLLOVERRIDES": WITH_SETUPAPI_SHIM})
    titles = set()
    deadline = time.monotonic() + 120
    while process.poll() is None and time.monotonic() < deadline:
        titles.update(w["title"] for w in wine.windows())
        time.sleep(0.5)
    code, _, _ = wine.finish(process, 10)
    check(code == RESTART_NEEDED & 0xFF, f"velt /S ends with {RESTART_NEEDED}'s low byte (got {code})")
    check(not titles, f"no window shown: {sorted(titles)}")
    check_written(Seen(flashes=read_flashes(folder / "card")), args, ["flash-05-00-0.rom", "flash-08-00-0.rom"])
    log = logged(wine)
    check(f"exit code {RESTART_NEEDED}\r\n" in log and log.count("outcome: Update fw pass") == 2,
          f"the log says: both passed, exit code 3010 (its end: {log[-400:]!r})")
    check("Reboot now?\" answered No" in log, "the restart question answered No")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")


def case_velt_usage(wine, args):
    """velt.exe /? shows the usage and changes nothing."""
    folder, velt = tools_folder(wine, args.velt)
    process = wine.start(velt, ["/?"], cwd=folder, env=machine_without_controller(wine), debug="-all,+debugstr")
    box = wait_for("the usage", lambda: next((w for w in wine.windows() if any(
        c["class"] == "Static" and c["text"].startswith("velt writes the firmware") for c in w["controls"])), None), 60)
    answer(wine, box, "OK")
    code, _, err = wine.finish(process, 60)
    check(code == 0, f"velt /? ends with code 0 (got {code})")
    made = [str(p) for p in [*wine.drive_c().glob("users/*/Temp/velt"), log_folder(wine)] if p.exists()]
    check(made == [], f"no work folder and no log made: {made}")
    check("CveltDlg::" not in err and "LoadNrvIODriver" not in err, "no step of the start-up taken (debugger lines)")


# ---- A capture of Wine's machine, replayed on the simulated PC ----

# What the capture cannot know (docs/capture.md), taken from the description the prefix was made from.
UNKNOWABLE = ("program", "currentDir", "clock", "files", "links", "card", "pd", "hiddenResources")


def capture_under_wine(wine, args):
    """velt-capture.exe's description of the prefix's machine, with the test-only setupapi.dll as velt
    has it."""
    tools, capture = tools_folder(wine, args.capture)
    written = wine.folder / "captured.json"
    process = wine.start(capture, [windows_path(written)], cwd=tools,
                         env={"WINEDLLOVERRIDES": WITH_SETUPAPI_SHIM})
    code, _, err = wine.finish(process, 60)
    check(code == 0 and written.exists(), f"velt-capture.exe wrote its description (code {code}): {err[-400:]}")
    check("devices: " in err, f"velt-capture.exe summed up each section: {err[-400:]}")
    return json.loads(written.read_text())


def case_capture_replay(wine, args):
    """velt.exe's update under Wine, then a capture of that prefix; the host velt on the capture (with
    what a capture cannot know taken from the description) shows and does what velt.exe did."""
    case = UpdateCase("update.json", [], [(RESTART_QUESTION, "&No")], "ok")
    machine = as_wine_holds_it(winemachine.load(MACHINES / case.machine))
    require_host_velt(args, "replay on")
    seen, _ = wine_run(wine, args, machine, case)
    replay = capture_under_wine(wine, args)
    replay.update({name: machine[name] for name in UNKNOWABLE if name in machine})
    check(len(replay["devices"]) >= len([d for d in machine["devices"] if d["instanceId"].startswith("PCI\\")]),
          f"every PCI function captured: {[d['instanceId'] for d in replay['devices']]}")
    for device in replay["devices"]:
        device["removedByScript"] = False  # Wine's powershell.exe removes nothing
    host = host_run(args, replay, case, Path(tempfile.mkdtemp(prefix="host-", dir=wine.folder)))
    check_agree(seen, host, "velt on the capture of Wine's machine and velt.exe under Wine agree")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    for option in ["--velt", "--velt-nolink", "--pdloader", "--winprobe", "--pd-image", "--screenshot", "--work",
                   "--host-velt", "--velt-image", "--wine-setupapi", "--capture"]:
        parser.add_argument(option, required=True)
    parser.add_argument("--setupapi-shim", help="the test-only setupapi.dll (not built without Wine's own)")
    parser.add_argument("--update-screenshot", help="where the dialog after the update is drawn")
    args = parser.parse_args()
    started = time.monotonic()
    try:
        wine = Wine(args)
    except Skip as reason:
        print("SKIPPED:", reason)
        return SKIP
    try:
        CASES[args.case](wine, args)
    except Skip as reason:
        print("SKIPPED:", reason)
        return SKIP
    except Failure as fault:
        print("FAILED:", fault)
        return 1
    finally:
        wine.close()
    print(f"passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
