#!/usr/bin/env python3
"""Checks the file properties of a saver file, FENWARTH.SCR or FENFLOW.SCR,
that the platforms of its era need, with objdump: a PE32 image for i386, the
GUI subsystem at version 4.0, exactly the imports docs/windows.md lists (the
system's own DLLs, no wide-character function; FENFLOW.SCR's are FENWARTH.SCR's
and the two its flow adds), no thread-local storage, no static constructor,
at most its size (23,552 bytes for FENWARTH.SCR, 24 KiB for FENFLOW.SCR), and
no instruction that the original Pentium lacks anywhere in its code.

    check_binary.py FILE.SCR --symbols FILE-symbols.SCR [--objdump PROGRAM]

The symbols file is the same link before stripping; it names the function of
each instruction found and shows the constructor list. Prints every property
with what it got and what it wants; exit status 1 when one is wrong, 2 for bad
arguments.
"""
import argparse
import bisect
import os
import re
import subprocess
import sys

# Every function the saver imports. Anything else is either a new need (add it
# here and to docs/windows.md, with the oldest system that has it) or something the
# compiler or a library brought in unasked.
EXPECTED_IMPORTS = {
    "ADVAPI32.DLL": {"RegCloseKey", "RegOpenKeyA", "RegQueryValueExA"},
    "GDI32.DLL": {
        "AnimatePalette", "BitBlt", "CombineRgn", "CreateCompatibleBitmap", "CreateCompatibleDC", "CreatePalette",
        "CreateRectRgnIndirect", "DeleteDC", "DeleteObject", "FillRgn", "GdiFlush", "GetDeviceCaps",
        "GetStockObject", "GetSystemPaletteEntries", "RealizePalette", "SelectObject", "SelectPalette", "SetPixelV",
        "SetSystemPaletteUse",
    },
    "KERNEL32.DLL": {
        "CloseHandle", "CreateEventA", "CreateThread", "EnterCriticalSection", "EnumResourceLanguagesA",
        "ExitProcess", "FindResourceExA", "FreeLibrary", "GetCommandLineA", "GetModuleHandleA",
        "GetProcAddress", "GetSystemDirectoryA", "GetTickCount", "GetUserDefaultLangID",
        "InitializeCriticalSection", "LeaveCriticalSection", "LoadLibraryExA", "LoadResource",
        "LocalAlloc", "LockResource", "ResetEvent", "SetEvent", "SetThreadPriority", "Sleep",
        "TlsAlloc", "TlsGetValue", "TlsSetValue", "UnhandledExceptionFilter", "WaitForSingleObject",
        "lstrlenA",
    },
    "USER32.DLL": {
        "BeginPaint", "ClientToScreen", "CreateWindowExA", "DefWindowProcA", "DialogBoxIndirectParamA",
        "DispatchMessageA", "EndDialog", "EndPaint", "FillRect", "FindWindowA", "GetClientRect", "GetCursorPos",
        "GetDC", "GetDCEx", "GetForegroundWindow",
        "GetMessageA", "GetParent", "GetSysColor", "GetSystemMetrics", "IsWindow", "LoadIconA",
        "MessageBeep", "PeekMessageA", "PostMessageA", "PostQuitMessage", "RegisterClassA", "ReleaseDC",
        "SendMessageA", "SendMessageTimeoutA", "SetCursor", "SetForegroundWindow", "SetSysColors",
        "SystemParametersInfoA", "TranslateMessage", "UnregisterClassA", "ValidateRect",
    },
}
# What FENFLOW.SCR's flow adds: its back buffers, whose pixels it colours
# itself, and the timer of its cycling steps.
FLOW_IMPORTS = {
    "GDI32.DLL": {"CreateDIBSection"},
    "USER32.DLL": {"SetTimer"},
}
# Each file by its name: its imports and the most bytes it may have.
FILES = {
    "FENWARTH.SCR": (EXPECTED_IMPORTS, 23 * 1024),
    "FENFLOW.SCR": ({dll: functions | FLOW_IMPORTS.get(dll, set()) for dll, functions in EXPECTED_IMPORTS.items()},
                    24 * 1024),
}

