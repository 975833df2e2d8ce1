#!/usr/bin/env python3
"""quelbrin.exe under wine, where Windows differs: files that cannot be used,
the same file under another name, outputs kept on failure, file names
beyond ASCII, standard input and pipes (a Windows pipe too, which ends with
a broken pipe), and Ctrl-C.

Each case runs in a fresh folder holding the files it names, and must give
the exit status, the console text (written here with the line feeds that
quelbrin prints; each must arrive as CR LF) and the folder's files
afterwards, byte for byte.

usage: error_paths.py QUELBRIN_EXE SOURCE_DIR WORK_DIR PIPE_FEEDER_EXE

Exit status: 0 when every case passes, 1 when any fails, 77 when wine is
missing (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import glob
import os
import shutil
import signal
import subprocess
import sys

import wine_run

TEST = "windows/error-paths"

PROGRAM = b"INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n"
BROKEN = b"INIT 1;\nREAD(GLOBAL,1);\nWRIT(GLOBAL,1);\nJMP 0;\n"
OLD = b"the old output\n"
DONE = b"target is linux\n\ndone\n"
CANNOT_READ = b"could not read input file\n"
CANNOT_OPEN = b"could not open output file\n"
SAME_FILE = b"input and output are the same file\n"
BROKEN_LINE = b"target is linux\nerror: unable to translate line 3: WRIT(GLOBAL,1);\n\nfailed\n"
TOO_FEW = (b"quelbrin: translates stack-machine code into 32-bit x86 assembly for NASM\n"
           b"Copyright (c) 2026 the quelbrin developers.\n"
           b"Free software under the MIT License; see the LICENSE file.\n"
           b"There is NO WARRANTY, to the extent permitted by law.\n"
           b"usage: quelbrin (input) (output) [-i] [-elf/-win32]\n"
           b"too few arguments\n")

# A file name that no Windows code page but UTF-16 holds.
WIDE_INPUT = "программа 日本.txt"
WIDE_OUTPUT = "выход 日本.asm"
TRANSLATED = object()  # stands for the translation of PROGRAM
FOLDER = object()      # stands for a folder

# name, files before, arguments, exit status, console, files after (None:
# as before). The translation is what the same quelbrin.exe writes into a
# new file, so a case shows that the output took the old one's place.
CASES = [
    ("missing input", {}, ["missing.txt", "out.asm"], 1, CANNOT_READ, None),
    ("a folder as input", {"folder": FOLDER}, ["folder", "out.asm"], 1, CANNOT_READ, None),
    ("the same path", {"in.txt": PROGRAM}, ["in.txt", "in.txt"], 1, SAME_FILE, None),
    ("the same file in other letters", {"in.txt": PROGRAM}, ["in.txt", ".\\IN.TXT"], 1, SAME_FILE, None),
    ("the same file by a hard link", {"in.txt": PROGRAM, "link.txt": "in.txt"}, ["in.txt", "link.txt"], 1,
     SAME_FILE, None),
    ("a missing folder for the output", {"in.txt": PROGRAM}, ["in.txt", "missing\\out.asm"], 1, CANNOT_OPEN,
     None),
    ("a folder as output", {"in.txt": PROGRAM, "folder": FOLDER}, ["in.txt", "folder"], 1, CANNOT_OPEN, None),
    ("a failing line keeps the old output", {"in.txt": BROKEN, "out.asm": OLD}, ["in.txt", "out.asm"], 1,
     BROKEN_LINE, None),
    ("a failing line creates no output", {"in.txt": BROKEN}, ["in.txt", "out.asm"], 1, BROKEN_LINE, None),
    ("a translation replaces the old output", {"in.txt": PROGRAM, "out.asm": OLD}, ["in.txt", "out.asm"], 0, DONE,
     {"in.txt": PROGRAM, "out.asm": TRANSLATED}),
    ("file names beyond ASCII", {WIDE_INPUT: PROGRAM}, [WIDE_INPUT, WIDE_OUTPUT], 0, DONE,
     {WIDE_INPUT: PROGRAM, WIDE_OUTPUT: TRANSLATED}),
    ("too few arguments", {"in.txt": PROGRAM}, ["in.txt"], 2, TOO_FEW, None),
    ("an unknown option touches nothing", {"in.txt": PROGRAM, "out.asm": OLD}, ["in.txt", "out.asm", "-Win32"], 2,
     b"error: unknown option '-Win32' (did you mean '-win32'?)\n", None),
    ("options first and -o", {"in.txt": PROGRAM}, ["-o", "out.asm", "in.txt"], 0, DONE,
     {"in.txt": PROGRAM, "out.asm": TRANSLATED}),
    ("a failed run writes nothing on standard output", {"in.txt": BROKEN}, ["in.txt", "-"], 1, b"", None),
    ("an output path with forward slashes", {"in.txt": PROGRAM, "sub": FOLDER}, ["in.txt", "sub/out.asm"], 0, DONE,
     {"in.txt": PROGRAM, "sub": FOLDER, "sub/out.asm": TRANSLATED}),
]


def make_folder(folder, files):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is FOLDER:
            os.mkdir(path)
        elif isinstance(content, str):
            os.link(os.path.join(folder, content), path)
        else:
            with open(path, "wb") as file:
                file.write(content)


def folder_files(folder, within=""):
    """Every file in FOLDER and the folders in it (hidden ones too) with its
    bytes, named from FOLDER with forward slashes; FOLDER for a folder."""
    files = {}
    for name in os.listdir(os.path.join(folder, within)):
        relative = within + name
        path = os.path.join(folder, relative)
        if os.path.isdir(path):
            files[relative] = FOLDER
            files.update(folder_files(folder, relative + "/"))
        else:
            with open(path, "rb") as file:
                files[relative] = file.read()
    return files


def expected_files(before, after, translation):
    expected = dict(after if after is not None else before)
    for name, content in expected.items():
        if isinstance(content, str):
            expected[name] = before[content]
        elif content is TRANSLATED:
            expected[name] = translation
    return expected


def check(problems, case, status, console, expected_status, expected_console):
    if status != expected_status:
        problems.append(f"{case}: exit status {status}, expected {expected_status}")
    if console != wine_run.windows_text(expected_console):
        problems.append(f"{case}: console {console!r}, expected {wine_run.windows_text(expected_console)!r}")


def check_files(problems, case, folder, expected):
    found = folder_files(folder)
    if found != expected:
        problems.append(f"{case}: the folder holds {described(found)}, expected {described(expected)}")


def described(files):
    """File names with the first bytes of each."""
    return ", ".join(name + (" (folder)" if content is FOLDER else f" {content[:40]!r}")
                     for name, content in sorted(files.items()))


def file_cases(problems, quelbrin, work, environment, translation):
    for index, (case, before, arguments, status, console, after) in enumerate(CASES):
        folder = os.path.join(work, f"case{index}")
        make_folder(folder, before)
        got_status, got_console = wine_run.run(["wine", quelbrin] + arguments, folder, environment)
        check(problems, case, got_status, got_console, status, console)
        check_files(problems, case, folder, expected_files(before, after, translation))


def scratch_files(environment):
    """The copies of a piped input that quelbrin.exe may leave in the
    prefix's temporary folders."""
    prefix = environment["WINEPREFIX"]
    return set(glob.glob(os.path.join(prefix, "drive_c", "**", "qlb*.tmp"), recursive=True))


