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
  const { id, kind, text, target, listing, debug, input, stepLimit } = event.data;
  const received = performance.now();
  let result;
  if (kind === 'translate') {
    result = quelbrin.translate(text, target, listing, debug);
    result.statementNumbers = quelbrin.statementNumbers(text);
  } else if (kind === 'console') {
    result = { text: quelbrin.consoleText(text, target, listing, debug) };
  } else if (kind === 'run') {
    result = quelbrin.run(text, input, target, stepLimit);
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
