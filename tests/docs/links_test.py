"""Every relative link of README.md and docs/*.md reaches a file of the
repository and, where it names one, a heading of that page: the pages are
edited apart, and a section that moves would otherwise leave links behind."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]


def anchors(page):
    text = re.sub(r"(?ms)^```.*?^```", "", page.read_text(encoding="utf-8"))
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"(?m)^#+ (.*)$", text)}


failures = []
for page in pages:
    for target in re.findall(r"\]\(([^)\s]+)\)", page.read_text(encoding="utf-8")):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        where = f"{page.relative_to(root)}: ({target})"
        if not linked.exists():
            failures.append(f"{where} names no file")
        elif anchor and anchor not in anchors(linked):
            failures.append(f"{where} names no heading of {linked.relative_to(root.resolve())}")
print("\n".join(failures) or f"{len(pages)} pages, every link reaches its place")
sys.exit(1 if failures else 0)
