"""Stepping through a program in the page, by keyboard, in headless
Chromium: every statement against -run -trace, the state at chosen stops
as worked out by hand, stepping back and forward, step over, step out, run
to the cursor, breakpoints, input while stepping, an edit ending the
session, the x86 labels against the page's own translation, and a deep
stack shown as a window.

Run one class with: python3 -m unittest test_stepper.Stepping"""

import os
import re
import subprocess
import tempfile
import unittest

import page_driver as pd
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from test_page import PageTest

FACTORIAL = open(os.path.join(pd.EXAMPLES, 'factorial-recursive', 'program.txt'), encoding='utf-8').read()

# A routine with two locals and two parameters that names every cell of its
# frame, the saved ebp and the return address included.
EVERY_CELL = ('INIT 1;\nLIT 7;\nPUSH;\nLIT 5;\nPUSH;\nCALL 9;\nWRITE(GLOBAL,1);\nJMP 0;\n'
              'INIT 2;\nLOAD(LOCAL,-2);\nLOAD(LOCAL,-3);\nSUB;\nSTORE(LOCAL,1);\nLOAD(LOCAL,0);\n'
              'LOAD(LOCAL,-1);\nSUB;\nSTORE(LOCAL,2);\nLOAD(LOCAL,1);\nSTORE(GLOBAL,1);\nRET 0;\n')

# Pushes 7 a hundred thousand times, then writes the count (line 11).
DEEP_STACK = ('INIT 1;\nLIT 7;\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\n'
              'LOAD(GLOBAL,1);\nLIT 100000;\nLT;\nJMC 2;\nWRITE(GLOBAL,1);\nJMP 0;\n')

STACK_TOP = 0xFFFFE000
CODE_BASE = 0x08049000


def signed(value):
    return value - (1 << 32) if value >= 1 << 31 else value


def word_at(index):
    """The address of stack word `index`, as the machine lays them out."""
    return STACK_TOP - 4 * (index + 1)