# Instructions the original Pentium (P5, without MMX) does not run, by what
# brought them; matched on objdump's AT&T mnemonics. The x87 compares fcom and
# fucom are the 8087's; their i forms, which set the flags, are the Pentium Pro's.
LATER_MNEMONICS = [
    (re.compile(r"^(cmov\w+|fcmov\w+|f(u)?comip?|nop[wl]|ud2)$"), "Pentium Pro"),
    (re.compile(r"^emms$"), "MMX"),
    (re.compile(r"^(sysenter|sysexit|fxsave|fxrstor)$"), "Pentium II"),
    (re.compile(r"^(ldmxcsr|stmxcsr|[lsm]fence|prefetch\w*|movnti|maskmovq|pshufw|clflush\w*)$"), "SSE"),
    (re.compile(r"^(fisttp\w*|monitor|mwait)$"), "SSE3"),
    (re.compile(r"^(popcnt|lzcnt|tzcnt|movbe|crc32\w*|rdrand|rdseed|rdtscp|xgetbv|xsave\w*|xrstor\w*"
                r"|endbr(32|64)|cmpxchg16b)$"), "a later processor"),
]
LATER_REGISTERS = [
    (re.compile(r"%mm\d"), "MMX"),
    (re.compile(r"%[xyz]mm\d"), "SSE"),
]
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(\S+)\s*(.*)$")
# Data that the linker lays into the code section: the constructor and
# destructor lists, each -1, the entries, 0.
CODE_DATA_SYMBOLS = ("___CTOR_LIST__", "___DTOR_LIST__")


def objdump(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, check=True).stdout


def header_field(dump, name):
    match = re.search(rf"^{name}\s+(\S+)", dump, re.MULTILINE)
    return match.group(1) if match else None


def imports_of(headers):
    """{DLL: {function}} from the import tables of objdump -p."""
    imports = {}
    current = None
    for line in headers.splitlines():
        dll = re.match(r"\s*DLL Name: (\S+)", line)
        if dll:
            current = imports.setdefault(dll.group(1).upper(), set())
            continue
        entry = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if current is not None and entry:
            current.add(entry.group(1))
        elif not line.strip():
            current = None
    return imports


def import_differences(got, expected):
    differences = []
    for dll in sorted(set(got) | set(expected)):
        have, want = got.get(dll, set()), expected.get(dll, set())
        differences += [f"unexpected {dll}!{name}" for name in sorted(have - want)]
        differences += [f"missing {dll}!{name}" for name in sorted(want - have)]
    return differences


class Symbols:
    """Function names by address, from the unstripped link."""

    def __init__(self, program, path):
        self.starts, self.names, self.by_name = [], [], {}
        for line in objdump(program, "-t", path).splitlines():
            match = re.search(r"\(sec\s+1\).*\(nx 0\) 0x([0-9a-f]+) (\S+)$", line)
            if match and not match.group(2).startswith("."):
                self.by_name[match.group(2)] = int(match.group(1), 16)
        self.image_base = int(header_field(objdump(program, "-p", path), "ImageBase"), 16)
        self.text_base = int(re.search(r"\.text\s+\S+\s+([0-9a-f]+)", objdump(program, "-h", path)).group(1), 16)
        for name, offset in sorted(self.by_name.items(), key=lambda item: item[1]):
            self.starts.append(self.text_base + offset)
            self.names.append(name)

    def address(self, name):
        offset = self.by_name.get(name)
        return None if offset is None else self.text_base + offset

    def function_at(self, address):
        i = bisect.bisect_right(self.starts, address) - 1
        return self.names[i] if i >= 0 else "?"


