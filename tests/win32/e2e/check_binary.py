#!/usr/bin/env python3
"""Checks the file properties of FENWARTH.SCR that the platforms of its era
need, with objdump: a PE32 image for i386, the GUI subsystem at version 4.0,
imports from the system's own DLLs only, and no SSE instruction anywhere.

    check_binary.py FENWARTH.SCR [--objdump PROGRAM]

Prints every property with what it got and what it wants; exit status 1 when
one is wrong, 2 for bad arguments.
"""
import argparse
import os
import re
import subprocess
import sys

ALLOWED_IMPORTS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL"}
SIZE_AIM = 64 * 1024  # bytes; reported, not enforced


def objdump(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, check=True).stdout


def header_field(dump, name):
    match = re.search(rf"^{name}\s+(\S+)", dump, re.MULTILINE)
    return match.group(1) if match else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scr")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    options = parser.parse_args()
    if not os.path.isfile(options.scr):
        print(f"check_binary: no file {options.scr}", file=sys.stderr)
        return 2

    headers = objdump(options.objdump, "-p", options.scr)
    imports = sorted({m.upper() for m in re.findall(r"DLL Name: (\S+)", headers)})
    code = objdump(options.objdump, "-d", options.scr)
    sse = [line.strip() for line in code.splitlines() if "%xmm" in line]

    checks = [
        ("file format", re.search(r"file format (\S+)", headers).group(1), "pei-i386"),
        ("optional header magic", header_field(headers, "Magic"), "010b"),
        ("subsystem", header_field(headers, "Subsystem"), "00000002"),
        ("subsystem version", f"{header_field(headers, 'MajorSubsystemVersion')}."
                              f"{header_field(headers, 'MinorSubsystemVersion')}", "4.0"),
        ("imports outside the system's DLLs", [i for i in imports if i not in ALLOWED_IMPORTS], []),
        ("instructions using SSE registers", sse[:5], []),
    ]
    failed = 0
    for name, got, wanted in checks:
        ok = got == wanted
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: got {got!r}, wanted {wanted!r}")
    size = os.path.getsize(options.scr)
    print(f"info imports: {', '.join(imports)}")
    print(f"info size: {size} bytes ({size / 1024:.1f} KiB; aim at most {SIZE_AIM // 1024} KiB)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
