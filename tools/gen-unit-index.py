#!/usr/bin/env python3
"""Writes docs/UNITS.md, the unit index: one line per header of the tree with
its role, taken from the header itself (the first sentence of the comment it
opens with), grouped by folder in layer order.

    tools/gen-unit-index.py            rewrite docs/UNITS.md
    tools/gen-unit-index.py --check    fail when docs/UNITS.md is not what
                                       the headers give (the test command runs this)

A header's role is whatever its opening comment says, so the index follows the
headers: edit the comment, then run the command again.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INDEX = ROOT / "docs" / "UNITS.md"

# Folders lowest layer first, as the top CMakeLists.txt adds them; the support
# trees follow. A folder not named here comes last, in path order.
ORDER = ["platform", "foundation", "document", "editor", "convert", "dialogs", "publish", "shell", "app",
         "tests", "bench", "fuzz", "cmake"]
SKIP = {".git", "examples", "data"}
LONGEST = 160


def folders():
    found = {}
    for header in sorted(ROOT.rglob("*.h")):
        rel = header.relative_to(ROOT)
        top = rel.parts[0]
        if top in SKIP or top.startswith("build"):
            continue
        found.setdefault(rel.parent.as_posix(), []).append(header)

    def key(folder):
        top = folder.split("/")[0]
        return (ORDER.index(top) if top in ORDER else len(ORDER), folder)

    return [(folder, found[folder]) for folder in sorted(found, key=key)]


def role(header):
    """The first sentence of the header's opening comment, on one line."""
    lines = header.read_text(encoding="utf-8", errors="replace").splitlines()
    text = []
    for line in lines:
        s = line.strip()
        if not text and (not s or s.startswith("#pragma")):
            continue
        if s.startswith("//"):
            text.append(s[2:].strip())
            continue
        break
    sentence = " ".join(t for t in text if t)
    if not sentence:
        return "(no opening comment)"
    end = re.search(r"[.!?](\s|$)", sentence)
    if end:
        sentence = sentence[: end.start() + 1]
    if len(sentence) > LONGEST:
        sentence = sentence[:LONGEST].rsplit(" ", 1)[0].rstrip(",;:-") + " ..."
    return sentence.replace("|", "\\|")


def render():
    out = [
        "# Unit index",
        "",
        "One line per header: what the unit is for, in the words of the comment it",
        "opens with. Folders come lowest layer first. Written by",
        "`tools/gen-unit-index.py` from the headers; do not edit it by hand. The",
        "names themselves are decoded in [NAMES.md](NAMES.md).",
        "",
    ]
    for folder, headers in folders():
        out.append(f"## {folder}/")
        out.append("")
        for header in headers:
            out.append(f"- `{header.name}`: {role(header)}")
        out.append("")
    return "\n".join(out)


def main():
    text = render()
    if "--check" in sys.argv[1:]:
        now = INDEX.read_text(encoding="utf-8") if INDEX.exists() else ""
        if now != text:
            sys.stderr.write(
                "docs/UNITS.md does not match the headers (a header was added, removed or its opening\n"
                "comment changed). Run:  python3 tools/gen-unit-index.py  and commit docs/UNITS.md.\n")
            return 1
        return 0
    INDEX.parent.mkdir(exist_ok=True)
    INDEX.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
