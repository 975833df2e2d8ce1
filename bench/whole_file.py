#!/usr/bin/env python3
"""Whole-file benchmark: quelbrin against cat and cp where users run it.

In one run: large programs with the output removed before each run and with
it already there, wall and processor time; small programs; a batch of
translations at once, as in a parallel build, against as many cp at once;
jumps whose targets collide in a hash table against the same count spread
evenly; and the peak memory of the largest cases.  Every comparison runs the
two commands side by side, in alternating order, and takes medians; all
files live in one folder on tmpfs.  The script only reports: it never fails
because something is slow.
"""

import argparse
import datetime
import hashlib
import inspect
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

# (mix, lines): the large programs, in the order they are printed; the
# 250,000 and 1,000,000-line ones of each mix give the scaling exponents.
LARGE = (
    (TYPICAL, 1_000_000),
    (JUMP_HEAVY, 200_000),
    (TYPICAL, 250_000),
    (JUMP_HEAVY, 250_000),
    (JUMP_HEAVY, 1_000_000),
)
SCALING_N = 250_000
SMALL = (20, 200, 2_000)
BATCH = ((TYPICAL, 1_000_000), (JUMP_HEAVY, 200_000))
COLLIDING_JUMPS = 160_000
DISTINCT_TARGETS = 1_000_000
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


def usable_processors():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 0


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


def content_tag(*texts):
    """Cached programs are keyed by the text that made them, too."""
    digest = hashlib.sha256()
    for text in texts:
        digest.update(text if isinstance(text, bytes) else text.encode())
    return digest.hexdigest()[:10]


def cached(work, name, write):
    """Path of a program in the work folder, written by write(path) only
    when not there yet."""
    path = os.path.join(work, name)
    if not os.path.exists(path):
        print('  generating %s' % name, file=sys.stderr, flush=True)
        partial = path + '.partial'
        write(partial)
        os.replace(partial, path)
    return path


def generated(work, lines, fraction, seed):
    with open(GENERATOR, 'rb') as f:
        tag = content_tag(f.read())
    name = 'prog-%d-j%g-s%d-g%s.txt' % (lines, fraction, seed, tag)
    return cached(work, name, lambda path: subprocess.run(
        [sys.executable, GENERATOR, '--lines', str(lines), '--jump-fraction', str(fraction),
         '--seed', str(seed), path], check=True))


# The multiplier the jump-target table of earlier revisions hashed 64-line
# words with, and the slots of its table at 160,000 words.
OLD_MULTIPLIER = 0x9E3779B97F4A7C15
OLD_SLOT_BITS = 19


def colliding_targets(count):
    """Lines in `count` different 64-line words whose slots in that table all
    fall among its first 4,096, so that its probes run through one cluster."""
    targets = []
    word = 0
    window = 1 << 12
    mask = (1 << OLD_SLOT_BITS) - 1
    while len(targets) < count:
        word += 1
        if ((word * OLD_MULTIPLIER) >> 32) & mask < window:
            targets.append(word * 64 + 1)
    return targets


