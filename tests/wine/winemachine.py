#!/usr/bin/env python3
"""A machine description as a Wine prefix holds it, so that one description drives velt both on the
simulated PC and under Wine.

- The devices and registry values go into Wine's registry as a REGEDIT4 file (Wine's `reg import`
  double-encodes the REG_MULTI_SZ values of a "Version 5.00" file): each device's key under
  HKLM\\System\\CurrentControlSet\\Enum with its properties, and each device interface under
  ...\\Control\\DeviceClasses, so that Wine's own SetupAPI lists them.
- The test-only setupapi.dll goes into the prefix's system32, with Wine's own renamed beside it
  (winesetupapi.dll) to serve what the shim forwards; a program started with
  `WINEDLLOVERRIDES=setupapi=n,b` takes it.
- The card is the stand-in IO library's, from the same description (SIMPC_MACHINE).

By hand:  winemachine.py PREFIX DESCRIPTION.json --shim setupapi_shim.dll
then run velt with WINEPREFIX=PREFIX WINEDLLOVERRIDES="setupapi=n,b;winedbg.exe=d"
SIMPC_MACHINE=Z:\\path\\to\\DESCRIPTION.json wine velt.exe
"""
import argparse
import json
import os
import shutil
import subprocess
from pathlib import Path

DEFAULT_MACHINE = Path(__file__).resolve().parents[2] / "platform" / "simpc" / "default_machine.json"
WINE_SETUPAPI_NAME = "winesetupapi.dll"
ENUM = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum"
DEVICE_CLASSES = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\DeviceClasses"
# The description's device properties under their value names; anything else is refused.
PROPERTIES = {"DeviceDesc", "HardwareID", "CompatibleIDs", "Service", "Class", "ClassGUID", "Driver",
              "ConfigFlags", "Mfg", "FriendlyName", "LocationInformation", "BusNumber", "Address"}


def load(path):
    """The description with the default machine's fields where it leaves them out, as the simulated
    PC reads it (a top-level field replaces the default's; inside card and pd, field by field)."""
    machine = json.loads(DEFAULT_MACHINE.read_text())
    described = json.loads(Path(path).read_text())
    for field, value in described.items():
        if field in ("card", "pd") and isinstance(value, dict):
            machine[field] = dict(machine[field], **value)
        else:
            machine[field] = value
    return machine


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def hex_bytes(data):
    return ",".join(f"{b:02x}" for b in data)


def value_line(name, value):
    """One REGEDIT4 value line: a text is REG_SZ, a list of texts REG_MULTI_SZ, a number REG_DWORD."""
    if isinstance(value, bool) or not isinstance(value, (str, list, int)):
        raise ValueError(f"{name}: a text, a list of texts or a number")
    if isinstance(value, str):
        data = quoted(value)
    elif isinstance(value, list):
        data = "hex(7):" + hex_bytes("".join(v + "\0" for v in value).encode("cp1252") + b"\0")
    else:
        data = f"dword:{value:08x}"
    return f"{quoted(name)}={data}"


def registry_value_line(entry):
    kind, data = entry["type"], entry["data"]
    if kind == "REG_DWORD":
        return f"{quoted(entry['name'])}=dword:{data:08x}"
    if kind == "REG_SZ":
        return f"{quoted(entry['name'])}={quoted(data)}"
    if kind == "REG_BINARY":
        return f"{quoted(entry['name'])}=hex:{hex_bytes(bytes.fromhex(data))}"
    raise ValueError(f"registry type {kind}")


def class_guid(properties):
    """The device's setup class: its own ClassGUID, else the one its Driver key is named under."""
    if "ClassGUID" in properties:
        return properties["ClassGUID"]
    driver = properties.get("Driver", "")
    return driver.split("\\")[0] if driver.startswith("{") else None


def device_keys(device):
    instance = device["instanceId"]
    properties = device.get("properties", {})
    unknown = set(properties) - PROPERTIES
    if unknown:
        raise ValueError(f"{instance}: properties Wine's registry is not given: {sorted(unknown)}")
    lines = [f"[{ENUM}\\{instance}]"]
    lines += [value_line(name, value) for name, value in properties.items()]
    guid = class_guid(properties)
    if guid and "ClassGUID" not in properties:
        lines.append(value_line("ClassGUID", guid))
    for interface in device.get("interfaces", []):
        reference = "##?#" + instance.replace("\\", "#") + "#" + interface.lower()
        link = "\\\\?\\" + instance.replace("\\", "#") + "#" + interface.lower()
        lines += ["", f"[{DEVICE_CLASSES}\\{interface.lower()}\\{reference}]",
                  value_line("DeviceInstance", instance),
                  "", f"[{DEVICE_CLASSES}\\{interface.lower()}\\{reference}\\#]",
                  value_line("SymbolicLink", link),
                  "", f"[{DEVICE_CLASSES}\\{interface.lower()}\\{reference}\\#\\Control]",
                  value_line("Linked", 1)]
    return lines


def registry_text(machine):
    """The description's devices (those present) and registry values as a REGEDIT4 file."""
    lines = ["REGEDIT4", ""]
    for device in machine.get("devices", []):
        if device.get("present", True):
            lines += device_keys(device) + [""]
    for entry in machine.get("registry", []):
        lines += [f"[HKEY_LOCAL_MACHINE\\{entry['key'].rstrip(chr(92))}]", registry_value_line(entry), ""]
    return "\r\n".join(lines) + "\r\n"


def prepare(prefix, description, shim, wine_setupapi, env):
    """Puts the description's machine into the prefix (whose wineserver may run)."""
    system32 = Path(prefix) / "drive_c" / "windows" / "system32"
    shutil.copyfile(wine_setupapi, system32 / WINE_SETUPAPI_NAME)
    shutil.copyfile(shim, system32 / "setupapi.dll")
    reg = Path(prefix) / "machine.reg"
    reg.write_bytes(registry_text(load(description)).encode("cp1252"))
    result = subprocess.run(["wine", "regedit", "/S", "Z:" + str(reg.resolve()).replace("/", "\\")],
                            env=dict(env, WINEPREFIX=str(prefix)), capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"regedit: {result.stderr[-300:]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("prefix")
    parser.add_argument("description")
    parser.add_argument("--shim", required=True, help="the built setupapi_shim.dll")
    parser.add_argument("--wine-setupapi", default="/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/setupapi.dll")
    args = parser.parse_args()
    prepare(args.prefix, args.description, args.shim, args.wine_setupapi, dict(os.environ))


if __name__ == "__main__":
    main()
