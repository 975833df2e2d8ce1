#!/usr/bin/env python3
"""The machine's view at a stop against the native program under gdb.

For a few examples, at the first and second stop before each statement of
their routines (but an INIT, whose entry code gdb passes over), the
machine's running-part stack, globals and frame cells (every argument, and
every local written in its call) as machine_view prints them must be the
words the -g build holds there: x/dw at $esp up, at &glob1 up, and at
ebp - 4n of each frame, the outer frames' ebp read through the saved ebp.

usage: machine_gdb_test.py QUELBRIN MACHINE_VIEW EXAMPLES

Exit status: 0 when every stop agrees, 1 on a disagreement, 77 when gdb,
nasm or gcc -m32 is missing (a failure instead when
QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

EXAMPLES = ("factorial-recursive", "by-reference", "nested-calls", "call-as-argument")


def unavailable(reason):
    if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
        print("FAIL: %s; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping" % reason)
        sys.exit(1)
    print("SKIPPED: %s" % reason)
    sys.exit(77)


def view(machine_view, program, line, hit, input_path):
    with open(input_path, "rb") as stdin:
        done = subprocess.run([machine_view, program, str(line), str(hit)], stdin=stdin, capture_output=True,
                              text=True, timeout=60)
    if done.returncode != 0:
        return None
    shown = {"stack": [], "globals": [], "cells": [], "ebp": None}
    for text in done.stdout.splitlines():
        words = text.split()
        if words[0] in ("stack", "globals"):
            shown[words[0]] = [int(word) for word in words[1:]]
        elif words[0] == "ebp":
            shown["ebp"] = int(words[1])
        else:
            shown["cells"].append((int(words[1]), int(words[3]), int(words[4])))
    return shown


def gdb_words(work, line, hit, shown):
    """The same words from the native program, in the same order."""
    commands = ["break program.txt:%d" % line, "run < input.txt"] + ["continue"] * (hit - 1)
    commands += ["echo @stack\\n"] + ["x/dw $esp+%d" % (4 * at) for at in range(len(shown["stack"]))]
    commands += ["echo @globals\\n"] + ["x/dw (char*)&glob1+%d" % (4 * at) for at in range(len(shown["globals"]))]
    commands += ["echo @layout\\n", "p/u (unsigned)&glob1", "p/u (unsigned)$ebp"]
    commands += ["echo @cells\\n", "set $frame = $ebp"]
    frame = 0
    for cell_frame, cell, _ in shown["cells"]:
        while frame < cell_frame:
            commands.append("set $frame = *(unsigned*)$frame")
            frame += 1
        commands.append("x/dw (char*)$frame + (%d)" % (-4 * cell))
    script = os.path.join(work, "commands.gdb")
    with open(script, "w") as out:
        out.write("\n".join(["set pagination off", "set confirm off"] + commands + ["kill", "quit"]) + "\n")
    done = subprocess.run(["gdb", "-nx", "-batch", "-x", script, "./program"], cwd=work, capture_output=True,
                          text=True, errors="replace", timeout=120)
    found, part = {"stack": [], "globals": [], "cells": [], "layout": []}, None
    for text in done.stdout.splitlines():
        if text.startswith("@"):
            part = text[1:]
            continue
        printed = re.match(r"^\$\d+ = (\d+)$", text)
        if part == "layout" and printed:
            found["layout"].append(int(printed.group(1)))
            continue
        match = re.match(r"^0x[0-9a-f]+(?: <[^>]*>)?:\s+(-?\d+)\s*$", text)
        if part and match:
            found[part].append(int(match.group(1)))
    return found


GLOBAL_BASE = 0x0804C000  # the machine's glob1, as run/program.hpp lays it out
STACK_TOP = 0xFFFFE000


def signed(word):
    return word - (1 << 32) if word >= 1 << 31 else word


def native_address(shown, glob1, ebp):
    """What a word of the machine is in the native program's layout."""
    globals_end = GLOBAL_BASE + 4 * len(shown["globals"])

    def native(value):
        word = value & 0xFFFFFFFF
        if GLOBAL_BASE <= word < globals_end:
            return signed(glob1 + word - GLOBAL_BASE)
        if shown["ebp"] is not None and STACK_TOP - (8 << 20) <= word < STACK_TOP:
            return signed((ebp + word - shown["ebp"]) & 0xFFFFFFFF)
        return value
    return native


def main():
    quelbrin, machine_view, examples = sys.argv[1:4]
    for tool in ("gdb", "nasm", "gcc"):
        if not shutil.which(tool):
            unavailable("%s not found" % tool)
    compared = 0
    with tempfile.TemporaryDirectory(prefix="quelbrin-machine-gdb-") as work:
        for name in EXAMPLES:
            folder = os.path.join(examples, name)
            shutil.copy(os.path.join(folder, "program.txt"), os.path.join(work, "program.txt"))
            shutil.copy(os.path.join(folder, "input1.txt"), os.path.join(work, "input.txt"))
            built = subprocess.run([quelbrin, "program.txt", "program", "-exe", "-g"], cwd=work, capture_output=True,
                                   text=True)
            if built.returncode != 0:
                if "gcc" in built.stdout + built.stderr and "-m32" in built.stdout + built.stderr:
                    unavailable("gcc cannot link 32-bit programs")
                print("FAIL: %s did not build: %s" % (name, built.stdout + built.stderr))
                return 1
            with open(os.path.join(work, "program.txt")) as text:
                lines = text.read().splitlines()
            in_routine = False
            for number, statement in enumerate(lines, 1):
                if statement.upper().startswith("INIT"):
                    in_routine = number > 1
                    continue
                if not in_routine:
                    continue
                for hit in (1, 2):
                    shown = view(machine_view, os.path.join(work, "program.txt"), number, hit,
                                 os.path.join(work, "input.txt"))
                    if shown is None:
                        break
                    found = gdb_words(work, number, hit, shown)
                    glob1, ebp = found.pop("layout")[-2:]
                    native = native_address(shown, glob1, ebp)
                    wanted = {"stack": [native(value) for value in shown["stack"]],
                              "globals": [native(value) for value in shown["globals"]],
                              "cells": [native(value) for _, _, value in shown["cells"]]}
                    if found != wanted:
                        print("FAIL: %s, stop %d at line %d: -run shows %s, the native program %s"
                              % (name, hit, number, wanted, found))
                        return 1
                    compared += 1
    print("machine gdb: %d stops agree" % compared)
    return 0 if compared > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
