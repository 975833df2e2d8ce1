#!/usr/bin/env python3
"""-warn's fault checks against a plain computation, over generated programs.

Each program (one per seed, so every run is the same) is well formed: a main
program over its globals and routines over their locals and parameters, made
of statement groups that leave the stack as they found it (expressions,
input and output, loops, branches, a value chosen by a branch, a value held
across other groups, calls with arguments and result slots),
with every jump inside its own part, every routine setting its locals first
and ending in RET. Such a program must get no warning at all.

Each program is then translated again with one mutation, a line replaced by
WRITE(GLOBAL,1); (which touches no stack) or changed in place, so that the
line count stays:

  * a push deleted (a LIT or LOAD),
  * a pop deleted (a STORE),
  * a jump retargeted to a labelled line of another part,
  * a RET deleted,
  * a frame cell index past the routine's frame,
  * the value before a PUSH deleted, ahead of a CALL of a routine that
    reads all its parameters,
  * a parameter read deeper than the callers push.

The test works out the faults of every program itself, line by line: it
walks each part from its first line, smallest line first, with one depth
per line, and applies the rules for jumps that leave their part, parts that
run off their end, frame cells and parameters beyond the caller's stack,
and locals that some path reads before anything writes them.
The check: every part it finds at fault gets at least one warning and no
other part gets one; and beyond that the warnings are exactly the ones it
works out, line, kind and numbers. A mutation need not make a fault (a pop
deleted before a RET with no join after it is none); the test does not
assume it does.

usage: faults_property_test.py QUELBRIN [--count N] [--first-seed S]

Exit status: 0 when every program passes, 1 on the first failure (with the
seed, the program, and both lists of warnings).
"""

import argparse
import heapq
import os
import random
import re
import subprocess
import sys
import tempfile

NEUTRAL = ("WRITE", "GLOBAL", "1")

# What each statement needs on the stack and leaves; CALL is worked out
# from the PUSHes before it.
NEEDS_LEAVES = {
    "LIT": (0, 1), "LOAD": (0, 1), "LOADA": (0, 1), "LOADI": (0, 1),
    "STORE": (1, -1), "STOREI": (1, -1), "JMC": (1, -1),
    "ADD": (2, -1), "SUB": (2, -1), "MUL": (2, -1), "DIV": (2, -1), "MOD": (2, -1),
    "EQ": (2, -1), "NE": (2, -1), "LT": (2, -1), "GT": (2, -1), "LE": (2, -1), "GE": (2, -1),
    "PUSH": (0, 0), "READ": (0, 0), "WRITE": (0, 0), "READI": (0, 0), "WRITEI": (0, 0),
    "INIT": (0, 0), "RET": (0, 0), "JMP": (0, 0),
}
CELL_READERS = ("LOAD", "STORE", "READ", "WRITE")   # with a scope word
INDIRECT = ("LOADI", "STOREI", "READI", "WRITEI")    # the cell holds an address
EDITOR_LINE = re.compile(r" \(editor line \d+\)")
WARNING = re.compile(r"^warning: line (\d+): (.*)$")


class Label:
    """A line a jump names, bound to the next statement emitted."""
    line = None


class Routine:
    def __init__(self, rng, index):
        self.index = index
        self.locals = rng.randint(1, 4)
        self.params = rng.randint(0, 3)
        self.result = self.params > 0 and rng.random() < 0.5
        self.line = None


