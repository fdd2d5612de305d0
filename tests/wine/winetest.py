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
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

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
# No Mono or Gecko installers: the programs need neither.
BASE_ENV = {"WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEDEBUG": "-all"}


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
        try:
            result = subprocess.run(["wine", str(self.winprobe), "list"], env=self.env, capture_output=True,
                                    text=True, errors="replace", timeout=30)
        except subprocess.TimeoutExpired:
            return []
        return [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]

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


def payload_left(wine):
    """Files left in velt's work folder (under the Wine user's temp folder)."""
    return sorted(str(p.name) for p in wine.drive_c().glob("users/*/Temp/velt/*"))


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
    check(code == 0, f"the close box ends velt with code 0 (got {code})")
    check(payload_left(wine) == [], f"payload gone: {payload_left(wine)}")


def pd_run(wine, args):
    """pdloader started from a folder of its own, with the stand-in flash tool's PD flash beside
    the prefix. Wine's taskkill rejects /t, so the two notifier-ending commands fail there; no
    notifier runs in the prefix, so pdloader, which looks at no result, goes on as on Windows."""
    folder, pdloader = tools_folder(wine, args.pdloader)
    flash = wine.folder / "pd-flash.bin"
    process = wine.start(pdloader, cwd=folder, env={"SIMPC_PD_FLASH": windows_path(flash)})
    seen = set()
    deadline = time.monotonic() + 120
    while process.poll() is None and time.monotonic() < deadline:
        seen.update(p.name for p in folder.iterdir())
        time.sleep(0.1)
    code, out, err = wine.finish(process, 10)
    seen.update(p.name for p in folder.iterdir())
    return folder, flash, seen, code, out, err


def case_pdloader_flash(wine, args):
    folder, flash, seen, code, out, err = pd_run(wine, args)
    check(set(PD_FILES) <= seen, f"the eight files written: {sorted(seen & set(PD_FILES))}")
    check(out.count("Flintgen PD flash tool (stand-in)") == 2, "flash tool run twice")
    check(": image written" in out and ": flash verified" in out, "PD flash written and verified")
    check(flash.read_bytes() == Path(args.pd_image).read_bytes(), "PD flash holds the carried image")
    check(not any((folder / name).exists() for name in PD_FILES), "the eight files deleted")
    check(code == 0 and err.strip() == "", f"exit code 0, nothing on standard error (got {code}: {err.strip()})")


def case_pdloader_unwritable(wine, args):
    # A link at the last file's name into a folder that is not there: Wine lets root write over a
    # hidden or read-only file, but nothing can be created there. pdloader's look at its names
    # does not see a link whose target is missing, so the write is what fails.
    folder = wine.drive_c() / "Tools"
    folder.mkdir(parents=True)
    (folder / "Flintgen.exe").symlink_to(wine.folder / "no-such-folder" / "Flintgen.exe")
    folder, flash, _, code, out, err = pd_run(wine, args)
    lines = err.strip().splitlines()
    check(len(lines) == 1 and lines[0].startswith("pdloader: abnormal end: Cannot create file \"Flintgen.exe\""),
          f"one abnormal-end line on standard error: {lines}")
    check(code == 3, f"exit code 3 (got {code})")
    check("Flintgen" not in out and not flash.exists(), "flash tool never run")
    check(all((folder / name).is_file() for name in PD_FILES[:7]), "the seven files before it written, and left")


def case_pdloader_foreign_file(wine, args):
    # A file of one of its names is somebody else's: pdloader refuses the folder and touches nothing.
    folder = wine.drive_c() / "Tools"
    folder.mkdir(parents=True)
    (folder / "ucrtbase.dll").write_bytes(b"theirs")
    folder, flash, seen, code, out, err = pd_run(wine, args)
    lines = err.strip().splitlines()
    check(len(lines) == 1 and lines[0].startswith("pdloader: ucrtbase.dll already exists in C:\\Tools\\; run pdloader"),
          f"one refusal line on standard error: {lines}")
    check(code == 4, f"exit code 4 (got {code})")
    check(seen == {"pdloader.exe", "ucrtbase.dll"}, f"nothing written: {sorted(seen)}")
    check((folder / "ucrtbase.dll").read_bytes() == b"theirs", "their file untouched")
    check("Flintgen" not in out and not flash.exists(), "flash tool never run")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    for option in ["--velt", "--velt-nolink", "--pdloader", "--winprobe", "--pd-image", "--screenshot", "--work"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    started = time.monotonic()
    try:
        wine = Wine(args)
    except Skip as reason:
        print("SKIPPED:", reason)
        return SKIP
    try:
        CASES[args.case](wine, args)
    except Failure as fault:
        print("FAILED:", fault)
        return 1
    finally:
        wine.close()
    print(f"passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
