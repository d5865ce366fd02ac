#!/usr/bin/env python3
"""What a native build installs, the tree the Debian package holds (less what
debhelper adds, and the page of the web build): its files and link, that the
manual pages render cleanly and list what the programs take, that the settings
description passes only what the program takes and that the desktop entry runs
it on the daemon's window. The package itself, built from the Debian source
package, is tools/release's; tools/release --check reads it
(tests/packaging/release_test.py).

    package_test.py BUILD_DIR VERSION
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = None
VERSION = None
RUN_TIMEOUT_S = 60

# Every file the build installs, and its one link.
EXPECTED_FILES = {
    "usr/bin/fenwarth-render",
    "usr/libexec/xscreensaver/fenwarth",
    "usr/share/applications/screensavers/fenwarth.desktop",
    "usr/share/man/man1/fenwarth-render.1",
    "usr/share/man/man6/fenwarth.6",
    "usr/share/xscreensaver/config/fenwarth.xml",
}
EXPECTED_LINKS = {"usr/bin/fenwarth": "../libexec/xscreensaver/fenwarth"}


def files_and_links(root):
    """The files under root, relative, and its links with their targets."""
    files, links = set(), {}
    for directory, _, names in os.walk(root):
        for name in names:
            full = os.path.join(directory, name)
            relative = os.path.relpath(full, root)
            if os.path.islink(full):
                links[relative] = os.readlink(full)
            else:
                files.add(relative)
    return files, links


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
        cls.work = tempfile.TemporaryDirectory(prefix="fenwarth-package-")
        cls.root = cls.work.name
        installed = run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=cls.root))
        if installed.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + installed.stdout + installed.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def manual(self, relative):
        with open(self.path(relative), encoding="utf-8") as page:
            return page.read()

    def test_files_and_link(self):
        files, links = files_and_links(self.root)
        self.assertEqual(files, EXPECTED_FILES)
        self.assertEqual(links, EXPECTED_LINKS)

    def test_manual_pages_render_cleanly_and_list_every_option(self):
        for page, program, help_option in (("usr/share/man/man6/fenwarth.6", "usr/bin/fenwarth", "-help"),
                                           ("usr/share/man/man1/fenwarth-render.1", "usr/bin/fenwarth-render",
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
        fenwarth = self.manual("usr/share/man/man6/fenwarth.6")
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
