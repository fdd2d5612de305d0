#!/usr/bin/env python3
"""Compares the scenario transcripts two builds kept (SCENARIO_TRANSCRIPTS=DIR ctest ... or
scenario_tests), file by file, with the source line numbers in trace lines and the sizes of the stand-ins the
programs carry blanked, so that a change that moves code but keeps behaviour shows no difference.

    SCENARIO_TRANSCRIPTS=/tmp/before build/host/tests/scenario_tests
    ... change, build ...
    SCENARIO_TRANSCRIPTS=/tmp/after build/host/tests/scenario_tests
    scripts/compare-transcripts.py /tmp/before /tmp/after
"""
import difflib
import os
import re
import sys

# Trace lines begin "\r\nRoutine:LINE: " (velt's "\r\n%s:%d: "); the line moves with the code.
LINE_NUMBER = re.compile(r"(\\r\\n[\w:~]+?):\d+:")
# The stand-ins in the payloads (the IO library, the PD flash tool) are build products: their sizes
# change with their code.
LIBRARY_SIZE = re.compile(r'((?:nrviodll\.dll|Flintgen\.exe)","size":)\d+')


def lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [LIBRARY_SIZE.sub(r"\1N", LINE_NUMBER.sub(r"\1:N:", line)) for line in f]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    before, after = sys.argv[1:]
    names_before, names_after = set(os.listdir(before)), set(os.listdir(after))
    differ = 0
    for name in sorted(names_before ^ names_after):
        print(f"only in {'before' if name in names_before else 'after'}: {name}")
        differ += 1
    for name in sorted(names_before & names_after):
        a, b = lines(os.path.join(before, name)), lines(os.path.join(after, name))
        if a != b:
            differ += 1
            print(f"differs: {name}")
            sys.stdout.writelines(list(difflib.unified_diff(a, b, "before", "after", n=1))[:40])
    print(f"{len(names_before & names_after)} transcripts compared, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
