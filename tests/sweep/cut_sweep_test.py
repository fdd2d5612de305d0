#!/usr/bin/env python3
"""The cut sweep's own judgement over small fixtures: the answers it gives a second run, what it
calls a flash, and the promises it can find broken, so that a promise no program breaks today is
still seen to be checked."""
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cut_sweep  # noqa: E402
from cut_sweep import DOWNGRADE_QUESTION, Context, Point, corrected_actions, flash_state, judge, pc_state  # noqa: E402
from fault_sweep import Run, Script  # noqa: E402

RESTART = "Update or erase successfully. Reboot now?"
PORT = "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008"
HUB = "system\\currentcontrolset\\enum\\usb\\root_hub30\\5&2a9f6c1&0&0\\device parameters\\wdf"
IMAGE = bytes(range(256)) * 4


def boxes(*texts):
    return Run("velt", Script("t", ""), "", events=[{"ev": "msgbox", "text": t} for t in texts] + [
        {"ev": "dialog", "when": "shown"}, {"ev": "msgbox", "text": DOWNGRADE_QUESTION}])


class Answers(unittest.TestCase):
    def test_downgrade_questions_get_yes_and_the_rest_keep_their_order(self):
        cases = [
            # boxes the run showed, actions it took, the script's other answers, the fix (None: right)
            ((RESTART,), ["no", "ok"], ["no", "ok"], None),
            ((DOWNGRADE_QUESTION, RESTART), ["no", "ok"], ["no", "ok"], ["yes", "no", "ok"]),
            ((DOWNGRADE_QUESTION, DOWNGRADE_QUESTION), ["yes", "no", "ok"], ["no", "ok"], ["yes", "yes", "no", "ok"]),
            # A yes guessed for a question that did not come went to the restart question.
            ((RESTART,), ["yes", "no", "ok"], ["no", "ok"], ["no", "ok"]),
            # No restart question: the script's words go to the dialog, as in the clean run.
            ((), ["no", "ok"], ["no", "ok"], None),
            # A box after the dialog is shown is not the update's: it is left alone.
            ((RESTART,), ["yes"], ["yes"], None),
        ]
        for shown, actions, rest, fixed in cases:
            with self.subTest(shown=shown, actions=actions):
                self.assertEqual(corrected_actions(boxes(*shown), actions, rest), fixed)


class Flash(unittest.TestCase):
    def test_states(self):
        cases = [(None, "old"), (b"", "erased"), (b"\xff" * 300, "erased"), (IMAGE, "whole"),
                 (IMAGE[:512], "part-written"), (IMAGE[:512] + b"\xff" * 600, "part-written"),
                 (IMAGE + b"\xff", "part-written"), (IMAGE[:511] + b"\x00", "other"), (b"\x01" + IMAGE[1:], "other")]
        for data, state in cases:
            with self.subTest(state=state, size=None if data is None else len(data)):
                self.assertEqual(flash_state(data, IMAGE), state)


