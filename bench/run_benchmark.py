#!/usr/bin/env python3
"""-run beside the native program that -exe builds, measured in one run.

Four compute-bound programs (nested loops over globals with MOD; recursive
Fibonacci; a sieve of Eratosthenes through pointers, LOADI and STOREI on
addresses of globals; a recursion 100,000 calls deep, run 100 times) are built with quelbrin -exe and timed natively, then
timed with quelbrin -run; each time is the best of --runs. Start-up is
quelbrin -run on examples/hello beside the plain translation of the same
file. The report gives the times, their ratios and -run's peak memory.

usage: run_benchmark.py [QUELBRIN] [--runs 5] [--small-runs 50]
It measures and reports; it never fails because something is slow.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The programs, with symbolic labels: "NAME:" binds the next statement's
# line, and "@NAME" in an operand is replaced by it.
NESTED_LOOPS = """
INIT 4;
LIT 0; STORE(GLOBAL,3);
LIT 0; STORE(GLOBAL,1);
outer: LOAD(GLOBAL,1); LIT 3000; GE; JMC @done;
  LIT 0; STORE(GLOBAL,2);
inner: LOAD(GLOBAL,2); LIT 10000; GE; JMC @next;
  LOAD(GLOBAL,3); LOAD(GLOBAL,1); LOAD(GLOBAL,2); ADD; LIT 7; MOD; ADD; STORE(GLOBAL,3);
  LOAD(GLOBAL,2); LIT 1; ADD; STORE(GLOBAL,2);
  LIT 0; JMC @inner;
next: LOAD(GLOBAL,1); LIT 1; ADD; STORE(GLOBAL,1);
  LIT 0; JMC @outer;
done: WRITE(GLOBAL,3);
JMP 0;
"""

FIBONACCI = """
INIT 1;
LIT 0; LIT 32; PUSH; CALL @fib; STORE(GLOBAL,1);
WRITE(GLOBAL,1);
JMP 0;
fib: INIT 0;
  LOAD(LOCAL,-2); LIT 2; LT; JMC @small;
  LIT 0; LOAD(LOCAL,-2); LIT 1; SUB; PUSH; CALL @fib;
  LIT 0; LOAD(LOCAL,-2); LIT 2; SUB; PUSH; CALL @fib;
  ADD; STORE(LOCAL,-3);
  RET 0;
small: LOAD(LOCAL,-2); STORE(LOCAL,-3);
  RET 0;
"""

# A recursion 100,000 calls deep (sum of 1 to n), run 100 times.
DEEP_RECURSION = """
INIT 2;
LIT 0; STORE(GLOBAL,1);
again: LOAD(GLOBAL,1); LIT 100; LT; JMC @run;
WRITE(GLOBAL,2);
JMP 0;
run: LIT 0; LIT 100000; PUSH; CALL @sum; LOAD(GLOBAL,2); ADD; STORE(GLOBAL,2);
  LOAD(GLOBAL,1); LIT 1; ADD; STORE(GLOBAL,1); LIT 0; JMC @again;
sum: INIT 0;
  LOAD(LOCAL,-2); LIT 0; EQ; JMC @zero;
  LIT 0; LOAD(LOCAL,-2); LIT 1; SUB; PUSH; CALL @sum; LOAD(LOCAL,-2); ADD; STORE(LOCAL,-3);
  RET 0;
zero: LIT 0; STORE(LOCAL,-3);
  RET 0;
"""

SIEVE_SIZE = 100000
SIEVE = """
INIT %d;
LIT 0; LOADA(GLOBAL,1); PUSH; CALL @sieve; STORE(GLOBAL,1);
WRITE(GLOBAL,1);
JMP 0;
sieve: INIT 5;
  LIT 20; STORE(LOCAL,1);
repeat: LOAD(LOCAL,1); LIT 0; LE; JMC @end;
  LIT 0; STORE(LOCAL,2);
clear: LOAD(LOCAL,2); LIT N; GT; JMC @cleared;
  LOAD(LOCAL,-2); LOAD(LOCAL,2); LIT 4; MUL; ADD; STORE(LOCAL,4);
  LIT 0; STOREI(4);
  LOAD(LOCAL,2); LIT 1; ADD; STORE(LOCAL,2); JMP @clear;
