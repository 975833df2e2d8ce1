// The colouring of the two panes and what hovering a word explains: the
// program's mnemonics from the README's table of the language (put in at
// build time), the assembly's instructions and registers from the table
// below.

import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';

/* global MNEMONIC_HELP */
export const mnemonicHelp = MNEMONIC_HELP;

const mnemonics = new Set(['LIT', 'ADD', 'SUB', 'MUL', 'DIV', 'MOD', 'EQ', 'NE', 'LT', 'LE', 'GT', 'GE', 'JMC',
  'JMP', 'INIT', 'PUSH', 'CALL', 'RET', 'LOAD', 'STORE', 'LOADA', 'LOADI', 'STOREI', 'READ', 'WRITE', 'READI',
  'WRITEI']);
const scopes = new Set(['GLOBAL', 'LOCAL']);

export const programLanguage = StreamLanguage.define({
  name: 'quelbrin',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match(/^[A-Za-z_]+/)) {
      const word = stream.current().toUpperCase();
      if (mnemonics.has(word)) return 'keyword';
      if (scopes.has(word)) return 'atom';
      return 'invalid';
    }
    if (stream.match(/^[-+]?(0x[0-9a-fA-F]+|[0-9]+)/)) return 'number';
    stream.next();
    return null;
  },
});

export const x86Help = {
  push: 'push: put a 32-bit value on the stack (esp goes down by 4)',
  pop: 'pop: take the 32-bit value on top of the stack into the operand (esp goes up by 4)',
  mov: 'mov: copy the second operand into the first',
  add: 'add: first operand = first + second',
  sub: 'sub: first operand = first - second',
  imul: 'imul: signed multiplication, the low 32 bits kept',
  idiv: 'idiv: signed division of edx:eax by the operand; quotient in eax, remainder in edx',
  cdq: 'cdq: extend eax into edx:eax with its sign, before idiv',
  cmp: 'cmp: compare the operands (subtract without keeping the result), setting the flags',
  je: 'je: jump when the last comparison found them equal',
  jne: 'jne: jump when the last comparison found them different',
  jl: 'jl: jump when less (signed)',
  jle: 'jle: jump when less or equal (signed)',
  jg: 'jg: jump when greater (signed)',
  jge: 'jge: jump when greater or equal (signed)',
  jmp: 'jmp: jump always',
  call: 'call: push the return address and jump to the routine',
  ret: 'ret: pop the return address and jump back to it',
  enter: 'enter: make a stack frame (push ebp, mov ebp, esp, and room for locals)',
  leave: 'leave: undo the stack frame (mov esp, ebp, then pop ebp)',
  lea: 'lea: the address the second operand names, not its contents',
  pusha: 'pusha: push all eight general registers',
  popa: 'popa: pop all eight general registers',
  pushf: 'pushf: push the flags register',
  popf: 'popf: pop the flags register',
  int: 'int: a software interrupt; int 0x80 is a Linux system call',
  and: 'and: bitwise and',
  neg: 'neg: negate the operand',
  xor: 'xor: bitwise exclusive or; xor r, r makes r zero',
  test: 'test: bitwise and that only sets the flags',
  dd: 'dd: reserve and fill 32-bit words',
  db: 'db: reserve and fill bytes',
  segment: 'segment: start a section of the program (.data, .text)',
  global: 'global: make a label visible to the linker',
  extern: 'extern: a label defined elsewhere (the C library)',
  eax: 'eax: accumulator register; results of arithmetic and calls',
  ebx: 'ebx: general register',
  ecx: 'ecx: general register, counter',
  edx: 'edx: general register; the high half of idiv\'s dividend and its remainder',
  esi: 'esi: general register, source index',
  edi: 'edi: general register, destination index',
  esp: 'esp: stack pointer: the address of the top of the stack',
  ebp: 'ebp: frame pointer: the base of the current routine\'s frame; locals below, arguments above',
  dword: 'dword: the operand is a 32-bit word',
};

const registers = new Set(['eax', 'ebx', 'ecx', 'edx', 'esi', 'edi', 'esp', 'ebp']);

export const assemblyLanguage = StreamLanguage.define({
  name: 'nasm',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.peek() === ';') {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.match(/^%[a-z]+/)) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.match(/^[A-Za-z_.@][A-Za-z0-9_.@]*/)) {
      const word = stream.current();
      if (registers.has(word)) return 'variableName';
      if (word in x86Help) return 'keyword';
      return null;
    }
    if (stream.match(/^-?(0x[0-9a-fA-F]+|[0-9]+)/)) return 'number';
    stream.next();
    return null;
  },
});

const highlights = HighlightStyle.define([
  { tag: tags.keyword, class: 'tok-mnemonic' },
  { tag: tags.atom, class: 'tok-scope' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.variableName, class: 'tok-register' },
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.invalid, class: 'tok-invalid' },
]);
export const colouring = syntaxHighlighting(highlights);

// The word at `pos` in a line of text: [from, to, word], or null.
export function wordAt(text, offset) {
  let from = offset;
  let to = offset;
  while (from > 0 && /[A-Za-z_]/.test(text[from - 1])) --from;
  while (to < text.length && /[A-Za-z_]/.test(text[to])) ++to;
  return from === to ? null : [from, to, text.slice(from, to)];
}
