#!/usr/bin/env python3
"""Keeps the code blocks of the host guide the same as the example files.

In docs/host-guide.md a line `<!-- example: examples/guide/NAME.cpp -->`
is followed by a ```cpp block holding that file whole.
  guide_examples.py check   fails (exit 1) when a block differs from its
                            file, or a file of examples/guide is not shown
  guide_examples.py update  rewrites every block from its file
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
GUIDE = ROOT / "docs" / "host-guide.md"
EXAMPLES = ROOT / "examples" / "guide"
BLOCK = re.compile(r"(<!-- example: (?P<path>[^ ]+) -->\n```cpp\n)(?P<code>.*?)(```\n)", re.S)


def main(mode):
    text = GUIDE.read_text()
    shown = []
    problems = []

    def replace(match):
        path = match.group("path")
        shown.append(path)
        source = ROOT / path
        if not source.is_file():
            problems.append(f"{path}: shown in the guide but missing")
            return match.group(0)
        code = source.read_text()
        if match.group("code") != code:
            problems.append(f"{path}: the guide's block differs from the file")
        return match.group(1) + code + match.group(4)

    updated = BLOCK.sub(replace, text)
    for source in sorted(EXAMPLES.glob("*.cpp")):
        path = source.relative_to(ROOT).as_posix()
        if shown.count(path) != 1:
            problems.append(f"{path}: shown {shown.count(path)} times in the guide (once expected)")

    if mode == "update":
        if updated != text:
            GUIDE.write_text(updated)
        problems = [p for p in problems if "differs" not in p]
    for problem in problems:
        print(f"{GUIDE.relative_to(ROOT)}: {problem}", file=sys.stderr)
    if problems and mode == "check":
        print("run scripts/guide_examples.py update after changing an example", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("check", "update"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
