#!/usr/bin/env python3
"""quelbrin.exe -run under wine runs a program as the Linux build's -run does.

Every example with each of its inputs, for both targets, and programs that
fault, are run by both builds in a folder of their own with the same file
names, standard input from a file; standard output, standard error and the
exit status must be the same bytes (the program's line ends are its
target's, not the build's). One case runs with -trace.

usage: run_same_as_linux.py QUELBRIN_EXE LINUX_QUELBRIN SOURCE_DIR WORK_DIR

Exit status: 0 when every case matches, 1 when any differs, 77 when wine is
missing (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import glob
import os
import shutil
import subprocess
import sys

import wine_run

TEST = "windows/run-same-as-linux"

FAULTS = {
    "division.txt": b"INIT 0;\nLIT 1;\nLIT 0;\nDIV;\nJMP 0;\n",
    "cell.txt": b"INIT 0;\nCALL 4;\nJMP 0;\n\nINIT 1;\nLIT 7;\nSTORE(LOCAL,2);\nRET 0;\n",
    "refused.txt": b"INIT 1;\nLOAD(GLOBAL,2);\nLIT abc;\nJMP 0;\n",
}


def outcome(command, folder, environment, input_path):
    """(status, standard output, standard error), all through files: a
    wineserver that wine starts would hold a pipe open."""
    out_path, err_path = os.path.join(folder, "out"), os.path.join(folder, "err")
    with open(input_path, "rb") as stdin, open(out_path, "wb") as stdout, open(err_path, "wb") as stderr:
        status = subprocess.run(command, cwd=folder, env=environment, stdin=stdin, stdout=stdout, stderr=stderr,
                                timeout=120).returncode
    with open(out_path, "rb") as out, open(err_path, "rb") as err:
        return status, out.read(), err.read()


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 1
    exe, linux, source, work = sys.argv[1:]
    environment = wine_run.wine_environment(TEST)
    shutil.rmtree(work, ignore_errors=True)
    cases = []
    for program in sorted(glob.glob(os.path.join(source, "examples", "*", "program.txt"))):
        inputs = sorted(glob.glob(os.path.join(os.path.dirname(program), "input*.txt")))
        for path in inputs:
            for options in ([], ["-win32"]):
                cases.append((os.path.basename(os.path.dirname(program)) + ".txt", None, program, path, options))
    for name, text in FAULTS.items():
        cases.append((name, text, None, os.devnull, []))
    cases.append(("hello.txt", None, os.path.join(source, "examples", "hello", "program.txt"),
                  os.path.join(source, "examples", "hello", "input1.txt"), ["-trace"]))
    failures = 0
    for index, (name, text, program, input_path, options) in enumerate(cases):
        results = []
        for build, command in (("linux", [linux]), ("win32", ["wine", exe])):
            folder = os.path.join(work, "%d-%s" % (index, build))
            os.makedirs(folder)
            with open(os.path.join(folder, name), "wb") as out:
                if text is None:
                    with open(program, "rb") as original:
                        out.write(original.read())
                else:
                    out.write(text)
            results.append(outcome(command + [name, "-run"] + options, folder,
                                   environment if build == "win32" else None, input_path))
        if results[0] != results[1]:
            failures += 1
            if failures <= 3:
                print("=== %s %s (input %s): linux %r\nwine %r" % (name, options, input_path, results[0], results[1]))
    if failures:
        wine_run.fail(TEST, "%d of %d cases differ" % (failures, len(cases)))
    print("PASS [%s]: %d cases" % (TEST, len(cases)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