class Builder:
    def __init__(self, rng, globals_, routines):
        self.rng = rng
        self.globals = globals_
        self.routines = routines
        self.statements = []   # [mnemonic, operand, ...]; jump and call operands are objects
        self.pending = []      # labels waiting for the next statement

    def emit(self, *statement):
        for label in self.pending:
            label.line = len(self.statements) + 1
        self.pending = []
        self.statements.append(list(statement))

    def bind(self, label):
        self.pending.append(label)

    # Variables of the part being built.
    def readable(self, part):
        if part is None:
            return ("GLOBAL", str(self.rng.randint(1, self.globals)))
        cells = list(range(1, part.locals + 1)) + [-2 - p for p in range(part.params)]
        return ("LOCAL", str(self.rng.choice(cells)))

    def writable(self, part):
        if part is None:
            return ("GLOBAL", str(self.rng.randint(1, self.globals)))
        return ("LOCAL", str(self.rng.randint(1, part.locals)))

    def value(self, part):
        if self.rng.random() < 0.4:
            self.emit("LIT", str(self.rng.randint(-9, 99)))
        else:
            self.emit("LOAD", *self.readable(part))

    def groups(self, part, depth, count):
        for _ in range(count):
            self.group(part, depth)

    def group(self, part, depth):
        kinds = ["expression", "io", "call"]
        weights = [5, 1, 2]
        if depth < 2:
            kinds += ["loop", "branch", "hold"]
            weights += [2, 2, 1]
        if depth < 2 and part is not None:
            # In main the way back is LIT 0 and JMC, which may also fall
            # through: into the other value, with one more on the stack.
            kinds.append("select")
            weights.append(1)
        kind = self.rng.choices(kinds, weights)[0]
        rng = self.rng
        if kind == "expression":
            self.value(part)
            if rng.random() < 0.6:
                self.value(part)
                self.emit(rng.choice(("ADD", "SUB", "MUL", "EQ", "LT", "GE")))
            self.emit("STORE", *self.writable(part))
        elif kind == "io":
            self.emit(rng.choice(("READ", "WRITE")), *self.writable(part))
        elif kind == "call":
            routine = rng.choice(self.routines)
            if routine.result:
                self.emit("LIT", "0")
            for _ in range(routine.params):
                self.value(part)
                self.emit("PUSH")
            self.emit("CALL", routine)
            if routine.result:
                self.emit("STORE", *self.writable(part))
        elif kind == "loop":
            head, done = Label(), Label()
            self.bind(head)
            self.emit("LOAD", *self.readable(part))
            self.emit("LIT", "0")
            self.emit("GT")
            self.emit("JMC", done)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.back_to(part, head)
            self.bind(done)
        elif kind == "branch":
            other, done = Label(), Label()
            self.condition(part, other)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.back_to(part, done)
            self.bind(other)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.bind(done)
        elif kind == "select":
            # One of two values, stored where the paths meet.
            other, done = Label(), Label()
            self.condition(part, other)
            self.value(part)
            self.back_to(part, done)
            self.bind(other)
            self.value(part)
            self.bind(done)
            self.emit("STORE", *self.writable(part))
        else:
            # A value held on the stack across other groups.
            self.value(part)
            self.groups(part, depth + 1, rng.randint(1, 2))
            self.emit("STORE", *self.writable(part))

    def condition(self, part, otherwise):
        self.value(part)
        self.emit("LIT", "0")
        self.emit("EQ")
        self.emit("JMC", otherwise)

    def back_to(self, part, label):
        """An unconditional jump: JMP in a routine, LIT 0 and JMC in main."""
        if part is None:
            self.emit("LIT", "0")
            self.emit("JMC", label)
        else:
            self.emit("JMP", label)

    def build(self):
        self.emit("INIT", str(self.globals))
        self.groups(None, 0, self.rng.randint(2, 6))
        self.emit("JMP", "0")
        for routine in self.routines:
            self.emit("INIT", str(routine.locals))
            routine.line = len(self.statements)
            for cell in range(1, routine.locals + 1):
                self.value(None)
                self.emit("STORE", "LOCAL", str(cell))
            if routine.params:  # reads all its parameters
                self.emit("LOAD", "LOCAL", str(-1 - routine.params))
                self.emit("STORE", "LOCAL", "1")
            self.groups(routine, 0, self.rng.randint(1, 5))
            if routine.result:
                self.value(routine)
                self.emit("STORE", "LOCAL", str(-2 - routine.params))
            self.emit("RET", "0")
        return [[str(op.line) if isinstance(op, (Label, Routine)) else op for op in statement]
                for statement in self.statements]


def generate(seed):
    rng = random.Random(seed)
    routines = [Routine(rng, index) for index in range(rng.randint(1, 5))]
    return Builder(rng, rng.randint(1, 4), routines).build()


