#!/usr/bin/env python3
"""Write a large, valid stack-machine program for benchmarking quelbrin.

The program is fully determined by --lines, --jump-fraction and --seed:

  line 1          INIT 8;   (the main program, over the globals glob1..glob8)
  lines 2..M-1    main program: groups over globals, calls of routines, JMC
  line M          JMP 0;    (ends the main program)
  lines M+1..N    routines, each "INIT k;" ... "RET 0;", with locals,
                  value parameters and by-reference parameters; each sets
                  its locals first, so no run reads what a frame held before

Every group of statements leaves the operand stack as it found it, so a jump
from one group start to another is always consistent.  Jump lines (JMC
anywhere, JMP inside routines only) target other group starts of the same
routine (for the main program: of the same block of the main program) and are
written "JMP 123;" / "JMC 123;" with a blank, so the translator labels their
targets.  CALL operands are always the line of a routine's INIT.  No blank
lines are written, so the file has exactly --lines lines, all counted.

Speed: the statement groups that do not depend on line numbers are drawn from
pools built once per routine shape; only jumps and calls are written per use.
Output is written in large blocks.
"""

import argparse
import sys
from random import Random

GLOBALS = 8

# Routine shapes: (locals, parameter kinds from offset -2 downwards).
# 'v' is a value parameter, 'r' a by-reference parameter (holds an address).
SHAPES = (
    (2, ()),
    (3, ('v',)),
    (2, ('r',)),
    (4, ('v', 'r')),
    (3, ('r', 'v')),
    (5, ('r', 'r', 'v')),
    (1, ('v', 'v')),
    (6, ('r', 'v', 'v')),
)

ROUTINE_MIN, ROUTINE_MAX = 30, 400   # lines per routine, INIT and RET included
MAIN_SHARE = 0.10                    # part of the program that is main program
MAIN_BLOCK = 300                     # main program lines per jump-target block
POOL_BITS = 12                       # 4096 groups per pool
CALL_SHARE_MAIN = 0.08               # share of main program groups that call
CALL_SHARE_ROUTINE = 0.03            # share of routine groups that call

ARITH = ('ADD', 'SUB', 'MUL', 'DIV', 'MOD')
COMPARE = ('EQ', 'GT', 'LT', 'GE', 'LE', 'NE')


class Writer:
    """Chooses the written form of each statement: mostly with parentheses,
    some with blanks, some in lower case."""

    def __init__(self, rng):
        self.rng = rng

    def _case(self, text):
        return text.lower() if self.rng.random() < 0.10 else text

    def bare(self, mnemonic):
        return self._case(mnemonic + ';\n')

    def one(self, mnemonic, operand):
        if self.rng.random() < 0.65:
            text = '%s(%s);\n' % (mnemonic, operand)
        else:
            text = '%s %s;\n' % (mnemonic, operand)
        return self._case(text)

    def two(self, mnemonic, scope, operand):
        if self.rng.random() < 0.75:
            text = '%s(%s,%s);\n' % (mnemonic, scope, operand)
        else:
            text = '%s %s %s;\n' % (mnemonic, scope, operand)
        return self._case(text)

    def spaced(self, mnemonic, operand):
        """Jumps, INIT and RET: always "MNEMONIC operand;"."""
        return self._case('%s %s;\n' % (mnemonic, operand))


class Shape:
    """What the statements of one routine (or of the main program) may name."""

    def __init__(self, locals_count, params, is_main):
        self.is_main = is_main
        self.locals_count = locals_count
        self.params = params
        globs = [('GLOBAL', g) for g in range(1, GLOBALS + 1)]
        if is_main:
            self.values = globs
            self.stores = globs
            self.refs = []
            self.addressable = globs
        else:
            own = [('LOCAL', i) for i in range(1, locals_count + 1)]
            value_params = [('LOCAL', -2 - j) for j, kind in enumerate(params) if kind == 'v']
            self.refs = [-2 - j for j, kind in enumerate(params) if kind == 'r']
            # Mostly frame cells, some globals.
            self.values = own * 3 + value_params * 2 + globs[:3]
            self.stores = own * 3 + value_params + globs[:2]
            self.addressable = own + globs[:4]


