// The page's one key map: every key the page acts on, what it does, and the
// words the page shows for it. None is a key the browser keeps for itself.

export const pageKeys = [
  { key: 'Ctrl-Enter', action: 'run', label: 'Run the program' },
  { key: 'Escape', action: 'stop', label: 'Stop the running program, or end debugging' },
  // Debugging: each browser key has another beside it, for the browsers
  // that keep the first for themselves.
  { key: 'F11', action: 'step', label: 'Step: one statement' },
  { key: 'Alt-Shift-S', action: 'step', label: 'Step' },
  { key: 'F10', action: 'stepOver', label: 'Step over: a CALL runs to its return' },
  { key: 'Alt-Shift-O', action: 'stepOver', label: 'Step over' },
  { key: 'Shift-F11', action: 'stepOut', label: 'Step out: on to the caller' },
  { key: 'Alt-Shift-U', action: 'stepOut', label: 'Step out' },
  { key: 'F5', action: 'continue', label: 'Continue to a breakpoint or the end' },
  { key: 'Alt-Shift-C', action: 'continue', label: 'Continue' },
  { key: 'Alt-Shift-B', action: 'stepBack', label: 'Step back one statement' },
  { key: 'Alt-Shift-P', action: 'backToBreakpoint', label: 'Back to the previous breakpoint' },
  { key: 'Alt-Shift-G', action: 'runToLine', label: "Run to the cursor's line" },
  { key: 'Alt-Shift-K', action: 'toggleBreakpoint', label: "A breakpoint on the cursor's line, or none" },
  { key: 'Alt-Shift-R', action: 'restart', label: 'Restart debugging' },
];

// "Ctrl-Enter" as a keydown event has it.
export function matches(binding, event) {
  const parts = binding.key.split('-');
  const key = parts.pop();
  const wants = new Set(parts);
  // A letter with Shift or Alt may arrive as another case or character:
  // its key on the keyboard decides.
  const named = key.length === 1 ? event.code === 'Key' + key : event.key === key;
  return named && event.ctrlKey === wants.has('Ctrl') && event.altKey === wants.has('Alt') &&
    event.shiftKey === wants.has('Shift') && !event.metaKey;
}
