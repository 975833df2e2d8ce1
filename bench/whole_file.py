#!/usr/bin/env python3
"""Whole-file benchmark: quelbrin against cat on generated programs.

For each program the script runs quelbrin and `cat` side by side, interleaved,
several times each.  cat copies a file of the same size as quelbrin's output
into the same folder, so the ratio says how far quelbrin is from the speed of
writing its output.  Programs, outputs and copies all live in one folder on
tmpfs.  The script only reports; it never fails because something is slow.
"""

import argparse
import datetime
import hashlib
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
GENERATOR = os.path.join(HERE, 'generate_program.py')

TYPICAL = ('typical', 0.02)
JUMP_HEAVY = ('jump-heavy', 0.30)

# (mix, lines): the rows of the table, in the order they are printed.
ROWS = (
    (TYPICAL, 1_000_000),
    (JUMP_HEAVY, 200_000),
    (TYPICAL, 250_000),
    (JUMP_HEAVY, 250_000),
    (JUMP_HEAVY, 1_000_000),
    (TYPICAL, 10_000_000),
)
SCALING_N = 250_000
MIB = 1 << 20
TIME = '/usr/bin/time'
MAX_RUNS = 100


def cpu_model():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or 'unknown'


def git_revision():
    try:
        out = subprocess.run(['git', '-C', REPO, 'rev-parse', '--short', 'HEAD'],
                             capture_output=True, text=True, timeout=10)
        if out.returncode == 0:
            dirty = subprocess.run(['git', '-C', REPO, 'status', '--porcelain'],
                                   capture_output=True, text=True, timeout=10).stdout
            return out.stdout.strip() + (' (work tree modified)' if dirty.strip() else '')
    except (OSError, subprocess.SubprocessError):
        pass
    return 'unknown'