class Promises(unittest.TestCase):
    """One clean second run on a small root, then each fault put into it, alone."""

    def setUp(self):
        self.folder = self.enterContext(tempfile.TemporaryDirectory())
        self.machine = os.path.join(self.folder, "machine.json")
        with open(self.machine, "w", encoding="utf-8") as f:
            json.dump({"devices": [{"instanceId": PORT, "properties": {"BusNumber": 5}}],
                       "registry": [{"key": HUB, "name": "IdleInWorkingState", "type": "REG_DWORD", "data": 1}],
                       "pd": {"notifierRunning": ["Chimewell_v2.exe"]}}, f)
        self.root = os.path.join(self.folder, "pc")
        self.write("C/Tools/notes.txt", b"the person's")
        self.write("card/flash-05-00-0.rom", IMAGE)
        self.ctx = Context("velt", "", Script("ok", "no,ok", machine=self.machine), "velt ok")
        self.ctx.functions = {PORT.lower(): "6D41 of bus 5"}
        self.ctx.hubs = self.ctx.described_hubs = {HUB: 1}
        self.ctx.hub_names = {HUB: "bus 5 hub"}
        self.ctx.flashes = {"card/flash-05-00-0.rom": IMAGE}
        self.ctx.flash_names = {"card/flash-05-00-0.rom": "bus 5 flash"}
        self.ctx.image = IMAGE
        self.ctx.disk = {"c:\\tools\\notes.txt": b"the person's"}
        self.boot = pc_state(self.ctx, self.root)

    def write(self, relative, data):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def second_run(self, *events, code=0):
        return Run("velt", self.ctx.script, "", code=code, events=list(events), root=self.root)

    def broken(self, run, program="velt"):
        self.ctx.program = program
        return judge(self.ctx, Point(0, -1, "X#1"), self.boot, run)

    def test_a_clean_end_keeps_every_promise(self):
        self.assertEqual(self.broken(self.second_run()), {})

    def test_functions(self):
        device = {"ev": "device", "instanceId": PORT, "result": 0}
        cases = [
            ("removed", [dict(device, op="remove")]),
            ("removed", [dict(device, op="remove"), dict(device, op="reenumerate", instanceId="HTREE\\ROOT\\0")]),
            ("disabled", [dict(device, op="disable")]),
            ("disabled", [dict(device, op="disable"), dict(device, op="enable", result=13)]),
        ]
        for why, events in cases:
            with self.subTest(events=events):
                self.assertIn(why, self.broken(self.second_run(*events)).get("functions", ""))
        back = [dict(device, op="remove"), dict(device, op="reenumerate", instanceId="HTREE\\ROOT\\0", restored=[PORT]),
                dict(device, op="disable"), dict(device, op="enable")]
        self.assertEqual(self.broken(self.second_run(*back)), {})

    def test_a_function_that_boots_disabled_stays_so_without_an_enable(self):
        self.write("registry/hklm.json", json.dumps({"values": [
            {"key": "SYSTEM\\CurrentControlSet\\Enum\\" + PORT + "\\", "name": "ConfigFlags", "type": 4,
             "hex": "01 00 00 00"}]}).encode())
        self.boot = pc_state(self.ctx, self.root)
        broken = self.broken(self.second_run())
        self.assertIn("disabled", broken["functions"])
        self.assertIn("ConfigFlags 1", broken["functions"])

    def test_each_file_promise(self):
        cases = [
            ("C/Windows/Temp/velt/1/nrviodll.dll", b"x", "payload"),
            ("C/Tools/notes.txt", b"changed", "touched"),
            ("C/Windows/new.txt", b"new", "touched"),
            ("card/flash-05-00-0.rom", IMAGE[:512], "flash"),
        ]
        for relative, data, promise in cases:
            with self.subTest(relative=relative):
                self.setUp()
                self.write(relative, data)
                self.assertEqual(list(self.broken(self.second_run())), [promise])

    def test_hub_left_off(self):
        self.write("registry/hklm.json", json.dumps({"values": [
            {"key": HUB.upper() + "\\", "name": "IdleInWorkingState", "type": 4, "hex": "00 00 00 00"}]}).encode())
        self.assertEqual(self.broken(self.second_run()), {"hubs": "bus 5 hub"})

    def test_second_run_that_did_not_end(self):
        for code, how in ((None, "signal 9"), (None, "timeout"), (3, "exit")):
            with self.subTest(how=how, code=code):
                run = self.second_run(code=code)
                run.how = how
                self.assertIn("second-run", self.broken(run))

    def test_notifier(self):
        stop = {"ev": "process", "op": "terminate", "name": "Chimewell_v2.exe", "ok": True}
        via_cmd = {"ev": "process", "op": "start", "ok": True,
                   "cmdline": 'Cmd.exe /C START "" "C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe"'}
        itself = {"ev": "process", "op": "start", "ok": True,
                  "cmdline": '"C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe"'}
        self.ctx.pd_image = None
        self.assertEqual(self.broken(self.second_run(stop, via_cmd), "pdloader").get("notifier"), "stopped")
        self.assertNotIn("notifier", self.broken(self.second_run(stop, via_cmd, itself), "pdloader"))
        self.assertNotIn("notifier", self.broken(self.second_run(), "pdloader"))


class CutPoints(unittest.TestCase):
    def test_each_change_gives_its_call_and_the_one_before(self):
        events = [{"ev": "call", "call": "A", "nth": 1}, {"ev": "call", "call": "B", "nth": 1},
                  {"ev": "file", "op": "write", "ok": True}, {"ev": "call", "call": "C", "nth": 1},
                  {"ev": "file", "op": "delete", "ok": False, "error": 2}, {"ev": "call", "call": "fwUpdate", "nth": 1},
                  {"ev": "io", "call": "fwUpdate", "args": [199, 1024, "0"], "result": 1}]
        points = [p.name for p in cut_sweep.cut_points(Run("velt", Script("t", ""), "", events=events))]
        self.assertEqual(points, ["A#1", "B#1", "C#1", "fwUpdate#1", "fwUpdate#1@0", "fwUpdate#1@512",
                                  "fwUpdate#1@768"])


if __name__ == "__main__":
    unittest.main()
