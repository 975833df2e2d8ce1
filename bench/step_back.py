#!/usr/bin/env python3
"""Going back in a debugging session after 10,000,000 statements.

Runs build/quelbrin_step_back (bench/step_back.cpp, built with the tests),
which runs a loop with a call in each turn to its end, then steps back 21
times and reports the median and slowest step back as ratios: to the
page's 200 ms, and to running the whole program again from the start, which
is what going back would cost without snapshots.

usage: step_back.py [TOOL] [--turns 526316]
It measures and reports; it never fails because something is slow.
"""

import argparse
import datetime
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_file import cpu_model, git_revision, usable_processors  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('tool', nargs='?', default=os.path.join(ROOT, 'build', 'quelbrin_step_back'))
    parser.add_argument('--turns', type=int, default=526316, help='19 statements each')
    args = parser.parse_args()
    if not os.access(args.tool, os.X_OK):
        sys.exit('no %s (cmake --preset default && cmake --build --preset default)' % args.tool)
    print('date      %s' % datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z'))
    print('cpu       %s, %d cores, %d usable by this process'
          % (cpu_model(), os.cpu_count() or 0, usable_processors()))
    print('revision  %s' % git_revision())
    print('load      %.2f %.2f %.2f (1, 5, 15 min averages at the start)' % os.getloadavg())
    print(flush=True)
    subprocess.run([args.tool, str(args.turns)], check=True)


if __name__ == '__main__':
    main()
