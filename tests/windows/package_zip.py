#!/usr/bin/env python3
"""The Windows zip, as scripts/package makes it: cpack makes it from the
build, it holds one folder with quelbrin.exe, README.md, the examples,
LICENSE and the manual page as plain text, nothing else, the texts as the
source has them, and the packaged quelbrin.exe
translates an example under wine as the build's own does.

usage: package_zip.py CPACK BUILD_DIR QUELBRIN_EXE VERSION SOURCE_DIR WORK_DIR

Exit status: 0 when all is well, 1 on any fault, 77 when wine is missing (a
failure instead when QUELBRIN_REQUIRE_NATIVE=1).
"""

import os
import shutil
import subprocess
import sys
import zipfile

import wine_run

TEST = "windows/package-zip"


def main():
    if len(sys.argv) != 7:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    cpack, build, built_exe, version, source_dir, work = sys.argv[1:]
    environment = wine_run.wine_environment(TEST)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    made = subprocess.run([cpack, "-G", "ZIP", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        print(made.stdout)
        wine_run.fail(TEST, "cpack -G ZIP failed")
    top = f"quelbrin-{version}-win32"
    path = os.path.join(work, top + ".zip")
    if not os.path.isfile(path):
        wine_run.fail(TEST, f"no {top}.zip; cpack made {sorted(os.listdir(work))}")

    with zipfile.ZipFile(path) as archive:
        names = sorted(name for name in archive.namelist() if not name.endswith("/"))
        examples = source_files(source_dir, "examples")
        texts = ["README.md", "LICENSE"] + examples
        expected = sorted(f"{top}/{name}" for name in ["quelbrin.exe", "quelbrin.txt"] + texts)
        if names != expected:
            wine_run.fail(TEST, f"the zip holds {names}, expected {expected}")
        archive.extractall(work)
    unpacked = os.path.join(work, top)
    for name in texts:
        with open(os.path.join(unpacked, name), "rb") as packed, open(os.path.join(source_dir, name), "rb") as file:
            if packed.read() != file.read():
                wine_run.fail(TEST, f"the zip's {name} is not the source's")
    with open(os.path.join(unpacked, "quelbrin.txt"), "rb") as file:
        manual = file.read()
    if not manual.startswith(b"QUELBRIN(1)") or b"\nSYNOPSIS\n" not in manual or b"quelbrin --version" not in manual:
        wine_run.fail(TEST, f"quelbrin.txt is no rendered manual page: {manual[:200]!r}")
    if any(byte != 0x0A and not 0x20 <= byte < 0x7F for byte in manual):
        wine_run.fail(TEST, "quelbrin.txt holds bytes other than printable ASCII and line feeds")

    example = os.path.join(source_dir, "examples", "hello", "program.txt")
    outputs = []
    for exe, name in ((os.path.join(unpacked, "quelbrin.exe"), "packaged.asm"), (built_exe, "built.asm")):
        status, console = wine_run.run(["wine", exe, example, name, "-win32"], work, environment)
        if (status, console) != (0, wine_run.windows_text(b"target is win32\n\ndone\n")):
            wine_run.fail(TEST, f"{exe} exited with {status} and printed {console!r}")
        with open(os.path.join(work, name), "rb") as file:
            outputs.append(file.read())
    if outputs[0] != outputs[1]:
        wine_run.fail(TEST, "the packaged quelbrin.exe translated examples/hello otherwise than the build's")
    shutil.rmtree(work)
    print(f"PASS [{TEST}]: {top}.zip holds quelbrin.exe, quelbrin.txt, README.md, LICENSE and "
          f"{len(examples)} files of examples/, and its quelbrin.exe translates")


def source_files(source_dir, folder):
    """The files under FOLDER of the source, as paths relative to the source with '/'."""
    found = []
    for directory, _, files in os.walk(os.path.join(source_dir, folder)):
        relative = os.path.relpath(directory, source_dir).replace(os.sep, "/")
        found.extend(f"{relative}/{name}" for name in files)
    return found


if __name__ == "__main__":
    main()