def trace_of(program, given):
    """[(depth, line, words)] of -run -trace, one a statement."""
    with tempfile.TemporaryDirectory(prefix='quelbrin-trace-') as folder:
        with open(os.path.join(folder, 'program.txt'), 'w', encoding='utf-8') as file:
            file.write(program)
        done = subprocess.run([pd.QUELBRIN, 'program.txt', '-run', '-trace'], cwd=folder, input=given.encode(),
                              capture_output=True, timeout=20)
    lines = []
    for line in done.stderr.decode().splitlines():
        found = re.fullmatch(r'( *)(\d+): .*  \[([-\d ]*)\](?:  wrote -?\d+)?', line)
        if found:
            lines.append((len(found[1]) // 2, int(found[2]), [int(word) for word in found[3].split()]))
    return lines


class Debugging(PageTest):
    def begin(self, program, given=''):
        page = self.open()
        page.type_program(program)
        page.set_input(given)
        self.page = page
        self.source = page.part('source')
        self.source.click()
        self.press(Keys.F11)  # the first control starts the session, before the first statement
        self.assertEqual(self.text('step-count'), '0')
        return page

    def text(self, name):
        return self.page.text_of(name)

    def press(self, *keys, target=None):
        (target or self.source).send_keys(*keys)
        self.page.wait_until(lambda: self.text('status') != 'running', 30, 'the control did not end')

    def to_line(self, line):
        """The cursor to the start of `line`, by keys."""
        self.source.send_keys(Keys.CONTROL, Keys.HOME)
        for _ in range(line - 1):
            self.source.send_keys(Keys.DOWN)

    def children(self, name):
        return self.page.driver.find_elements(By.CSS_SELECTOR, f'[data-testid="{name}"] > *')

    def state(self):
        """Everything the views show."""
        frames = []
        for frame in self.children('frames'):
            cells = [(int(cell.get_attribute('data-cell')), int(cell.get_attribute('textContent')))
                     for cell in frame.find_elements(By.CSS_SELECTOR, '[data-cell]')]
            frames.append((int(frame.get_attribute('data-routine')), cells))
        return {
            'line': int(self.text('current-line')),
            'count': int(self.text('step-count')),
            'stack': [(item.get_attribute('textContent'), item.get_attribute('data-role'))
                      for item in self.children('stack')],
            'stack words': int(self.page.part('stack').get_attribute('data-count')),
            'globals': [(item.get_attribute('data-name'), int(item.get_attribute('textContent')),
                         item.get_attribute('data-changed') is not None) for item in self.children('globals')],
            'frames': frames,
            'x86': [(item.get_attribute('data-address'), item.get_attribute('data-operand'))
                    for item in self.children('x86-stack')],
            'output': self.text('output'),
        }

    def breakpoint_on(self, line):
        self.to_line(line)
        self.source.send_keys(Keys.ALT, Keys.SHIFT, 'k')


class Stepping(Debugging):
    def test_every_statement_as_the_trace_shows_it(self):
        self.begin(FACTORIAL, '3\n')
        trace = trace_of(FACTORIAL, '3\n')
        self.assertGreater(len(trace), 40)
        for depth, line, words in trace:
            shown = self.state()
            self.assertEqual((shown['line'], len(shown['frames'])), (line, depth), shown)
            self.press(Keys.F11)
            running = []
            for value, role in self.state()['stack']:
                if role != 'pushed' or len(running) == 4:
                    break
                running.insert(0, int(value))
            self.assertEqual(running, words, f'after line {line}')
        self.assertEqual(self.text('status'), 'ended')
        self.assertEqual(self.text('output'), 'Enter number: Result: 6\n')

    def test_three_calls_deep_and_back_through_the_breakpoints(self):
        self.begin(FACTORIAL, '3\n')
        self.breakpoint_on(9)
        for _ in range(3):
            self.press(Keys.F5)
        shown = self.state()
        # Worked out by following the program with 3 read: after 26
        # statements the third call's INIT has run; main pushed 3, each call
        # the next argument, each INIT a return address and the saved ebp.
        self.assertEqual((shown['line'], shown['count']), (9, 26))
        code = lambda statement: str(CODE_BASE + 16 * statement)  # noqa: E731
        self.assertEqual([value for value, _ in shown['stack']],
                         [str(signed(word_at(7))), code(20), '1', str(signed(word_at(4))), code(20), '2',
                          str(signed(word_at(1))), code(5), '3'])
        self.assertEqual(shown['stack words'], 9)
        self.assertEqual(shown['frames'], [(8, [(-2, 1)]), (8, [(-2, 2)]), (8, [(-2, 3)])])
        self.assertEqual(shown['globals'], [('glob1', 3, False)])
        self.assertEqual([operand for _, operand in shown['x86']], ['[ebp-0]', '[ebp+4]', '[ebp+8]'] * 3)
        self.assertEqual([address for address, _ in shown['x86']],
                         ['0x%08x' % word_at(index) for index in range(10, 1, -1)])
        top = self.children('x86-stack')[0]
        self.assertIsNotNone(top.get_attribute('data-esp'))
        self.assertIsNotNone(top.get_attribute('data-ebp'))
        for count, depth in ((16, 2), (6, 1)):
            self.press(Keys.ALT, Keys.SHIFT, 'p')
            shown = self.state()
            self.assertEqual((shown['line'], shown['count'], len(shown['frames'])), (9, count, depth))

    def test_step_back_then_forward_is_the_same_state(self):
        self.begin(FACTORIAL, '3\n')
        for _ in range(31):
            self.press(Keys.F11)
        before = self.state()
        self.assertEqual(before['line'], 14)
        self.press(Keys.F11)  # glob1 becomes 1
        after = self.state()
        self.assertEqual(after['globals'], [('glob1', 1, True)])
        self.press(Keys.ALT, Keys.SHIFT, 'b')
        self.assertEqual({**self.state(), 'globals': None}, {**before, 'globals': None})
        self.press(Keys.F11)
        self.assertEqual(self.state(), after)
        self.press(Keys.F5)
        self.assertEqual(self.text('output'), 'Enter number: Result: 6\n')
        self.press(Keys.ALT, Keys.SHIFT, 'b')
        self.press(Keys.ALT, Keys.SHIFT, 'b')
        self.assertEqual((self.state()['line'], self.text('output')), (6, 'Enter number: '))

    def test_step_over_step_out_and_run_to_the_cursor(self):
        self.begin(FACTORIAL, '3\n')
        for _ in range(4):
            self.press(Keys.F11)
        self.press(Keys.F10)  # the CALL on line 5 runs the whole recursion
        shown = self.state()
        self.assertEqual((shown['line'], shown['count'], shown['frames']), (6, 43, []))
        self.press(Keys.ALT, Keys.SHIFT, 'r')
        self.breakpoint_on(20)
        self.press(Keys.ALT, Keys.SHIFT, 'c')  # the first recursive CALL, one call deep
        self.assertEqual((self.state()['line'], self.state()['count']), (20, 14))
        self.breakpoint_on(20)  # off again
        self.press(Keys.ALT, Keys.SHIFT, 'o')
        shown = self.state()
        self.assertEqual((shown['line'], shown['count'], len(shown['frames'])), (21, 38, 1))
        self.press(Keys.ALT, Keys.SHIFT, 'r')
        self.to_line(13)
        self.press(Keys.ALT, Keys.SHIFT, 'g')
        shown = self.state()
        self.assertEqual((shown['line'], shown['count'], len(shown['frames'])), (13, 30, 3))
        self.press(Keys.SHIFT, Keys.F11)
        shown = self.state()
        self.assertEqual((shown['line'], shown['count'], len(shown['frames'])), (21, 33, 2))
        self.press(Keys.ALT, Keys.SHIFT, 'u')
        shown = self.state()
        self.assertEqual((shown['line'], shown['count'], len(shown['frames'])), (21, 38, 1))

    def test_a_read_waits_for_the_input_box(self):
        page = self.begin(FACTORIAL)
        self.press(Keys.F5)
        self.assertIn('waiting for input', self.text('status'))
        self.assertEqual((self.state()['line'], self.text('output')), (2, 'Enter number: '))
        page.part('input').send_keys('4\n')
        page.wait_until(lambda: self.text('status') == 'ended', 30, 'the READ did not go on')
        self.assertEqual(self.text('output'), 'Enter number: Result: 24\n')

    def test_an_edit_ends_the_session_and_the_next_step_starts_from_the_new_text(self):
        page = self.begin('INIT 1;\nLIT 2;\nJMP 0;\n')
        self.press(Keys.F11)
        self.press(Keys.F11)
        self.source.send_keys(Keys.CONTROL, Keys.END)
        self.source.send_keys('WRITE(GLOBAL,1);\n')
        page.wait_until(lambda: self.text('status') == 'not debugging', 10, 'the session did not end')
        self.assertIn('debugging session ended', page.driver.find_element(By.ID, 'notice').text)
        self.assertEqual(self.children('stack'), [])
        self.press(Keys.F11)
        self.assertEqual((self.text('current-line'), self.text('step-count')), ('1', '0'))

    def test_the_keys_are_shown_each_with_another(self):
        self.begin('INIT 0;\nJMP 0;\n')
        keys = self.page.driver.find_element(By.ID, 'key-list').get_attribute('textContent')
        for key in ('F11', 'Alt-Shift-S', 'F10', 'Alt-Shift-O', 'Shift-F11', 'Alt-Shift-U', 'F5', 'Alt-Shift-C',
                    'Alt-Shift-B', 'Alt-Shift-P', 'Alt-Shift-G', 'Alt-Shift-K', 'Alt-Shift-R'):
            self.assertIn(key, keys)


class Views(Debugging):
    def test_x86_labels_are_the_operands_of_the_pages_translation(self):
        page = self.begin(EVERY_CELL)
        page.choose(listing=True)
        written = {}
        for found in re.finditer(r'; (?:LOAD|STORE)\(LOCAL,(-?\d+)\);\n\n([^;]*)', page.text_of('assembly')):
            written[int(found[1])] = re.search(r'\[ebp[-+]\d+\]', found[2])[0]
        self.assertEqual(sorted(written), [-3, -2, -1, 0, 1, 2])
        self.source.click()
        self.to_line(13)
        self.press(Keys.ALT, Keys.SHIFT, 'g')
        self.assertEqual(self.text('current-line'), '13')
        stack = self.children('stack')
        x86 = self.children('x86-stack')
        self.assertEqual(len(stack), len(x86))
        labelled = {}
        for word, shown in zip(stack, x86):
            cell = word.get_attribute('data-cell')
            if cell is not None:
                labelled[int(cell)] = shown.get_attribute('data-operand')
        self.assertEqual(labelled, written)
        # Before line 13 neither local is written; line 13 writes local 1,
        # line 17 local 2.
        self.assertEqual(self.unwritten(), {1: True, 2: True, -2: False, -3: False})
        self.press(Keys.F11)
        self.assertEqual(self.unwritten(), {1: False, 2: True, -2: False, -3: False})
        self.to_line(18)
        self.press(Keys.ALT, Keys.SHIFT, 'g')
        self.assertEqual(self.unwritten(), {1: False, 2: False, -2: False, -3: False})

    def unwritten(self):
        return {int(cell.get_attribute('data-cell')): cell.get_attribute('data-unwritten') is not None
                for cell in self.children('frames')[0].find_elements(By.CSS_SELECTOR, '[data-cell]')}

    def test_a_deep_stack_is_shown_a_window_at_a_time(self):
        page = self.begin(DEEP_STACK)
        self.to_line(11)
        self.press(Keys.ALT, Keys.SHIFT, 'g')
        self.assertEqual(page.part('stack').get_attribute('data-count'), '100000')
        self.assertLessEqual(len(self.children('stack')), 100)
        self.assertEqual(self.children('x86-stack')[0].get_attribute('data-address'), '0x%08x' % word_at(100001))
        page.driver.execute_script(
            'const box = document.getElementById("x86-stack").parentElement; box.scrollTop = box.scrollHeight;')
        bottom = '0x%08x' % word_at(2)
        # Read in one go: the window is replaced while it is waited for.
        last = 'const list = document.getElementById("x86-stack"); return list.lastElementChild?.dataset.address'
        page.wait_until(lambda: page.driver.execute_script(last) == bottom, 10,
                        'scrolling to the bottom did not show the bottom word')
        self.assertLessEqual(len(self.children('x86-stack')), 100)


class StepperScreenshot(Debugging):
    def test_a_stop_inside_a_recursive_routine(self):
        page = self.begin(FACTORIAL, '3\n')
        self.to_line(13)
        self.press(Keys.ALT, Keys.SHIFT, 'g')
        self.assertEqual(len(self.state()['frames']), 3)
        # Tall enough for the editors and the views at once.
        metrics = {'width': 1280, 'deviceScaleFactor': 1, 'mobile': False}
        page.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {**metrics, 'height': 1150})
        os.makedirs(pd.ARTEFACTS, exist_ok=True)
        path = os.path.join(pd.ARTEFACTS, 'stepper.png')
        try:
            page.driver.save_screenshot(path)
        finally:
            page.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {**metrics, 'height': 800})
        with open(path, 'rb') as file:
            self.assertEqual(file.read(8), b'\x89PNG\r\n\x1a\n')


if __name__ == '__main__':
    unittest.main()
