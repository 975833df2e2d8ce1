#!/usr/bin/env python3
"""READ of numbers too wide for a word, in the win32 program under wine and
under quelbrin -run -win32, against the table of values worked out by hand.

One program reads every input of the table in turn and writes what it read;
it is built with quelbrin -exe -win32 and run under wine, and run with
-run -win32, each with the table's inputs one a line.

usage: win32_reads_test.py QUELBRIN TABLE

Exit status: 0 when both print the table's values, 1 otherwise, 77 when
nasm, the MinGW compiler or wine is missing (a failure instead when
QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import sys
import tempfile

from differential_test import run, status_without_tools


def read_table(path):
    rows = []
    with open(path) as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                text, value = line.split()
                rows.append((text, int(value)))
    return rows


def main():
    quelbrin, table_path = sys.argv[1:3]
    status = status_without_tools("win32 reads", ["win32"])
    if status is not None:
        return status
    rows = read_table(table_path)
    program = "INIT 1;\n" + "READ(GLOBAL,1);\nWRITE(GLOBAL,1);\n" * len(rows) + "JMP 0;\n"
    expected = "".join("Enter number: Result: %d\r\n" % value for _, value in rows).encode()
    with tempfile.TemporaryDirectory(prefix="quelbrin-reads-") as folder:
        program_path = os.path.join(folder, "reads.txt")
        with open(program_path, "w", newline="") as out:
            out.write(program)
        input_path = os.path.join(folder, "input.txt")
        with open(input_path, "w", newline="") as out:
            out.write("".join(text + "\n" for text, _ in rows))
        native = os.path.join(folder, "reads.exe")
        if run([quelbrin, program_path, native, "-exe", "-win32"], input_path)[1] != 0:
            print("FAIL [win32 reads]: -exe -win32 failed")
            return 1
        failed = False
        for name, command in (("native", ["wine", native]), ("-run", [quelbrin, program_path, "-run", "-win32"])):
            output, status = run(command, input_path)
            if output != expected or status != 0:
                print("FAIL [win32 reads]: %s: status %s, output %r, expected %r" % (name, status, output, expected))
                failed = True
    if failed:
        return 1
    print("win32 reads: %d inputs read as the table says, natively and with -run" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