class Groups:
    """Builds the statement groups of one shape."""

    def __init__(self, shape, rng):
        self.s = shape
        self.rng = rng
        self.w = Writer(rng)

    def leaf(self):
        r = self.rng.random()
        s, w, rng = self.s, self.w, self.rng
        if s.refs and r < 0.15:
            return [w.one('LOADI', rng.choice(s.refs))]
        if r < 0.65:
            scope, n = rng.choice(s.values)
            return [w.two('LOAD', scope, n)]
        return [w.one('LIT', rng.randint(-9, 99))]

    def expr(self, depth):
        """Lines that push exactly one value."""
        rng, w = self.rng, self.w
        if depth == 0 or rng.random() < 0.35:
            return self.leaf()
        left = self.expr(depth - 1)
        if rng.random() < 0.6:
            op = rng.choice(ARITH)
            if op in ('DIV', 'MOD'):
                right = [w.one('LIT', rng.randint(1, 9))]
            else:
                right = self.expr(depth - 1)
        else:
            op = rng.choice(COMPARE)
            right = self.expr(depth - 1)
        return left + right + [w.bare(op)]

    def store_line(self):
        scope, n = self.rng.choice(self.s.stores)
        return self.w.two('STORE', scope, n)

    def one_line(self):
        """A group of a single statement."""
        s, w, rng = self.s, self.w, self.rng
        r = rng.random()
        if s.refs and r < 0.3:
            return [w.one('WRITEI' if r < 0.2 else 'READI', rng.choice(s.refs))]
        if r < 0.85:
            scope, n = rng.choice(s.values)
            return [w.two('WRITE', scope, n)]
        scope, n = rng.choice(s.stores)
        return [w.two('READ', scope, n)]

    def group(self):
        """A stack-balanced group that names no line number."""
        s, w, rng = self.s, self.w, self.rng
        r = rng.random()
        if r < 0.62:
            return self.expr(2) + [self.store_line()]
        if r < 0.72:
            if s.refs:
                return self.expr(2) + [w.one('STOREI', rng.choice(s.refs))]
            return self.expr(1) + [self.store_line()]
        if r < 0.80:
            # Copy through a by-reference parameter, or move between variables.
            if s.refs:
                return [w.one('LOADI', rng.choice(s.refs)), self.store_line()]
            return self.leaf() + [self.store_line()]
        if r < 0.84 and not s.is_main:
            # Keep an address in a local; it is only stored, never dereferenced.
            scope, n = rng.choice(s.addressable)
            return [w.two('LOADA', scope, n), w.two('STORE', 'LOCAL', s.locals_count)]
        return self.one_line()

    def argument(self, kind):
        """Lines that push one call argument, followed by PUSH."""
        s, w, rng = self.s, self.w, self.rng
        if kind == 'v':
            lines = self.expr(1)
        elif s.refs and rng.random() < 0.3:
            # Pass our own by-reference parameter along: its value is the address.
            lines = [w.two('LOAD', 'LOCAL', rng.choice(s.refs))]
        else:
            scope, n = rng.choice(s.addressable)
            lines = [w.two('LOADA', scope, n)]
        return lines + [w.bare('PUSH')]

    def call(self, routine_line, params):
        lines = []
        for kind in reversed(params):      # the last pushed lands at offset -2
            lines += self.argument(kind)
        if self.rng.random() < 0.7:
            lines.append(self.w.spaced('CALL', routine_line))
        else:
            lines.append(self.w.one('CALL', routine_line))
        return ''.join(lines), len(lines)


class Pools:
    """Pre-built groups of one shape, drawn at random while writing."""

    def __init__(self, shape, rng):
        g = Groups(shape, rng)
        self.builder = g
        size = 1 << POOL_BITS

        def make(fn):
            out = []
            for _ in range(size):
                lines = fn()
                out.append((''.join(lines), len(lines)))
            return out

        self.groups = make(g.group)
        self.conditions = make(lambda: g.expr(1))
        self.short_conditions = make(g.leaf)
        self.single = make(g.one_line)


