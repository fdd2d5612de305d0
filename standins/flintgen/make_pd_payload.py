#!/usr/bin/env python3
"""Stand-ins for the files pdloader carries beside the flash tool.

  make_pd_payload.py FOLDER NAME...

Writes the named files into FOLDER:
  Orvik_QT5530_PD.bin   a PD firmware image of 262,144 bytes (the controller's flash size):
                        a short header, then bytes that are the same on every build
  dummyByte.ini         the single character 0
  PDcheck.ini           six lines 0 0 0 1 0 0, CR LF between them and none after the last
  msvcp140.dll, ucrtbase.dll, vccorlib140.dll, vcruntime140.dll
                        text placeholders for Microsoft's runtime DLLs, which the stand-in tool
                        does not import
"""

import pathlib
import random
import sys

IMAGE_SIZE = 262144
RUNTIMES = {
    "msvcp140.dll": "Microsoft's C++ standard library runtime",
    "ucrtbase.dll": "Microsoft's universal C runtime",
    "vccorlib140.dll": "Microsoft's C++ runtime for Windows Runtime components",
    "vcruntime140.dll": "Microsoft's C++ compiler runtime",
}


def pd_image():
    header = b"QT5530 PD firmware image, stand-in built for pdloader\0"
    filler = random.Random("Orvik_QT5530_PD").randbytes(IMAGE_SIZE - len(header))
    return header + filler


def runtime_placeholder(name):
    return (f"PLACEHOLDER for {RUNTIMES[name]} ({name}).\r\n"
            f"This file is not {name}: the build carries it in pdloader's payload in place of the\r\n"
            f"maker's file. Set PDLOADER_MAKER_PAYLOAD_DIR to carry the real one.\r\n").encode("ascii")


def content(name):
    if name == "Orvik_QT5530_PD.bin":
        return pd_image()
    if name == "dummyByte.ini":
        return b"0"
    if name == "PDcheck.ini":
        return b"\r\n".join(b"%d" % flag for flag in (0, 0, 0, 1, 0, 0))
    if name in RUNTIMES:
        return runtime_placeholder(name)
    sys.exit(f"make_pd_payload.py: no stand-in for {name}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name in sys.argv[2:]:
        (folder / name).write_bytes(content(name))


if __name__ == "__main__":
    main()
