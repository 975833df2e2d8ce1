#!/usr/bin/env python3
"""-exe benchmark: quelbrin -exe against the same build by hand.

In one run, on generated programs with 2% jumps: `quelbrin IN OUT -exe`
side by side with the three commands by hand (quelbrin's plain
translation, `nasm -O1 -f elf32`, `gcc -m32 -no-pie -z noexecstack`), in
alternating order, medians of wall time; how both grow from the smallest
program to the largest; and the assembler's candidate modes (its default,
-O0, -O1) on the smaller programs, where the slow ones still end.  The
script only reports: it never fails because something is slow.
"""

import argparse
import datetime
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_file import REPO, cpu_model, fmt, generated, git_revision, median, ratio, table, timed  # noqa: E402

JUMPS = 0.02
SIZES = (30_000, 100_000, 300_000)
CANDIDATE_SIZES = (10_000, 30_000)
CANDIDATES = (('default', []), ('-O0', ['-O0']), ('-O1', ['-O1']))
LINK = ['gcc', '-m32', '-no-pie', '-z', 'noexecstack']
# -exe runs the commands of the README, never the ones a variable names.
VARIABLES = ('QUELBRIN_LINUX_ASSEMBLER', 'QUELBRIN_LINUX_OBJCOPY', 'QUELBRIN_LINUX_LINKER')


def sequence(steps, sink, timeout):
    """Wall seconds of the commands run one after the other; None if one fails."""
    total = 0.0
    for argv in steps:
        run = timed(argv, sink, timeout)
        if run.proc.returncode != 0 or run.expired:
            print('  failed: %s' % ' '.join(argv), file=sys.stderr)
            return None
        total += run.wall
    return total


def side_by_side(args, program):
    """Medians of -exe and of the build by hand, run in alternating order."""
    work, sink = args.work, os.path.join(args.work, 'console.txt')
    asm, obj = os.path.join(work, 'hand.asm'), os.path.join(work, 'hand.o')
    exe = [[args.quelbrin, program, os.path.join(work, 'exe-program'), '-exe']]
    hand = [[args.quelbrin, program, asm],
            ['nasm', '-O1', '-f', 'elf32', asm, '-o', obj],
            LINK + [obj, '-o', os.path.join(work, 'hand-program')]]
    times = {'exe': [], 'hand': []}
    for index in range(args.runs):
        order = (('exe', exe), ('hand', hand)) if index % 2 == 0 else (('hand', hand), ('exe', exe))
        for name, steps in order:
            times[name].append(sequence(steps, sink, args.timeout))
    return {name: median([t for t in values if t is not None]) for name, values in times.items()}


def growth(small, large, small_lines, large_lines):
    """The exponent k of time ~ lines^k between two sizes."""
    if not small or not large or small_lines == large_lines:
        return None
    return math.log(large / small) / math.log(large_lines / small_lines)


def builds(args, programs):
    print('-exe against the build by hand (quelbrin, nasm -O1, gcc), %d%% jumps; '
          'wall seconds, medians of %d runs each' % (JUMPS * 100, args.runs), flush=True)
    found = {lines: side_by_side(args, programs[lines]) for lines in args.sizes}
    rows = [((format(lines, ','), fmt(t['exe'], '.2f'), fmt(t['hand'], '.2f'),
              fmt(ratio(t['exe'], t['hand']), '.2f')), '') for lines, t in found.items()]
    table(('lines', '-exe', 'by hand', 'ratio'), (9, 7, 8, 6), rows)
    low, high = min(args.sizes), max(args.sizes)
    for name in ('exe', 'hand'):
        exponent = growth(found[low][name], found[high][name], low, high)
        print('growth of %s from %s to %s lines: exponent %s'
              % ('-exe' if name == 'exe' else 'the build by hand', format(low, ','), format(high, ','),
                 fmt(exponent, '.2f')))
    print(flush=True)


def candidates(args, programs):
    print('The assembler alone on the plain translation, by mode; wall seconds, one run each, '
          'and the ratio to -O1', flush=True)
    sink = os.path.join(args.work, 'console.txt')
    obj = os.path.join(args.work, 'candidate.o')
    found = {}
    for lines in args.candidate_sizes:
        asm = os.path.join(args.work, 'candidate-%d.asm' % lines)
        subprocess.run([args.quelbrin, programs[lines], asm], check=True, stdout=subprocess.DEVNULL)
        for name, options in CANDIDATES:
            found[lines, name] = sequence([['nasm'] + options + ['-f', 'elf32', asm, '-o', obj]], sink,
                                          args.timeout)
    rows = []
    for name, _ in CANDIDATES:
        cells = [name]
        for lines in args.candidate_sizes:
            cells += [fmt(found[lines, name], '.2f'), fmt(ratio(found[lines, name], found[lines, '-O1']), '.1f')]
        low, high = min(args.candidate_sizes), max(args.candidate_sizes)
        cells.append(fmt(growth(found[low, name], found[high, name], low, high), '.2f'))
        rows.append((cells, ''))
    head = ['mode']
    for lines in args.candidate_sizes:
        head += ['%dk s' % (lines // 1000), 'ratio']
    head.append('exponent')
    table(head, [7] + [7, 5] * len(args.candidate_sizes) + [8], rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('quelbrin', nargs='?', default=os.path.join(REPO, 'build', 'quelbrin'))
    ap.add_argument('--runs', type=int, default=5, help='runs of each side at each size')
    ap.add_argument('--sizes', type=int, nargs='+', default=list(SIZES))
    ap.add_argument('--candidate-sizes', type=int, nargs='+', default=list(CANDIDATE_SIZES))
    ap.add_argument('--no-candidates', action='store_true', help='leave out the assembler modes')
    ap.add_argument('--work', default='/dev/shm/quelbrin-exe-bench')
    ap.add_argument('--timeout', type=float, default=600)
    args = ap.parse_args()
    args.quelbrin = os.path.abspath(args.quelbrin)
    for tool in ('nasm', 'gcc'):
        if shutil.which(tool) is None:
            sys.exit('%s not found' % tool)
    for variable in VARIABLES:
        os.environ.pop(variable, None)
    os.makedirs(args.work, exist_ok=True)

    print('quelbrin -exe benchmark, %s' % datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC'))
    nasm = subprocess.run(['nasm', '-v'], capture_output=True, text=True).stdout.strip()
    print('revision %s; %s; %s; %d processors' % (git_revision(), cpu_model(), nasm, os.cpu_count() or 0))
    print(flush=True)
    sizes = set(args.sizes) | (set() if args.no_candidates else set(args.candidate_sizes))
    programs = {lines: generated(args.work, lines, JUMPS, 1) for lines in sorted(sizes)}
    builds(args, programs)
    if not args.no_candidates:
        candidates(args, programs)


if __name__ == '__main__':
    main()