def static_constructors(program, symbols_path, symbols):
    """The functions in the constructor list (between its -1 and its closing 0),
    which nothing would run: the start-up of our own has no such duty."""
    start, stop = symbols.address("___CTOR_LIST__"), symbols.address("___DTOR_LIST__")
    if start is None or stop is None:
        return None
    dump = objdump(program, "-s", "-j", ".text", f"--start-address={start:#x}", f"--stop-address={stop:#x}",
                   symbols_path)
    # Each line: address, up to four groups of hex bytes in 35 columns, the text.
    data = "".join(match.group(2).replace(" ", "") for match in
                   (re.match(r"^ ([0-9a-f]+) (.{35})", line) for line in dump.splitlines()) if match)
    raw = bytes.fromhex(data)
    words = [int.from_bytes(raw[i:i + 4], "little") for i in range(0, len(raw) - 3, 4)]
    return [f"{word:#x} {symbols.function_at(word)}" for word in words if word not in (0, 0xFFFFFFFF)]


def later_instructions(code, symbols):
    """Each instruction the original Pentium lacks, as 'address function: text (processor)'."""
    skip = []
    for name in CODE_DATA_SYMBOLS:
        start = symbols.address(name)
        if start is not None:
            skip.append((start, start + 8))
    found = []
    for line in code.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        address, mnemonic, operands = int(match.group(1), 16), match.group(2), match.group(3)
        if any(low <= address < high for low, high in skip):
            continue
        why = next((p for pattern, p in LATER_MNEMONICS if pattern.match(mnemonic)), None)
        why = why or next((p for pattern, p in LATER_REGISTERS if pattern.search(operands)), None)
        if mnemonic == "(bad)":
            why = "not an instruction"
        if why:
            found.append(f"{address:#x} {symbols.function_at(address)}: {mnemonic} {operands}".rstrip()
                         + f" ({why})")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scr")
    parser.add_argument("--symbols", required=True)
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    options = parser.parse_args()
    for path in (options.scr, options.symbols):
        if not os.path.isfile(path):
            print(f"check_binary: no file {path}", file=sys.stderr)
            return 2
    name = os.path.basename(options.scr).upper()
    if name not in FILES:
        print(f"check_binary: {options.scr} is none of {', '.join(FILES)}", file=sys.stderr)
        return 2
    expected_imports, size_limit = FILES[name]

    headers = objdump(options.objdump, "-p", options.scr)
    imports = imports_of(headers)
    symbols = Symbols(options.objdump, options.symbols)
    # Every executable section of the shipped file, disassembled.
    code = objdump(options.objdump, "-d", options.scr)
    tls = re.search(r"^Entry 9 (\S+) (\S+)", headers, re.MULTILINE)
    size = os.path.getsize(options.scr)

    checks = [
        ("file format", re.search(r"file format (\S+)", headers).group(1), "pei-i386"),
        ("optional header magic", header_field(headers, "Magic"), "010b"),
        ("subsystem", header_field(headers, "Subsystem"), "00000002"),
        ("subsystem version", f"{header_field(headers, 'MajorSubsystemVersion')}."
                              f"{header_field(headers, 'MinorSubsystemVersion')}", "4.0"),
        ("imports against docs/windows.md's list", import_differences(imports, expected_imports), []),
        ("thread-local storage directory", tls.groups() if tls else None, ("00000000", "00000000")),
        ("static constructors", static_constructors(options.objdump, options.symbols, symbols), []),
        ("instructions the original Pentium lacks", later_instructions(code, symbols), []),
        (f"at most {size_limit:,} bytes", size <= size_limit, True),
    ]
    failed = 0
    for name, got, wanted in checks:
        ok = got == wanted
        failed += not ok
        if not ok and isinstance(got, list) and got:
            print(f"FAIL {name}: wanted {wanted!r}, got:")
            for item in got:
                print(f"     {item}")
        else:
            print(f"{'ok  ' if ok else 'FAIL'} {name}: got {got!r}, wanted {wanted!r}")
    print(f"info imports: {', '.join(sorted(imports))}; "
          f"{sum(len(functions) for functions in imports.values())} functions")
    print(f"info size: {size} bytes ({size / 1024:.1f} KiB; at most {size_limit:,})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
