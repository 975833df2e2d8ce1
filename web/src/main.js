// The page: the editor, the translation beside it, the problems, and a run.
// quelbrin itself works in workers: one translates as the user types, one
// runs the program and is ended by Stop. Nothing from the program, a link or
// a file is ever put into the page as markup: only as text.

import { EditorState, StateEffect, RangeSetBuilder, Prec, Transaction } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, gutter, GutterMarker, Decoration, ViewPlugin, hoverTooltip,
  highlightActiveLine, drawSelection,
} from '@codemirror/view';
import { history, historyKeymap, defaultKeymap, insertNewline, isolateHistory } from '@codemirror/commands';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { programLanguage, assemblyLanguage, colouring, mnemonicHelp, x86Help, wordAt } from './language.js';
import { pageKeys, matches } from './keys.js';
import { fragmentOf, programOf, holdsProgram, longestLink } from './share.js';
import { createStepper } from './stepper.js';
import { inputFeed } from './input_feed.js';

/* global WORKER_SOURCE, EXAMPLES */

const keptProgramKey = 'quelbrin.program';
const element = (id) => document.getElementById(id);
const notice = element('notice');

function say(text) {
  notice.textContent = text;
}

// ---- workers ----

const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));

function startWorker(onAnswer) {
  const worker = new Worker(workerUrl);
  worker.onmessage = (event) => onAnswer(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    say('quelbrin stopped working in this page: ' + (event.message || 'no reason given') + '. Reload the page.');
  };
  return worker;
}

// ---- the state the page shows ----

const shown = {
  sources: new Int32Array(0),        // assembly line (0-based) -> program line, 0 for none
  hasCode: new Uint8Array(0),        // program line -> 1 when assembly lines are its code
  statementNumbers: new Int32Array(0),
  assembly: '',
  pointed: 0,                        // the program line pointed at, 0 for none
};

const pointEffect = StateEffect.define();
const refreshEffect = StateEffect.define();

// Colour bands and the pointed line, for the lines in view only: a long
// translation has too many lines to decorate them all.
function bandPlugin(programLineOf) {
  return ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = this.build(view); }
    update(update) {
      if (update.docChanged || update.viewportChanged ||
          update.transactions.some((t) => t.effects.some((e) => e.is(pointEffect) || e.is(refreshEffect)))) {
        this.decorations = this.build(update.view);
      }
    }
    build(view) {
      const builder = new RangeSetBuilder();
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to;) {
          const line = view.state.doc.lineAt(pos);
          const programLine = programLineOf(line.number);
          if (programLine > 0) {
            const name = (programLine === shown.pointed ? 'pointed ' : '') + 'band-' + (programLine % 6);
            builder.add(line.from, line.from, Decoration.line({ class: name }));
          }
          pos = line.to + 1;
        }
      }
      return builder.finish();
    }
  }, { decorations: (plugin) => plugin.decorations });
}

class StatementMarker extends GutterMarker {
  constructor(number) { super(); this.number = number; }
  eq(other) { return other.number === this.number; }
  toDOM() { return document.createTextNode(String(this.number)); }
}

const statementGutter = gutter({
  class: 'cm-statements',
  lineMarker(view, line) {
    const number = shown.statementNumbers[view.state.doc.lineAt(line.from).number - 1];
    return number > 0 ? new StatementMarker(number) : null;
  },
  lineMarkerChange: (update) => update.transactions.some((t) => t.effects.some((e) => e.is(refreshEffect))),
  initialSpacer: () => new StatementMarker(9999),
});

function hoverHelp(explain) {
  return hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const found = wordAt(line.text, pos - line.from);
    if (!found) return null;
    const text = explain(found[2]);
    if (!text) return null;
    return {
      pos: line.from + found[0],
      end: line.from + found[1],
      above: true,
      create() {
        const dom = document.createElement('div');
        dom.className = 'hover-help';
        dom.textContent = text;
        return { dom };
      },
    };
  });
}

// ---- stepping through the program ----

const stepper = createStepper({
  startWorker,
  say,
  assemblyLinesOf: (line) => {
    // A statement's code is one run of lines.
    const first = shown.hasCode[line] ? shown.sources.indexOf(line) : -1;
    const lines = [];
    for (let at = first; at >= 0 && shown.sources[at] === line; at += 1) lines.push(at);
    return lines;
  },
  sourceText: () => sourceView.state.doc.toString(),
  input: element('input'),
  target: () => (element('target').value === 'win32' ? 1 : 0),
  output: element('output'),
  status: element('status'),
  messages: element('run-messages'),
});

