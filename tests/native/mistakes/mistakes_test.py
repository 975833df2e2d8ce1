#!/usr/bin/env python3
"""The mistakes a student makes, each with what quelbrin says of it.

Each row is one small program with one mistake of the kinds a small compiler
that emits stack code makes, or that the README's traps warn of, and what
the student meets in each mode: the console text and standard error of
-warn, standard error of -warn -gnu, the outcome of -run, and what the
program that -exe builds does when it runs. Rows whose mistake stops the
translation give the plain mode too, whose standard output stays what it
always was while the cause goes to standard error.

usage: mistakes_test.py QUELBRIN

Exit status: 0 when every row holds, 1 on the first that does not (with the
row, the mode and both texts). The native column needs nasm and gcc -m32;
without them it is skipped with a message (a failure instead when
QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import shutil
import subprocess
import sys
import tempfile

DONE = b"\ndone\n"
FAILED = b"\nfailed\n"
LINUX = b"target is linux\n"
LOCAL_READ = b"can be read before it is written; the built program would read whatever the stack held there"
NOT_BUILT = "not built"   # the native column of a program -exe refuses

# situation, program, input, then what each mode gives:
#   warn:   (standard output, standard error) of "p.txt out.asm -warn"
#   gnu:    standard error of "p.txt out.asm -warn -gnu"
#   run:    (standard output, standard error, exit status) of "p.txt -run"
#   native: (standard output, exit status) of the program -exe builds, None
#           for what the run does not fix (the status, or all of it), or
#           NOT_BUILT
#   plain:  for a translation that fails, (standard output, standard error)
#           of "p.txt out.asm"
ROWS = [
    dict(situation="a sum whose accumulator, local 1, is never set: the built program adds to whatever "
                   "the stack held, a different answer each run",
         program=b"INIT 1;\nLIT 0;\nLIT 3;\nPUSH;\nCALL 9;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n"
                 b"INIT 1;\nLOAD(LOCAL,-2);\nJMC 21;\nLOAD(LOCAL,1);\nLOAD(LOCAL,-2);\nADD;\nSTORE(LOCAL,1);\n"
                 b"LOAD(LOCAL,-2);\nLIT 1;\nSUB;\nSTORE(LOCAL,-2);\nJMP 10;\nLOAD(LOCAL,1);\nSTORE(LOCAL,-3);\n"
                 b"RET 0;\n",
         warn=(LINUX + b"warning: line 12: local 1 " + LOCAL_READ + b"\n" + DONE, b""),
         gnu=b"p.txt:12:12: warning: local 1 " + LOCAL_READ + b"\n",
         # -run stops where the built program reads what the stack held.
         run=(b"", b"p.txt:12:1: error: local 1 is read before it is written; the built program would read "
                   b"whatever the stack held there\np.txt:5:1: note: called from here\n", 3),
         native=None),
    dict(situation="a routine that takes one argument and stores its result just beyond it, called with "
                   "one argument more: the result goes into an argument that the CALL removes, and the "
                   "caller reads its untouched result word",
         program=b"INIT 2;\nLIT 0;\nLIT 5;\nPUSH;\nLIT 6;\nPUSH;\nCALL 11;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\n"
                 b"JMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nLOAD(LOCAL,-2);\nMUL;\nSTORE(LOCAL,-3);\nRET 0;\n",
         warn=(LINUX + b"warning: line 15: the routine's result in cell -3 is never read: CALL 11 on line 7 "
                       b"removes that cell as an argument\n"
                       b"note: line 7: CALL 11 removes the 2 arguments pushed since the last CALL, cell -3 "
                       b"among them\n" + DONE, b""),
         gnu=b"p.txt:15:13: warning: the routine's result in cell -3 is never read: CALL 11 on line 7 "
             b"removes that cell as an argument\n"
             b"p.txt:7:6: note: CALL 11 removes the 2 arguments pushed since the last CALL, cell -3 among them\n",
         run=(b"Result: 0\n", b"", 0),
         native=(b"Result: 0\n", 0)),
    dict(situation="100 + sub(9, sq(3)) with the PUSH of sub's second argument written before that "
                   "argument: sq's CALL removes three words, sq's result among them, and sub then reaches "
                   "past what the main program holds",
         program=b"INIT 1;\nLIT 100;\nLIT 0;\nLIT 9;\nPUSH;\nPUSH;\nLIT 0;\nLIT 3;\nPUSH;\nCALL 16;\nCALL 22;\n"
                 b"ADD;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n"
                 b"INIT 0;\nLOAD(LOCAL,-2);\nLOAD(LOCAL,-2);\nMUL;\nSTORE(LOCAL,-3);\nRET 0;\n"
                 b"INIT 0;\nLOAD(LOCAL,-3);\nLOAD(LOCAL,-2);\nSUB;\nSTORE(LOCAL,-4);\nRET 0;\n",
         warn=(LINUX + b"warning: line 6: PUSH announces no word since the PUSH before it, so CALL 16 on line "
                       b"10 removes 3 words, its routine's result in cell -3 among them\n"
                       b"warning: line 11: CALL 22 reaches parameter -4, but the stack holds only 2 values "
                       b"here\n" + DONE, b""),
         gnu=b"p.txt:6:1: warning: PUSH announces no word since the PUSH before it, so CALL 16 on line 10 "
             b"removes 3 words, its routine's result in cell -3 among them\n"
             b"p.txt:11:6: warning: CALL 22 reaches parameter -4, but the stack holds only 2 values here\n",
         run=(b"", b"p.txt:26:1: error: parameter -4 is not live: the caller pushed 2 words\n"
                   b"p.txt:11:1: note: called from here\n", 3),
         # sub writes over the main program's saved frame pointer.
         native=None),
    dict(situation="the main program ended with RET, as a routine is: it returns to the C runtime, whose "
                   "exit status is whatever it finds",
         program=b"INIT 1;\nLIT 7;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nRET 0;\n",
         warn=(LINUX + b"warning: line 5: RET in the main program returns to the C runtime with no status; "
                       b"end the main program with JMP 0;\n" + DONE, b""),
         gnu=b"p.txt:5:1: warning: RET in the main program returns to the C runtime with no status; end the "
             b"main program with JMP 0;\n",
         run=(b"Result: 7\n", b"p.txt:5:1: error: RET in the main program returns to the C runtime with no "
                              b"status\n", 3),
         native=(b"Result: 7\n", None)),
    dict(situation="an empty line before the routine, and its CALL numbered as the editor shows the INIT "
                   "(line 5): the count skips empty lines, so line 5 is the RET",
         program=b"INIT 0;\nCALL 5;\nJMP 0;\n\nINIT 0;\nRET 0;\n",
         warn=(LINUX + b"warning: line 2: func_5 is not defined\n"
                       b"note: line 2: CALL 5 names line 5 (editor line 6), which is no routine's INIT; empty "
                       b"lines are not counted\n" + DONE, b""),
         gnu=b"p.txt:2:6: warning: func_5 is not defined\n"
             b"p.txt:2:6: note: CALL 5 names statement 5 (editor line 6), which is no routine's INIT; empty "
             b"lines are not counted\n",
         run=(b"", b"p.txt:2:6: error: func_5 is not defined\n", 1),
         native=NOT_BUILT),
    dict(situation="a countdown loop whose body leaves one value on the stack each round: the warning "
                   "stands where the paths meet, the notes where each path went",
         program=b"INIT 1;\nCALL 4;\nJMP 0;\nINIT 1;\nLIT 3;\nSTORE(LOCAL,1);\nLOAD(LOCAL,1);\nJMC 15;\n"
                 b"LOAD(LOCAL,1);\nLOAD(LOCAL,1);\nLIT 1;\nSUB;\nSTORE(LOCAL,1);\nJMP 7;\nRET 0;\n",
         warn=(LINUX + b"warning: line 7: the stack holds 0 values on one path here and 1 on another\n"
                       b"note: line 6: the path that brings 0 values to line 7 last changed the depth here\n"
                       b"note: line 13: the path that brings 1 value to line 7 last changed the depth here\n"
                       b"note: line 14: this jump brings 1 value to line 7\n" + DONE, b""),
         gnu=b"p.txt:7:1: warning: the stack holds 0 values on one path here and 1 on another\n"
             b"p.txt:6:1: note: the path that brings 0 values to line 7 last changed the depth here\n"
             b"p.txt:13:1: note: the path that brings 1 value to line 7 last changed the depth here\n"
             b"p.txt:14:5: note: this jump brings 1 value to line 7\n",
         run=(b"", b"", 0),
         native=(b"", 0)),
    dict(situation="a loop in the main program closed with JMP, which ends the main program instead",
         program=b"INIT 1;\nLIT 3;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 4;\n",
         warn=(LINUX + b"warning: line 5: JMP 4 ends the program, as every JMP of the main program does; to go "
                       b"to line 4, write LIT 0; JMC 4;\n" + DONE, b""),
         gnu=b"p.txt:5:5: warning: JMP 4 ends the program, as every JMP of the main program does; to go to "
             b"line 4, write LIT 0; JMC 4;\n",
         run=(b"Result: 3\n", b"", 0),
         native=(b"Result: 3\n", 0)),
    dict(situation="a division by a constant 0",
         program=b"INIT 1;\nLIT 7;\nLIT 0;\nDIV;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n",
         warn=(LINUX + b"warning: line 4: DIV divides by 0, which stops the program\n" + DONE, b""),
         gnu=b"p.txt:4:1: warning: DIV divides by 0, which stops the program\n",
         run=(b"", b"p.txt:4:1: error: division by 0\n", 3),
         native=(b"", -8)),
    dict(situation="three misspelt mnemonics: every one is named at once, each with the mnemonic it nearly "
                   "is; the plain mode stops at the first",
         program=b"INIT 1;\nLAOD(GLOBAL,1);\nSTROE(GLOBAL,1);\nWRTIE(GLOBAL,1);\nJMP 0;\n",
         plain=(LINUX + b"error: unable to translate line 2: LAOD(GLOBAL,1);\n" + FAILED,
                b"quelbrin: note: 2:1: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)\n"),
         warn=(LINUX + b"error: unable to translate line 2: LAOD(GLOBAL,1);\n"
                       b"error: unable to translate line 3: STROE(GLOBAL,1);\n"
                       b"error: unable to translate line 4: WRTIE(GLOBAL,1);\n" + FAILED,
               b"quelbrin: note: 2:1: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)\n"
               b"quelbrin: note: 3:1: unknown mnemonic 'STROE' (did you mean 'STORE'?)\n"
               b"quelbrin: note: 4:1: unknown mnemonic 'WRTIE' (did you mean 'WRITE'?)\n"),
         gnu=b"p.txt:2:1: error: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)\n"
             b"p.txt:3:1: error: unknown mnemonic 'STROE' (did you mean 'STORE'?)\n"
             b"p.txt:4:1: error: unknown mnemonic 'WRTIE' (did you mean 'WRITE'?)\n",
         run=(b"", b"p.txt:2:1: error: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)\n"
                   b"p.txt:3:1: error: unknown mnemonic 'STROE' (did you mean 'STORE'?)\n"
                   b"p.txt:4:1: error: unknown mnemonic 'WRTIE' (did you mean 'WRITE'?)\n", 1),
         native=NOT_BUILT),
    dict(situation="a blank after the ';', invisible in the editor",
         program=b"INIT 0;\nJMP 0; \n",
         plain=(LINUX + b"error: invalid opcode 'JMP 0; \n' (missing ';' ?)\n"
                        b"error: unable to translate line 2: JMP 0; \n" + FAILED,
                b"quelbrin: note: 2:7: text after ';'\n"),
         warn=(LINUX + b"error: invalid opcode 'JMP 0; \n' (missing ';' ?)\n"
                       b"error: unable to translate line 2: JMP 0; \n" + FAILED,
               b"quelbrin: note: 2:7: text after ';'\n"),
         gnu=b"p.txt:2:7: error: text after ';'\n",
         run=(b"", b"p.txt:2:7: error: text after ';'\n", 1),
         native=NOT_BUILT),
    dict(situation="a comment line, as the student's own language has them",
         program=b"INIT 0;\n// the answer\nJMP 0;\n",
         plain=(LINUX + b"error: invalid opcode '// THE ANSWER\n' (missing ';' ?)\n"
                        b"error: unable to translate line 2: // THE ANSWER\n" + FAILED,
                b"quelbrin: note: 2:1: there are no comments: every line that is not empty is a statement\n"),
         warn=(LINUX + b"error: invalid opcode '// THE ANSWER\n' (missing ';' ?)\n"
                       b"error: unable to translate line 2: // THE ANSWER\n" + FAILED,
               b"quelbrin: note: 2:1: there are no comments: every line that is not empty is a statement\n"),
         gnu=b"p.txt:2:1: error: there are no comments: every line that is not empty is a statement\n",
         run=(b"", b"p.txt:2:1: error: there are no comments: every line that is not empty is a statement\n", 1),
         native=NOT_BUILT),
    dict(situation="a file saved with a UTF-8 byte order mark, which no editor shows",
         program=b"\xef\xbb\xbfINIT 0;\nJMP 0;\n",
         plain=(LINUX + b"error: unable to translate line 1: \xef\xbb\xbfINIT 0;\n" + FAILED,
                b"quelbrin: note: 1:1: the file starts with a UTF-8 byte order mark\n"),
         warn=(LINUX + b"error: unable to translate line 1: \xef\xbb\xbfINIT 0;\n" + FAILED,
               b"quelbrin: note: 1:1: the file starts with a UTF-8 byte order mark\n"),
         gnu=b"p.txt:1:1: error: the file starts with a UTF-8 byte order mark\n",
         run=(b"", b"p.txt:1:1: error: the file starts with a UTF-8 byte order mark\n", 1),
         native=NOT_BUILT),
    dict(situation="a tab between the mnemonic and its operand",
         program=b"INIT 0;\nLIT\t1;\nJMP 0;\n",
         plain=(LINUX + b"error: unable to translate line 2: LIT\t1;\n" + FAILED,
                b"quelbrin: note: 2:4: a tab is not a separator\n"),
         warn=(LINUX + b"error: unable to translate line 2: LIT\t1;\n" + FAILED,
               b"quelbrin: note: 2:4: a tab is not a separator\n"),
         gnu=b"p.txt:2:4: error: a tab is not a separator\n",
         run=(b"", b"p.txt:2:4: error: a tab is not a separator\n", 1),
         native=NOT_BUILT),
    dict(situation="a LOAD without its operands",
         program=b"INIT 1;\nLOAD;\nJMP 0;\n",
         plain=(LINUX + b"error: invalid opcode 'LOAD'\nerror: unable to translate line 2: LOAD;\n" + FAILED,
                b"quelbrin: note: 2:1: LOAD needs a scope and a number\n"),
         warn=(LINUX + b"error: invalid opcode 'LOAD'\nerror: unable to translate line 2: LOAD;\n" + FAILED,
               b"quelbrin: note: 2:1: LOAD needs a scope and a number\n"),
         gnu=b"p.txt:2:1: error: LOAD needs a scope and a number\n",
         run=(b"", b"p.txt:2:1: error: LOAD needs a scope and a number\n", 1),
         native=NOT_BUILT),
]


class Mismatch(Exception):
    pass


def expect(row, mode, expected, actual):
    if expected != actual:
        raise Mismatch("%s\n  mode: %s\n  expected: %r\n  actual:   %r" % (row["situation"], mode, expected, actual))


def run(command, folder, given=b""):
    done = subprocess.run(command, cwd=folder, input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    return done.stdout, done.stderr, done.returncode


def check(quelbrin, folder, row, native):
    with open(os.path.join(folder, "p.txt"), "wb") as f:
        f.write(row["program"])
    given = row.get("input", b"")
    if "plain" in row:
        out, err, _ = run([quelbrin, "p.txt", "out.asm"], folder)
        expect(row, "plain", row["plain"], (out, err))
    out, err, _ = run([quelbrin, "p.txt", "out.asm", "-warn"], folder)
    expect(row, "-warn", row["warn"], (out, err))
    out, err, _ = run([quelbrin, "p.txt", "out.asm", "-warn", "-gnu"], folder)
    expect(row, "-warn -gnu (standard output)", b"", out)
    expect(row, "-warn -gnu", row["gnu"], err)
    expect(row, "-run", row["run"], run([quelbrin, "p.txt", "-run"], folder, given))
    if not native:
        return
    built = run([quelbrin, "p.txt", "prog", "-exe"], folder)[2] == 0
    if row["native"] == NOT_BUILT:
        expect(row, "-exe", False, built)
        return
    expect(row, "-exe", True, built)
    if row["native"] is None:
        return
    out, _, status = run([os.path.join(folder, "prog")], folder, given)
    expected_out, expected_status = row["native"]
    expect(row, "native output", expected_out, out)
    if expected_status is not None:
        expect(row, "native status", expected_status, status)


def main():
    quelbrin = os.path.abspath(sys.argv[1])
    native = shutil.which("nasm") is not None and shutil.which("gcc") is not None
    if not native:
        if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
            print("FAIL [mistakes]: nasm or gcc missing; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping them")
            return 1
        print("note [mistakes]: nasm or gcc missing: the native column is not checked")
    with tempfile.TemporaryDirectory(prefix="quelbrin-mistakes-") as folder:
        for row in ROWS:
            try:
                check(quelbrin, folder, row, native)
            except Mismatch as failure:
                print("FAIL [mistakes]: %s" % failure)
                return 1
    print("PASS [mistakes]: %d mistakes, each named as the table says%s" % (
        len(ROWS), "" if native else " (the native column skipped)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
