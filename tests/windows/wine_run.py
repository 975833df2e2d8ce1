"""What the tests of quelbrin.exe share: running it under wine in the prefix
the wine-prefix fixture made, and the rules for a missing tool. Run as a
script, it runs one Windows program under wine as a test of its own.

A test whose tools are missing is skipped (exit status 77) with the reason;
with QUELBRIN_REQUIRE_NATIVE=1 it fails instead.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def unavailable(test, reason):
    if os.environ.get("QUELBRIN_REQUIRE_NATIVE") == "1":
        print(f"FAIL [{test}]: {reason}; QUELBRIN_REQUIRE_NATIVE=1 forbids skipping")
        sys.exit(1)
    print(f"SKIPPED [{test}]: {reason}")
    sys.exit(SKIP)


def fail(test, message):
    print(f"FAIL [{test}]: {message}")
    sys.exit(1)


def wine_environment(test):
    """The environment for wine, once the prefix is known to be usable."""
    if shutil.which("wine") is None:
        unavailable(test, "wine not found (install the Debian packages wine and wine32:i386, "
                          "or run scripts/install-test-deps as root)")
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        fail(test, "WINEPREFIX is not set; run this through ctest, whose wine-prefix fixture creates it")
    if os.path.exists(prefix + ".unusable"):
        with open(prefix + ".unusable") as reason:
            unavailable(test, reason.read().strip())
    if not os.path.isdir(prefix):
        fail(test, f"wine prefix {prefix} does not exist (did the prefix fixture run?)")
    environment = dict(os.environ, WINEDEBUG="-all")
    # wine turns the arguments into UTF-16 by the locale's character set.
    environment["LC_ALL"] = "C.UTF-8"
    return environment


def run(command, folder, environment=None, stdin=None, input_bytes=None, timeout=120):
    """(exit status, standard output) of COMMAND run in FOLDER."""
    result = subprocess.run(command, cwd=folder, env=environment, stdin=stdin, input=input_bytes,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, result.stdout


def wait_for(condition, seconds):
    """Whether CONDITION() came true within SECONDS."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def session_processes(session, program):
    """The process ids of PROGRAM in the session led by SESSION: a Windows
    process is wine's child in the same session."""
    return subprocess.run(["pgrep", "-s", str(session), "-f", program], stdout=subprocess.PIPE,
                          text=True).stdout.split()


def finish(test, problems, work, summary):
    """Reports PROBLEMS and fails, keeping WORK to look at; or else removes
    WORK and reports SUMMARY as a pass."""
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        fail(test, f"{len(problems)} checks failed (the folders are kept in {work})")
    shutil.rmtree(work, ignore_errors=True)
    print(f"PASS [{test}]: {summary}")


def windows_text(text):
    """Console text as a Windows program prints it: CR LF line ends."""
    return text.replace(b"\n", b"\r\n")


def main():
    """usage: wine_run.py TEST PROGRAM [ARGUMENT...]: runs a Windows PROGRAM
    under wine as the test named TEST, with its exit status."""
    if len(sys.argv) < 3:
        print(main.__doc__.split("usage: ")[1].split(":")[0], file=sys.stderr)
        sys.exit(1)
    environment = wine_environment(sys.argv[1])
    # The program's output goes through a file: the helpers that wine may
    # start on the way stay for a while and would hold a pipe open.
    with tempfile.TemporaryFile() as output:
        status = subprocess.run(["wine"] + sys.argv[2:], env=environment, stdout=output,
                                stderr=subprocess.STDOUT).returncode
        output.seek(0)
        sys.stdout.buffer.write(output.read())
    sys.exit(status)


if __name__ == "__main__":
    main()