// ---- the page's keys ----

const actions = {
  run: () => { if (!running) startRun(); return true; },
  stop: () => { if (!running) return stepper.actions.endDebugging(); stopRun(); return true; },
  ...stepper.actions,
};

function runKey(event) {
  for (const binding of pageKeys) {
    if (matches(binding, event) && actions[binding.action]()) {
      event.preventDefault();
      return true;
    }
  }
  return false;
}

const editorPageKeys = Prec.highest(EditorView.domEventHandlers({ keydown: (event) => runKey(event) }));

// ---- the editor ----

// The editor inserts only what is typed: Enter a bare line feed, no
// indentation, no closing brackets, and Tab is left to the page.
const plainKeys = [{ key: 'Enter', run: insertNewline }];

const sourceView = new EditorView({
  parent: element('source-editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      editorPageKeys,
      stepper.sourceExtensions,
      lineNumbers(),
      statementGutter,
      lintGutter(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      keymap.of([...plainKeys, ...historyKeymap, ...defaultKeymap]),
      programLanguage,
      colouring,
      bandPlugin((line) => (shown.hasCode[line] ? line : 0)),
      hoverHelp((word) => mnemonicHelp[word.toUpperCase()]),
      EditorView.contentAttributes.of({ 'data-testid': 'source', 'aria-label': 'program.txt', spellcheck: 'false' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) programChanged();
        if (update.selectionSet || update.docChanged) {
          point(update.state.doc.lineAt(update.state.selection.main.head).number, false);
        }
      }),
      EditorView.domEventHandlers({
        mousemove: (event, view) => {
          const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
          if (pos !== null) point(view.state.doc.lineAt(pos).number, true);
        },
      }),
    ],
  }),
});

const assemblyView = new EditorView({
  parent: element('assembly-view'),
  state: EditorState.create({
    doc: '',
    extensions: [
      editorPageKeys,
      lineNumbers(),
      EditorState.readOnly.of(true),
      stepper.assemblyExtensions,
      drawSelection(),
      assemblyLanguage,
      colouring,
      bandPlugin((line) => shown.sources[line - 1] || 0),
      hoverHelp((word) => x86Help[word]),
      EditorView.contentAttributes.of({ 'aria-label': 'program.asm', 'aria-readonly': 'true' }),
      EditorView.domEventHandlers({
        mousemove: (event, view) => {
          const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
          if (pos === null) return;
          const programLine = shown.sources[view.state.doc.lineAt(pos).number - 1] || 0;
          if (programLine > 0) point(programLine, false, true);
        },
      }),
    ],
  }),
});

stepper.attach(sourceView, assemblyView);

// Points at program line `line`: it and its assembly lines are highlighted,
// and the other pane shows them.
function point(line, fromMouse, fromAssembly = false) {
  if (line === shown.pointed) return;
  shown.pointed = line;
  sourceView.dispatch({ effects: pointEffect.of(line) });
  const effects = [pointEffect.of(line)];
  const first = shown.hasCode[line] ? shown.sources.indexOf(line) : -1;
  if (first >= 0 && !fromAssembly && !fromMouse) {
    const at = assemblyView.state.doc.line(first + 1).from;
    effects.push(EditorView.scrollIntoView(at, { y: 'nearest' }));
  }
  if (fromAssembly && line <= sourceView.state.doc.lines) {
    sourceView.dispatch({ effects: EditorView.scrollIntoView(sourceView.state.doc.line(line).from, { y: 'nearest' }) });
  }
  assemblyView.dispatch({ effects });
}

// ---- translating as the user types ----

const target = element('target');
const listing = element('listing');
const debug = element('debug');
const assemblyText = element('assembly-text');
const problemList = element('problem-list');
const consoleBox = element('console-box');
const consoleText = element('console-text');
const translationState = element('translation-state');

let asked = 0;          // the latest translation asked for
let askedText = '';     // and the text it was asked for
let translateTimer = 0;
const translator = startWorker(translationArrived);