def standard_input_cases(problems, quelbrin, source_dir, work, environment):
    """`-` and a pipe give what the same bytes in a file give; a large piped
    input goes through a scratch file, which is gone afterwards."""
    large = subprocess.run([sys.executable, os.path.join(source_dir, "bench", "generate_program.py"), "-",
                            "--lines", "450000", "--seed", "16"], check=True, stdout=subprocess.PIPE).stdout
    assert len(large) > 4 * 1024 * 1024, "the large input must not fit in memory as a copy"
    scratch_before = scratch_files(environment)
    for size, program in (("small", PROGRAM), ("large", large)):
        folder = os.path.join(work, f"stdin-{size}")
        make_folder(folder, {"in.txt": program})
        options = ["-i", "-win32"]
        wine_run.run(["wine", quelbrin, "in.txt", "file.asm"] + options, folder, environment)
        with open(os.path.join(folder, "file.asm"), "rb") as file:
            from_file = file.read()
        with open(os.path.join(folder, "in.txt"), "rb") as redirected:
            status, console = wine_run.run(["wine", quelbrin, "-", "redirected.asm"] + options, folder, environment,
                                           stdin=redirected)
        check(problems, f"{size} input from a file as -", status, console, 0, b"target is win32\n\ndone\n")
        status, console = wine_run.run(["wine", quelbrin, "-", "piped.asm"] + options, folder, environment,
                                       input_bytes=program)
        check(problems, f"{size} input through a pipe", status, console, 0, b"target is win32\n\ndone\n")
        check_files(problems, f"{size} input as -", folder,
                    {"in.txt": program, "file.asm": from_file, "redirected.asm": from_file, "piped.asm": from_file})
    left = scratch_files(environment) - scratch_before
    if left:
        problems.append(f"the copy of a piped input is left behind: {sorted(left)}")