def render(statements, rng):
    """The program's text, in the forms a user might write."""
    lines = []
    for statement in statements:
        mnemonic, operands = statement[0], statement[1:]
        if mnemonic in ("JMP", "JMC"):
            text = "%s %s;" % (mnemonic, operands[0])  # a blank, so the target gets its label
        elif not operands:
            text = mnemonic + ";"
        elif len(operands) == 1:
            text = rng.choice(("%s(%s);", "%s %s;")) % (mnemonic, operands[0])
        else:
            text = rng.choice(("%s(%s,%s);", "%s %s %s;", "%s(%s %s);")) % (mnemonic, operands[0], operands[1])
        if rng.random() < 0.15:
            text = text.lower()
        lines.append(text)
    out = []
    for text in lines:
        if rng.random() < 0.05:
            out.append("\n")  # a blank line, not counted
        out.append(text + "\n")
    return "".join(out)


# ---------------------------------------------------------------- mutations

def lines_of(statements, test):
    return [index for index, statement in enumerate(statements) if test(statement)]


def parts_of(statements):
    """(first, last) line numbers of the main program and each routine."""
    starts = [index + 1 for index, s in enumerate(statements) if s[0] == "INIT"]
    ends = starts[1:] + [len(statements) + 1]
    return [(start, end - 1) for start, end in zip(starts, ends)]


def part_of(parts, line):
    for first, last in parts:
        if first <= line <= last:
            return first
    raise AssertionError(line)


def mutate(statements, rng):
    """One mutation of a copy of `statements`, and its name; None when none applies."""
    mutated = [list(s) for s in statements]
    parts = parts_of(mutated)
    targets = sorted({int(s[1]) for s in mutated if s[0] in ("JMP", "JMC") and int(s[1]) > 0})
    in_routine = lambda index: part_of(parts, index + 1) != 1
    options = {
        "push deleted": lines_of(mutated, lambda s: s[0] in ("LIT", "LOAD")),
        "pop deleted": lines_of(mutated, lambda s: s[0] == "STORE"),
        "jump retargeted": [index for index, s in enumerate(mutated)
                            if s[0] == "JMC" or (s[0] == "JMP" and in_routine(index))],
        "RET deleted": lines_of(mutated, lambda s: s[0] == "RET"),
        "cell past the frame": [index for index, s in enumerate(mutated)
                                if s[0] in ("LOAD", "STORE") and s[1] == "LOCAL" and int(s[2]) >= 1],
        "push before a CALL deleted": [],
        "parameter past the arguments": [index for index, s in enumerate(mutated)
                                         if s[0] == "LOAD" and s[1] == "LOCAL" and int(s[2]) <= -2],
    }
    for index, s in enumerate(mutated):
        if s[0] == "CALL" and index >= 2 and mutated[index - 1][0] == "PUSH":
            options["push before a CALL deleted"].append(index - 2)
    name = rng.choice([n for n, places in options.items() if places] or [None])
    if name is None:
        return None, None
    index = rng.choice(options[name])
    if name == "jump retargeted":
        here = part_of(parts, index + 1)
        elsewhere = [t for t in targets if part_of(parts, t) != here]
        if not elsewhere:
            return None, None
        mutated[index][1] = str(rng.choice(elsewhere))
    elif name == "cell past the frame":
        init = mutated[part_of(parts, index + 1) - 1]
        mutated[index][2] = str(max(int(init[1]), 0) + 1)
    elif name == "parameter past the arguments":
        mutated[index][2] = str(int(mutated[index][2]) - rng.randint(1, 3))
    else:
        mutated[index] = list(NEUTRAL)
    return mutated, "%s at line %d" % (name, index + 1)


# ------------------------------------------------------------ the faults

def values(count):
    return "%d value%s" % (count, "" if count == 1 else "s")


