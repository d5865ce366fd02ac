#!/usr/bin/env python3
"""Runs groups of the end-to-end tests of FENWARTH.SCR under Wine.

    run_e2e.py --build-dir DIR --source-dir DIR [--render-tool PATH] GROUP [GROUP...] [-k PATTERN]

GROUP names a module test_GROUP.py beside this file. The displays and prefixes
come from tools/test-env (its FENWARTH_DISPLAY_* and FENWARTH_WINEPREFIX_*
variables). Exit status: 0 all passed, 1 a test failed, 77 everything was
skipped (no test environment), 2 bad arguments.
"""
import argparse
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED_ALL = 77


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--render-tool", help="the native build's fenwarth-render (default: in build/native)")
    parser.add_argument("-k", dest="patterns", action="append", help="only tests whose name contains this")
    parser.add_argument("groups", nargs="+")
    options = parser.parse_args()

    sys.path[:0] = [HERE, os.path.join(os.path.dirname(os.path.dirname(HERE)), "kit"),
                    os.path.join(os.path.dirname(os.path.dirname(HERE)), "render")]
    import harness
    import picture_kit
    harness.Config.build_dir = os.path.abspath(options.build_dir)
    harness.Config.source_dir = os.path.abspath(options.source_dir)
    picture_kit.use_render_tool(os.path.abspath(options.render_tool or os.path.join(
        options.source_dir, "build", "native", "tools", "render", "fenwarth-render")))
    if not os.path.exists(harness.Config.scr()):
        print(f"run_e2e: {harness.Config.scr()} does not exist: build the fenwarth_scr target", file=sys.stderr)
        return 1

    loader = unittest.TestLoader()
    if options.patterns:
        loader.testNamePatterns = [f"*{p}*" for p in options.patterns]
    suite = unittest.TestSuite()
    for group in options.groups:
        if not os.path.exists(os.path.join(HERE, f"test_{group}.py")):
            print(f"run_e2e: no test group {group}", file=sys.stderr)
            return 2
        suite.addTests(loader.loadTestsFromName(f"test_{group}"))

    started = time.monotonic()
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    print(f"run_e2e: {' '.join(options.groups)} took {time.monotonic() - started:.1f} s")
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.testsRun <= len(result.skipped):
        return SKIPPED_ALL
    return 0


if __name__ == "__main__":
    sys.exit(main())