def windows_pipe_case(problems, quelbrin, feeder, work, environment, translation):
    """A Windows pipe's end, a read that fails with ERROR_BROKEN_PIPE, is the
    end of the input."""
    case = "input through a Windows pipe"
    folder = os.path.join(work, "windows-pipe")
    make_folder(folder, {"in.txt": PROGRAM})
    quelbrin_path = "Z:" + os.path.abspath(quelbrin).replace("/", "\\")
    status, console = wine_run.run(["wine", feeder, "in.txt", quelbrin_path, "-", "out.asm"], folder, environment)
    check(problems, case, status, console, 0, DONE)
    check_files(problems, case, folder, {"in.txt": PROGRAM, "out.asm": translation})


def interrupt_case(problems, quelbrin, work, environment):
    """Ctrl-C (wine turns SIGINT into it) while quelbrin.exe waits for its
    input: the process ends, the temporary output is gone and the old
    output keeps its bytes. wine does not report Windows' exit status for
    an interrupt, so none is checked."""
    case = "Ctrl-C while the input is read"
    folder = os.path.join(work, "interrupt")
    make_folder(folder, {"out.asm": OLD})
    process = subprocess.Popen(["wine", quelbrin, "-", "out.asm"], cwd=folder, env=environment,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        process.stdin.write(PROGRAM)
        process.stdin.flush()
        if not wine_run.wait_for(lambda: len(os.listdir(folder)) == 2, 30):
            problems.append(f"{case}: no temporary output appeared beside out.asm")
            return
        for pid in wine_run.session_processes(process.pid, "quelbrin.exe"):
            os.kill(int(pid), signal.SIGINT)
        if not wine_run.wait_for(lambda: process.poll() is not None, 30):
            problems.append(f"{case}: quelbrin.exe did not end")
            return
        check_files(problems, case, folder, {"out.asm": OLD})
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.stdin.close()
        process.wait()


def main():
    if len(sys.argv) != 5:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    quelbrin, source_dir, work, feeder = sys.argv[1:]
    environment = wine_run.wine_environment(TEST)
    if shutil.which("pgrep") is None:
        wine_run.unavailable(TEST, "pgrep not found (install the Debian package procps)")
    shutil.rmtree(work, ignore_errors=True)
    fresh = os.path.join(work, "fresh")
    make_folder(fresh, {"in.txt": PROGRAM})
    wine_run.run(["wine", quelbrin, "in.txt", "out.asm"], fresh, environment)
    with open(os.path.join(fresh, "out.asm"), "rb") as file:
        translation = file.read()

    problems = []
    file_cases(problems, quelbrin, work, environment, translation)
    standard_input_cases(problems, quelbrin, source_dir, work, environment)
    windows_pipe_case(problems, quelbrin, feeder, work, environment, translation)
    interrupt_case(problems, quelbrin, work, environment)
    wine_run.finish(TEST, problems, work, f"{len(CASES)} file cases, standard input and pipes, a Windows pipe, Ctrl-C")


if __name__ == "__main__":
    main()