cleared: LIT 0; STORE(LOCAL,5); LIT 2; STORE(LOCAL,2);
outer: LOAD(LOCAL,2); LIT N; GT; JMC @again;
  LOAD(LOCAL,-2); LOAD(LOCAL,2); LIT 4; MUL; ADD; STORE(LOCAL,4);
  LOADI(4); LIT 0; NE; JMC @next;
  LOAD(LOCAL,5); LIT 1; ADD; STORE(LOCAL,5);
  LOAD(LOCAL,2); LOAD(LOCAL,2); ADD; STORE(LOCAL,3);
multiple: LOAD(LOCAL,3); LIT N; GT; JMC @next;
  LOAD(LOCAL,-2); LOAD(LOCAL,3); LIT 4; MUL; ADD; STORE(LOCAL,4);
  LIT 1; STOREI(4);
  LOAD(LOCAL,3); LOAD(LOCAL,2); ADD; STORE(LOCAL,3); JMP @multiple;
next: LOAD(LOCAL,2); LIT 1; ADD; STORE(LOCAL,2); JMP @outer;
again: LOAD(LOCAL,1); LIT 1; SUB; STORE(LOCAL,1); JMP @repeat;
end: LOAD(LOCAL,5); STORE(LOCAL,-3);
  RET 0;
""".replace("LIT N;", "LIT %d;" % (SIEVE_SIZE - 1)) % SIEVE_SIZE


def assemble(source):
    """One statement per line, labels resolved to line numbers."""
    statements, labels = [], {}
    for line in source.strip().splitlines():
        for piece in re.findall(r"(?:\w+:\s*)?[^;]+;", line):
            match = re.match(r"(\w+):\s*(.*)", piece.strip())
            if match and not match.group(2).startswith(("GLOBAL", "LOCAL")):
                labels[match.group(1)] = len(statements) + 1
                piece = match.group(2)
            statements.append(piece.strip())
    return "".join(re.sub(r"@(\w+)", lambda m: str(labels[m.group(1)]), s) + "\n" for s in statements)


def best_time(command, runs, input_path=os.devnull):
    """The best wall time of `runs` runs, and the output of the last."""
    best, output = float("inf"), b""
    for _ in range(runs):
        with open(input_path, "rb") as stdin:
            start = time.perf_counter()
            output = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            best = min(best, time.perf_counter() - start)
    return best, output


def peak_memory(command, folder, input_path=os.devnull):
    """The largest resident set of one run in KiB, as /usr/bin/time tells it
    (a child's own count would include the interpreter it was forked from);
    None without it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    report = os.path.join(folder, "time.txt")
    with open(input_path, "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as text:
        return int(text.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quelbrin", nargs="?", default=os.path.join(ROOT, "build", "quelbrin"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--small-runs", type=int, default=50)
    options = parser.parse_args()
    quelbrin = options.quelbrin
    print("%-14s %10s %10s %7s %12s" % ("program", "native s", "-run s", "ratio", "-run peak KiB"))
    with tempfile.TemporaryDirectory(prefix="quelbrin-run-bench-") as folder:
        for name, source in (("nested loops", NESTED_LOOPS), ("fibonacci 32", FIBONACCI), ("sieve 20x1e5", SIEVE),
                             ("deep 100x1e5", DEEP_RECURSION)):
            program = os.path.join(folder, name.split()[0] + ".txt")
            with open(program, "w") as out:
                out.write(assemble(source))
            native = os.path.join(folder, name.split()[0])
            subprocess.run([quelbrin, program, native, "-exe"], check=True, stdout=subprocess.DEVNULL)
            native_time, native_output = best_time([native], options.runs)
            run_time, run_output = best_time([quelbrin, program, "-run"], options.runs)
            peak = peak_memory([quelbrin, program, "-run"], folder)
            if native_output != run_output:
                print("%s: -run printed %r, the native program %r" % (name, run_output, native_output))
                return 1
            print("%-14s %10.3f %10.3f %6.2fx %12s" % (name, native_time, run_time, run_time / native_time, peak))
        hello = os.path.join(ROOT, "examples", "hello", "program.txt")
        hello_input = os.path.join(ROOT, "examples", "hello", "input1.txt")
        translated = os.path.join(folder, "hello.asm")
        translate_time, _ = best_time([quelbrin, hello, translated], options.small_runs)
        run_time, _ = best_time([quelbrin, hello, "-run"], options.small_runs, hello_input)
        peak = peak_memory([quelbrin, hello, "-run"], folder, hello_input)
        print("%-14s %10.4f %10.4f %6.2fx %12s   (plain translation beside -run)"
              % ("start-up", translate_time, run_time, run_time / translate_time, peak))
    return 0


if __name__ == "__main__":
    sys.exit(main())
