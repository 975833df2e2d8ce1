#!/usr/bin/env python3
"""-run against the native program, on the examples and generated programs.

Every example (examples/*/program.txt with each of its inputs) and every
generated program (one per seed, so every run is the same, each with inputs
of its own) is built with quelbrin -exe and run natively, and run with
quelbrin -run; for win32 the same with -win32, natively under wine.
Wherever the native program ends normally, -run must print exactly the
same bytes on standard output and end with the same exit status. Where the
native program dies (a signal on linux, a nonzero status under wine), -run
must have named a fault: exit status 3.

The generated programs end and never print an address: loops count down a
counter that their bodies do not write; routines call only routines after
them, but for one that recurses on a counted parameter; locals are set
before they are read; an address (LOADA of a global or of a local) is only
passed to routines that use it through LOADI, STOREI, READI and WRITEI, or
pass it on. Their divisors are mostly nonzero constants. Literals come in
the assembler's forms (0x1f, 1fh, 1_000, 007, 4294967295); inputs mix
numbers, hexadecimal and octal, numbers out of range, text that is no
number, and the end of input.

usage: differential_test.py QUELBRIN EXAMPLES [--programs N] [--wine-programs N] [--first-seed S]

Exit status: 0 when every run agrees, 1 on the first disagreement (with the
program, its input and both outcomes), 77 when nasm, gcc -m32 or wine is
missing (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "warn"))
import faults_property_test as warn_programs  # noqa: E402
from faults_property_test import Label  # noqa: E402

TIMEOUT = 20


class Routine:
    def __init__(self, index, params, refs, locals_, result):
        self.index = index
        self.params = params      # value parameters, cells -2 - refs ... and deeper
        self.refs = refs          # address parameters, the last pushed: cells -2 .. -1 - refs
        self.locals = locals_     # cells 1..locals; two more above them count loops
        self.result = result
        self.recursive = False
        self.line = None

    def arguments(self):
        return self.refs + self.params

    def value_cells(self):
        return [-2 - self.refs - p for p in range(self.params)]

    def ref_cells(self):
        return [-2 - r for r in range(self.refs)]

    def result_cell(self):
        return -2 - self.arguments()


def literal(rng):
    value = rng.choice((0, 1, 2, 3, 7, 10, 42, 99, -1, -5, -100, 1000, 65536, 2147483647, -2147483648))
    form = rng.random()
    if value < 0 or form < 0.5:
        return str(value) if value != -2147483648 or rng.random() < 0.5 else "2147483648"
    if form < 0.6:
        return "0x%x" % value
    if form < 0.7:
        return "0%xh" % value
    if form < 0.8:
        return "00%d" % value
    if form < 0.9 and value >= 1000:
        text = str(value)
        return text[:-3] + "_" + text[-3:]
    return "4294967295" if rng.random() < 0.3 else str(value)


class Builder(warn_programs.Builder):
    """The -warn test's builder (statements, labels bound to the next one),
    with groups that end and never print an address. Globals 1..globals
    hold values; the two after them count loops."""

    def readable(self, part):
        if part is None:
            return ("GLOBAL", str(self.rng.randint(1, self.globals)))
        cells = list(range(1, part.locals + 1)) + part.value_cells()
        return ("LOCAL", str(self.rng.choice(cells)))

    def writable(self, part):
        if part is None:
            return ("GLOBAL", str(self.rng.randint(1, self.globals)))
        return ("LOCAL", str(self.rng.randint(1, part.locals)))

    def counter(self, part, depth):
        if part is None:
            return ("GLOBAL", str(self.globals + 1 + depth))
        return ("LOCAL", str(part.locals + 1 + depth))

    def value(self, part):
        if self.rng.random() < 0.35:
            self.emit("LIT", literal(self.rng))
        else:
            self.emit("LOAD", *self.readable(part))

    def expression(self, part):
        rng = self.rng
        self.value(part)
        for _ in range(rng.randint(0, 3)):
            kind = rng.random()
            if kind < 0.15:
                # A divisor: mostly a nonzero constant, now and then a variable.
                if rng.random() < 0.95:
                    self.emit("LIT", str(rng.choice((1, 2, 3, 7, -2, -3, 10))))
                else:
                    self.emit("LOAD", *self.readable(part))
                self.emit(rng.choice(("DIV", "MOD")))
            else:
                self.value(part)
                self.emit(rng.choice(("ADD", "SUB", "MUL", "ADD", "EQ", "NE", "LT", "GT", "LE", "GE")))

    def groups(self, part, depth, count):
        for _ in range(count):
            self.group(part, depth)

    def group(self, part, depth):
        rng = self.rng
        kinds = ["expression", "io", "call"]
        weights = [5, 2, 2]
        if depth < 2:
            kinds += ["loop", "branch"]
            weights += [2, 2]
        if part is not None and part.refs:
            kinds.append("through")
            weights.append(3)
        kind = rng.choices(kinds, weights)[0]
        if kind == "expression":
            self.expression(part)
            self.emit("STORE", *self.writable(part))
        elif kind == "io":
            self.emit(rng.choice(("READ", "WRITE", "WRITE")), *self.writable(part))
        elif kind == "call":
            self.call(part)
        elif kind == "through":
            cell = str(rng.choice(part.ref_cells()))
            use = rng.random()
            if use < 0.3:
                self.emit("LOADI", cell)
                self.emit("STORE", *self.writable(part))
            elif use < 0.6:
                self.expression(part)
                self.emit("STOREI", cell)
            elif use < 0.8:
                self.emit("WRITEI", cell)
            else:
                self.emit("READI", cell)
        elif kind == "loop":
            head, done = Label(), Label()
            count = self.counter(part, depth)
            self.emit("LIT", str(rng.randint(0, 4)))
            self.emit("STORE", *count)
            self.bind(head)
            self.emit("LOAD", *count)
            self.emit("LIT", "0")
            self.emit("LE")
            self.emit("JMC", done)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.emit("LOAD", *count)
            self.emit("LIT", "1")
            self.emit("SUB")
            self.emit("STORE", *count)
            self.back_to(part, head)
            self.bind(done)
        else:
            other, done = Label(), Label()
            self.expression(part)
            self.emit("JMC", other)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.back_to(part, done)
            self.bind(other)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.bind(done)

    def call(self, part):
        rng = self.rng
        later = [r for r in self.routines if part is None or r.index > part.index]
        if not later:
            return
        routine = rng.choice(later)
        if routine.result:
            self.emit("LIT", "0")  # the result word, which the CALL leaves
        for _ in range(routine.params):
            if routine.recursive:
                self.emit("LIT", str(rng.randint(0, 6)))  # its depth
            else:
                self.value(part)
            self.emit("PUSH")
        for _ in range(routine.refs):
            self.address(part)
            self.emit("PUSH")
        self.emit("CALL", routine)
        if routine.result:
            self.emit("STORE", *self.writable(part))

    def address(self, part):
        rng = self.rng
        if part is not None and part.refs and rng.random() < 0.3:
            self.emit("LOAD", "LOCAL", str(rng.choice(part.ref_cells())))
        elif part is not None and rng.random() < 0.5:
            self.emit("LOADA", "LOCAL", str(rng.randint(1, part.locals)))
        else:
            self.emit("LOADA", "GLOBAL", str(rng.randint(1, self.globals)))

    def routine(self, routine):
        self.emit("INIT", str(routine.locals + 2))
        routine.line = len(self.statements)
        for cell in range(1, routine.locals + 1):
            self.emit("LIT", "0")
            self.emit("STORE", "LOCAL", str(cell))
        if routine.recursive:
            # f(n): n <= 0 returns at once, else f(n - 1) and the rest.
            done = Label()
            depth = str(routine.value_cells()[0])
            self.emit("LOAD", "LOCAL", depth)
            self.emit("LIT", "0")
            self.emit("LE")
            self.emit("JMC", done)
            if routine.result:
                self.emit("LIT", "0")
            self.emit("LOAD", "LOCAL", depth)
            self.emit("LIT", "1")
            self.emit("SUB")
            self.emit("PUSH")
            self.emit("CALL", routine)
            if routine.result:
                self.emit("STORE", "LOCAL", "1")
            self.groups(routine, 1, self.rng.randint(1, 2))
            self.bind(done)
        else:
            self.groups(routine, 0, self.rng.randint(1, 4))
        if routine.result:
            self.expression(routine)
            self.emit("STORE", "LOCAL", str(routine.result_cell()))
        self.emit("RET", "0")

    def build(self):
        self.emit("INIT", str(self.globals + 2))
        self.groups(None, 0, self.rng.randint(2, 6))
        self.emit("JMP", "0")
        for routine in self.routines:
            self.routine(routine)
        return [[str(op.line) if isinstance(op, (Label, Routine)) else op for op in statement]
                for statement in self.statements]


def generate(seed):
    rng = random.Random(seed)
    routines = []
    for index in range(rng.randint(0, 4)):
        params = rng.randint(0, 2)
        routines.append(Routine(index, params, rng.randint(0, 2), rng.randint(1, 3), rng.random() < 0.5))
    if routines and rng.random() < 0.4:
        recursive = routines[-1]
        recursive.params, recursive.refs = 1, 0  # its depth alone
        recursive.recursive = True
    return Builder(rng, rng.randint(1, 4), routines).build()


def render(statements, rng):
    lines = []
    for statement in statements:
        mnemonic, operands = statement[0], statement[1:]
        if mnemonic in ("JMP", "JMC", "CALL"):
            text = "%s %s;" % (mnemonic, operands[0])
        elif not operands:
            text = mnemonic + ";"
        elif len(operands) == 1:
            text = rng.choice(("%s(%s);", "%s %s;")) % (mnemonic, operands[0])
        else:
            text = rng.choice(("%s(%s,%s);", "%s %s %s;")) % (mnemonic, operands[0], operands[1])
        if rng.random() < 0.1:
            text = text.lower()
        if rng.random() < 0.05:
            lines.append("\n")
        lines.append(text + ("\r\n" if rng.random() < 0.05 else "\n"))
    return "".join(lines)


def input_for(rng):
    words = []
    for _ in range(rng.randint(0, 12)):
        words.append(rng.choice((
            str(rng.randint(-50, 50)), str(rng.randint(-50, 50)), "0x1F", "-0x10", "017", "08",
            "4294967295", "4294967296", "2147483648", "-2147483649", "99999999999", "abc", "+", "-", "0x")))
    return "".join(word + rng.choice((" ", "\n", "\r\n", "  ")) for word in words)


def run(command, input_path):
    """Standard output and exit status, standard input from a file. The
    output goes to a file too: a wineserver that wine starts inherits the
    descriptors and would hold a pipe open."""
    output_path = input_path + ".out"
    try:
        with open(input_path, "rb") as stdin, open(output_path, "wb") as stdout:
            done = subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    with open(output_path, "rb") as output:
        return output.read(), done.returncode


def native_ended_normally(target, status):
    if target == "linux":
        return status is not None and status != "timeout" and status >= 0
    return status == 0


class Disagreement(Exception):
    pass


def compare(quelbrin, folder, name, program_path, inputs, target):
    native = os.path.join(folder, name + (".exe" if target == "win32" else ""))
    flags = ["-win32"] if target == "win32" else []
    built = subprocess.run([quelbrin, program_path, native, "-exe"] + flags,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if built.returncode != 0:
        raise Disagreement("%s: -exe failed:\n%s" % (name, built.stdout.decode(errors="replace")))
    input_path = os.path.join(folder, "input.txt")
    for text in inputs:
        with open(input_path, "w", newline="") as out:
            out.write(text)
        command = ["wine", native] if target == "win32" else [native]
        native_out, native_status = run(command, input_path)
        run_out, run_status = run([quelbrin, program_path, "-run"] + flags, input_path)
        if native_ended_normally(target, native_status):
            agree = native_out == run_out and native_status == run_status
        else:
            agree = run_status == 3
        if not agree:
            raise Disagreement(
                "%s (%s), input %r:\nnative: status %s, output %r\n-run:   status %s, output %r" %
                (name, target, text, native_status, native_out, run_status, run_out))


def tools_missing(targets):
    needed = ["nasm", "gcc"] + (["wine", "i686-w64-mingw32-gcc"] if "win32" in targets else [])
    return [tool for tool in needed if shutil.which(tool) is None]


def status_without_tools(test, targets):
    """None when every tool the targets need is there; else the test's exit
    status, skipped (77) or failed when QUELBRIN_REQUIRE_NATIVE=1, with the
    reason printed."""
    missing = tools_missing(targets)
    if not missing:
        return None
    reason = "not found: %s (run scripts/install-test-deps as root)" % ", ".join(missing)
    if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
        print("FAIL [%s]: %s; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping" % (test, reason))
        return 1
    print("SKIPPED [%s]: %s" % (test, reason))
    return 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quelbrin")
    parser.add_argument("examples")
    parser.add_argument("--programs", type=int, default=60)
    parser.add_argument("--wine-programs", type=int, default=8)
    parser.add_argument("--first-seed", type=int, default=1)
    options = parser.parse_args()
    status = status_without_tools("run differential", ["linux", "win32"])
    if status is not None:
        return status
    with tempfile.TemporaryDirectory(prefix="quelbrin-run-") as folder:
        try:
            for program in sorted(glob.glob(os.path.join(options.examples, "*", "program.txt"))):
                example = os.path.dirname(program)
                inputs = [open(path, newline="").read() for path in sorted(glob.glob(os.path.join(example, "input*.txt")))]
                for target in ("linux", "win32"):
                    compare(options.quelbrin, folder, os.path.basename(example), program, inputs or [""], target)
            for seed in range(options.first_seed, options.first_seed + options.programs):
                rng = random.Random(seed * 7919)
                path = os.path.join(folder, "generated%d.txt" % seed)
                with open(path, "w", newline="") as out:
                    out.write(render(generate(seed), rng))
                inputs = [input_for(rng) for _ in range(3)]
                compare(options.quelbrin, folder, "generated%d" % seed, path, inputs, "linux")
                if seed - options.first_seed < options.wine_programs:
                    compare(options.quelbrin, folder, "generated%d" % seed, path, inputs[:2], "win32")
        except Disagreement as disagreement:
            print("FAIL [run differential]: %s" % disagreement)
            if "generated" in str(disagreement):
                name = str(disagreement).split(" ")[0]
                print("--- program:\n" + open(os.path.join(folder, name + ".txt")).read())
            return 1
    print("run differential: %d examples and %d generated programs agree"
          % (len(glob.glob(os.path.join(options.examples, "*", "program.txt"))), options.programs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