def faults(statements):
    """The warnings of rules 1 to 7, worked out line by line: [(line, text)]."""
    count = len(statements)
    parts = parts_of(statements)
    labelled = {int(s[1]) for s in statements if s[0] in ("JMP", "JMC")}
    found = []

    # PUSHes since the previous CALL, in the order of the text.
    arguments = {}
    pushed = 0
    for index, s in enumerate(statements):
        if s[0] == "PUSH":
            pushed += 1
        elif s[0] == "CALL":
            arguments[index + 1] = pushed
            pushed = 0

    def statement(line):
        return statements[line - 1]

    def cell_of(s):
        if s[0] in CELL_READERS and s[1] != "GLOBAL":
            return int(s[2])
        if s[0] in INDIRECT:
            return int(s[1])
        return None

    def successors(line, first, last):
        """Lines control goes to next, inside the part; and whether it falls through."""
        s = statement(line)
        falls = s[0] not in ("RET", "JMP")
        nexts = [line + 1] if falls and line < last else []
        if s[0] == "JMC" or (s[0] == "JMP" and first != 1):
            target = int(s[1])
            if target in labelled and first < target <= last:
                nexts.append(target)
        return sorted(nexts), falls

    reached_by_part = {}
    depth_by_part = {}
    sound_by_part = {}
    for first, last in parts:
        main = first == 1
        frame = 0 if main else int(statement(first)[1])
        # Rules 2, 4 and 6 judge every line.
        for line in range(first, last + 1):
            s = statement(line)
            if s[0] == "JMC" or (s[0] == "JMP" and not main):
                target = int(s[1])
                if target in labelled and not first < target <= last:
                    found.append((line, 2, "the jump to line %d leaves %s" % (
                        target, "the main program" if main else "the routine")))
            cell = cell_of(s)
            if cell is not None and (main or cell in (0, -1) or cell > frame):
                found.append((line, 4, "cell %d is outside the frame" % cell))
            if s[0] in CELL_READERS + ("LOADA",) and s[1] not in ("GLOBAL", "LOCAL"):
                found.append((line, 6, "scope %s is neither GLOBAL nor LOCAL; it is taken as a frame cell" % s[1]))
        # Rule 1: one depth per reachable line, smallest line first.
        depth = {first: 0}
        waiting = [first]
        fault = None
        while waiting:
            line = heapq.heappop(waiting)
            s = statement(line)
            needs, leaves = NEEDS_LEAVES.get(s[0], (None, None))
            if s[0] == "CALL":
                needs, leaves = arguments[line], -arguments[line]
            if fault is None and needs > depth[line]:
                fault = (line, 1, "%s takes more values than the stack holds" % s[0])
            after = depth[line] + leaves
            nexts, _ = successors(line, first, last)
            for following in nexts:
                if following not in depth:
                    depth[following] = after
                    heapq.heappush(waiting, following)
                elif fault is None and depth[following] != after:
                    fault = (following, 1, "the stack holds %s on one path here and %d on another" % (
                        values(depth[following]), after))
        if fault:
            found.append(fault)
        reached_by_part[first] = set(depth)
        depth_by_part[first] = depth
        sound_by_part[first] = fault is None
        # Rule 3.
        _, falls = successors(last, first, last)
        if last in depth and falls:
            following = last + 1
            found.append((last, 3, "%s runs %s" % (
                "the main program" if main else "the routine of line %d" % first,
                "on into the routine of line %d" % following if following <= count
                else "past the end of the program")))

    # Rule 7: in each routine, the locals written on every path to each
    # reachable line; a read of one that is not is named at the first such
    # line, unless the routine takes the local's address anywhere.
    for first, last in parts:
        if first == 1:
            continue
        frame = min(int(statement(first)[1]), 64)
        local = lambda s: cell_of(s) is not None and 1 <= cell_of(s) <= frame
        writes = lambda s: s[0] in ("STORE", "READ") and local(s)
        written = {first: frozenset()}
        waiting = [first]
        while waiting:
            line = waiting.pop()
            s = statement(line)
            after = written[line] | ({cell_of(s)} if writes(s) else set())
            for following in successors(line, first, last)[0]:
                entering = written[following] & after if following in written else after
                if written.get(following) != entering:
                    written[following] = entering
                    waiting.append(following)
        taken = {int(s[2]) for s in statements[first - 1:last] if s[0] == "LOADA" and s[1] != "GLOBAL"}
        named = set()
        for line in sorted(written):
            s = statement(line)
            if not local(s) or writes(s) or cell_of(s) in written[line] | taken | named:
                continue
            named.add(cell_of(s))
            found.append((line, 7, "local %d can be read before it is written; the built program would read "
                                   "whatever the stack held there" % cell_of(s)))

    # Rule 5: the deepest parameter each routine reaches, at each reachable
    # call of a part with one depth per line.
    deepest = {}
    for first, _ in parts:
        if first == 1:
            continue
        cells = [cell_of(statement(line)) for line in reached_by_part[first]]
        deepest[first] = max([-c for c in cells if c is not None and c <= -2] or [0])
    for first, last in parts:
        if not sound_by_part[first]:
            continue
        for line in sorted(reached_by_part[first]):
            s = statement(line)
            if s[0] == "CALL" and int(s[1]) in deepest:
                p, d = deepest[int(s[1])], depth_by_part[first][line]
                if p - 1 > d:
                    found.append((line, 5, "CALL %s reaches parameter -%d, but the stack holds only %s here" % (
                        s[1], p, values(d))))
    return [(line, text) for line, _, text in sorted(found)]


