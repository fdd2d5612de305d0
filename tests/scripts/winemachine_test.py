#!/usr/bin/env python3
"""tests/wine/winemachine.py: a machine description as the REGEDIT4 file Wine's registry takes."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
import winemachine  # noqa: E402

HUB_CLASS = "{F18A0E88-C30C-11D0-8815-00A0C906BED8}"


def machine(*devices, registry=()):
    return {"devices": list(devices), "registry": list(registry)}


class RegistryText(unittest.TestCase):
    def test_values_by_type(self):
        text = winemachine.registry_text(machine({
            "instanceId": "PCI\\VEN_1E7C&DEV_6D41\\4&2B5C0F3&0&0008",
            "properties": {"DeviceDesc": 'A "quoted" \\ name', "HardwareID": ["A", "B\\C"], "BusNumber": 5,
                           "Address": 0x170000, "Driver": "{4d36e97d-e325-11ce-bfc1-08002be10318}\\0012"}}))
        lines = text.split("\r\n")
        self.assertEqual(lines[0], "REGEDIT4")
        self.assertIn("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\PCI\\VEN_1E7C&DEV_6D41\\4&2B5C0F3&0&0008]",
                      lines)
        self.assertIn('"DeviceDesc"="A \\"quoted\\" \\\\ name"', lines)
        # REG_MULTI_SZ: each text ends with a NUL, and one more ends the list.
        self.assertIn('"HardwareID"=hex(7):41,00,42,5c,43,00,00', lines)
        self.assertIn('"BusNumber"=dword:00000005', lines)
        self.assertIn('"Address"=dword:00170000', lines)
        self.assertIn('"ClassGUID"="{4d36e97d-e325-11ce-bfc1-08002be10318}"', lines)

    def test_interface_and_registry_values(self):
        text = winemachine.registry_text(machine(
            {"instanceId": "USB\\ROOT_HUB30\\5&2A9F6C1&0&0", "interfaces": [HUB_CLASS]},
            registry=[{"key": "SYSTEM\\X\\WDF\\", "name": "IdleInWorkingState", "type": "REG_DWORD", "data": 1},
                      {"key": "SYSTEM\\X", "name": "Blob", "type": "REG_BINARY", "data": "01 FF"}]))
        reference = ("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\"
                     "{f18a0e88-c30c-11d0-8815-00a0c906bed8}\\##?#USB#ROOT_HUB30#5&2A9F6C1&0&0#"
                     "{f18a0e88-c30c-11d0-8815-00a0c906bed8}")
        for line in (f"[{reference}]", '"DeviceInstance"="USB\\\\ROOT_HUB30\\\\5&2A9F6C1&0&0"',
                     f"[{reference}\\#]", f"[{reference}\\#\\Control]", '"Linked"=dword:00000001',
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\X\\WDF]", '"IdleInWorkingState"=dword:00000001',
                     '"Blob"=hex:01,ff'):
            self.assertIn(line, text.split("\r\n"))

    def test_absent_device_left_out(self):
        text = winemachine.registry_text(machine({"instanceId": "PCI\\GONE\\1", "present": False}))
        self.assertNotIn("GONE", text)

    def test_refused(self):
        for device in ({"instanceId": "PCI\\X\\1", "properties": {"Unknown": "x"}},
                       {"instanceId": "PCI\\X\\1", "properties": {"BusNumber": True}},
                       {"instanceId": "PCI\\X\\1", "properties": {"DeviceDesc": {"nested": 1}}}):
            with self.subTest(device=device), self.assertRaises(ValueError):
                winemachine.registry_text(machine(device))


class Load(unittest.TestCase):
    def test_default_fields_filled_in(self):
        work = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (work / "m.json").write_text('{"card": {"controllers": []}, "registry": []}')
        loaded = winemachine.load(work / "m.json")
        self.assertEqual(loaded["card"]["controllers"], [])
        self.assertIn("loadDriverResults", loaded["card"])  # the default's, beside the described field
        self.assertEqual(loaded["registry"], [])
        self.assertTrue(any(d["instanceId"].startswith("PCI\\VEN_1E7C") for d in loaded["devices"]))


if __name__ == "__main__":
    unittest.main()
