#!/usr/bin/env python3
"""A program built with -g, under gdb in batch mode.

A case file holds a stack program and, after it, blocks that start with a
"### NAME" line; "#" starts a comment in the blocks of numbers. Everything
before the first block is the program, so its lines are the file's lines.

  ### input    what the program reads
  ### output   what it prints on that input
  ### moved    "N M": a breakpoint on line N is set at line M instead
               (an INIT's entry code is passed over, as a C function's is)
  ### stops    the lines the run stops at, in order, with a breakpoint on
               every statement line
  ### next     "N M": with a single breakpoint on line N, `next` shows M
  ### step     "N M ...": with a single breakpoint on line N, each `step`
               shows the next of the lines M ..., and then the run goes on
               to its end
  ### argument "N V": from a breakpoint on the CALL on line N, `step` stops
               where `x/dw $ebp+8` shows V, the last argument pushed

The program is translated and built in WORK as program.txt, and checked:

  * every statement line has code of its own (`info line`);
  * a breakpoint on every statement line is set at that line, or where
    "moved" says;
  * the run stops at exactly the lines of "stops", in that order, and then
    ends normally;
  * each "next" pair, each "step" line and each "argument" pair;
  * a run single-stepped through the runtime goes on to its end;
  * gdb started in another folder lists the program's lines, for an
    output in a folder of its own and for one built with -exe -g, whose
    build folder is gone;
  * the program prints "output" when run on its own.

usage: gdb_test.py QUELBRIN CASE WORK

Exit status: 0 when all holds, 1 on a failure, 77 when a tool is missing
(a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import re
import shutil
import subprocess
import sys

SKIP = 77
PROGRAM = "program.txt"


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def unavailable(reason):
    if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
        fail(f"{reason}; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping")
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def read_case(path):
    with open(path, encoding="utf-8") as case_file:
        lines = case_file.read().split("\n")
    program, blocks, current = [], {}, None
    for line in lines:
        if line.startswith("### "):
            current = line[4:].strip()
            blocks[current] = []
        elif current is None:
            program.append(line)
        else:
            blocks[current].append(line)
    return "\n".join(program) + "\n", blocks


def numbers(block):
    return [int(word) for line in block for word in line.split("#")[0].split()]


def pairs(block):
    found = numbers(block)
    if len(found) % 2:
        fail(f"an odd count of numbers in a block of pairs: {found}")
    return list(zip(found[0::2], found[1::2]))


def text(block):
    return "\n".join(block).rstrip("\n") + "\n"


def run(command, work, **options):
    return subprocess.run(command, cwd=work, capture_output=True, text=True, errors="replace", **options)


def probe_32_bit_runtime(work):
    with open(os.path.join(work, "probe.c"), "w", encoding="utf-8") as file:
        file.write("int main(void) { return 0; }\n")
    linked = run(["gcc", "-m32", "-no-pie", "probe.c", "-o", "probe"], work)
    if linked.returncode != 0:
        unavailable("gcc -m32 cannot link a 32-bit program (install the Debian package gcc-multilib): "
                    + " ".join(linked.stderr.split("\n")[:3]))
    if run(["./probe"], work).returncode != 0:
        unavailable("this system cannot run 32-bit linux programs")


def build(quelbrin, work, folder=""):
    """Builds the program by hand as FOLDER/program, from work."""
    output = os.path.join(folder, "program")
    steps = [
        [quelbrin, PROGRAM, output + ".asm", "-g"],
        ["nasm", "-f", "elf32", "-g", "-F", "dwarf", output + ".asm", "-o", output + ".o"],
        ["objcopy", "--wildcard", "--strip-symbol=label_*", "--strip-symbol=ltrue_*",
         "--strip-symbol=lfalse_*", output + ".o"],
        ["gcc", "-m32", "-g", "-no-pie", "-z", "noexecstack", output + ".o", "-o", output],
    ]
    for step in steps:
        done = run(step, work)
        if done.returncode != 0:
            fail(f"{' '.join(step)} failed:\n{done.stdout}{done.stderr}")


def gdb(work, commands, program="./program"):
    script = os.path.join(work, "commands.gdb")
    with open(script, "w", encoding="utf-8") as file:
        file.write("\n".join(commands) + "\n")
    done = run(["gdb", "-nx", "-batch", "-x", script, program], work, timeout=120)
    return done.stdout + done.stderr


def ended_normally(log):
    return re.search(r"^\[Inferior 1 \(process \d+\) exited normally\]$", log, re.M) is not None


def check_lines_and_stops(work, statement_lines, moved, stops):
    commands = [f"info line {PROGRAM}:{line}" for line in statement_lines]
    commands += [f"break {PROGRAM}:{line}" for line in statement_lines]
    commands += ["run < input.txt"] + ["continue"] * len(stops)
    log = gdb(work, commands)

    with_code = {int(n) for n in re.findall(rf'^Line (\d+) of "{re.escape(PROGRAM)}" starts at address', log, re.M)}
    without = [line for line in statement_lines if line not in with_code]
    if without:
        fail(f"statement lines without code of their own: {without}\n{log}")

    set_at = [int(n) for n in re.findall(rf"^Breakpoint \d+ at 0x[0-9a-f]+: file {re.escape(PROGRAM)}, line (\d+)\.$", log, re.M)]
    wanted = [moved.get(line, line) for line in statement_lines]
    if set_at != wanted:
        fail("breakpoints set at other lines:\n" +
             "\n".join(f"  line {line}: wanted {w}, set at {s}" for line, w, s in zip(statement_lines, wanted, set_at)
                       if w != s) + f"\n(set {len(set_at)} of {len(wanted)})\n{log}")

    stopped = [int(n) for n in re.findall(rf"^Breakpoint \d+, .* at {re.escape(PROGRAM)}:(\d+)$", log, re.M)]
    if stopped != stops:
        first = next((i for i, (a, b) in enumerate(zip(stopped, stops)) if a != b), min(len(stopped), len(stops)))
        fail(f"the run stopped at other lines from stop {first + 1} on:\n"
             f"  wanted  {stops[first:first + 12]}\n  stopped {stopped[first:first + 12]}\n{log}")
    if not ended_normally(log):
        fail(f"the run did not end normally after the last stop:\n{log}")


def check_next(work, line, following):
    log = gdb(work, [f"break {PROGRAM}:{line}", "run < input.txt", "next"])
    shown = [int(n) for n in re.findall(r"^(\d+)\t", log, re.M)]
    if shown[:2] != [line, following]:
        fail(f"from line {line}, next went to {shown[1:2]} instead of {following}:\n{log}")


def shown_lines(log):
    return [int(n) for n in re.findall(r"^(\d+)\t", log, re.M)]


def check_steps(work, line, following):
    log = gdb(work, [f"break {PROGRAM}:{line}", "run < input.txt"] + ["step"] * len(following) + ["continue"])
    if shown_lines(log) != [line] + following:
        fail(f"from line {line}, step went to {shown_lines(log)[1:]} instead of {following}:\n{log}")
    if not ended_normally(log):
        fail(f"after the steps from line {line}, the run did not go on to its end:\n{log}")


def check_argument(work, line, value):
    log = gdb(work, [f"break {PROGRAM}:{line}", "run < input.txt", "step", "x/dw $ebp+8"])
    shown = re.findall(r"^0x[0-9a-f]+:\s+(-?\d+)$", log, re.M)
    if shown != [str(value)]:
        fail(f"a step into the CALL on line {line} stopped where $ebp+8 holds {shown}, not {value}:\n{log}")


# The trap flag that single-stepping sets must not be saved by the runtime
# and restored after it: every later instruction would stop the run.
def check_single_stepped_runtime(work):
    log = gdb(work, ["break print_string", "run < input.txt", "delete", "stepi 40", "continue"])
    if not ended_normally(log):
        fail(f"a run single-stepped through print_string did not go on to its end:\n{log}")


# gdb in a folder of its own lists a line of the program, which NASM names
# from the folder of the assembly it read.
def check_source_from_elsewhere(quelbrin, work, line, text):
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    os.makedirs(os.path.join(work, "out"), exist_ok=True)
    build(quelbrin, work, "out")
    built = run([quelbrin, PROGRAM, "exe-program", "-exe", "-g"], work)
    if built.returncode != 0:
        fail(f"quelbrin -exe -g failed:\n{built.stdout}{built.stderr}")
    for program in ("out/program", "exe-program"):
        log = gdb(elsewhere, [f"list {PROGRAM}:{line},{line}"], os.path.join(work, program))
        if not re.search(rf"^{line}\t{re.escape(text)}$", log, re.M):
            fail(f"gdb in another folder did not list line {line} of {program}:\n{log}")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    quelbrin, case_path, work = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    for tool, package in (("nasm", "nasm"), ("gcc", "gcc-multilib"), ("objcopy", "binutils"), ("gdb", "gdb")):
        if shutil.which(tool) is None:
            unavailable(f"{tool} not found (install the Debian package {package}, or run scripts/install-test-deps as root)")

    program, blocks = read_case(case_path)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, PROGRAM), "w", encoding="utf-8") as file:
        file.write(program)
    with open(os.path.join(work, "input.txt"), "w", encoding="utf-8") as file:
        file.write(text(blocks["input"]))
    probe_32_bit_runtime(work)
    build(quelbrin, work)

    with open(os.path.join(work, "input.txt"), encoding="utf-8") as stdin:
        ran = subprocess.run(["./program"], cwd=work, stdin=stdin, capture_output=True, text=True, timeout=20)
    if ran.returncode != 0 or ran.stdout != text(blocks["output"]):
        fail(f"the program printed {ran.stdout!r} with status {ran.returncode}, wanted {text(blocks['output'])!r}")

    statement_lines = [number for number, line in enumerate(program.split("\n"), 1) if line.strip()]
    check_lines_and_stops(work, statement_lines, dict(pairs(blocks["moved"])), numbers(blocks["stops"]))
    next_pairs = pairs(blocks["next"])
    for line, following in next_pairs:
        check_next(work, line, following)
    step_runs = [numbers([entry]) for entry in blocks["step"] if numbers([entry])]
    for first, *following in step_runs:
        check_steps(work, first, following)
    argument_pairs = pairs(blocks["argument"])
    for line, value in argument_pairs:
        check_argument(work, line, value)
    check_single_stepped_runtime(work)
    first = statement_lines[0]
    check_source_from_elsewhere(quelbrin, work, first, program.split("\n")[first - 1])
    print(f"PASS: {len(statement_lines)} statement lines, {len(numbers(blocks['stops']))} stops, "
          f"{len(next_pairs)} nexts, {len(step_runs)} step runs, {len(argument_pairs)} arguments")


if __name__ == "__main__":
    main()
