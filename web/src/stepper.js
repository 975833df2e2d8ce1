// Stepping through the program: a debugging session over -run's machine in
// a worker of its own, its controls, the stop marked in the editor and its
// instructions in the assembly, and the views of the state. Each view shows
// a window of its words, asked for as it scrolls: a stack of a million words
// never becomes a million elements.

import { StateField, StateEffect, RangeSet } from '@codemirror/state';
import { EditorView, Decoration, gutter, GutterMarker } from '@codemirror/view';
import { inputFeed } from './input_feed.js';

const rowHeight = 20;    // pixels, as style.css gives the views' rows
const windowWords = 60;  // words asked for at a time: more than a screenful

const lineEffect = StateEffect.define();         // the line to mark, 0 for none
const linesEffect = StateEffect.define();        // the assembly lines to mark (1-based)
const breakpointsEffect = StateEffect.define();  // the lines with a breakpoint

function lineDecorations(doc, lines, name) {
  const ranges = [];
  for (const line of [...lines].sort((a, b) => a - b)) {
    if (line >= 1 && line <= doc.lines) ranges.push(Decoration.line({ class: name }).range(doc.line(line).from));
  }
  return Decoration.set(ranges);
}

// Marks `name` on the lines the last effect of `effect` named.
function markedLines(effect, name) {
  return StateField.define({
    create: () => ({ lines: [], decorations: Decoration.none }),
    update(value, transaction) {
      let lines = value.lines;
      for (const e of transaction.effects) if (e.is(effect)) lines = e.value;
      if (lines === value.lines && !transaction.docChanged) return value;
      return { lines, decorations: lineDecorations(transaction.state.doc, lines, name) };
    },
    provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
  });
}

const stopField = markedLines(lineEffect, 'current-stop');
const assemblyField = markedLines(linesEffect, 'current-stop');

class BreakpointMarker extends GutterMarker {
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'breakpoint';
    dot.textContent = '●';
    return dot;
  }
}
const breakpointMarker = new BreakpointMarker();

const breakpointField = StateField.define({
  create: () => new Set(),
  update(value, transaction) {
    for (const e of transaction.effects) if (e.is(breakpointsEffect)) return e.value;
    return value;
  },
});