function request() {
  return {
    text: sourceView.state.doc.toString(),
    target: target.value === 'win32' ? 1 : 0,
    listing: listing.checked,
    debug: debug.checked,
  };
}

function translateSoon(delay) {
  clearTimeout(translateTimer);
  assemblyText.dataset.state = 'pending';
  translateTimer = setTimeout(() => {
    translateTimer = 0;
    asked += 1;
    const asking = request();
    askedText = asking.text;
    translator.postMessage({ id: asked, kind: 'translate', ...asking });
    if (consoleBox.open) translator.postMessage({ id: asked, kind: 'console', ...asking });
  }, delay);
}

// The -gnu column counts bytes of the line; the editor counts characters.
function positionOf(doc, lineNumber, column) {
  const line = doc.line(Math.min(Math.max(lineNumber, 1), doc.lines));
  let bytes = 0;
  let offset = 0;
  for (const character of line.text) {
    if (bytes >= column - 1) break;
    const code = character.codePointAt(0);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    offset += character.length;
  }
  return line.from + offset;
}

// The editor's marks: the translation's problems, and the last run's fault
// with the calls in progress until the program changes.
const marked = { translation: [], run: [] };

function diagnosticOf(doc, problem) {
  const from = positionOf(doc, problem.line, problem.column);
  const line = doc.lineAt(from);
  const word = wordAt(line.text, from - line.from);
  return {
    from,
    to: word && line.from + word[0] === from ? line.from + word[1] : Math.min(from + 1, line.to),
    severity: problem.severity === 'note' ? 'info' : problem.severity,
    message: problem.text,
  };
}

function markProblems() {
  const doc = sourceView.state.doc;
  const diagnostics = [...marked.translation, ...marked.run]
    .filter((problem) => problem.line >= 1 && problem.line <= doc.lines)
    .map((problem) => diagnosticOf(doc, problem));
  sourceView.dispatch(setDiagnostics(sourceView.state, diagnostics));
}

function showProblems(problems) {
  const items = [];
  for (const problem of problems) {
    const item = document.createElement('li');
    item.dataset.testid = 'problems';
    item.dataset.line = String(problem.line);
    item.dataset.column = String(problem.column);
    item.dataset.severity = problem.severity;
    item.tabIndex = 0;
    item.textContent = problem.text;
    const go = () => {
      if (problem.line < 1) return;
      const at = positionOf(sourceView.state.doc, problem.line, problem.column);
      sourceView.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      sourceView.focus();
    };
    item.addEventListener('click', go);
    item.addEventListener('keydown', (event) => { if (event.key === 'Enter') go(); });
    items.push(item);
  }
  problemList.replaceChildren(...items);
  marked.translation = problems;
  markProblems();
}

// A long translation goes into the view a few megabytes a task, so that the
// page keeps answering keys while it fills; a newer one ends the filling.
const sliceOfView = 2 << 20;
let filling = 0;

function fillAssemblyView(text, then) {
  const fill = ++filling;
  let from = 0;
  const step = () => {
    if (fill !== filling) return;
    let to = text.length;
    if (to - from > sliceOfView) to = text.lastIndexOf('\n', from + sliceOfView) + 1 || text.length;
    assemblyView.dispatch({
      changes: from === 0 ? { from: 0, to: assemblyView.state.doc.length, insert: text.slice(0, to) }
        : { from: assemblyView.state.doc.length, insert: text.slice(from, to) },
      effects: refreshEffect.of(null),
    });
    from = to;
    if (from < text.length) setTimeout(step, 0); else then();
  };
  step();
}

function translationArrived(message) {
  if (message.kind === 'ready') return;
  if (message.id !== asked) return;
  const result = message.result;
  if (message.kind === 'console') {
    consoleText.textContent = result.text;
    return;
  }
  shown.assembly = result.assembly;
  shown.sources = result.sources;
  shown.statementNumbers = result.statementNumbers;
  shown.hasCode = new Uint8Array(result.statementNumbers.length + 2);
  for (const line of result.sources) if (line > 0 && line < shown.hasCode.length) shown.hasCode[line] = 1;
  sourceView.dispatch({ effects: refreshEffect.of(null) });
  showProblems(result.problems);
  translationState.textContent = result.translated ? '' : '(not translated: see the problems)';
  fillAssemblyView(result.assembly, () => setTimeout(() => {
    if (message.id !== asked) return;
    assemblyText.textContent = result.assembly;
    if (!translateTimer && message.id === asked && sourceView.state.doc.toString() === askedText) {
      assemblyText.dataset.state = 'current';
    }
    // For the benchmark: from the worker receiving the text to the page
    // showing the translation, in milliseconds, and the worker's part of it.
    requestAnimationFrame(() => {
      window.quelbrinTimings = {
        shown: performance.timeOrigin + performance.now() - result.receivedAt,
        worker: result.milliseconds,
        assemblyLines: result.sources.length,
      };
    });
  }));
}

