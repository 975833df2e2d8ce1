// The worker: quelbrin's page calls, one message in, one answer out. The
// page keeps one of these for translating and one for running, which Stop
// ends by ending the worker.

/* global createQuelbrin */
// The wasm is inside this script: without fetch, emscripten reads it from
// there instead of asking for it as a data: address.
self.fetch = undefined;
const ready = createQuelbrin();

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
  } else {
    return;
  }
  result.milliseconds = performance.now() - received;
  result.receivedAt = performance.timeOrigin + received;
  self.postMessage({ id, kind, result });
};
ready.then(() => self.postMessage({ kind: 'ready' }));
