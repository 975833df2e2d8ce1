#!/usr/bin/env python3
"""-run reads a LIT operand exactly as NASM reads it after "push dword".

A table of forms (every radix prefix, none, and $; bodies of digits, hex
letters, prefix letters and underscores; every radix suffix, none) is
assembled by NASM one form at a time, as "push dword FORM", and the word it
pushes read back from the bytes. Every form NASM builds must print that word
under -run; every form NASM refuses must be refused by -run before it runs.

usage: literal_forms_test.py QUELBRIN

Exit status: 0 when -run agrees on every form, 1 otherwise (listing the
forms), 77 when the linux build's tools are missing (a failure instead
when QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import struct
import subprocess
import sys
import tempfile

from differential_test import status_without_tools

PREFIXES = ["", "0X", "0H", "$", "0O", "0Q", "0B", "0Y", "0D", "0T"]
# Digits of each radix, the letters that are both hex digits and prefix
# letters (B, D), the other prefix and suffix letters, underscores, and a
# number too wide for the word.
BODIES = ["0", "1", "10", "7", "8", "9", "A", "F", "B", "D", "H", "X", "O", "Q", "T", "Y",
          "1D", "B1", "0D", "0B1", "1B", "_", "_1", "1_", "10_0", "FFFFFFFFF"]
SUFFIXES = ["", "H", "X", "O", "Q", "B", "Y", "D", "T"]


def forms():
    """Every form that starts as a number does: a word starting with a letter
    or an underscore is a symbol or a register, not a number."""
    made = {prefix + body + suffix for prefix in PREFIXES for body in BODIES for suffix in SUFFIXES}
    return sorted(form for form in made if form[0].isdigit() or form[0] == "$")


def nasm_word(folder, form):
    """The word NASM pushes for FORM, or None when it refuses it."""
    source = os.path.join(folder, "form.asm")
    binary = os.path.join(folder, "form.bin")
    with open(source, "w") as out:
        out.write("bits 32\npush dword %s\n" % form)
    if subprocess.run(["nasm", "-f", "bin", "-o", binary, source], capture_output=True).returncode != 0:
        return None
    code = open(binary, "rb").read()
    if len(code) == 2 and code[0] == 0x6A:  # push of a sign-extended byte
        return struct.unpack("<b", code[1:])[0]
    if len(code) == 5 and code[0] == 0x68:
        return struct.unpack("<i", code[1:])[0]
    raise AssertionError("push dword %s assembled to %s" % (form, code.hex()))


def run(quelbrin, folder, text):
    path = os.path.join(folder, "program.txt")
    with open(path, "w") as out:
        out.write(text)
    return subprocess.run([quelbrin, path, "-run"], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def main():
    quelbrin = sys.argv[1]
    status = status_without_tools("run literal forms", ["linux"])
    if status is not None:
        return status
    faults = []
    with tempfile.TemporaryDirectory(prefix="quelbrin-forms-") as folder:
        words = {form: nasm_word(folder, form) for form in forms()}
        built = [form for form in words if words[form] is not None]
        # One program prints every word NASM builds, in order; every other
        # form is written in lower case, as the pass reads it all the same.
        lines = ["INIT 1;\n"]
        for index, form in enumerate(built):
            written = form.lower() if index % 2 else form
            lines += ["LIT %s;\n" % written, "STORE(GLOBAL,1);\n", "WRITE(GLOBAL,1);\n"]
        lines.append("JMP 0;\n")
        outcome = run(quelbrin, folder, "".join(lines))
        printed = outcome.stdout.splitlines()
        if outcome.returncode != 0 or len(printed) != len(built):
            faults.append("the program of every built form: status %d, %d results for %d forms\n%s"
                          % (outcome.returncode, len(printed), len(built), outcome.stderr))
        else:
            for form, line in zip(built, printed):
                if line != "Result: %d" % words[form]:
                    faults.append("%s: NASM pushes %d, -run printed %r" % (form, words[form], line))
        # Each refused form alone: -run must not run it.
        for form in words:
            if words[form] is not None:
                continue
            outcome = run(quelbrin, folder, "INIT 1;\nLIT %s;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n" % form)
            if outcome.returncode != 1 or outcome.stdout != "":
                faults.append("%s: NASM refuses it, -run gave status %d and %r"
                              % (form, outcome.returncode, outcome.stdout))
    for fault in faults:
        print(fault)
    print("%d forms, %d built by NASM, %d disagreements" % (len(words), len(built), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