class Generator:
    def __init__(self, lines, jump_fraction, seed):
        self.total = lines
        self.fraction = jump_fraction
        self.rng = Random(seed)
        self.line = 1            # number of the next line to write
        self.jumps = 0
        self.main_pools = Pools(Shape(0, (), True), self.rng)
        self.shape_pools = [Pools(Shape(k, p, False), self.rng) for k, p in SHAPES]
        self.plan_routines()

    def plan_routines(self):
        n = self.total
        main_lines = max(2, int(n * MAIN_SHARE))
        rest = n - main_lines
        if rest < ROUTINE_MIN:
            main_lines, rest = n, 0
        self.main_lines = main_lines
        self.routines = []       # (INIT line, lines, shape index)
        start = main_lines + 1
        while rest > 0:
            size = self.rng.randint(ROUTINE_MIN, ROUTINE_MAX)
            if rest - size < ROUTINE_MIN:
                size = rest
            self.routines.append((start, size, self.rng.randrange(len(SHAPES))))
            start += size
            rest -= size

    def body(self, count, pools, in_routine, call_share, last_target=None):
        """Write `count` lines of groups starting at self.line; returns text.

        Jump targets are the group starts of this body, plus last_target
        (the RET line of a routine) when given."""
        rng = self.rng
        rand = rng.random
        bits = rng.getrandbits
        groups, conditions = pools.groups, pools.conditions
        shorts, single = pools.short_conditions, pools.single
        routines = self.routines
        fraction = self.fraction
        parts = []
        starts = []
        pending = []             # (index in parts, group start, mnemonic)
        left = count
        if not in_routine and routines and self.line == 2 and left >= 8:
            # The main program calls a routine right away, however short it is.
            init_line, _, shape = routines[0]
            text, used = pools.builder.call(init_line, SHAPES[shape][1])
            if used <= left:
                starts.append(self.line)
                parts.append(text)
                self.line += used
                left -= used
        while left > 0:
            start = self.line
            starts.append(start)
            if self.jumps + 0.5 < fraction * start:
                # Far behind the wanted share: take the shortest jump group.
                behind = self.jumps < fraction * start - 1.0
                if in_routine and (left == 1 or behind or rand() < 0.3):
                    parts.append(None)
                    pending.append((len(parts) - 1, start, 'JMP'))
                    used = 1
                else:
                    cond_text, cond_n = (shorts if behind else conditions)[bits(POOL_BITS)]
                    if cond_n + 1 > left:
                        cond_text, cond_n = shorts[bits(POOL_BITS)]
                    if cond_n + 1 > left:
                        text, used = single[bits(POOL_BITS)]
                        parts.append(text)
                        self.line += used
                        left -= used
                        continue
                    parts.append(cond_text)
                    parts.append(None)
                    pending.append((len(parts) - 1, start, 'JMC'))
                    used = cond_n + 1
                self.jumps += 1
            else:
                if routines and rand() < call_share:
                    init_line, _, shape = routines[rng.randrange(len(routines))]
                    text, used = pools.builder.call(init_line, SHAPES[shape][1])
                else:
                    text, used = groups[bits(POOL_BITS)]
                if used > left:
                    text, used = single[bits(POOL_BITS)]
                parts.append(text)
            self.line += used
            left -= used
        if pending:
            targets = starts + ([last_target] if last_target else [])
            few = len(targets)
            lower = rng.random
            for index, own, mnemonic in pending:
                target = targets[rng.randrange(few)]
                if target == own and few > 1:
                    target = targets[rng.randrange(few)]
                    while target == own:
                        target = targets[rng.randrange(few)]
                text = '%s %d;\n' % (mnemonic, target)
                parts[index] = text.lower() if lower() < 0.10 else text
        return ''.join(parts)

    def write(self, out):
        chunk = []
        size = 0

        def emit(text):
            nonlocal size
            chunk.append(text)
            size += len(text)
            if size >= 1 << 22:
                out.write(''.join(chunk))
                chunk.clear()
                size = 0

        w = Writer(self.rng)
        # Main program.
        emit('INIT %d;\n' % GLOBALS)
        self.line = 2
        body = self.main_lines - 2
        while body > 0:
            block = min(body, MAIN_BLOCK)
            if body - block < MAIN_BLOCK // 2:
                block = body
            emit(self.body(block, self.main_pools, False, CALL_SHARE_MAIN))
            body -= block
        if self.main_lines >= 2:
            emit('JMP 0;\n')
            self.jumps += 1
            self.line += 1
        # Routines.
        for init_line, size_lines, shape in self.routines:
            assert self.line == init_line
            locals_count = SHAPES[shape][0]
            emit(w.spaced('INIT', locals_count))
            for cell in range(1, locals_count + 1):
                emit(w.one('LIT', 0) + w.two('STORE', 'LOCAL', cell))
            self.line += 1 + 2 * locals_count
            ret_line = init_line + size_lines - 1
            emit(self.body(size_lines - 2 - 2 * locals_count, self.shape_pools[shape], True,
                           CALL_SHARE_ROUTINE, ret_line))
            emit(w.spaced('RET', 0))
            self.line += 1
        out.write(''.join(chunk))
        assert self.line == self.total + 1, (self.line, self.total)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('output', help='path of the program to write ("-" for standard output)')
    ap.add_argument('--lines', type=int, default=1_000_000, help='exact number of lines (at least 2)')
    ap.add_argument('--jump-fraction', type=float, default=0.02,
                    help='share of lines that are JMP/JMC statements (0 to 0.5)')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--stats', action='store_true', help='print a summary on standard error')
    args = ap.parse_args()
    if args.lines < 2:
        ap.error('--lines must be at least 2')
    if not 0.0 <= args.jump_fraction <= 0.5:
        ap.error('--jump-fraction must lie between 0 and 0.5')
    gen = Generator(args.lines, args.jump_fraction, args.seed)
    if args.output == '-':
        gen.write(sys.stdout)
        sys.stdout.flush()
    else:
        with open(args.output, 'w', encoding='ascii', newline='\n', buffering=1 << 20) as out:
            gen.write(out)
    if args.stats:
        print('lines %d, jump lines %d (%.4f), main program %d lines, routines %d'
              % (args.lines, gen.jumps, gen.jumps / args.lines, gen.main_lines,
                 len(gen.routines)), file=sys.stderr)


if __name__ == '__main__':
    main()
