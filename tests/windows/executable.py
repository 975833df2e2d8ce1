#!/usr/bin/env python3
"""-exe in quelbrin.exe under wine, with a stand-in for nasm and gcc
(fake_tool.cpp) found on PATH: the commands it starts and their arguments,
the executable put in place only when both succeed, a missing or failing
command, a linux program refused, and Ctrl-C while the linker runs.

Each case runs in a fresh folder and must give the exit status, the console
text (written here with the line feeds that quelbrin prints; each must
arrive as CR LF), the commands run and the folder's files afterwards.

usage: executable.py QUELBRIN_EXE FAKE_TOOL WORK_DIR

Exit status: 0 when every case passes, 1 when any fails, 77 when wine is
missing (a failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import re
import shutil
import signal
import subprocess
import sys

import wine_run

TEST = "windows/executable"

PROGRAM = b"INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n"
BROKEN = b"INIT 1;\nWRIT(GLOBAL,1);\nJMP 0;\n"
OLD = b"the old program\n"
# Blanks, a quote's worth of trouble and letters beyond ASCII in the path
# the commands are given.
EXECUTABLE = "my prog é 日本.exe"
BUILT = b"target is win32\n\ndone\n"
ANY = object()  # stands for a file whose bytes are not compared
FAILED = b"\nfailed\n"
# Leaves a file behind if it runs.
BATCH = b"@echo ran> ran.txt\r\n"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def build_folder_commands(debug):
    """The commands expected: they run in the build folder and are given
    the names of its files."""
    nasm = ["nasm", "-O1", "-f", "win32"] + (["-g", "-F", "cv8"] if debug else []) + [
        "program.asm", "-o", "program.o"]
    gcc = ["gcc"] + (["-g"] if debug else []) + ["program.o", "-o", "program.exe", "-lkernel32",
                                                        "-Wl,--no-insert-timestamp"]
    return [nasm, gcc]


def logged_commands(folder):
    """The commands the stand-ins logged."""
    path = os.path.join(folder, "commands.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as file:
        blocks = file.read().split("\n\n")
    return [block.split("\n") for block in blocks if block]


def matches(files, expected, folder):
    """EXPECTED holds bytes, ANY, or a function of the folder that gives them."""
    return files.keys() == expected.keys() and all(
        content is ANY or files[name] == (content(folder) if callable(content) else content)
        for name, content in expected.items())


def folder_files(folder):
    files = {}
    for name in os.listdir(folder):
        if name != "commands.log":
            path = os.path.join(folder, name)
            files[name] = None if os.path.isdir(path) else open(path, "rb").read()
    return files


def run_case(problems, quelbrin, work, tools, case):
    name, before, options, variables, status, console, commands, after = case
    folder = os.path.join(work, re.sub(r"\W+", "-", name))
    os.makedirs(folder)
    for file_name, content in before.items():
        with open(os.path.join(folder, file_name), "wb") as file:
            file.write(content)
    # Named from the root: the stand-ins run in the build folder.
    environment = dict(wine_run.wine_environment(TEST),
                       QUELBRIN_FAKE_LOG=windows_path(os.path.join(folder, "commands.log")),
                       WINEPATH=windows_path(tools))
    environment.update(variables)
    got_status, got_console = wine_run.run(["wine", quelbrin, "program.txt", EXECUTABLE] + options, folder,
                                           environment)
    if got_status != status:
        problems.append(f"{name}: exit status {got_status}, expected {status}")
    if got_console != wine_run.windows_text(console):
        problems.append(f"{name}: console {got_console!r}, expected {wine_run.windows_text(console)!r}")
    if logged_commands(folder) != commands:
        problems.append(f"{name}: ran {logged_commands(folder)}, expected {commands}")
    if not matches(folder_files(folder), after, folder):
        problems.append(f"{name}: the folder holds {sorted(folder_files(folder))}, expected {sorted(after)}")


def interrupt_case(problems, quelbrin, work, tools):
    """Ctrl-C while the linker runs (and never ends by itself): the linker
    is ended, the build folder goes, the old executable keeps its bytes."""
    case = "Ctrl-C while the linker runs"
    folder = os.path.join(work, "interrupt")
    os.makedirs(folder)
    for file_name, content in (("program.txt", PROGRAM), (EXECUTABLE, OLD)):
        with open(os.path.join(folder, file_name), "wb") as file:
            file.write(content)
    environment = dict(wine_run.wine_environment(TEST), QUELBRIN_FAKE_HANG="gcc", WINEPATH=windows_path(tools))
    process = subprocess.Popen(["wine", quelbrin, "program.txt", EXECUTABLE, "-exe", "-win32"], cwd=folder,
                               env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)

    def linking():
        return any(os.path.exists(os.path.join(folder, name, "program.exe"))
                   for name in os.listdir(folder) if name.startswith("."))

    def running(program):
        return wine_run.session_processes(process.pid, program)

    try:
        if not wine_run.wait_for(linking, 60):
            problems.append(f"{case}: the linker never started")
            return
        for pid in running("quelbrin.exe"):
            os.kill(int(pid), signal.SIGINT)
        if not wine_run.wait_for(lambda: process.poll() is not None, 30):
            problems.append(f"{case}: quelbrin.exe did not end")
            return
        if not wine_run.wait_for(lambda: not running("gcc.exe"), 10):
            problems.append(f"{case}: the linker is still running")
        if not matches(folder_files(folder), {"program.txt": PROGRAM, EXECUTABLE: OLD}, folder):
            problems.append(f"{case}: the folder holds {sorted(folder_files(folder))}")
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def main():
    if len(sys.argv) != 4:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    quelbrin, fake_tool, work = sys.argv[1:]
    environment = wine_run.wine_environment(TEST)
    if shutil.which("pgrep") is None:
        wine_run.unavailable(TEST, "pgrep not found (install the Debian package procps)")
    shutil.rmtree(work, ignore_errors=True)
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    for tool in ("nasm", "gcc"):
        shutil.copy(fake_tool, os.path.join(tools, tool + ".exe"))
    nowhere = os.path.join(work, "nowhere")
    os.makedirs(nowhere)
    # What the executable must hold: the stand-ins copy the translation
    # through, the one -g writes of the input in FOLDER into another folder,
    # which names it by its absolute path.
    fresh = os.path.join(work, "fresh")
    os.makedirs(fresh)

    def translation(folder):
        wine_run.run(["wine", quelbrin, windows_path(os.path.join(folder, "program.txt")), "program.asm", "-win32",
                      "-g"], fresh, environment)
        with open(os.path.join(fresh, "program.asm"), "rb") as file:
            return file.read()

    nasm = os.path.join(tools, "nasm.exe")
    with open(nasm, "rb") as file:
        fake_nasm = file.read()
    # name, files before, options, environment, exit status, console, commands, files after
    cases = [
        ("built", {"program.txt": PROGRAM}, ["-exe", "-win32"], {}, 0, BUILT, build_folder_commands(False),
         {"program.txt": PROGRAM, EXECUTABLE: translation}),
        ("built over an old one", {"program.txt": PROGRAM, EXECUTABLE: OLD}, ["-win32", "-exe"], {}, 0, BUILT,
         build_folder_commands(False), {"program.txt": PROGRAM, EXECUTABLE: translation}),
        ("the assembler named by its variable", {"program.txt": PROGRAM}, ["-exe", "-win32"],
         {"QUELBRIN_WIN32_ASSEMBLER": windows_path(nasm)}, 0, BUILT, build_folder_commands(False),
         {"program.txt": PROGRAM, EXECUTABLE: translation}),
        # A program's extension in any case names a program.
        ("the assembler named with an upper-case extension", {"program.txt": PROGRAM}, ["-exe", "-win32"],
         {"QUELBRIN_WIN32_ASSEMBLER": "NASM.EXE"}, 0, BUILT, build_folder_commands(False),
         {"program.txt": PROGRAM, EXECUTABLE: translation}),
        ("a linux program", {"program.txt": PROGRAM, EXECUTABLE: OLD}, ["-exe"], {}, 1,
         b"target is linux\nerror: linux programs are built on Linux; use -win32\n" + FAILED, [],
         {"program.txt": PROGRAM, EXECUTABLE: OLD}),
        # A nasm.exe in the current folder is not the one on PATH.
        ("no assembler on PATH", {"program.txt": PROGRAM, "nasm.exe": fake_nasm}, ["-exe", "-win32"],
         {"WINEPATH": windows_path(nowhere)}, 1,
         b"target is win32\nerror: could not run nasm; install it and put its folder on PATH\n" + FAILED,
         [], {"program.txt": PROGRAM, "nasm.exe": fake_nasm}),
        ("a variable names a missing assembler", {"program.txt": PROGRAM}, ["-exe", "-win32"],
         {"QUELBRIN_WIN32_ASSEMBLER": "nasm-missing"}, 1,
         b"target is win32\nerror: could not run nasm-missing; install it and put its folder on PATH\n" + FAILED,
         [], {"program.txt": PROGRAM}),
        # cmd.exe would run a batch file, and read its arguments by rules of
        # its own.
        ("a variable names a batch file", {"program.txt": PROGRAM, "nasm.bat": BATCH}, ["-exe", "-win32"],
         {"QUELBRIN_WIN32_ASSEMBLER": ".\\nasm.bat"}, 1,
         b"target is win32\nerror: could not run .\\nasm.bat; install it and put its folder on PATH\n" + FAILED,
         [], {"program.txt": PROGRAM, "nasm.bat": BATCH}),
        ("the linker fails", {"program.txt": PROGRAM, EXECUTABLE: OLD}, ["-exe", "-win32"],
         {"QUELBRIN_FAKE_FAIL": "gcc"}, 1, b"target is win32\nfake gcc fails\nerror: linking failed\n" + FAILED,
         build_folder_commands(False), {"program.txt": PROGRAM, EXECUTABLE: OLD}),
        ("a failing line runs nothing", {"program.txt": BROKEN}, ["-exe", "-win32"], {}, 1,
         b"target is win32\nerror: unable to translate line 2: WRIT(GLOBAL,1);\n" + FAILED, [],
         {"program.txt": BROKEN}),
        # The same translation as without -g: its directives name the input.
        ("debug information", {"program.txt": PROGRAM}, ["-exe", "-win32", "-g"], {}, 0, BUILT,
         build_folder_commands(True), {"program.txt": PROGRAM, EXECUTABLE: ANY}),
    ]

    problems = []
    for case in cases:
        run_case(problems, quelbrin, work, tools, case)
    interrupt_case(problems, quelbrin, work, tools)
    wine_run.finish(TEST, problems, work, f"{len(cases)} cases and Ctrl-C")


if __name__ == "__main__":
    main()
