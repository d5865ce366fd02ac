#!/usr/bin/env python3
"""Checks that a build of the Debian package took from the system only what
its source package declares: every system file its build folders name (the
compilers CMake chose, the Makefiles' and Ninja's commands, the compilers'
lists of the headers each object read) belongs to an installed package that Build-Depends,
build-essential or an essential package brings in, directly or through the
dependencies of those. A file in no package (under /usr/local, say) or in a
package outside them fails, as it would on a machine with only those
installed.

    build_depends.py CONTROL BUILD_DIR...

Prints each file at fault with its package; exit status 0 when none is, 1
otherwise, 2 for bad arguments.
"""
import glob
import os
import re
import subprocess
import sys

# Absolute paths of the system as build files write them (a ; or a quote ends one).
SYSTEM_PATH = re.compile(r"(?<![\w./-])(/(?:usr|opt|lib|bin)/[^\s;\"'()<>:,=]+)")
# The files that say what the build ran and read: CMake's cache also lists what
# a module found and nothing used (every library FindX11 knows), so only the
# compilers it chose are taken from CMake's own records.
BUILD_FILES = ("*.make", "*.d", "link.txt", "build.ninja", "rules.ninja", "CMake*Compiler.cmake")


def build_depends(control):
    """The names in the Build-Depends field, without versions or alternatives' ors."""
    with open(control, encoding="utf-8") as f:
        text = f.read()
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", text, re.MULTILINE).group(1)
    return {re.sub(r"[(\[<].*", "", alternative).strip()
            for relation in field.split(",") for alternative in relation.split("|") if alternative.strip()}


def installed_packages():
    """{package: (essential, [[alternative names] per relation], [provided names])} of the installed."""
    shown = subprocess.run(["dpkg-query", "-W", "-f",
                            "${db:Status-Abbrev}\t${Package}\t${Essential}\t${Pre-Depends}, ${Depends}\t${Provides}\n"],
                           capture_output=True, text=True, check=True).stdout
    packages = {}
    for line in shown.splitlines():
        status, name, essential, depends, provides = line.split("\t")
        if not status.startswith("ii"):
            continue
        relations = [[re.sub(r"[ (:].*", "", a.strip()) for a in r.split("|")] for r in depends.split(",") if r.strip()]
        packages[name] = (essential == "yes", relations, [re.sub(r"[ (:].*", "", p.strip())
                                                          for p in provides.split(",") if p.strip()])
    return packages


def closure(roots, packages):
    """The installed packages that roots and the essential ones bring in."""
    providers = {}
    for name, (_, _, provides) in packages.items():
        for provided in [name] + provides:
            providers.setdefault(provided, set()).add(name)
    wanted = set(roots) | {name for name, (essential, _, _) in packages.items() if essential}
    reached = set()
    while wanted:
        name = wanted.pop()
        for package in providers.get(name, ()):
            if package not in reached:
                reached.add(package)
                wanted.update(a for relation in packages[package][1] for a in relation)
    return reached


def file_owners():
    """{path: packages} from dpkg's lists of installed files."""
    owners = {}
    for listing in glob.glob("/var/lib/dpkg/info/*.list"):
        package = os.path.basename(listing)[:-len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as f:
            for path in f.read().splitlines():
                owners.setdefault(path, set()).add(package)
    return owners


def named_paths(build_dir):
    """The system files the build folder's files name, and the headers Ninja recorded."""
    texts = []
    for pattern in BUILD_FILES:
        for path in glob.glob(os.path.join(build_dir, "**", pattern), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as f:
                texts.append(f.read())
    if os.path.exists(os.path.join(build_dir, "build.ninja")):
        texts.append(subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], capture_output=True, text=True).stdout)
    return {path.rstrip(".") for text in texts for path in SYSTEM_PATH.findall(text)}


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(sys.argv) < 3:
        print("build_depends.py: want CONTROL and at least one BUILD_DIR (build_depends.py --help)", file=sys.stderr)
        return 2
    packages = installed_packages()
    allowed = closure(build_depends(sys.argv[1]) | {"build-essential"}, packages)
    owners = file_owners()
    faults = {}
    paths = set()
    for build_dir in sys.argv[2:]:
        paths |= named_paths(build_dir)
    for path in sorted(paths):
        if not os.path.isfile(path):
            continue
        found = set()
        for name in {path, os.path.realpath(path)}:
            # With /bin a link to /usr/bin, dpkg may list either name.
            alias = name[4:] if name.startswith(("/usr/bin/", "/usr/sbin/", "/usr/lib/")) else "/usr" + name
            found |= owners.get(name, set()) | owners.get(alias, set())
        if not found:
            faults.setdefault("no package", path)
        elif not found & allowed:
            faults.setdefault(" or ".join(sorted(found)), path)
    for package, path in sorted(faults.items()):
        print("build_depends.py: the build read %s, of %s, which Build-Depends does not bring" % (path, package))
    print("build_depends.py: %d system files named, %s" % (len(paths), "%d packages at fault" % len(faults)
                                                            if faults else "each from a declared package"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
