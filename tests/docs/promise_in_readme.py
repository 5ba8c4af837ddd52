#!/usr/bin/env python3
"""The tag library's promise is written at the top of id3/id3.h and repeated word for word
in id3/README.md: fails, showing the difference, when the two have drifted apart.

Usage: promise_in_readme.py SOURCE_DIR [--update]   (--update rewrites the README's copy)
"""
import difflib
import pathlib
import re
import sys


def header_promise(header):
    """The comment from "// Writes (" to the first #include, without the comment marks."""
    text = header.read_text()
    start = text.index("// Writes (")
    end = text.index("#include", start)
    lines = [line[3:] if line.startswith("// ") else line[2:] for line in text[start:end].rstrip("\n").split("\n")]
    return "\n".join(lines).rstrip("\n")


BLOCK = re.compile(r"(## What a write promises\n.*?```text\n)(.*?)(\n```)", re.S)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = pathlib.Path(sys.argv[1])
    promise = header_promise(source / "id3" / "id3.h")
    readme_path = source / "id3" / "README.md"
    readme = readme_path.read_text()
    found = BLOCK.search(readme)
    if not found:
        sys.exit("id3/README.md has no text block under \"## What a write promises\"")
    if sys.argv[2:] == ["--update"]:
        readme_path.write_text(readme[:found.start(2)] + promise + readme[found.end(2):])
        return
    if found.group(2) != promise:
        diff = difflib.unified_diff(promise.split("\n"), found.group(2).split("\n"), "id3/id3.h", "id3/README.md",
                                    lineterm="")
        sys.exit("the promise in id3/README.md differs from id3/id3.h:\n" + "\n".join(diff))
    print("id3/README.md repeats the promise of id3/id3.h word for word")


if __name__ == "__main__":
    main()
