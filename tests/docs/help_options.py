#!/usr/bin/env python3
"""Every option that `quelbrin --help` lists has its row in the README's
table of options (the manual page's list is held to --help by the install
tests).

usage: help_options.py QUELBRIN README
"""

import re
import subprocess
import sys


def fail(message):
    print(f"FAIL [docs options]: {message}")
    sys.exit(1)


def helped_options(quelbrin):
    """The options --help lists, one a line as two blanks, the option and its effect."""
    shown = subprocess.run([quelbrin, "--help"], stdout=subprocess.PIPE, text=True, check=True).stdout
    return sorted(set(re.findall(r"^  (-\S+)  ", shown, re.MULTILINE)))


def tabled_options(readme):
    """The options named in the first column of the README's table whose header is | option | effect |."""
    with open(readme, encoding="utf-8") as file:
        lines = file.read().split("\n")
    try:
        start = lines.index("| option | effect |")
    except ValueError:
        fail(f"{readme} has no table headed '| option | effect |'")
    options = set()
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        first = line.split("|")[1]
        options.update(span.split(" ")[0] for span in re.findall(r"`([^`]+)`", first))
    return options


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("usage: ")[1].split("\n")[0], file=sys.stderr)
        sys.exit(1)
    quelbrin, readme = sys.argv[1:]
    helped = helped_options(quelbrin)
    if not helped:
        fail("--help lists no option")
    missing = [option for option in helped if option not in tabled_options(readme)]
    if missing:
        fail(f"--help lists {', '.join(missing)}, which the README's table of options leaves out")
    print(f"PASS [docs options]: the README's table has every option of --help: {' '.join(helped)}")


if __name__ == "__main__":
    main()
