#!/usr/bin/env python3
"""Stand-ins for the files velt carries.

  make_image.py image OUT --layout HEADER [--version HEX] [--family N] [--size N] [--corrupt OFFSET]
                    [--seed TEXT]
      A host-controller firmware image, its fields placed where HEADER (velt's ImageLayout.h) says.
      By default the valid carried one: 409,848 bytes, version bytes 0F 25 07 08 20 00, silicon
      family code 0, and the CRC-32 of the covered bytes to the end stored little-endian. The
      options make the bad images tests need; the CRC is computed after --version and --family,
      and --corrupt flips one byte after that.

  make_image.py placeholder OUT --kind {driver,catalog,tool,runtime}
      A text file that stands where one of the maker's binary files goes.
"""

import argparse
import hashlib
import pathlib
import re
import sys
import zlib

CARRIED_SIZE = 409848
CARRIED_VERSION = "0F2507082000"
LAYOUT_FIELDS = ("kVersionOffset", "kVersionSize", "kFamilyOffset", "kCrcOffset", "kCrcCoveredFrom")

PLACEHOLDERS = {
    "driver": "the maker's PCI filter driver (nrvfilter64.sys)",
    "catalog": "the signed catalog of the maker's filter driver package (nrvfilter64.cat)",
    "tool": "Microsoft's device console tool (devconAMD64.exe)",
    "runtime": "Microsoft's C runtime library (vcruntime140.dll)",
}


def pseudo_random(size, seed):
    """Deterministic filler bytes, the same on every build."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1
    return out[:size]


def read_layout(header):
    """The offsets velt reads, as the header states them: `inline constexpr size_t kName = N;`."""
    found = dict(re.findall(r"constexpr\s+size_t\s+(k\w+)\s*=\s*(\d+)\s*;", header.read_text()))
    missing = [name for name in LAYOUT_FIELDS if name not in found]
    if missing:
        sys.exit(f"make_image.py: {header} does not give {', '.join(missing)}")
    return {name: int(found[name]) for name in LAYOUT_FIELDS}


def put(image, offset, data):
    """Writes what fits of `data` at `offset`."""
    for i, value in enumerate(data):
        if offset + i < len(image):
            image[offset + i] = value


def build_image(layout, size, version, family, corrupt, seed):
    image = pseudo_random(size, seed)
    put(image, layout["kVersionOffset"], version)
    family_offset = layout["kFamilyOffset"]
    if family is not None and family_offset < size:
        image[family_offset] = (image[family_offset] & 0x0F) | (family << 4)
    crc = zlib.crc32(bytes(image[layout["kCrcCoveredFrom"]:])) & 0xFFFFFFFF
    put(image, layout["kCrcOffset"], crc.to_bytes(4, "little"))
    if corrupt is not None:
        if not 0 <= corrupt < size:
            sys.exit(f"make_image.py: --corrupt {corrupt} lies outside an image of {size} bytes")
        image[corrupt] ^= 0xFF
    return bytes(image)


def placeholder_text(kind, name):
    return (f"PLACEHOLDER for {PLACEHOLDERS[kind]}.\r\n"
            f"This is not the real {name}: the build carries it in velt's payload in place of the\r\n"
            f"maker's file. Set VELT_MAKER_PAYLOAD_DIR to a folder with the real files to carry them.\r\n")


def version_bytes(text):
    try:
        return bytes.fromhex(text.replace(" ", ""))
    except ValueError:
        raise argparse.ArgumentTypeError("the version is bytes of hex, such as 0F2507082000") from None


def family_code(text):
    value = int(text, 0)
    if not 0 <= value <= 15:
        raise argparse.ArgumentTypeError("the family code is 0 to 15")
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)

    image = commands.add_parser("image")
    image.add_argument("out", type=pathlib.Path)
    image.add_argument("--layout", type=pathlib.Path, required=True)
    image.add_argument("--version", type=version_bytes, default=version_bytes(CARRIED_VERSION))
    image.add_argument("--family", type=family_code)
    image.add_argument("--size", type=lambda text: int(text, 0), default=CARRIED_SIZE)
    image.add_argument("--corrupt", type=lambda text: int(text, 0))
    image.add_argument("--seed", default="NRVXu717FW")

    placeholder = commands.add_parser("placeholder")
    placeholder.add_argument("out", type=pathlib.Path)
    placeholder.add_argument("--kind", choices=sorted(PLACEHOLDERS), required=True)

    args = parser.parse_args()
    args.out.parent.mkdir(parents=True, exist_ok=True)
    if args.command == "image":
        if args.size < 0:
            parser.error("the size cannot be negative")
        layout = read_layout(args.layout)
        if len(args.version) != layout["kVersionSize"]:
            parser.error(f"the version is {layout['kVersionSize']} bytes of hex, such as {CARRIED_VERSION}")
        args.out.write_bytes(build_image(layout, args.size, args.version, args.family, args.corrupt, args.seed))
    else:
        args.out.write_bytes(placeholder_text(args.kind, args.out.name).encode("ascii"))


if __name__ == "__main__":
    main()
