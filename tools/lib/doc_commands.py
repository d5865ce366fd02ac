#!/usr/bin/env python3
"""Prints the commands of one fenced code block of a documentation page, the
block whose first line is FIRST-LINE (a comment naming it), so that a check can
run them exactly as a reader would type them.

    doc_commands.py PAGE FIRST-LINE

Exit status 0 with the block on stdout, 1 when the page has no such block,
2 for bad arguments.
"""
import re
import sys


def block(text, first_line):
    """The lines of the fenced block that starts with first_line, or None."""
    for body in re.findall(r"(?ms)^```[a-z]*\n(.*?)^```", text):
        if body.split("\n", 1)[0].strip() == first_line.strip():
            return body
    return None


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0)
    if len(sys.argv) != 3:
        print("doc_commands.py: want PAGE and FIRST-LINE, got %d arguments (doc_commands.py --help)"
              % (len(sys.argv) - 1), file=sys.stderr)
        sys.exit(2)
    with open(sys.argv[1], encoding="utf-8") as page:
        found = block(page.read(), sys.argv[2])
    if found is None:
        sys.exit("doc_commands.py: %s has no block starting %r" % (sys.argv[1], sys.argv[2]))
    sys.stdout.write(found)


if __name__ == "__main__":
    main()