# ---------------------------------------------------------------- the run

class Mismatch(Exception):
    pass


def check(quelbrin, folder, statements, rng):
    source = render(statements, rng)
    path = os.path.join(folder, "program.txt")
    with open(path, "w") as f:
        f.write(source)
    run = subprocess.run([quelbrin, path, os.path.join(folder, "out.asm"), "-warn"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    console = run.stdout.decode()
    if run.returncode != 0 or not console.endswith("\ndone\n"):
        raise Mismatch(source, "quelbrin did not translate it (status %d):\n%s" % (run.returncode, console))
    warned = []
    # The editor lines beside the counted ones are the command-line tests' business.
    for text in EDITOR_LINE.sub("", console).splitlines():
        if text.startswith("warning:"):
            match = WARNING.match(text)
            if not match:
                raise Mismatch(source, "a warning without a line: %r" % text)
            warned.append((int(match.group(1)), match.group(2)))
    expected = faults(statements)
    parts = parts_of(statements)
    at_fault = {part_of(parts, line) for line, _ in expected}
    warned_parts = {part_of(parts, line) for line, _ in warned}
    if at_fault != warned_parts:
        raise Mismatch(source, "parts at fault %s, parts warned about %s\n  expected: %s\n  warned:   %s" % (
            sorted(at_fault), sorted(warned_parts), expected, warned))
    if warned != expected:
        raise Mismatch(source, "the warnings differ\n  expected: %s\n  warned:   %s" % (expected, warned))
    return len(expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quelbrin")
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--first-seed", type=int, default=1)
    arguments = parser.parse_args()

    mutated_programs = faulty = warnings = 0
    kinds = {}
    with tempfile.TemporaryDirectory(prefix="quelbrin-faults-") as folder:
        for seed in range(arguments.first_seed, arguments.first_seed + arguments.count):
            rng = random.Random(-seed)
            statements = generate(seed)
            stage = "well-formed program"
            try:
                if faults(statements):
                    raise Mismatch("", "the generator made a faulty program: %s" % faults(statements))
                check(arguments.quelbrin, folder, statements, rng)
                mutated, name = mutate(statements, rng)
                if mutated is None:
                    continue
                stage = name
                found = check(arguments.quelbrin, folder, mutated, rng)
            except Mismatch as failure:
                source, reason = failure.args
                print("FAIL [warn/faults]: seed %d, %s: %s" % (seed, stage, reason))
                print("--- program:")
                print(source, end="")
                return 1
            mutated_programs += 1
            faulty += found > 0
            warnings += found
            kind = name.split(" at line")[0]
            kinds[kind] = kinds.get(kind, 0) + (found > 0)
    print("PASS [warn/faults]: %d well-formed programs without warnings; %d mutated, %d of them at fault "
          "(%s), %d warnings in all" % (
              arguments.count, mutated_programs, faulty,
              ", ".join("%s %d" % item for item in sorted(kinds.items())), warnings))
    return 0


if __name__ == "__main__":
    sys.exit(main())