consoleBox.addEventListener('toggle', () => { if (consoleBox.open) translateSoon(0); });
for (const control of [target, listing, debug]) control.addEventListener('change', () => translateSoon(0));

// ---- keeping and sharing the program ----

const share = element('share');
let shareTimer = 0;
let loadedText = '';  // the example, link or file last put in the editor: no unsaved work

function programChanged() {
  stepper.programEdited();
  marked.run = [];
  translateSoon(150);
  clearTimeout(shareTimer);
  shareTimer = setTimeout(keepAndShare, 300);
}

async function keepAndShare() {
  const text = sourceView.state.doc.toString();
  try {
    localStorage.setItem(keptProgramKey, text);
  } catch (error) {
    // A browser that keeps nothing for a file:// page: the program is simply not kept.
  }
  const fragment = await fragmentOf(text);
  if (text !== sourceView.state.doc.toString()) return;
  if (fragment.length > longestLink) {
    share.removeAttribute('href');
    share.textContent = 'Too long for a link: download it instead';
    return;
  }
  share.href = location.href.split('#')[0] + fragment;
  share.textContent = 'Link to this program';
}

share.addEventListener('click', (event) => {
  if (!share.hasAttribute('href')) {
    event.preventDefault();
    download('program.txt', sourceView.state.doc.toString());
  }
});

// A program put in the editor whole; what it replaces is one undo away.
function replaceProgram(text) {
  loadedText = text;
  sourceView.dispatch({
    changes: { from: 0, to: sourceView.state.doc.length, insert: text },
    annotations: isolateHistory.of('full'),
  });
}

function hasUnsavedWork() {
  const text = sourceView.state.doc.toString();
  return text !== '' && text !== loadedText;
}

// ---- examples, open and download ----

const examples = element('examples');
for (const example of EXAMPLES) {
  const option = document.createElement('option');
  option.value = example.name;
  option.textContent = example.name;
  examples.append(option);
}
examples.addEventListener('change', () => {
  const example = EXAMPLES.find((candidate) => candidate.name === examples.value);
  if (!example) return;
  if (hasUnsavedWork() && !confirm('Replace your program with the example ' + example.name + '?')) {
    examples.value = '';
    return;
  }
  replaceProgram(example.program);
  element('input').value = example.input;
});

function download(name, text) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

element('download-program').addEventListener('click', () => download('program.txt', sourceView.state.doc.toString()));
element('download-assembly').addEventListener('click', () => download('program.asm', shown.assembly));
const openFile = element('open-file');
element('open').addEventListener('click', () => openFile.click());
openFile.addEventListener('change', async () => {
  const file = openFile.files[0];
  openFile.value = '';
  if (!file) return;
  if (hasUnsavedWork() && !confirm('Replace your program with ' + file.name + '?')) return;
  replaceProgram(await file.text());
});

// ---- running ----

const waitingText = 'The program waits for input: end a line in the input box, or end the input.\n';

const runButton = element('run');
const stopButton = element('stop');
const statusText = element('status');
const output = element('output');
const runMessages = element('run-messages');
const stepLimit = element('step-limit');
const endInputButton = element('end-input');
const runInput = inputFeed(element('input'));
let running = false;
let waiting = false;     // the run waits in its worker for more input
let inputEnded = false;  // the user has ended the input of this run
let runner = null;
let runAsked = 0;

function startRunner() {
  runner = startWorker(runArrived);
}

// The input box says when the run waits for it, for the eye and for tests.
function setWaiting(now) {
  waiting = now;
  element('input').dataset.waiting = now ? 'true' : 'false';
  // Waiting is no fault: its message is not shown as one.
  runMessages.classList.toggle('waiting', now);
}