def generator_tag():
    """Cached programs are keyed by the generator's own text, too."""
    with open(GENERATOR, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()[:10]


def program(work, lines, fraction, seed):
    """Path of the generated program, written only when not cached."""
    name = 'prog-%d-j%g-s%d-g%s.txt' % (lines, fraction, seed, generator_tag())
    path = os.path.join(work, name)
    if not os.path.exists(path):
        print('  generating %s' % name, file=sys.stderr, flush=True)
        partial = path + '.partial'
        subprocess.run([sys.executable, GENERATOR, '--lines', str(lines),
                        '--jump-fraction', str(fraction), '--seed', str(seed), partial],
                       check=True)
        os.replace(partial, path)
    return path


def timed(argv, stdout_path, timeout):
    """Run argv with its standard output going to stdout_path (truncated, as
    the shell's '>' does it, inside the timed span).  Returns (seconds,
    ru_maxrss in KiB, exit status, timed out, CPU seconds of all its
    threads, user and system)."""
    start = time.perf_counter()
    fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        proc = subprocess.Popen(argv, stdout=fd, stdin=subprocess.DEVNULL, start_new_session=True)
    finally:
        os.close(fd)
    expired = []

    def kill():
        # The whole group, so that a translator under /usr/bin/time goes too.
        expired.append(True)
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass

    timer = threading.Timer(timeout, kill)
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    timer.cancel()
    return elapsed, usage.ru_maxrss, proc.returncode, bool(expired), usage.ru_utime + usage.ru_stime


def measure(quelbrin, work, prog, runs, min_time, timeout):
    out = os.path.join(work, 'quelbrin-out.asm')
    console = os.path.join(work, 'quelbrin-console.txt')
    cat_in = os.path.join(work, 'cat-in.asm')
    cat_out = os.path.join(work, 'cat-out.asm')
    rss_file = os.path.join(work, 'quelbrin-rss.txt')
    row = {'q': [], 'c': [], 'cpu': [], 'rss': 0, 'note': ''}
    try:
        # One untimed run of each first: it checks the translation succeeds
        # and gives cat its input, a file of the same size as the output.
        # The peak resident size comes from this run, under /usr/bin/time: a
        # child started straight from Python reports at least Python's own
        # resident size, which it inherits through fork and exec.
        argv = [quelbrin, prog, out]
        if os.access(TIME, os.X_OK):
            argv = [TIME, '-f', '%M', '-o', rss_file] + argv
        else:
            row['note'] = 'no %s: peak RSS includes the parent\'s' % TIME
        secs, rss, rc, expired, _ = timed(argv, console, timeout)
        if os.path.exists(rss_file):
            with open(rss_file) as f:
                words = f.read().split()
            if words and words[-1].isdigit():   # killed: time writes no figure
                rss = int(words[-1])
        with open(console, errors='replace') as f:
            said = f.read()
        row['bytes'] = os.path.getsize(out) if os.path.exists(out) else 0
        row['rss'] = rss
        if expired:
            row.update(note='stopped after %g s' % timeout, timeout=True, rss=None, bytes=None)
            return row
        if rc != 0 or not said.rstrip().endswith('done'):
            row['note'] = 'translation failed: %s' % ' | '.join(said.strip().splitlines()[-2:])
        shutil.copyfile(out, cat_in)
        timed(['cat', cat_in], cat_out, timeout)
        # At least `runs` pairs, and more for short programs, until quelbrin
        # has run for min_time seconds in all (at most MAX_RUNS pairs).
        while len(row['q']) < runs or (sum(row['q']) < min_time and len(row['q']) < MAX_RUNS):
            secs, _, _, expired, cpu = timed([quelbrin, prog, out], console, timeout)
            row['q'].append(secs)
            row['cpu'].append(cpu)
            if expired:
                row.update(note='stopped after %g s' % timeout, timeout=True)
                break
            secs, _, _, _, _ = timed(['cat', cat_in], cat_out, timeout)
            row['c'].append(secs)
        return row
    finally:
        for path in (out, cat_in, cat_out, console, rss_file):
            if os.path.exists(path):
                os.remove(path)


def fmt(value, form):
    return format(value, form) if value is not None else '-'


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('quelbrin', nargs='?', default=os.path.join(REPO, 'build', 'quelbrin'),
                    help='translator to measure (default: build/quelbrin of this repository)')
    ap.add_argument('--work', default='/dev/shm/quelbrin-bench',
                    help='folder on tmpfs for programs and outputs (default %(default)s)')
    ap.add_argument('--runs', type=int, default=7, help='timed runs of each command (default %(default)s)')
    ap.add_argument('--min-time', type=float, default=2.0,
                    help='run short programs more often, until quelbrin has run this many seconds '
                         '(default %(default)s)')
    ap.add_argument('--seed', type=int, default=1, help='generator seed (default %(default)s)')
    ap.add_argument('--timeout', type=float, default=600.0,
                    help='seconds after which one run is stopped (default %(default)s)')
    ap.add_argument('--no-10m', action='store_true', help='leave out the 10,000,000-line program')
    args = ap.parse_args()

    if args.runs < 5:
        ap.error('--runs must be at least 5')
    quelbrin = os.path.abspath(args.quelbrin)
    if not os.access(quelbrin, os.X_OK):
        sys.exit('no executable translator at %s (build it, or pass its path)' % quelbrin)
    os.makedirs(args.work, exist_ok=True)

    print('date      %s' % datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z'))
    print('cpu       %s' % cpu_model())
    print('cores     %d' % (os.cpu_count() or 0))
    print('system    %s %s, Python %s' % (platform.system(), platform.release(), platform.python_version()))
    print('quelbrin  %s, revision %s' % (quelbrin, git_revision()))
    print('load      %.2f %.2f %.2f (1, 5, 15 min averages at the start)' % os.getloadavg())
    print('work      %s, at least %d runs of each command (more for short programs), medians'
          % (args.work, args.runs))
    print(flush=True)

    results = {}
    for (mix, fraction), lines in ROWS:
        if lines == 10_000_000 and args.no_10m:
            continue
        print('%s, %d lines' % (mix, lines), file=sys.stderr, flush=True)
        prog = program(args.work, lines, fraction, args.seed)
        results[(mix, lines)] = (fraction, measure(quelbrin, args.work, prog, args.runs, args.min_time, args.timeout))

    head = ('mix', 'lines', 'jumps', 'output MB', 'quelbrin s', 'cat s', 'ratio', 'CPU s', 'peak RSS MB', 'runs')
    widths = (10, 10, 5, 9, 10, 8, 7, 7, 11, 4)
    print('  '.join(h.rjust(w) for h, w in zip(head, widths)))
    medians = {}
    for (mix, lines), (fraction, row) in results.items():
        stopped = row.get('timeout', False)
        q = statistics.median(row['q']) if row['q'] and not stopped else None
        c = statistics.median(row['c']) if row['c'] else None
        cpu = statistics.median(row['cpu']) if row['cpu'] and not stopped else None
        medians[(mix, lines)] = (q, c)
        ratio = q / c if q and c else None
        size = row.get('bytes')
        rss = row['rss']
        cells = (mix, '{:,}'.format(lines), '%d%%' % round(fraction * 100),
                 fmt(size / MIB if size is not None else None, '.1f'),
                 '>%g' % args.timeout if stopped else fmt(q, '.4f'), fmt(c, '.4f'),
                 fmt(ratio, '.2f'), fmt(cpu, '.4f'), fmt(rss / 1024 if rss is not None else None, '.1f'),
                 len(row['q']))
        line = '  '.join(str(v).rjust(w) for v, w in zip(cells, widths))
        print(line + ('  ' + row['note'] if row['note'] else ''))
    print()
    for mix, _ in (TYPICAL, JUMP_HEAVY):
        small = medians.get((mix, SCALING_N), (None, None))
        large = medians.get((mix, 4 * SCALING_N), (None, None))
        parts = []
        for name, i in (('quelbrin', 0), ('cat', 1)):
            if small[i] and large[i]:
                parts.append('%s %.3f' % (name, math.log(large[i] / small[i]) / math.log(4)))
            else:
                parts.append('%s -' % name)
        print('scaling exponent log(t(%s)/t(%s))/log 4, %s: %s'
              % ('{:,}'.format(4 * SCALING_N), '{:,}'.format(SCALING_N), mix, ', '.join(parts)))


if __name__ == '__main__':
    main()
