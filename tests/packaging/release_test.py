#!/usr/bin/env python3
"""The released files as tools/release wrote them, read as a user and a Debian
packager would: the source tarball (the commit's tree with its RELEASE, names
sorted, owner root, every time the release's), the Debian source package made
of it, the package built from that (its files and link, its fields and
dependencies, stripped programs that answer), the zip and the bare saver files,
the checksums and the build's record. Run by tools/release --check (lintian is
tools/release's own).

    release_test.py DIST VERSION
"""
import hashlib
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

from package_test import EXPECTED_FILES as BUILD_FILES, EXPECTED_LINKS, files_and_links

DIST = None
VERSION = None
RUN_TIMEOUT_S = 60

# Every file of the package: the build's (its manual pages compressed),
# debhelper's and the page.
EXPECTED_FILES = {path + ".gz" if "/man/" in path else path for path in BUILD_FILES} | {
    "usr/share/doc/fenwarth/changelog.Debian.gz",
    "usr/share/doc/fenwarth/copyright",
    "usr/share/fenwarth/fenwarth.html",
    "usr/share/lintian/overrides/fenwarth",
}
SAVERS = ("FENWARTH.SCR", "FENFLOW.SCR")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=RUN_TIMEOUT_S, **kwargs)


def dist(name):
    return os.path.join(DIST, name)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def fields(path):
    """A Debian control file's fields (deb822), continuation lines joined by newlines."""
    found, name = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith((" ", "\t")) and name:
                found[name] += "\n" + line.strip()
            elif ":" in line:
                name, value = line.split(":", 1)
                found[name] = value.strip()
    return found


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = dist("fenwarth_%s-1_%s.deb" % (VERSION, cls.arch))
        cls.work = tempfile.TemporaryDirectory(prefix="fenwarth-release-test-")
        cls.root = os.path.join(cls.work.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_the_source_tarball_is_the_commits_tree_written_the_same_way_every_time(self):
        tarball = dist("fenwarth-%s.tar.gz" % VERSION)
        with open(tarball, "rb") as f:
            header = f.read(10)
        self.assertEqual(header[4:8], b"\0\0\0\0", "gzip's time stamp")
        with tarfile.open(tarball) as archive:
            members = archive.getmembers()
            release = archive.extractfile("fenwarth-%s/RELEASE" % VERSION).read().decode()
        names = [m.name for m in members]
        self.assertEqual(names, sorted(names), "names in order")
        self.assertTrue(all(n == "fenwarth-%s" % VERSION or n.startswith("fenwarth-%s/" % VERSION) for n in names))
        self.assertEqual({(m.uid, m.gid, m.uname, m.gname) for m in members}, {(0, 0, "", "")}, "owners")
        time = int(re.search(r"^time: ([0-9]+)$", release, re.MULTILINE).group(1))
        self.assertEqual({m.mtime for m in members}, {time}, "every time the release's")
        self.assertEqual({m.mode & 0o022 for m in members}, {0}, "nothing writable but by its owner")
        self.assertRegex(release, r"\Aversion: %s\ncommit: [0-9a-f]{40}\ntime: [0-9]+\n\Z" % re.escape(VERSION))
        for needed in ("CMakeLists.txt", "packaging/debian/rules", "protocols/wlr-layer-shell-unstable-v1.xml",
                       "tools/release"):
            self.assertIn("fenwarth-%s/%s" % (VERSION, needed), names)
        self.assertFalse([n for n in names if "/build/" in n or "/.git/" in n or n.endswith("/.git")],
                         "build output or git's own files")

    def test_the_debian_source_package_is_the_tarball_and_packaging_debian(self):
        dsc = fields(dist("fenwarth_%s-1.dsc" % VERSION))
        self.assertEqual((dsc["Format"], dsc["Source"], dsc["Version"]), ("3.0 (quilt)", "fenwarth", VERSION + "-1"))
        self.assertEqual(sha256(dist("fenwarth_%s.orig.tar.gz" % VERSION)), sha256(dist("fenwarth-%s.tar.gz" % VERSION)),
                         "the orig tarball is the source tarball")
        listed = {line.split()[2]: line.split()[0] for line in dsc["Checksums-Sha256"].splitlines() if line}
        for name, digest in listed.items():
            self.assertEqual(sha256(dist(name)), digest, name)
        self.assertEqual(set(listed), {"fenwarth_%s.orig.tar.gz" % VERSION, "fenwarth_%s-1.debian.tar.xz" % VERSION})
        self.assertNotIn("example", dsc["Maintainer"])
        with tarfile.open(dist("fenwarth_%s-1.debian.tar.xz" % VERSION)) as archive:
            names = archive.getnames()
            rules = archive.getmember("debian/rules")
        self.assertIn("debian/source/format", names)
        self.assertEqual(rules.mode & 0o111, 0o111, "debian/rules is executable")

    def test_the_checksums_list_every_file_but_the_builds_record(self):
        with open(dist("SHA256SUMS"), encoding="utf-8") as f:
            sums = dict(reversed(line.split()) for line in f)
        released = set(os.listdir(DIST)) - {"SHA256SUMS"}
        buildinfo = "fenwarth_%s-1_%s.buildinfo" % (VERSION, self.arch)
        self.assertEqual(set(sums), released - {buildinfo})
        for name, digest in sums.items():
            self.assertEqual(sha256(dist(name)), digest, name)
        record = fields(dist(buildinfo))
        self.assertIn(sha256(self.deb), record["Checksums-Sha256"], "the record names the package it made")
        self.assertIn("emscripten", record["Installed-Build-Depends"])

    def test_the_saver_files_are_the_zips(self):
        with zipfile.ZipFile(dist("fenwarth-%s-windows.zip" % VERSION)) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(SAVERS + ("LICENSE.txt", "README.txt")))
            for saver in SAVERS:
                with open(dist(saver), "rb") as bare:
                    self.assertEqual(archive.read(saver), bare.read(), saver)
            readme = archive.read("README.txt").decode("ascii")
        for saver in SAVERS:
            self.assertIn(sha256(dist(saver)), readme, "the README.txt's checksum of " + saver)

    def test_files_and_link(self):
        files, links = files_and_links(self.root)
        self.assertEqual(files, EXPECTED_FILES)
        self.assertEqual(links, EXPECTED_LINKS)
        with open(self.path("usr/share/fenwarth/fenwarth.html"), "rb") as page, \
                open(dist("fenwarth-%s.html" % VERSION), "rb") as released:
            self.assertEqual(page.read(), released.read(), "the released page is the package's")

    def test_fields_and_dependencies_from_the_libraries(self):
        shown = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Maintainer", "Depends"]).stdout
        self.assertIn("Package: fenwarth\n", shown)
        self.assertIn("Version: %s-1\n" % VERSION, shown)
        self.assertNotIn("example", shown)
        depends = re.search(r"^Depends: (.*)$", shown, re.MULTILINE).group(1).split(", ")
        names = {d.split(" ")[0] for d in depends}
        # What the two programs link, as the libraries' shlibs name them.
        for library in ("libc6", "libx11-6", "libxext6", "libxrandr2", "libxinerama1", "libwayland-client0",
                        "libgif7", "libwebp7", "zlib1g", "libdeflate0"):
            self.assertIn(library, names, depends)
        self.assertRegex(shown, r"libc6 \(>= [0-9.]+\)", "a version from the symbols the programs use")

    def test_programs_are_stripped_hardened_and_answer(self):
        for program in ("usr/libexec/xscreensaver/fenwarth", "usr/bin/fenwarth-render"):
            sections = run(["readelf", "-S", "-W", self.path(program)]).stdout
            self.assertNotIn(".debug_info", sections, program)
            self.assertNotIn(".symtab", sections, program)
            dynamic = run(["readelf", "-d", "-W", self.path(program)]).stdout
            self.assertRegex(dynamic, r"FLAGS.*\bNOW\b", "%s: bound at load (bindnow)" % program)
            symbols = run(["readelf", "--dyn-syms", "-W", self.path(program)]).stdout
            self.assertIn("__stack_chk_fail", symbols, "%s: the stack protector" % program)
        for program, option, name in (("usr/bin/fenwarth", "--version", "fenwarth"),
                                      ("usr/bin/fenwarth", "-version", "fenwarth"),
                                      ("usr/bin/fenwarth-render", "--version", "fenwarth-render")):
            result = run([self.path(program), option])
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "%s %s\n" % (name, VERSION), ""))


if __name__ == "__main__":
    DIST, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
