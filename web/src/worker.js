// The worker: quelbrin's page calls, one message in, one answer out. The
// page keeps one of these for translating and one for running, which Stop
// ends by ending the worker.

/* global createQuelbrin */
// The wasm is inside this script: without fetch, emscripten reads it from
// there instead of asking for it as a data: address.
self.fetch = undefined;
const ready = createQuelbrin();

// The one debugging session, kept between messages: started from a text,
// then driven by controls, each answered with the views' windows.
let session = null;

// The run that waits for input, kept until it ends.
let waitingRun = null;

function running(quelbrin, { kind, text, target, input, stepLimit }) {
  if (kind === 'run') {
    if (waitingRun) waitingRun.delete();
    waitingRun = new quelbrin.Run(text, target, stepLimit);
  }
  if (!waitingRun) return null;
  if (kind === 'runEnd') waitingRun.closeInput();
  else waitingRun.addInput(input);
  const result = waitingRun.resume();
  if (result.ended !== 'needsInput') {
    waitingRun.delete();
    waitingRun = null;
  }
  return result;
}

function debugging(quelbrin, { text, target, input, control, line, set, breakpoints, windows }) {
  if (control === 'start') {
    if (session) session.delete();
    session = new quelbrin.Session(text, target);
    if (!session.canRun()) {
      const messages = session.messages();
      session.delete();
      session = null;
      return { canRun: false, messages };
    }
    for (const at of breakpoints) session.setBreakpoint(at, true);
    session.addInput(input);
  } else if (!session) {
    return { canRun: false, messages: '' };
  }
  let stop = 'stepped';
  if (control === 'breakpoint') {
    session.setBreakpoint(line, set);
  } else if (control === 'input') {
    session.addInput(input);
  } else if (control !== 'view' && control !== 'start') {
    stop = session.control(control, line);
  }
  const view = session.view(windows.stack, windows.frames, windows.globals, windows.most);
  view.canRun = true;
  view.stop = stop;
  return view;
}

self.onmessage = async (event) => {
  const quelbrin = await ready;
  const { id, kind, text, target, listing, debug } = event.data;
  const received = performance.now();
  let result;
  if (kind === 'translate') {
    result = quelbrin.translate(text, target, listing, debug);
    result.statementNumbers = quelbrin.statementNumbers(text);
  } else if (kind === 'console') {
    result = { text: quelbrin.consoleText(text, target, listing, debug) };
  } else if (kind === 'run' || kind === 'runInput' || kind === 'runEnd') {
    result = running(quelbrin, event.data);
    if (!result) return;
  } else if (kind === 'debug') {
    result = debugging(quelbrin, event.data);
  } else {
    return;
  }
  result.milliseconds = performance.now() - received;
  result.receivedAt = performance.timeOrigin + received;
  self.postMessage({ id, kind, result });
};
ready.then(() => self.postMessage({ kind: 'ready' }));
