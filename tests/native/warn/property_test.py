#!/usr/bin/env python3
"""-warn against the assembler, over many generated programs.

Each program (one per seed, so every run is the same) mixes jumps, calls and
global accesses whose operands are runs of letters, digits and underscores:
line numbers that carry a label or an INIT, line numbers that do not, numbers
past the last line, leading zeros, words, globals inside and outside the
main INIT's count; and literals that are numbers or words. Jumps are spelt
with and without a blank, so the pre-scan labels some targets and not
others. Some programs have no INIT on line 1.

For every program the built quelbrin runs with -warn (and the other options
in a random order), and nasm -f elf32 assembles the output. The check:

  * quelbrin prints "done" and exits 0, and the output is byte for byte the
    output of the same run without -warn;
  * the symbols named by "warning: line N: SYM is not defined" are exactly
    the symbols that nasm reports as "error: symbol `SYM' not defined", in
    the same order, one per reference;
  * each such warning's line is a source line that holds the operand it
    names; the other warnings (of the stack and the program's parts, which
    these programs are full of) have the forms -warn prints;
  * "the program has no main" is printed exactly when the output has no
    main label;
  * nasm reports no error other than undefined symbols.

usage: property_test.py QUELBRIN [--count N] [--first-seed S] [--nasm PATH]

Exit status: 0 when every program passes, 1 on the first failure (with the
seed, the program and both reports), 77 when nasm is missing (a failure
instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
WORD_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"
PREFIXES = ("label_", "func_", "glob")
# Without the main INIT's header the runtime's external names are undefined
# too; that is the no-main warning's business.
RUNTIME_NAMES = {"printf", "scanf", "putchar", "fflush", "_printf", "_scanf", "_putchar", "_ExitProcess@4"}

EDITOR_LINE = re.compile(r" \(editor line \d+\)")
WARNING = re.compile(r"^warning: line (-?\d+): (\S+) is not defined$")
OTHER_WARNINGS = [re.compile("^warning: line \\d+: " + form + "$") for form in (
    r"[A-Z]+ takes more values than the stack holds",
    r"the stack holds \d+ values? on one path here and \d+ on another",
    r"the jump to line \d+ leaves (the routine|the main program)",
    r"(the main program|the routine of line \d+) runs (on into the routine of line \d+|past the end of the program)",
    r"cell -?\d+ is outside the frame",
    r"CALL \d+ reaches parameter -\d+, but the stack holds only \d+ values? here",
    r"scope \S+ is neither GLOBAL nor LOCAL; it is taken as a frame cell",
    r"\S+ does not fit in 32 bits",
    r"JMP (\S+) ends the program, as every JMP of the main program does; "
    r"to go to line (\S+), write LIT 0; JMC \2;",
    r"(DIV|MOD) divides (-?\d+ )?by -?\d+, which stops the program",
    r"RET in the main program returns to the C runtime with no status; end the main program with JMP 0;",
    r"local \d+ can be read before it is written; the built program would read whatever the stack held there")]
# A note on a CALL follows the stack warning it explains.
NOTE = re.compile(r"^note: line \d+: CALL \d+ (leaves no result words?: push (one|\d+) \(LIT 0;( each)?\) "
                  r"before the arguments|takes \d+ arguments? and leaves (no|\d+) result words?)$"
                  r"|^note: line \d+: (this jump brings|the path that brings) \d+ values? to line \d+"
                  r"( last changed the depth here)?$"
                  r"|^note: line \d+: CALL \d+ names line \d+, which is no routine's INIT; empty lines are not counted$")
NO_MAIN = "warning: the program has no main"
NASM_UNDEFINED = re.compile(r"^.*?:\d+: error: symbol `(.*)' not defined$")

FILLERS = ("ADD;", "sub;", "LIT 7;", "LIT -3;", "LIT v_1;", "lit V_x;", "LIT(v_ab);", "PUSH;", "EQ;", "ge;",
           "LOAD(LOCAL,1);", "store local -2;", "LOADA(LOCAL,3);", "WRITEI(1);", "READ(X,2);", "LOADI 2;")
JUMP_FORMS = ("{m} {o};", "{m}({o});", "{m}  {o};", "{m} ({o});", "{m},{o};", "{m} {o} ;")
CALL_FORMS = ("{m} {o};", "{m}({o});", "{m} {o} ;")
GLOBAL_FORMS = ("{m}(GLOBAL,{o});", "{m} GLOBAL {o};", "{m} global,{o};", "{m}(Global {o});")
GLOBAL_MNEMONICS = ("LOAD", "LOADA", "STORE", "READ", "WRITE")


def random_case(rng, word):
    return "".join(c.lower() if rng.random() < 0.3 else c for c in word)


def random_word(rng):
    return "".join(rng.choice(WORD_CHARS) for _ in range(rng.randint(1, 6)))


def line_operand(rng, lines, targets):
    """An operand meant as a line number: right or wrong in the usual ways."""
    count = len(lines)
    choice = rng.random()
    if choice < 0.40 and targets:
        return str(rng.choice(targets))
    if choice < 0.55:
        return str(rng.randint(1, count))
    if choice < 0.65:
        return "0" * rng.randint(1, 2) + str(rng.randint(1, count))
    if choice < 0.72:
        return str(count + rng.randint(1, 9))
    if choice < 0.77:
        return rng.choice(("0", "1"))
    if choice < 0.85:
        return str(rng.randint(1, count)) + random_word(rng)
    return random_word(rng)


def global_operand(rng, global_count):
    choice = rng.random()
    if choice < 0.55 and global_count > 0:
        return str(rng.randint(1, global_count))
    if choice < 0.65:
        return str(max(global_count, 0) + rng.randint(1, 3))
    if choice < 0.72:
        return "0" + str(rng.randint(0, 9))
    if choice < 0.77:
        return rng.choice(("0", "99999999999", "_"))
    return random_word(rng)


def generate(seed):
    """The source text of one program."""
    rng = random.Random(seed)
    count = rng.randint(6, 60)
    has_main = rng.random() < 0.85
    # A careful program names only what exists, so that it should be clean.
    careful = rng.random() < 0.2
    global_count = rng.choice((0, 1, 2, 3, 5, 9, -1))
    routine_lines = sorted(rng.sample(range(2, count + 1), min(count - 1, rng.randint(0, 5))))
    if not has_main and rng.random() < 0.3 and 2 not in routine_lines:
        routine_lines.insert(0, 2)

    # First the shape of every line, then the operands, which may name any line.
    kinds = ["main" if has_main else "filler"]
    for line in range(2, count + 1):
        if line in routine_lines:
            kinds.append("init")
        else:
            kinds.append(rng.choices(("jump", "call", "global", "filler", "ret"), (5, 2, 3, 3, 1))[0])

    lines = [""] * count
    for index, kind in enumerate(kinds):
        if kind == "main":
            lines[index] = random_case(rng, "INIT") + " %d;" % global_count
        elif kind == "init":
            lines[index] = "INIT %d;" % rng.randint(0, 4)
        elif kind == "ret":
            lines[index] = "RET 0;"
        elif kind == "filler":
            lines[index] = rng.choice(FILLERS)
    for index, kind in enumerate(kinds):
        if careful and ((kind == "call" and not routine_lines) or (kind == "global" and global_count < 1)):
            kind = "filler"
            lines[index] = rng.choice(FILLERS)
        if kind == "jump":
            mnemonic = random_case(rng, rng.choice(("JMP", "JMC")))
            if careful:  # a blank before a plain number: the pre-scan labels the target
                lines[index] = "%s %d;" % (mnemonic, rng.randint(1, count))
            else:
                lines[index] = rng.choice(JUMP_FORMS).format(m=mnemonic, o=line_operand(rng, lines, None))
        elif kind == "call":
            operand = str(rng.choice(routine_lines)) if careful else line_operand(rng, lines, routine_lines)
            lines[index] = rng.choice(CALL_FORMS).format(m=random_case(rng, "CALL"), o=operand)
        elif kind == "global":
            mnemonic = random_case(rng, rng.choice(GLOBAL_MNEMONICS))
            operand = str(rng.randint(1, global_count)) if careful else global_operand(rng, global_count)
            lines[index] = rng.choice(GLOBAL_FORMS).format(m=mnemonic, o=operand)

    newline = "\r\n" if rng.random() < 0.2 else "\n"
    text = []
    for line in lines:
        if rng.random() < 0.1:
            text.append(newline)  # a blank line, not counted
        text.append(line + newline)
    options = ["-warn"] + rng.sample(("-i", "-win32", "-elf"), rng.randint(0, 3))
    rng.shuffle(options)
    return "".join(text), lines, options


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


class Mismatch(Exception):
    pass


def check(seed, quelbrin, nasm, folder):
    """The number of warnings printed; raises Mismatch when the program fails."""
    source, lines, options = generate(seed)
    program = os.path.join(folder, "program.txt")
    warned_output = os.path.join(folder, "warned.asm")
    plain_output = os.path.join(folder, "plain.asm")
    with open(program, "w", newline="") as f:
        f.write(source)

    warned = run([quelbrin, program, warned_output] + options)
    plain = run([quelbrin, program, plain_output] + [o for o in options if o != "-warn"])
    console = warned.stdout.decode()
    if warned.returncode != 0 or not console.endswith("\ndone\n"):
        raise Mismatch("quelbrin did not translate it (status %d):\n%s" % (warned.returncode, console))
    with open(warned_output, "rb") as f:
        output = f.read()
    with open(plain_output, "rb") as f:
        if f.read() != output:
            raise Mismatch("the output with -warn differs from the output without it")

    reported = []
    no_main = False
    # The editor lines beside the counted ones are the command-line tests' business.
    for line in EDITOR_LINE.sub("", console).splitlines():
        if line == NO_MAIN:
            no_main = True
        elif line.startswith("note:"):
            if not NOTE.match(line):
                raise Mismatch("malformed note: %r" % line)
        elif line.startswith("warning:"):
            match = WARNING.match(line)
            if not match:
                if not any(form.match(line) for form in OTHER_WARNINGS):
                    raise Mismatch("malformed warning: %r" % line)
                continue
            number, symbol = int(match.group(1)), match.group(2)
            # A word is named as the source line writes it; the output, and
            # so NASM, has it upper-cased.
            prefix = next((p for p in PREFIXES if symbol.startswith(p)), "")
            operand = symbol[len(prefix):]
            if not 1 <= number <= len(lines) or operand not in lines[number - 1]:
                raise Mismatch("warning %r does not point at a source line holding %r" % (line, operand))
            reported.append(prefix + operand.upper())

    has_main_label = re.search(rb"(?m)^main:$", output) is not None
    if no_main == has_main_label:
        raise Mismatch("the no-main warning is %s, but the output %s main label" % (
            "printed" if no_main else "missing", "has a" if has_main_label else "has no"))

    assembled = run([nasm, "-f", "elf32", warned_output, "-o", os.path.join(folder, "out.o")])
    undefined = []
    for line in assembled.stderr.decode(errors="replace").splitlines():
        match = NASM_UNDEFINED.match(line)
        if match:
            if match.group(1) not in RUNTIME_NAMES:
                undefined.append(match.group(1))
        elif ": error:" in line or ": fatal:" in line:
            raise Mismatch("nasm reports an error other than an undefined symbol: %s" % line)

    if set(reported) != set(undefined):
        raise Mismatch("the symbols differ\n  only -warn: %s\n  only nasm:  %s" % (
            sorted(set(reported) - set(undefined)), sorted(set(undefined) - set(reported))))
    if reported != undefined:
        raise Mismatch("same symbols, different order or count\n  -warn: %s\n  nasm:  %s" % (reported, undefined))
    return len(reported)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quelbrin")
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--nasm", default=shutil.which("nasm"))
    arguments = parser.parse_args()

    if not arguments.nasm:
        reason = "nasm not found (install the Debian package nasm, or run scripts/install-test-deps as root)"
        if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
            print("FAIL [warn/property]: %s; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping" % reason)
            return 1
        print("SKIPPED [warn/property]: %s" % reason)
        return SKIP

    warnings = undefined_programs = 0
    with tempfile.TemporaryDirectory(prefix="quelbrin-warn-") as folder:
        for seed in range(arguments.first_seed, arguments.first_seed + arguments.count):
            try:
                found = check(seed, arguments.quelbrin, arguments.nasm, folder)
            except Mismatch as failure:
                source, _, options = generate(seed)
                print("FAIL [warn/property]: seed %d, options %s: %s" % (seed, " ".join(options), failure))
                print("--- program:")
                print(source, end="")
                return 1
            warnings += found
            undefined_programs += found > 0
    print("PASS [warn/property]: %d programs, %d of them with undefined symbols, %d warnings in all"
          % (arguments.count, undefined_programs, warnings))
    return 0


if __name__ == "__main__":
    sys.exit(main())
