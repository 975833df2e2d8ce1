// The page's one key map: every key the page acts on, what it does, and the
// words the page shows for it. None is a key the browser keeps for itself.

export const pageKeys = [
  { key: 'Ctrl-Enter', action: 'run', label: 'Run the program' },
  { key: 'Escape', action: 'stop', label: 'Stop the running program' },
];

// "Ctrl-Enter" as a keydown event has it.
export function matches(binding, event) {
  const parts = binding.key.split('-');
  const key = parts.pop();
  const wants = new Set(parts);
  return event.key === key && event.ctrlKey === wants.has('Ctrl') && event.altKey === wants.has('Alt') &&
    event.shiftKey === wants.has('Shift') && !event.metaKey;
}
