#!/usr/bin/env python3
"""quelbrin.exe under wine translates as the Linux build does, byte for byte.

The programs: every whole-file fixture's program and every example, each
with every set of options; and generated programs (bench/generate_program.py,
one seed each, some with CR LF line ends or a broken line put in), each with
two sets of options. Each case runs in a folder of its own, once per build,
with the same file names, and must give:

  * the same output file, byte for byte (or none from both);
  * the same exit status;
  * the same console text, with CR LF for each line feed on Windows.

usage: same_as_linux.py QUELBRIN_EXE LINUX_QUELBRIN SOURCE_DIR WORK_DIR

Exit status: 0 when every case matches, 1 when any differs (the first few
are shown), 77 when wine is missing (a failure instead when
QUELBRIN_REQUIRE_NATIVE=1).
"""

import concurrent.futures
import functools
import itertools
import os
import random
import shutil
import subprocess
import sys

import wine_run

TEST = "windows/same-as-linux"
GENERATED = 100
GENERATED_OPTIONS = ([], ["-i", "-win32", "-warn", "-g"])
MARKERS = (b"#### args", b"#### console", b"#### output")


def every_option_set():
    return [[option for option in chosen if option]
            for chosen in itertools.product(["", "-i"], ["", "-win32"], ["", "-warn"], ["", "-g"])]


def fixture_program(path):
    """The program of a fixture: the text before its first marker line,
    without the line feed that belongs to the marker."""
    with open(path, "rb") as file:
        lines = file.read().split(b"\n")
    end = next(index for index, line in enumerate(lines) if line in MARKERS)
    return b"\n".join(lines[:end])[:-1] if end else b""


def generated_program(source_dir, seed):
    rng = random.Random(seed)
    lines = 3000 if seed % 10 else 60000  # one in ten large enough to be pre-scanned in parts
    text = subprocess.run([sys.executable, os.path.join(source_dir, "bench", "generate_program.py"), "-",
                           "--lines", str(rng.randint(lines // 3, lines)), "--seed", str(seed),
                           "--jump-fraction", str(rng.choice((0.0, 0.02, 0.2)))],
                          check=True, stdout=subprocess.PIPE).stdout
    if seed % 4 == 1:
        text = text.replace(b"\n", b"\r\n")
    if seed % 7 == 3:
        lines = text.split(b"\n")
        lines[rng.randrange(len(lines))] = b"LIT 1 2 3;"
        text = b"\n".join(lines)
    return text


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def programs(source_dir):
    """(name, a function that gives the program's text, option sets) for
    every program; generating one takes a while, so the workers do it."""
    fixtures = os.path.join(source_dir, "tests", "fixtures")
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(".fixture"):
            yield name, functools.partial(fixture_program, os.path.join(fixtures, name)), every_option_set()
    examples = os.path.join(source_dir, "examples")
    for name in sorted(os.listdir(examples)):
        path = os.path.join(examples, name, "program.txt")
        if os.path.isfile(path):
            yield "example-" + name, functools.partial(read_file, path), every_option_set()
    for seed in range(1, GENERATED + 1):
        yield f"generated-{seed}", functools.partial(generated_program, source_dir, seed), GENERATED_OPTIONS


def translate(command, folder, program, options, environment):
    """(status, console, output or None) of one translation in a fresh FOLDER."""
    os.makedirs(folder)
    with open(os.path.join(folder, "program.txt"), "wb") as file:
        file.write(program)
    status, console = wine_run.run(command + ["program.txt", "program.asm"] + options, folder, environment)
    output_path = os.path.join(folder, "program.asm")
    output = None
    if os.path.exists(output_path):
        with open(output_path, "rb") as file:
            output = file.read()
    return status, console, output


def compare(case, options, quelbrin_exe, linux_quelbrin, folder, environment):
    """A description of what differs, or None."""
    name, program = case
    linux = translate([linux_quelbrin], os.path.join(folder, "linux"), program, options, None)
    windows = translate(["wine", quelbrin_exe], os.path.join(folder, "windows"), program, options, environment)
    problems = []
    if windows[0] != linux[0]:
        problems.append(f"exit status {windows[0]}, on Linux {linux[0]}")
    if windows[1] != wine_run.windows_text(linux[1]):
        problems.append(f"console {windows[1]!r}, on Linux {linux[1]!r}")
    if windows[2] != linux[2]:
        if windows[2] is None or linux[2] is None:
            problems.append("an output file from " + ("Linux" if windows[2] is None else "Windows") + " only")
        else:
            problems.append(f"outputs differ ({len(windows[2])} and {len(linux[2])} bytes); see {folder}")
    if problems:
        return f"{name} with options {options or '(none)'}: " + "; ".join(problems)
    shutil.rmtree(folder)
    return None


def compare_program(program, quelbrin_exe, linux_quelbrin, work, environment):
    """What differs, for each of the program's option sets."""
    name, text_of, option_sets = program
    text = text_of()
    return [compare((name, text), options, quelbrin_exe, linux_quelbrin, os.path.join(work, f"{name}.{index}"),
                    environment)
            for index, options in enumerate(option_sets)]


def main():
    if len(sys.argv) != 5:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    quelbrin_exe, linux_quelbrin, source_dir, work = sys.argv[1:]
    environment = wine_run.wine_environment(TEST)
    if not os.access(linux_quelbrin, os.X_OK):
        wine_run.fail(TEST, f"no Linux build at {linux_quelbrin} to compare with "
                            "(build the default preset first, as scripts/test does)")
    shutil.rmtree(work, ignore_errors=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(
            lambda program: compare_program(program, quelbrin_exe, linux_quelbrin, work, environment),
            programs(source_dir)))
    cases = sum(len(result) for result in results)
    differences = [difference for result in results for difference in result if difference]
    for difference in differences[:10]:
        print("differs:", difference)
    if differences:
        wine_run.fail(TEST, f"{len(differences)} of {cases} translations differ from the Linux build's")
    shutil.rmtree(work, ignore_errors=True)
    print(f"PASS [{TEST}]: {cases} translations byte for byte as on Linux")


if __name__ == "__main__":
    main()
