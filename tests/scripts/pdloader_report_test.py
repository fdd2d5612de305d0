#!/usr/bin/env python3
"""scripts/pdloader_report.py over real runs of pdloader on the simulated PC.

    pdloader_report_test.py PDLOADER
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP / "scripts"))
import pdloader_report  # noqa: E402

PDLOADER = None


class Report(unittest.TestCase):
    def run_pdloader(self, machine):
        work = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (work / "machine.json").write_text(json.dumps(machine))
        env = dict(os.environ, SIMPC_MACHINE=str(work / "machine.json"), SIMPC_ROOT=str(work / "root"),
                   SIMPC_TRANSCRIPT=str(work / "run.jsonl"), SIMPC_DRAW="0")
        for name in ("SIMPC_SCRIPT", "SIMPC_FAULTS"):
            env.pop(name, None)
        subprocess.run([PDLOADER], env=env, capture_output=True, timeout=120, check=False)
        image = Path(PDLOADER).parent / "payload" / "Orvik_QT5530_PD.bin"
        return pdloader_report.report(work / "run.jsonl", work / "root", image).splitlines()

    def test_default_machine_flash_written_and_verified(self):
        lines = self.run_pdloader({})
        self.assertIn("  ended Chimewell_v2.exe (pid 5404)", lines)
        self.assertIn('  started "C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe"', lines)
        files = [line for line in lines if line.startswith("  C:\\Windows\\Temp\\pdloader\\1\\")]
        self.assertEqual(len(files), 8, lines)
        self.assertTrue(all(line.endswith("written, deleted") for line in files), files)
        self.assertIn("  Flintgen.exe 0x40 1 Orvik_QT5530_PD.bin W: exit code 0, "
                      "\"PD controller at 0x40, port 1: image written, CRC-32 82859A23\"", lines)
        self.assertIn("  Flintgen.exe 0x4C 0 V: exit code 0, "
                      "\"PD controller at 0x4C, port 0: flash verified, CRC-32 82859A23\"", lines)
        self.assertIn("PD flash: holds the carried image Orvik_QT5530_PD.bin (262144 bytes, CRC-32 82859A23): "
                      "written and verified", lines)
        self.assertEqual(lines[-1], "Exit code: 0")

    def test_controller_that_does_not_answer(self):
        lines = self.run_pdloader({"pd": {"flashToolResult": 5}})
        self.assertIn("  Flintgen.exe 0x40 1 Orvik_QT5530_PD.bin W: exit code 5, "
                      "\"Flintgen: PD controller at 0x40, port 1 does not answer\"", lines)
        self.assertIn("PD flash: empty (the controller's flash was never written)", lines)
        self.assertEqual(lines[-1], "Exit code: 0")

    def test_no_folder_of_its_own(self):
        lines = self.run_pdloader({"files": [{"path": "C:\\Windows\\Temp\\pdloader\\"}]})
        self.assertIn("Flash tool runs:", lines)
        self.assertEqual(lines[lines.index("Flash tool runs:") + 1], "  none")
        self.assertTrue(any("mkdir FAILED (error 183)" in line for line in lines), lines)
        self.assertIn("PD flash: empty (the controller's flash was never written)", lines)
        self.assertEqual(lines[-1], "Exit code: 4")


if __name__ == "__main__":
    PDLOADER = sys.argv.pop(1)
    unittest.main()
