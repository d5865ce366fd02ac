"""The prefix's journal, which two programs write and replay: the Win32 test
kit (tests/win32/support/prefix_changes.h, here through the probe's journal
commands) and this harness (Journal, Session.revert). Each reads the lines
the other wrote, field for field, and puts back what they say; so a run
killed on either side is repaired by whichever comes next."""
import os
import unittest

from harness import REG_DWORD, REG_SZ, Case, Journal, windows_path

KEY = r"Software\Fenwarth Journal Test"
NEW_KEY = KEY + r"\New"
KEPT = 7             # the value already there before each change
CONTENT = "before"   # the text of the file already there


class JournalTests(Case):
    def setUp(self):
        super().setUp()
        s = self.session
        s.change("key", "HKCU", KEY)  # the whole key goes at the end, whatever came to be under it
        s.set_registry("HKCU", KEY, "Kept", REG_DWORD, KEPT)
        self.existing = os.path.join(s.prefix, "drive_c", "fenwarth-journal-existing.txt")
        self.fresh = os.path.join(s.prefix, "drive_c", "fenwarth-journal-fresh.txt")
        source = os.path.join(s.scratch_dir(), "existing.txt")
        with open(source, "w") as f:
            f.write(CONTENT)
        s.place_file(source, self.existing)
        self.mark = len(Journal(s.prefix).entries)

    def assertAsBefore(self, what):
        s = self.session
        self.assertEqual(s.dword("HKCU", KEY, "Kept"), KEPT, f"{what}: the value that was there")
        self.assertIsNone(s.registry_value("HKCU", KEY, "Fresh"), f"{what}: the value that was not")
        self.assertIsNone(s.registry_value("HKCU", NEW_KEY, "Fresh"), f"{what}: the key that was not")
        with open(self.existing) as f:
            self.assertEqual(f.read(), CONTENT, f"{what}: the file that was there")
        self.assertFalse(os.path.exists(self.fresh), f"{what}: the file that was not")
        self.assertFalse(os.path.exists(self.existing + ".fenwarth-test-1"), f"{what}: the file's copy left")

    def test_the_harness_reads_and_undoes_what_the_kit_journaled(self):
        s = self.session
        for fields in [("journalset", "HKCU", KEY, "Kept", 9), ("journalset", "HKCU", KEY, "Fresh", 1),
                       ("journalset", "HKCU", NEW_KEY, "Fresh", 2),
                       ("journalfile", windows_path(self.existing), "after"),
                       ("journalfile", windows_path(self.fresh), "new")]:
            self.assertTrue(s.probe.ask(*fields)["done"], f"the kit's {fields}")
        existing, fresh = windows_path(self.existing), windows_path(self.fresh)
        wanted = [
            ["value", "HKCU", KEY, "Kept", str(REG_DWORD), KEPT.to_bytes(4, "little").hex()],
            ["value", "HKCU", KEY, "Fresh", "-"],
            ["key", "HKCU", NEW_KEY],
            ["value", "HKCU", NEW_KEY, "Fresh", "-"],
            ["file", existing, existing + ".fenwarth-test-1"],
            ["file", fresh, "-"],
        ]
        s.journal = Journal(s.prefix)  # the kit's lines, read as the next session would
        self.assertEqual(s.journal.entries[self.mark:], wanted, "the kit's journal lines as the harness reads them")
        for entry in reversed(wanted):
            s.revert(entry)
        self.assertAsBefore("after the harness's undo")
        self.assertEqual(len(Journal(s.prefix).entries), self.mark, "journal lines left")

    def test_the_kit_reads_and_undoes_what_the_harness_journaled(self):
        s = self.session
        s.set_registry("HKCU", KEY, "Kept", REG_DWORD, 9)
        s.set_registry("HKCU", KEY, "Fresh", REG_SZ, "new")
        source = os.path.join(s.scratch_dir(), "after.txt")
        with open(source, "w") as f:
            f.write("after")
        s.place_file(source, self.existing)
        s.place_file(source, self.fresh)
        process = s.journal.add(["process", "999999999"])  # only the harness ends a process
        answer = s.probe.ask("journalundo", self.mark)
        self.assertAsBefore("after the kit's undo")
        s.journal = Journal(s.prefix)
        self.assertEqual(s.journal.entries[self.mark:], [process], "journal lines the kit left")
        self.assertEqual(answer["changes"], self.mark + 1, "journal lines the kit counts")
        s.journal.remove(process)


if __name__ == "__main__":
    unittest.main()