function setRunning(now) {
  running = now;
  setWaiting(false);
  inputEnded = false;
  runButton.disabled = now;
  stopButton.disabled = !now;
  endInputButton.disabled = !now;
}

// A line the user ended, or the end of the input, for the run that waits.
function feedRun() {
  if (!running || !waiting) return;
  const added = runInput.more();
  if (added === null && !inputEnded) return;
  setWaiting(false);
  runMessages.textContent = '';
  runner.postMessage(added === null ? { id: runAsked, kind: 'runEnd' } : { id: runAsked, kind: 'runInput', input: added });
}

function startRun() {
  runAsked += 1;
  statusText.textContent = '';
  output.textContent = '';
  runMessages.textContent = '';
  setRunning(true);
  const limit = Math.floor(Number(stepLimit.value));
  runner.postMessage({
    id: runAsked,
    kind: 'run',
    text: sourceView.state.doc.toString(),
    input: runInput.begin(),
    target: target.value === 'win32' ? 1 : 0,
    stepLimit: Number.isFinite(limit) && limit > 0 ? limit : 0,
  });
  if (document.activeElement === runButton) stopButton.focus();
}

function runArrived(message) {
  if (!message.kind.startsWith('run') || message.id !== runAsked) return;
  const result = message.result;
  window.quelbrinRunTimings = { worker: result.milliseconds };
  output.textContent = result.output;
  runMessages.textContent = result.messages;
  if (result.ended === 'needsInput') {
    setWaiting(true);
    runMessages.textContent = waitingText;
    feedRun();
    return;
  }
  marked.run = result.problems;
  markProblems();
  if (result.ended === 'stepLimit') {
    statusText.textContent = 'stopped';
    runMessages.textContent += 'stopped at the step limit of ' + stepLimit.value + ' statements: raise it to run on\n';
  } else {
    statusText.textContent = 'exit ' + result.status;
  }
  const hadFocus = document.activeElement === stopButton;
  setRunning(false);
  if (hadFocus) runButton.focus();
}

// Ending the worker is the one way to end a program that never stops.
function stopRun() {
  runner.terminate();
  runAsked += 1;
  statusText.textContent = 'stopped';
  const hadFocus = document.activeElement === stopButton;
  setRunning(false);
  if (hadFocus) runButton.focus();
  startRunner();
}

runButton.addEventListener('click', () => actions.run());
element('input').addEventListener('input', feedRun);
endInputButton.addEventListener('click', () => {
  if (!running) return;
  inputEnded = true;
  feedRun();
});
stopButton.addEventListener('click', () => actions.stop());
document.addEventListener('keydown', (event) => { if (!event.defaultPrevented) runKey(event); });

const keyList = element('key-list');
for (const binding of pageKeys) {
  const key = document.createElement('dt');
  key.textContent = binding.key;
  const label = document.createElement('dd');
  label.textContent = binding.label;
  keyList.append(key, label);
}

// What the page's tests read back: the editor renders only the lines in view.
window.quelbrinPage = { programText: () => sourceView.state.doc.toString() };

// ---- the start ----

const unreadableLink = 'The link holds no program that can be read: it may have been cut short. The editor is empty.';

// A link's program wins over what the editor holds, which stays one undo
// away; a damaged link leaves the editor empty.
async function openLink(fragment) {
  const linked = holdsProgram(fragment) ? await programOf(fragment) : null;
  if (linked === null) {
    say(unreadableLink);
    replaceProgram('');
  } else {
    say('');
    replaceProgram(linked);
  }
}

async function start() {
  startRunner();
  let kept = null;
  try {
    kept = localStorage.getItem(keptProgramKey);
  } catch (error) {
    kept = null;
  }
  if (kept !== null) {
    sourceView.dispatch({ changes: { from: 0, insert: kept }, annotations: Transaction.addToHistory.of(false) });
    loadedText = kept;
  }
  if (location.hash.length > 1) {
    await openLink(location.hash);
  } else if (kept === null && EXAMPLES.length > 0) {
    const first = EXAMPLES.find((example) => example.name === 'hello') || EXAMPLES[0];
    replaceProgram(first.program);
    element('input').value = first.input;
  }
  programChanged();
  window.addEventListener('hashchange', () => { if (location.hash.length > 1) openLink(location.hash); });
}

start();
