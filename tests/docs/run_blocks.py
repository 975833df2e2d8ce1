#!/usr/bin/env python3
"""Runs the command blocks of a document that are marked as runnable and
compares what they print with the block that follows them, so that a
changed message or option breaks this test rather than the reader.

In Markdown a block is marked by a line `<!-- run -->` before it, and a
line `<!-- file NAME -->` before a block makes that block's text the file
NAME. In a manual page the marks are the comments `.\\" run` and
`.\\" file NAME` before an `.EX` ... `.EE` block. The printed output (standard
output and standard error together) must equal the next block.

The blocks of one document run in order, each as a bash script, in one
scratch folder where `quelbrin` is on PATH, `build/quelbrin` is the
translator under test and `examples/` holds the examples, as in a checkout.

usage: run_blocks.py DOCUMENT QUELBRIN SOURCE_DIR WORK_DIR

Exit status: 0 when every block prints what the document shows, 1 on any
fault, 77 when a block needs nasm or gcc and one is missing (a failure
instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import re
import shutil
import subprocess
import sys

MARK = re.compile(r"^(?:<!-- (run|file \S+) -->|\.\\\" (run|file \S+))$")
# The roff escapes the manual page's examples use, and what they print.
ROFF_ESCAPES = {r"\-": "-", r"\(aq": "'", r"\e": "\\"}


def fail(name, message):
    print(f"FAIL [docs {name}]: {message}")
    sys.exit(1)


def markdown_blocks(lines):
    """(line number, text) of every fenced block."""
    blocks, start, body = [], None, []
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            if start is None:
                start, body = number, []
            else:
                blocks.append((start, "".join(line + "\n" for line in body)))
                start = None
        elif start is not None:
            body.append(line)
    return blocks


def roff_text(line, name, number):
    text = line
    for escape, printed in ROFF_ESCAPES.items():
        text = text.replace(escape, printed)
    if "\\" in text.replace("\\\\", ""):
        fail(name, f"line {number} holds a roff escape this test does not read: {line}")
    return text


def roff_blocks(lines, name):
    """(line number, text) of every .EX ... .EE block."""
    blocks, start, body = [], None, []
    for number, line in enumerate(lines, 1):
        if line == ".EX":
            start, body = number, []
        elif line == ".EE" and start is not None:
            blocks.append((start, "".join(roff_text(line, name, start) + "\n" for line in body)))
            start = None
        elif start is not None:
            body.append(line)
    return blocks


def marked_steps(path, name):
    """The document's marked blocks in order: ("file", NAME, text) or
    ("run", commands, expected output), with the line of each block."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    blocks = roff_blocks(lines, name) if path.endswith((".1", ".1.in")) else markdown_blocks(lines)
    steps = []
    for index, (start, text) in enumerate(blocks):
        above = start - 2
        while above >= 0 and lines[above] in (".RS", ".PP", ""):
            above -= 1
        mark = MARK.match(lines[above]) if above >= 0 else None
        if not mark:
            continue
        word = mark.group(1) or mark.group(2)
        if word == "run":
            if index + 1 == len(blocks):
                fail(name, f"the runnable block at line {start} has no block of output after it")
            steps.append((start, "run", text, blocks[index + 1][1]))
        else:
            steps.append((start, "file", word.split(" ", 1)[1], text))
    return steps


def needs_native(commands):
    return re.search(r"(^|\s)(-exe|nasm|gcc)(\s|$)", commands, re.MULTILINE) is not None


def native_tools_missing():
    if shutil.which("nasm") is None or shutil.which("gcc") is None:
        return "nasm or gcc not found (Debian: nasm gcc-multilib)"
    return None


def main():
    if len(sys.argv) != 5:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    document, quelbrin, source_dir, work = sys.argv[1:]
    name = os.path.basename(document)
    steps = marked_steps(document, name)
    runs = [step for step in steps if step[1] == "run"]
    if not runs:
        fail(name, "no block is marked runnable")
    missing = native_tools_missing() if any(needs_native(step[2]) for step in runs) else None
    if missing:
        if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
            fail(name, f"{missing}; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping")
        print(f"SKIPPED [docs {name}]: {missing}")
        sys.exit(77)

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "bin"))
    os.makedirs(os.path.join(work, "build"))
    for link in ("bin/quelbrin", "build/quelbrin"):
        os.symlink(os.path.abspath(quelbrin), os.path.join(work, link))
    shutil.copytree(os.path.join(source_dir, "examples"), os.path.join(work, "examples"))
    environment = dict(os.environ, PATH=os.path.join(work, "bin") + os.pathsep + os.environ["PATH"])

    for line, kind, first, second in steps:
        if kind == "file":
            with open(os.path.join(work, first), "w", encoding="utf-8") as file:
                file.write(second)
            continue
        ran = subprocess.run(["bash", "-c", first], cwd=work, env=environment, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        printed = ran.stdout.decode("utf-8", "replace")
        if printed != second:
            fail(name, f"the block at line {line}\n{first}printed\n{printed}instead of what the document shows\n{second}")
    shutil.rmtree(work)
    print(f"PASS [docs {name}]: {len(runs)} runnable blocks print what the document shows")


if __name__ == "__main__":
    main()
