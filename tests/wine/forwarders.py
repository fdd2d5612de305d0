#!/usr/bin/env python3
"""Writes the module definition of the test-only setupapi.dll: the functions the shim supplies,
and every other export of Wine's own setupapi.dll forwarded to that DLL under its new name.

usage: forwarders.py WINE_SETUPAPI_DLL RENAMED_MODULE OUT.def NAME...
"""
import struct
import sys
from pathlib import Path


def export_names(image):
    """The names in a PE file's export directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections_count, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    export_rva = struct.unpack_from("<I", image, directories)[0]
    sections = [struct.unpack_from("<8xIIII", image, optional + optional_size + 40 * i)
                for i in range(sections_count)]

    def offset(rva):
        for virtual_size, virtual_address, raw_size, raw_offset in sections:
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return rva - virtual_address + raw_offset
        raise ValueError(f"address {rva:#x} outside the file")

    directory = offset(export_rva)
    names_count, names_rva = struct.unpack_from("<24xI4xI", image, directory)
    names = offset(names_rva)
    result = []
    for i in range(names_count):
        start = offset(struct.unpack_from("<I", image, names + 4 * i)[0])
        result.append(image[start:image.index(b"\0", start)].decode("ascii"))
    return result


def main():
    wine_dll, renamed, out, *supplied = sys.argv[1:]
    module = Path(renamed).stem
    lines = ["LIBRARY setupapi.dll", "EXPORTS"]
    for name in export_names(Path(wine_dll).read_bytes()):
        lines.append(f"  {name}" if name in supplied else f"  {name} = {module}.{name}")
    text = "\n".join(lines) + "\n"
    target = Path(out)
    if not target.exists() or target.read_text() != text:
        target.write_text(text)


if __name__ == "__main__":
    main()