def even_targets(count, last):
    """`count` lines spread evenly up to `last`."""
    return [1 + i * (last // count) for i in range(count)]


def write_jumps(path, targets, filler=0):
    """A program of one JMC line per target, each followed by `filler` ADD
    lines; the stack does not matter to the translation."""
    with open(path, 'w') as f:
        f.write('INIT 1;\n')
        pad = 'ADD;\n' * filler
        for target in targets:
            f.write('JMC %d;\n%s' % (target, pad))


def special(work, name, make):
    tag = content_tag(inspect.getsource(make), inspect.getsource(write_jumps),
                      inspect.getsource(colliding_targets), inspect.getsource(even_targets))
    return cached(work, '%s-%s.txt' % (name, tag), make)


def colliding_program(path):
    write_jumps(path, colliding_targets(COLLIDING_JUMPS))


def spread_program(path):
    last = colliding_targets(COLLIDING_JUMPS)[-1]
    write_jumps(path, even_targets(COLLIDING_JUMPS, last))


def far_targets_program(path):
    """One jump to each of the lines 64, 128, ..., most of them past the end."""
    write_jumps(path, [64 * (i + 1) for i in range(DISTINCT_TARGETS)])


def real_targets_program(path):
    """Jumps on the even lines, each to its own odd line further on: as many
    distinct targets as jumps, and every one of them labelled."""
    write_jumps(path, [2 * i + 3 for i in range(DISTINCT_TARGETS)], filler=1)


class Run:
    """One command started with its standard output going to a file (emptied
    or created, as the shell's '>' does it), and its end: wall seconds from
    start to exit, processor seconds of all its threads, exit status."""

    def __init__(self, argv, stdout_path):
        self.start = time.perf_counter()
        fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            self.proc = subprocess.Popen(argv, stdout=fd, stdin=subprocess.DEVNULL, start_new_session=True)
        finally:
            os.close(fd)
        self.expired = False

    def wait(self, timeout):
        def kill():
            # The whole group, so that a translator under /usr/bin/time goes too.
            self.expired = True
            try:
                os.killpg(self.proc.pid, 9)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.wall = time.perf_counter() - self.start
        timer.cancel()
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.cpu = usage.ru_utime + usage.ru_stime
        return self


def timed(argv, stdout_path, timeout):
    return Run(argv, stdout_path).wait(timeout)


def remove(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


class Bench:
    def __init__(self, args):
        self.args = args
        self.quelbrin = args.quelbrin
        work = args.work
        self.out = os.path.join(work, 'quelbrin-out.asm')
        self.console = os.path.join(work, 'quelbrin-console.txt')
        self.copy = os.path.join(work, 'copy-in.asm')
        self.copy_out = os.path.join(work, 'copy-out.asm')
        self.rss_file = os.path.join(work, 'quelbrin-rss.txt')

    def check(self, prog, options=()):
        """One untimed run under /usr/bin/time: whether it translates, the
        output's size, peak resident memory (KiB) and wall seconds. A child
        started straight from Python would report at least Python's own
        resident size, which it inherits through fork and exec."""
        argv = [self.quelbrin, prog, self.out] + list(options)
        if os.access(TIME, os.X_OK):
            argv = [TIME, '-f', '%M', '-o', self.rss_file] + argv
        remove(self.rss_file, self.out)
        run = timed(argv, self.console, self.args.timeout)
        rss = None
        if os.path.exists(self.rss_file):
            with open(self.rss_file) as f:
                words = f.read().split()
            if words and words[-1].isdigit():   # killed: time writes no figure
                rss = int(words[-1])
        with open(self.console, errors='replace') as f:
            said = f.read()
        note = ''
        if run.expired:
            note = 'stopped after %g s' % self.args.timeout
        elif run.proc.returncode != 0 or not said.rstrip().endswith('done'):
            note = 'translation failed: %s' % ' | '.join(said.strip().splitlines()[-2:])
        size = os.path.getsize(self.out) if os.path.exists(self.out) else 0
        return {'bytes': size, 'rss': rss, 'wall': run.wall, 'note': note, 'expired': run.expired}

    def pairs(self, prog, fresh, runs, min_time):
        """Alternates quelbrin and cat (copying a file of the output's size),
        the output removed before each run or left from the one before, until
        each ran `runs` times and quelbrin `min_time` seconds in all."""
        q, c = [], []
        timeout = self.args.timeout
        remove(self.out, self.copy_out)
        if not fresh:   # outputs there from the start
            timed([self.quelbrin, prog, self.out], self.console, timeout)
            timed(['cat', self.copy], self.copy_out, timeout)

        def quelbrin():
            if fresh:
                remove(self.out)
            q.append(timed([self.quelbrin, prog, self.out], self.console, timeout))

        def cat():
            if fresh:
                remove(self.copy_out)
            c.append(timed(['cat', self.copy], self.copy_out, timeout))

        while len(q) < runs or (sum(r.wall for r in q) < min_time and len(q) < MAX_RUNS):
            first, second = (quelbrin, cat) if len(q) % 2 == 0 else (cat, quelbrin)
            first()
            second()
            if q[-1].expired:
                break
        remove(self.out, self.copy_out)
        return q, c

    def batch(self, prog, count):
        """`count` translations of `prog` at once, each into its own fresh
        output, and `count` cp of a file of the output's size at once, in
        alternating order: total wall seconds (first start to last exit) and
        processor seconds of each batch."""
        timeout = self.args.timeout
        outs = [os.path.join(self.args.work, 'batch-%d.asm' % i) for i in range(count)]
        consoles = [os.path.join(self.args.work, 'batch-%d.txt' % i) for i in range(count)]
        q, c = [], []

        def together(argvs, sink):
            remove(*outs)
            start = time.perf_counter()
            runs = [Run(argv, console) for argv, console in zip(argvs, consoles)]
            for run in runs:
                run.wait(timeout)
            sink.append((time.perf_counter() - start, sum(run.cpu for run in runs)))

        def quelbrin():
            together([[self.quelbrin, prog, out] for out in outs], q)

        def cp():
            together([['cp', self.copy, out] for out in outs], c)

        for index in range(self.args.runs):
            first, second = (quelbrin, cp) if index % 2 == 0 else (cp, quelbrin)
            first()
            second()
        remove(*outs)
        remove(*consoles)
        return q, c


def median(values):
    return statistics.median(values) if values else None


def ratio(a, b):
    return a / b if a is not None and b else None


def fmt(value, form):
    return format(value, form) if value is not None else '-'


def ms(value):
    return fmt(value * 1000 if value is not None else None, '.1f')


def table(head, widths, rows):
    print('  '.join(h.rjust(w) for h, w in zip(head, widths)))
    for cells, note in rows:
        line = '  '.join(str(v).rjust(w) for v, w in zip(cells, widths))
        print(line + ('  ' + note if note else ''))
    print(flush=True)


def large_files(bench, args):
    print('Large programs: quelbrin against cat copying a file of the output\'s size; '
          'wall and CPU in ms, medians', flush=True)
    head = ('mix', 'lines', 'output MB', 'output', 'quelbrin', 'cat', 'ratio',
            'q CPU', 'cat CPU', 'CPU ratio', 'peak RSS MB', 'runs')
    widths = (10, 9, 9, 8, 8, 7, 5, 7, 7, 9, 11, 4)
    rows, scaling = [], {}
    for (mix, fraction), lines in LARGE:
        print('%s, %d lines' % (mix, lines), file=sys.stderr, flush=True)
        prog = generated(args.work, lines, fraction, args.seed)
        checked = bench.check(prog)
        shutil.copyfile(bench.out, bench.copy)
        for fresh in (True, False):
            q, c = bench.pairs(prog, fresh, args.runs, args.min_time)
            qw, cw = median([r.wall for r in q]), median([r.wall for r in c])
            qc, cc = median([r.cpu for r in q]), median([r.cpu for r in c])
            if fresh:
                scaling[(mix, lines)] = (qw, cw)
            rows.append(((mix, '{:,}'.format(lines), fmt(checked['bytes'] / MIB, '.1f'),
                          'removed' if fresh else 'there', ms(qw), ms(cw), fmt(ratio(qw, cw), '.2f'),
                          ms(qc), ms(cc), fmt(ratio(qc, cc), '.2f'),
                          fmt(checked['rss'] / 1024 if checked['rss'] else None, '.1f'), len(q)),
                         checked['note']))
        remove(bench.copy)
    table(head, widths, rows)
    for mix, _ in (TYPICAL, JUMP_HEAVY):
        small = scaling.get((mix, SCALING_N), (None, None))
        big = scaling.get((mix, 4 * SCALING_N), (None, None))
        parts = []
        for name, i in (('quelbrin', 0), ('cat', 1)):
            exponent = math.log(big[i] / small[i]) / math.log(4) if small[i] and big[i] else None
            parts.append('%s %s' % (name, fmt(exponent, '.3f')))
        print('scaling exponent log(t(%s)/t(%s))/log 4, output removed, %s: %s'
              % ('{:,}'.format(4 * SCALING_N), '{:,}'.format(SCALING_N), mix, ', '.join(parts)))
    print(flush=True)


def small_files(bench, args):
    print('Small programs (typical mix), output removed before each run: quelbrin against cat '
          'copying a file of the output\'s size; ms, medians of %d runs each' % args.small_runs,
          flush=True)
    head = ('lines', 'output KB', 'quelbrin', 'cat', 'ratio', 'q CPU', 'cat CPU')
    widths = (6, 9, 8, 6, 5, 6, 7)
    rows = []
    for lines in SMALL:
        print('small, %d lines' % lines, file=sys.stderr, flush=True)
        prog = generated(args.work, lines, TYPICAL[1], args.seed)
        checked = bench.check(prog)
        shutil.copyfile(bench.out, bench.copy)
        q, c = bench.pairs(prog, True, args.small_runs, 0)
        qw, cw = median([r.wall for r in q]), median([r.wall for r in c])
        qc, cc = median([r.cpu for r in q]), median([r.cpu for r in c])
        rows.append((('{:,}'.format(lines), fmt(checked['bytes'] / 1024, '.1f'), ms(qw), ms(cw),
                      fmt(ratio(qw, cw), '.2f'), ms(qc), ms(cc)), checked['note']))
        remove(bench.copy)
    table(head, widths, rows)


def batches(bench, args):
    print('A batch of %d at once, as in a parallel build, each into its own fresh output, '
          'against %d cp at once of a file of the output\'s size; total wall and total CPU in ms, '
          'medians of %d batches' % (args.batch, args.batch, args.runs), flush=True)
    head = ('mix', 'lines', 'quelbrin', 'cp', 'ratio', 'q CPU', 'cp CPU', 'CPU ratio')
    widths = (10, 9, 8, 7, 5, 7, 7, 9)
    rows = []
    for (mix, fraction), lines in BATCH:
        print('batch, %s, %d lines' % (mix, lines), file=sys.stderr, flush=True)
        prog = generated(args.work, lines, fraction, args.seed)
        checked = bench.check(prog)
        shutil.copyfile(bench.out, bench.copy)
        q, c = bench.batch(prog, args.batch)
        qw, cw = median([w for w, _ in q]), median([w for w, _ in c])
        qc, cc = median([u for _, u in q]), median([u for _, u in c])
        rows.append(((mix, '{:,}'.format(lines), ms(qw), ms(cw), fmt(ratio(qw, cw), '.2f'),
                      ms(qc), ms(cc), fmt(ratio(qc, cc), '.2f')), checked['note']))
        remove(bench.copy)
    table(head, widths, rows)


def colliding(bench, args):
    print('%s jump lines, output removed before each run: targets in 64-line words that a '
          'multiplicative hash sends to one cluster of slots, against as many spread evenly '
          'over the same lines; ms, medians of %d runs' % ('{:,}'.format(COLLIDING_JUMPS), args.runs),
          flush=True)
    progs = (('colliding', special(args.work, 'colliding', colliding_program)),
             ('spread evenly', special(args.work, 'spread', spread_program)))
    walls = {}
    rows = []
    for name, prog in progs:
        print('targets %s' % name, file=sys.stderr, flush=True)
        checked = bench.check(prog)
        runs = []
        if not checked['expired']:
            for _ in range(args.runs):
                remove(bench.out)
                runs.append(timed([bench.quelbrin, prog, bench.out], bench.console, args.timeout))
                if runs[-1].expired:
                    break
        stopped = checked['expired'] or (runs and runs[-1].expired)
        walls[name] = None if stopped else median([r.wall for r in runs])
        rows.append(((name, '>%g s' % args.timeout if stopped else ms(walls[name]),
                      fmt(checked['rss'] / 1024 if checked['rss'] else None, '.1f')), checked['note']))
    remove(bench.out)
    table(('targets', 'quelbrin', 'peak RSS MB'), (13, 10, 11), rows)
    print('colliding / spread evenly: %s' % fmt(ratio(walls['colliding'], walls['spread evenly']), '.2f'))
    print(flush=True)


def memory(bench, args):
    print('Peak memory (/usr/bin/time %M) and wall time of one run, output removed', flush=True)
    cases = []
    if not args.no_10m:
        ten = lambda: generated(args.work, 10_000_000, TYPICAL[1], args.seed)
        cases += [('typical, 10,000,000 lines', ten, ()),
                  ('the same with -warn', ten, ('-warn',))]
    cases += [('1,000,000 jumps to lines 64 apart (most past the end)',
               lambda: special(args.work, 'far-targets', far_targets_program), ()),
              ('1,000,000 jumps, each to its own line of 2,000,001',
               lambda: special(args.work, 'real-targets', real_targets_program), ())]
    rows = []
    for name, prog, options in cases:
        print('memory, %s' % name, file=sys.stderr, flush=True)
        checked = bench.check(prog(), options)
        rows.append(((name, fmt(checked['bytes'] / MIB, '.1f'),
                      fmt(checked['rss'] / 1024 if checked['rss'] else None, '.1f'),
                      fmt(checked['wall'], '.3f')), checked['note']))
        remove(bench.out)
    table(('program', 'output MB', 'peak RSS MB', 'wall s'), (54, 9, 11, 6), rows)


SECTIONS = {'large': large_files, 'small': small_files, 'batch': batches,
            'colliding': colliding, 'memory': memory}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('quelbrin', nargs='?', default=os.path.join(REPO, 'build', 'quelbrin'),
                    help='translator to measure (default: build/quelbrin of this repository)')
    ap.add_argument('--work', default='/dev/shm/quelbrin-bench',
                    help='folder on tmpfs for programs and outputs (default %(default)s)')
    ap.add_argument('--runs', type=int, default=7,
                    help='timed runs of each command, and batches (default %(default)s)')
    ap.add_argument('--min-time', type=float, default=2.0,
                    help='run large programs more often, until quelbrin has run this many seconds '
                         '(default %(default)s)')
    ap.add_argument('--small-runs', type=int, default=50,
                    help='timed runs of each command on small programs (default %(default)s)')
    ap.add_argument('--batch', type=int, default=15, help='translations at once (default %(default)s)')
    ap.add_argument('--seed', type=int, default=1, help='generator seed (default %(default)s)')
    ap.add_argument('--timeout', type=float, default=600.0,
                    help='seconds after which one run is stopped (default %(default)s)')
    ap.add_argument('--no-10m', action='store_true', help='leave out the 10,000,000-line program')
    ap.add_argument('--only', choices=sorted(SECTIONS), action='append',
                    help='measure only this part (may be given more than once)')
    args = ap.parse_args()

    if args.runs < 5:
        ap.error('--runs must be at least 5')
    args.quelbrin = os.path.abspath(args.quelbrin)
    if not os.access(args.quelbrin, os.X_OK):
        sys.exit('no executable translator at %s (build it, or pass its path)' % args.quelbrin)
    os.makedirs(args.work, exist_ok=True)

    print('date      %s' % datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z'))
    print('command   %s' % ' '.join([os.path.basename(sys.executable)] + sys.argv))
    print('cpu       %s, %d cores, %d usable by this process'
          % (cpu_model(), os.cpu_count() or 0, usable_processors()))
    print('system    %s %s, Python %s' % (platform.system(), platform.release(), platform.python_version()))
    if os.path.commonpath([args.quelbrin, REPO]) == REPO:
        print('quelbrin  %s, revision %s' % (args.quelbrin, git_revision()))
    else:
        print('quelbrin  %s, not built in this repository (which is at revision %s)' % (args.quelbrin, git_revision()))
    print('load      %.2f %.2f %.2f (1, 5, 15 min averages at the start)' % os.getloadavg())
    print('work      %s' % args.work)
    print(flush=True)

    bench = Bench(args)
    try:
        for name, section in SECTIONS.items():
            if not args.only or name in args.only:
                section(bench, args)
    finally:
        remove(bench.out, bench.copy, bench.copy_out, bench.console, bench.rss_file)


if __name__ == '__main__':
    main()