export function createStepper({ startWorker, say, assemblyLinesOf, sourceText, input, target, output, status, messages }) {
  const element = (id) => document.getElementById(id);
  let sourceView = null;
  let assemblyView = null;
  let worker = null;
  let asked = 0;
  let busy = false;
  let active = false;         // a session is held by the worker
  const feed = inputFeed(input);
  let waiting = false;        // a READ waits for more input
  let lastControl = 'step';   // the control that met it
  const breakpoints = new Set();
  const windows = { stack: 0, frames: 0, globals: 0, most: windowWords };
  let shown = null;           // the last view

  const controls = {
    step: element('step'),
    stepOver: element('step-over'),
    stepOut: element('step-out'),
    continue: element('continue'),
    stepBack: element('step-back'),
    backToBreakpoint: element('back-to-breakpoint'),
    runToLine: element('run-to-cursor'),
    restart: element('restart'),
  };
  const endButton = element('end-debugging');
  const currentLine = element('current-line');
  const stepCount = element('step-count');
  const stackView = element('stack');
  const globalsView = element('globals');
  const framesView = element('frames');
  const x86View = element('x86-stack');
  const registers = element('registers');

  function ask(control, extra = {}) {
    if (!worker) worker = startWorker(arrived);
    asked += 1;
    busy = true;
    status.textContent = control === 'view' ? status.textContent : 'running';
    worker.postMessage({
      id: asked, kind: 'debug', control, windows, breakpoints: [...breakpoints],
      text: sourceText(), target: target(), input: '', ...extra,
    });
  }

  function start() {
    const given = feed.begin();
    active = true;
    waiting = false;
    windows.stack = 0;
    windows.frames = 0;
    windows.globals = 0;
    ask('start', { input: given });
  }

  // More of the input box for a READ that waits.
  function feedInput() {
    const added = feed.more();
    if (added === null) return false;
    ask('input', { input: added });
    return true;
  }

  function control(name, extra = {}) {
    if (busy) return true;
    if (!active) {
      start();
      return true;
    }
    if (waiting) feedInput();
    lastControl = name;
    ask(name, extra);
    return true;
  }

  function end(why) {
    if (!active) return false;
    active = false;
    waiting = false;
    shown = null;
    if (busy) {
      worker.terminate();
      worker = null;
      busy = false;
    }
    asked += 1;
    mark(0);
    for (const view of [stackView, globalsView, framesView, x86View]) {
      view.replaceChildren();
      view.dataset.count = '0';
    }
    currentLine.textContent = '';
    stepCount.textContent = '';
    registers.textContent = '';
    status.textContent = 'not debugging';
    if (why) say(why);
    return true;
  }

  function mark(line) {
    if (sourceView) {
      sourceView.dispatch({ effects: lineEffect.of(line > 0 ? [line] : []) });
      if (line > 0 && line <= sourceView.state.doc.lines) {
        sourceView.dispatch({ effects: EditorView.scrollIntoView(sourceView.state.doc.line(line).from, { y: 'nearest' }) });
      }
    }
    if (assemblyView) {
      const lines = line > 0 ? assemblyLinesOf(line).map((index) => index + 1) : [];
      const effects = [linesEffect.of(lines)];
      if (lines.length > 0 && lines[0] <= assemblyView.state.doc.lines) {
        effects.push(EditorView.scrollIntoView(assemblyView.state.doc.line(lines[0]).from, { y: 'nearest' }));
      }
      assemblyView.dispatch({ effects });
    }
  }

  function arrived(message) {
    if (message.kind !== 'debug' || message.id !== asked) return;
    busy = false;
    const view = message.result;
    if (!view.canRun) {
      active = false;
      status.textContent = 'cannot run';
      messages.textContent = view.messages;
      return;
    }
    shown = view;
    output.textContent = view.output;
    messages.textContent = view.messages;
    currentLine.textContent = String(view.line);
    stepCount.textContent = String(view.count);
    waiting = view.stop === 'needsInput';
    if (view.finished) {
      status.textContent = view.messages ? 'faulted' : 'ended';
    } else if (view.stop === 'needsInput') {
      status.textContent = 'waiting for input: add a line to the input box';
    } else {
      status.textContent = 'paused at line ' + view.line;
    }
    mark(view.finished ? 0 : view.line);
    registers.textContent = 'esp ' + hex(view.esp) + '   ebp ' + hex(view.ebp);
    showWindow(stackView, view.stackSize, view.stackFirst, view.stack, stackWord);
    showWindow(x86View, view.stackSize, view.stackFirst, view.stack, x86Word);
    showWindow(globalsView, view.globalCount, view.globalsFirst, view.globals, globalWord);
    showFrames(view);
  }

  function hex(value) {
    return '0x' + (value >>> 0).toString(16).padStart(8, '0');
  }

  function valueOf(word, item) {
    item.title = hex(word.value);
    item.textContent = String(word.value);
  }

  function stackWord(word) {
    const item = document.createElement('li');
    valueOf(word, item);
    item.dataset.part = word.part > 0 ? 'line ' + word.part : 'main';
    item.dataset.role = word.role;
    item.dataset.label = word.part > 0 ? 'routine of line ' + word.part : 'main program';
    if (word.cell !== 0 || word.role !== 'pushed') item.dataset.cell = String(word.cell);
    return item;
  }

  function x86Word(word) {
    const item = document.createElement('li');
    item.dataset.operand = word.operand;
    item.dataset.address = hex(word.address);
    if (word.esp) item.dataset.esp = '';
    if (word.ebp) item.dataset.ebp = '';
    const address = document.createElement('span');
    address.className = 'address';
    address.textContent = hex(word.address);
    const value = document.createElement('span');
    value.className = 'value';
    valueOf(word, value);
    const label = document.createElement('span');
    label.className = 'label';
    const registersHere = (word.esp ? ' ← esp' : '') + (word.ebp ? ' ← ebp' : '');
    label.textContent = (word.operand ? word.operand + ' ' : '') + (word.role === 'pushed' ? '' : word.role) + registersHere;
    item.append(address, value, label);
    return item;
  }

  function globalWord(word) {
    const item = document.createElement('li');
    valueOf(word, item);
    item.dataset.name = word.name;
    if (word.changed) item.dataset.changed = '';
    return item;
  }

  // The window of a view: the words from `first` on, placed where they lie
  // in a list of `count` rows, so that the scroll bar is the whole list's.
  function showWindow(view, count, first, words, make) {
    view.dataset.count = String(count);
    view.style.setProperty('--rows', String(count));
    view.style.setProperty('--first', String(first));
    view.replaceChildren(...words.map(make));
  }

  function showFrames(view) {
    framesView.dataset.count = String(view.frameCount);
    framesView.style.setProperty('--first', String(view.framesFirst));
    const items = view.frames.map((frame) => {
      const item = document.createElement('li');
      item.dataset.routine = String(frame.routineLine);
      const title = document.createElement('span');
      title.className = 'frame-title';
      title.textContent = 'routine of line ' + frame.routineLine + ', returns to line ' + frame.returnsToLine +
        (frame.entered ? '' : ' (being entered)');
      item.append(title);
      for (const cell of frame.cells) {
        const shownCell = document.createElement('span');
        shownCell.dataset.cell = String(cell.cell);
        if (!cell.written) shownCell.dataset.unwritten = '';
        valueOf(cell, shownCell);
        item.append(shownCell);
      }
      return item;
    });
    framesView.replaceChildren(...items);
  }

  // Scrolling a view asks for the window where it now is.
  function scrolled(view, name) {
    const first = Math.floor(view.parentElement.scrollTop / rowHeight);
    if (!shown || busy) return;
    const from = windows[name];
    if (first >= from && first + 20 <= from + windowWords) return;
    windows[name] = Math.max(0, first - 10);
    ask('view');
  }
  for (const [view, name] of [[stackView, 'stack'], [x86View, 'stack'], [globalsView, 'globals'], [framesView, 'frames']]) {
    view.parentElement.addEventListener('scroll', () => scrolled(view, name));
  }

  function toggleBreakpoint(line) {
    const set = !breakpoints.has(line);
    if (set) breakpoints.add(line); else breakpoints.delete(line);
    sourceView.dispatch({ effects: breakpointsEffect.of(new Set(breakpoints)) });
    if (active && !busy) ask('breakpoint', { line, set });
  }

  function cursorLine() {
    return sourceView.state.doc.lineAt(sourceView.state.selection.main.head).number;
  }

  for (const [name, button] of Object.entries(controls)) {
    button.addEventListener('click', () => actions[name]());
  }
  endButton.addEventListener('click', () => end());
  // A line ended in the input box answers the READ that waits, and the
  // control that met it goes on.
  input.addEventListener('input', () => {
    if (waiting && !busy && feedInput()) ask(lastControl);
  });

  const actions = {
    step: () => control('step'),
    stepOver: () => control('stepOver'),
    stepOut: () => control('stepOut'),
    continue: () => control('continue'),
    stepBack: () => active && control('stepBack'),
    backToBreakpoint: () => active && control('backToBreakpoint'),
    runToLine: () => control('runToLine', { line: cursorLine() }),
    restart: () => { if (active) return control('restart'); start(); return true; },
    toggleBreakpoint: () => { toggleBreakpoint(cursorLine()); return true; },
    endDebugging: () => end(),
  };

  return {
    actions,
    sourceExtensions: [
      stopField,
      breakpointField,
      gutter({
        class: 'cm-breakpoints',
        markers: (view) => RangeSet.of([...view.state.field(breakpointField)]
          .filter((line) => line >= 1 && line <= view.state.doc.lines)
          .sort((a, b) => a - b)
          .map((line) => breakpointMarker.range(view.state.doc.line(line).from))),
        initialSpacer: () => breakpointMarker,
        domEventHandlers: {
          mousedown: (view, line) => {
            toggleBreakpoint(view.state.doc.lineAt(line.from).number);
            return true;
          },
        },
      }),
    ],
    assemblyExtensions: [assemblyField],
    attach(source, assembly) {
      sourceView = source;
      assemblyView = assembly;
    },
    // An edit ends the session: the next control starts from the new text.
    programEdited() {
      end('The program changed, so the debugging session ended; the next step starts from the new text.');
    },
  };
}
