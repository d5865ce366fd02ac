#!/usr/bin/env python3
"""The Debian package of a native build, made by debhelper the way
tools/release makes the released one, then unpacked and read: its files and
link, its fields and dependencies, lintian's verdict, and that the manual
pages, the settings description and the desktop entry agree with what the
programs take.

    package_test.py BUILD_DIR VERSION
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = None
VERSION = None
RUN_TIMEOUT_S = 60

# Every file of the package but the page, which only the release build (with
# the web build's page) installs.
EXPECTED_FILES = {
    "usr/bin/fenwarth-render",
    "usr/libexec/xscreensaver/fenwarth",
    "usr/share/applications/screensavers/fenwarth.desktop",
    "usr/share/doc/fenwarth/changelog.Debian.gz",
    "usr/share/doc/fenwarth/copyright",
    "usr/share/lintian/overrides/fenwarth",
    "usr/share/man/man1/fenwarth-render.1.gz",
    "usr/share/man/man6/fenwarth.6.gz",
    "usr/share/xscreensaver/config/fenwarth.xml",
}
EXPECTED_LINKS = {"usr/bin/fenwarth": "../libexec/xscreensaver/fenwarth"}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=RUN_TIMEOUT_S, **kwargs)


def usage_options(program, help_option):
    """The options the usage text lists, a line each or a pair: '  -root   draw ...', '  -a, -b  ...'."""
    usage = run([program, help_option])
    assert usage.returncode == 0, usage.stderr
    pairs = re.findall(r"^  (--?[a-z][a-z0-9-]*)(?:, (--?[a-z0-9][a-z0-9-]*))?", usage.stdout, re.MULTILINE)
    return {option for pair in pairs for option in pair if option}


def manual_options(source):
    """The options of the OPTIONS section: each .TP entry's first word."""
    section = source.split(".SH OPTIONS", 1)[1].split("\n.SH ", 1)[0]
    entries = re.findall(r"^\.TP\n\.B[I]? ([^ \n]+)", section, re.MULTILINE)
    return {entry.replace("\\-", "-") for entry in entries}


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="fenwarth-package-")
        source = os.path.join(cls.work, "fenwarth")
        shutil.copytree(os.path.join(BUILD_DIR, "debian"), os.path.join(source, "debian"))
        made = run(["dpkg-buildpackage", "-b", "-us", "-uc", "-d"], cwd=source)
        if made.returncode != 0:
            raise AssertionError("dpkg-buildpackage failed:\n" + made.stdout[-3000:] + made.stderr[-3000:])
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = os.path.join(cls.work, "fenwarth_%s-1_%s.deb" % (VERSION, arch))
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def manual(self, relative):
        with gzip.open(self.path(relative), "rt", encoding="utf-8") as page:
            return page.read()

    def test_files_and_link(self):
        files, links = set(), {}
        for directory, _, names in os.walk(self.root):
            for name in names:
                full = os.path.join(directory, name)
                relative = os.path.relpath(full, self.root)
                if os.path.islink(full):
                    links[relative] = os.readlink(full)
                else:
                    files.add(relative)
        self.assertEqual(files, EXPECTED_FILES)
        self.assertEqual(links, EXPECTED_LINKS)

    def test_fields_and_dependencies_from_the_libraries(self):
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"]).stdout
        self.assertIn("Package: fenwarth\n", fields)
        self.assertIn("Version: %s-1\n" % VERSION, fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.MULTILINE).group(1).split(", ")
        names = {d.split(" ")[0] for d in depends}
        # What the two programs link, as the libraries' shlibs name them.
        for library in ("libc6", "libx11-6", "libxext6", "libxrandr2", "libxinerama1", "libgif7",
                        "libwebp7", "zlib1g", "libdeflate0"):
            self.assertIn(library, names, depends)
        self.assertRegex(fields, r"libc6 \(>= [0-9.]+\)", "a version from the symbols the programs use")

    def test_programs_are_stripped_and_answer(self):
        for program in ("usr/libexec/xscreensaver/fenwarth", "usr/bin/fenwarth-render"):
            sections = run(["readelf", "-S", "-W", self.path(program)]).stdout
            self.assertNotIn(".debug_info", sections, program)
            self.assertNotIn(".symtab", sections, program)
        for program, option, name in (("usr/bin/fenwarth", "--version", "fenwarth"),
                                      ("usr/bin/fenwarth", "-version", "fenwarth"),
                                      ("usr/bin/fenwarth-render", "--version", "fenwarth-render")):
            result = run([self.path(program), option])
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "%s %s\n" % (name, VERSION), ""))

    def test_lintian_finds_no_error_or_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", self.deb])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_manual_pages_render_cleanly_and_list_every_option(self):
        for page, program, help_option in (("usr/share/man/man6/fenwarth.6.gz", "usr/bin/fenwarth", "-help"),
                                           ("usr/share/man/man1/fenwarth-render.1.gz", "usr/bin/fenwarth-render",
                                            "--help")):
            with self.subTest(page=page):
                source = self.manual(page)
                self.assertNotIn("@", source.split("\n.SH AUTHORS")[0], "a placeholder left unfilled")
                self.assertIn('"Fenwarth %s"' % VERSION, source)
                for section in ("SYNOPSIS", "OPTIONS", "EXIT STATUS", "EXAMPLES"):
                    self.assertIn(".SH " + section, source)
                rendered = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", self.path(page)],
                               env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
                self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
                self.assertEqual(manual_options(source), usage_options(self.path(program), help_option))
        fenwarth = self.manual("usr/share/man/man6/fenwarth.6.gz")
        for example in ("programs:", "swayidle", "hypridle", "XSCREENSAVER_WINDOW", "DISPLAY"):
            self.assertIn(example, fenwarth)

    def test_settings_description_passes_only_what_the_program_takes(self):
        settings = ElementTree.parse(self.path("usr/share/xscreensaver/config/fenwarth.xml")).getroot()
        self.assertEqual((settings.tag, settings.get("name")), ("screensaver", "fenwarth"))
        self.assertEqual([c.get("arg") for c in settings.iter("command")], ["-root"], "the daemon's window, always")
        self.assertTrue(settings.findtext("_description").strip())
        # Each setting as the dialog would pass it, after -root: a slider's %
        # at its default, a choice's or a box's arguments as they stand.
        argument_lists = []
        for element in settings.iter():
            for attribute in ("arg", "arg-set", "arg-unset"):
                if element.get(attribute):
                    argument_lists.append(element.get(attribute).replace("%", element.get("default", "1")).split())
        for arguments in argument_lists:
            with self.subTest(arguments=arguments):
                result = run([self.path("usr/bin/fenwarth"), "-root"] + arguments + ["-display", ":0.bogus"],
                             env={k: v for k, v in os.environ.items() if k != "XSCREENSAVER_WINDOW"})
                # Taken: it gets as far as the display.
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("cannot open display", result.stderr)

    def test_desktop_entry_runs_the_program_on_the_daemons_window(self):
        entry = self.path("usr/share/applications/screensavers/fenwarth.desktop")
        validated = run(["desktop-file-validate", "--no-hints", entry])
        self.assertEqual((validated.returncode, validated.stdout, validated.stderr), (0, "", ""))
        with open(entry, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["Exec"], "fenwarth -root")
        self.assertEqual(keys["TryExec"], "fenwarth")
        self.assertIn("Screensaver", keys["Categories"].split(";"))
        self.assertTrue(os.access(self.path("usr/bin/" + keys["TryExec"]), os.X_OK))


if __name__ == "__main__":
    BUILD_DIR, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
