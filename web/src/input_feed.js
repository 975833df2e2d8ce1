// The input box as a program that waits for input takes it: the box's text
// when the program starts, then each line ended after that part.
export function inputFeed(input) {
  let fed = '';
  return {
    begin() {
      fed = input.value;
      return fed;
    },
    // What was added after the part already given, once it ends a line;
    // null while there is none (or the given part was edited).
    more() {
      const text = input.value;
      if (!text.endsWith('\n') || !text.startsWith(fed) || text.length === fed.length) return null;
      const added = text.slice(fed.length);
      fed = text;
      return added;
    },
  };
}
