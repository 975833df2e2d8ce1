"""The page in headless Chromium, typed into as a user types, against the
command-line quelbrin: translations, diagnostics and runs byte for byte,
Stop, markup that stays text, file:// and a local server, the share link,
the keyboard alone, and screenshots in both colour schemes.

Run one class with: python3 -m unittest test_page.Translation"""

import json
import os
import random
import time
import unittest

import page_driver as pd
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

GENERATED = int(os.environ.get('QUELBRIN_WEB_GENERATED', '100'))
GENERATED_RUNS = int(os.environ.get('QUELBRIN_WEB_GENERATED_RUNS', '30'))


class PageTest(unittest.TestCase):
    log_network = False

    @classmethod
    def setUpClass(cls):
        cls.cli = pd.CommandLine()
        cls.driver = pd.browser(cls.log_network)

    @classmethod
    def tearDownClass(cls):
        pd.close_browser(cls.driver)
        cls.cli.close()

    def open(self, address=None):
        return pd.Page(self.driver, address)

    def assertSameTranslations(self, page, program, name, debug=False):
        for win32 in (False, True):
            for listing in (False, True):
                page.choose(win32=win32, listing=listing, debug=debug)
                wanted = self.cli.translate(program, win32, listing, debug)
                self.assertEqual(page.text_of('assembly'), wanted,
                                 f'{name}: win32={win32} -i={listing} -g={debug}')


class Translation(PageTest):
    def test_every_example_as_the_command_line_translates_it(self):
        page = self.open()
        for name, program, _ in pd.examples():
            with self.subTest(example=name):
                page.type_program(program)
                self.assertSameTranslations(page, program, name)
        page.type_program(pd.examples()[0][1])
        self.assertSameTranslations(page, pd.examples()[0][1], 'with -g', debug=True)

    def test_generated_programs_as_the_command_line_translates_them(self):
        page = self.open()
        sizes = random.Random(29)
        for seed in range(1, GENERATED + 1):
            program = pd.generated(seed, sizes.randint(20, 200))
            with self.subTest(seed=seed):
                page.paste_program(program)
                self.assertSameTranslations(page, program, f'seed {seed}')

    def test_a_failing_line_leaves_no_translation(self):
        page = self.open()
        page.type_program('INIT 1;\nFOO 3;\nJMP 0;\n')
        self.assertEqual(page.text_of('assembly'), '')
        self.assertEqual(self.cli.translate('INIT 1;\nFOO 3;\nJMP 0;\n'), '')


# Programs whose -warn -gnu messages are many and varied: an unknown
# mnemonic, a missing terminator, stack and jump faults, calls with notes,
# a byte column after UTF-8 text, and a piece of a long line.
DIAGNOSED = [
    'INIT 1;\nLIT 5;\nADD;\nJMC 9;\n\nLIT 0;\nDIV;\nJMP 0;\n',
    'INIT 1;\nLIT 1\nJMP 0;\n',
    'INIT 1;\nFOO 3;\nJMP 0;\n',
    'LIT 1;\nADD;\n',
    'INIT 1;\nPUSH;\nCALL 5;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-3);\nSTORE(LOCAL,-2);\nRET 0;\n',
    'INIT 1;\nLOAD(GLOBAL,2);\nLOAD(LOCAL,4);\nJMP 0;\n',
    'INIT 1;\nLIT 0;\nJMC 7;\nJMP 2;\n',
    'INIT 2;\nLIT  \u00e9t\u00e9;\nJMP 0;\n',
    'INIT 1;\nLIT 99999999999;\nJMP 0;\n',
    'INIT 1;\n' + 'LIT 1;' * 60 + '\nJMP 0;\n',
]


class Diagnostics(PageTest):
    def test_problems_are_the_command_lines_warn_gnu_messages(self):
        page = self.open()
        programs = DIAGNOSED + [program for _, program, _ in pd.examples()]
        for program in programs:
            with self.subTest(program=program[:40]):
                page.type_program(program)
                for win32 in (False, True):
                    page.choose(win32=win32, listing=False, debug=False)
                    wanted = self.cli.problems(program, win32)
                    self.assertEqual(page.problems(), wanted)
        self.assertTrue(any(self.cli.problems(program) for program in DIAGNOSED))

    def test_problems_are_marked_in_the_editor(self):
        page = self.open()
        page.type_program(DIAGNOSED[0])
        page.wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.cm-lintRange-warning'))
        page.type_program(DIAGNOSED[2])
        page.wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.cm-lintRange-error'))
        self.assertEqual([problem[2] for problem in page.problems()], ['error'])


def runnable_generated(cli, count):
    """Generated programs that end, within seconds and with a bounded output,
    with an input for their READs."""
    found = []
    seed = 0
    numbers = random.Random(30)
    while len(found) < count and seed < count * 20:
        seed += 1
        program = pd.generated(seed, 200, jump_fraction=0)
        given = ''.join(f'{numbers.randint(-1000, 1000)}\n' for _ in range(20))
        try:
            output, status = cli.run(program, given, timeout=3)
        except Exception:
            continue
        if len(output) < 200_000:
            found.append((seed, program, given, output, status))
    return found


class Run(PageTest):
    def assertSameRun(self, page, program, given, win32, name):
        page.choose(win32=win32)
        page.set_input(given)
        output, status = page.run()
        wanted_output, wanted_status = self.cli.run(program, given, win32)
        self.assertEqual(output, wanted_output, name)
        self.assertEqual(status, f'exit {wanted_status}', name)

    def test_every_example_with_its_inputs_as_run_does(self):
        page = self.open()
        for name, program, inputs in pd.examples():
            page.type_program(program)
            for number, given in enumerate(inputs, 1):
                for win32 in (False, True):
                    with self.subTest(example=name, input=number, win32=win32):
                        self.assertSameRun(page, program, given, win32, f'{name} input {number}')

    def test_generated_programs_as_run_does(self):
        page = self.open()
        programs = runnable_generated(self.cli, GENERATED_RUNS)
        self.assertEqual(len(programs), GENERATED_RUNS)
        self.assertTrue(any(status == 3 for *_, status in programs), 'no generated program faulted')
        for seed, program, given, _, _ in programs:
            with self.subTest(seed=seed):
                page.paste_program(program)
                self.assertSameRun(page, program, given, False, f'seed {seed}')

    def test_a_fault_names_its_line_and_the_calls_in_progress(self):
        page = self.open()
        program = 'INIT 1;\nPUSH;\nCALL 5;\nJMP 0;\nINIT 0;\nLIT 1;\nLIT 0;\nDIV;\nRET 0;\n'
        page.type_program(program)
        page.set_input('')
        _, status = page.run()
        self.assertEqual(status, 'exit 3')
        messages = self.driver.find_element(By.ID, 'run-messages').get_attribute('textContent')
        self.assertEqual(messages, 'program.txt:8:1: error: division by 0\nprogram.txt:3:1: note: called from here\n')
        # Marked in the editor too, until the program changes.
        page.wait_until(lambda: [mark.text for mark in self.driver.find_elements(
            By.CSS_SELECTOR, '.cm-lintRange-error')] == ['DIV'])
        page.part('source').send_keys(Keys.END, ' ')
        page.wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, '.cm-lintRange-error'))


ADD_TWO = ('INIT 2;\nREAD(GLOBAL,1);\nREAD(GLOBAL,2);\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,2);\nADD;\n'
           'STORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n')


class Asking(PageTest):
    """A READ with no input left waits in the worker for a line the user
    ends in the input box."""

    def start_waiting(self, page, given):
        page.type_program(ADD_TWO)
        page.set_input(given)
        page.part('run').click()
        page.wait_until(page.waiting_for_input, 30, 'the run did not wait for input')
        messages = self.driver.find_element(By.ID, 'run-messages')
        self.assertIn('waits for input', messages.get_attribute('textContent'))
        # Shown as the page's text is, not in a fault's colour.
        self.assertEqual(messages.value_of_css_property('color'),
                         page.part('output').value_of_css_property('color'))
        self.assertEqual(page.text_of('status'), '')
        self.assertFalse(page.part('run').is_enabled())

    def test_a_line_typed_when_the_program_asks_is_read(self):
        page = self.open()
        self.start_waiting(page, '3\n')
        self.assertEqual(page.text_of('output'), 'Enter number: Enter number: ')
        box = page.part('input')
        box.send_keys(Keys.END, '4')
        time.sleep(0.3)
        # A line not yet ended is not given to the program.
        self.assertEqual(page.text_of('status'), '')
        self.assertTrue(page.waiting_for_input())
        box.send_keys(Keys.ENTER)
        page.wait_until(lambda: page.text_of('status') != '', 30, 'the run did not go on')
        self.assertEqual((page.text_of('output'), page.text_of('status')),
                         ('Enter number: Enter number: Result: 7\n', 'exit 0'))
        self.assertEqual(page.text_of('output'), self.cli.run(ADD_TWO, '3\n4\n')[0])

    def test_ending_the_input_gives_what_run_gives_at_its_end(self):
        page = self.open()
        for given in ('', '5\n'):
            with self.subTest(given=given):
                self.start_waiting(page, given)
                page.part('end-input').click()
                page.wait_until(lambda: page.text_of('status') != '', 30, 'the run did not end')
                output, status = self.cli.run(ADD_TWO, given)
                self.assertEqual((page.text_of('output'), page.text_of('status')), (output, f'exit {status}'))

    def test_stop_ends_a_waiting_program_and_the_next_run_reads_afresh(self):
        page = self.open()
        self.start_waiting(page, '')
        page.part('stop').click()
        self.assertEqual(page.text_of('status'), 'stopped')
        page.set_input('20\n22\n')
        self.assertEqual(page.run(), ('Enter number: Enter number: Result: 42\n', 'exit 0'))


RUNAWAY = 'INIT 1;\nLIT 0;\nJMC 2;\nJMP 0;\n'


class Stop(PageTest):
    def test_stop_ends_a_runaway_at_once_and_the_next_run_works(self):
        page = self.open()
        page.type_program(RUNAWAY)
        page.set_step_limit(0)
        page.part('run').click()
        time.sleep(0.5)
        self.assertEqual(page.text_of('status'), '')
        self.assertTrue(page.part('run').get_attribute('disabled'))
        # The worker is ended in the click's own handler: there is nothing
        # to wait for.
        page.part('stop').click()
        self.assertEqual(page.text_of('status'), 'stopped')
        self.assertTrue(page.part('run').is_enabled())
        page.type_program(pd.examples()[0][1])
        page.set_input('1\n')
        self.assertTrue(page.run(10)[1].startswith('exit '))

    def test_the_step_limit_stops_a_runaway_and_says_so(self):
        page = self.open()
        page.type_program(RUNAWAY)
        page.set_step_limit(5000)
        self.assertEqual(page.run(20)[1], 'stopped')
        messages = self.driver.find_element(By.ID, 'run-messages').get_attribute('textContent')
        self.assertIn('step limit of 5000', messages)


MARKUP = ['<img src=x onerror=alert(1)>;', '</script><script>alert(2)</script>;', '<b>bold</b>;']


class Markup(PageTest):
    def assertNothingRan(self, page):
        self.assertFalse(page.alert_shown())
        # The editor's own images (its cursor's buffers) carry its class.
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, '[onerror], img:not(.cm-widgetBuffer), b'), [])
        self.assertEqual(len(self.driver.find_elements(By.TAG_NAME, 'script')), 1)

    def test_program_text_shows_as_text_everywhere(self):
        page = self.open()
        program = ''.join(line + '\n' for line in MARKUP)
        page.type_program(program)
        self.assertEqual(page.source_text(), program)
        self.assertNothingRan(page)
        self.assertEqual(page.problems(), self.cli.problems(program))
        self.assertEqual(page.problems()[0][3], "unknown mnemonic '<IMG'")
        for line in range(1, 4):
            page.type_program(''.join(MARKUP[line - 1:]))
            self.assertEqual(page.problems(), self.cli.problems(''.join(MARKUP[line - 1:])))
        page.type_program(MARKUP[1] + '\n')
        page.set_input('')
        page.run()
        messages = self.driver.find_element(By.ID, 'run-messages').get_attribute('textContent')
        self.assertEqual(messages, "program.txt:1:1: error: unknown mnemonic '</SCRIPT><SCRIPT>ALERT'\n")
        self.assertNothingRan(page)

    def test_a_link_holding_markup_shows_it_as_text(self):
        program = '\n'.join(MARKUP)
        self.driver.get('about:blank')
        page = self.open(pd.page_address() + pd.fragment_of(program))
        page.wait_until(lambda: page.source_text() == program)
        page.wait_translated()
        self.assertNothingRan(page)

    def test_a_damaged_link_says_so_and_leaves_the_editor_empty(self):
        for fragment in ('#z=%%%%', '#z=AAAA', '#something'):
            with self.subTest(fragment=fragment):
                self.driver.get('about:blank')
                page = self.open(pd.page_address() + fragment)
                page.wait_until(lambda: 'no program that can be read' in self.driver.find_element(By.ID, 'notice').text)
                self.assertEqual(page.source_text(), '')
                self.assertEqual(page.errors_logged(), [])


class Places(PageTest):
    log_network = True

    def requests_made(self):
        """The addresses the page asked for since the last call, but for the
        blob: and data: ones, which the page holds itself (the worker's
        script, the editor's inline icons) and which never leave it."""
        addresses = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                url = message['params']['request']['url']
                if not url.startswith(('blob:', 'data:')):
                    addresses.append(url)
        return addresses

    def assertWorksAndAsksNothingMore(self, address):
        self.requests_made()
        page = self.open(address)
        loaded = self.requests_made()
        base = address.rsplit('/', 1)[0]
        self.assertEqual(sorted(loaded),
                         sorted([address, base + '/style.css', base + '/quelbrin.js']))
        name, program, inputs = pd.examples()[0]
        page.type_program(program)
        self.assertEqual(page.text_of('assembly'), self.cli.translate(program))
        page.set_input(inputs[0])
        self.assertEqual(page.run()[0], self.cli.run(program, inputs[0])[0])
        self.driver.find_element(By.ID, 'console-box').click()
        page.wait_until(lambda: self.driver.find_element(By.ID, 'console-text').get_attribute('textContent') != '')
        self.assertEqual(self.requests_made(), [])

    def test_from_the_folder_itself(self):
        self.assertWorksAndAsksNothingMore(pd.page_address())

    def test_from_a_local_web_server(self):
        with pd.local_server() as address:
            self.assertWorksAndAsksNothingMore(address)


class Sharing(PageTest):
    def test_the_share_link_reopens_the_program_and_the_kept_one_is_one_undo_away(self):
        page = self.open()
        shared = 'INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n'
        page.type_program(shared)
        # The link follows the program a moment after it changes.
        page.wait_until(lambda: pd.program_in(page.part('share').get_attribute('href')) == shared)
        link = page.part('share').get_attribute('href')
        kept = 'INIT 2;\nJMP 0;\n'
        page.type_program(kept)
        page.wait_until(lambda: pd.program_in(page.part('share').get_attribute('href')) == kept)
        time.sleep(0.5)
        self.driver.get('about:blank')
        page = self.open(link)
        page.wait_until(lambda: page.source_text() == shared)
        page.part('source').click()
        page.part('source').send_keys(Keys.CONTROL, 'z')
        page.wait_until(lambda: page.source_text() == kept)

    def test_a_program_too_long_for_a_link_is_opened_and_offered_for_download(self):
        page = self.open()
        page.clear()
        program = pd.generated(7, 10_000)
        path = os.path.join(self.cli.folder, 'long.txt')
        with open(path, 'w', encoding='utf-8') as file:
            file.write(program)
        self.driver.find_element(By.ID, 'open-file').send_keys(path)
        page.wait_until(lambda: page.source_text() == program)
        page.wait_translated()
        self.assertEqual(page.text_of('assembly'), self.cli.translate(program))
        page.wait_until(lambda: page.part('share').get_attribute('href') is None)
        self.assertIn('download', page.part('share').text)

    def test_the_program_and_its_translation_download_as_files(self):
        folder = os.path.join(self.cli.folder, 'downloads')
        os.makedirs(folder)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
        page = self.open()
        program = 'INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n'
        page.type_program(program)
        page.choose(win32=True)
        self.driver.find_element(By.ID, 'download-program').click()
        self.driver.find_element(By.ID, 'download-assembly').click()
        for name, wanted in (('program.txt', program), ('program.asm', self.cli.translate(program, win32=True))):
            path = os.path.join(folder, name)
            page.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == len(wanted.encode()), 10)
            with open(path, encoding='utf-8', newline='') as file:
                self.assertEqual(file.read(), wanted)

    def test_the_program_is_kept_across_a_reload(self):
        page = self.open()
        page.type_program('INIT 3;\nJMP 0;\n')
        time.sleep(0.6)
        page = self.open()
        page.wait_until(lambda: page.source_text() == 'INIT 3;\nJMP 0;\n')

    def test_an_example_never_replaces_unsaved_work_unasked(self):
        page = self.open()
        page.type_program('INIT 4;\nJMP 0;\n')
        from selenium.webdriver.support.ui import Select
        Select(page.part('examples')).select_by_value('gcd')
        page.wait_until(page.alert_shown)
        self.driver.switch_to.alert.dismiss()
        self.assertEqual(page.source_text(), 'INIT 4;\nJMP 0;\n')
        Select(page.part('examples')).select_by_value('gcd')
        page.wait_until(page.alert_shown)
        self.driver.switch_to.alert.accept()
        gcd = [program for name, program, _ in pd.examples() if name == 'gcd'][0]
        page.wait_until(lambda: page.source_text() == gcd)


class Keyboard(PageTest):
    def focused(self):
        return self.driver.execute_script(
            'const e = document.activeElement; return e.dataset.testid || e.id || e.tagName')

    def test_tab_reaches_every_control_and_leaves_the_editor(self):
        page = self.open()
        self.driver.find_element(By.TAG_NAME, 'body').click()
        reached = []
        for _ in range(40):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            reached.append(self.focused())
        for name in ('examples', 'share', 'target', 'listing', 'debug', 'source', 'input', 'run'):
            self.assertIn(name, reached)
        after = reached.index('source') + 1
        self.assertNotEqual(reached[after], 'source')

    def test_run_and_stop_by_key(self):
        page = self.open()
        page.type_program(RUNAWAY)
        page.set_step_limit(0)
        page.part('source').send_keys(Keys.CONTROL, Keys.ENTER)
        page.wait_until(lambda: page.part('stop').is_enabled())
        self.assertEqual(page.source_text(), RUNAWAY)
        page.part('source').send_keys(Keys.ESCAPE)
        page.wait_until(lambda: page.text_of('status') == 'stopped', 2)
        keys = self.driver.find_element(By.ID, 'key-list').text
        self.assertIn('Ctrl-Enter', keys)
        self.assertIn('Escape', keys)

    def test_the_editor_inserts_only_what_is_typed(self):
        page = self.open()
        page.type_program('INIT 1;\n    LIT (2;\n\tJMP 0;\n'.replace('\t', ''))
        self.assertEqual(page.source_text(), 'INIT 1;\n    LIT (2;\nJMP 0;\n')


class Explanations(PageTest):
    def hover(self, element):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.driver).move_to_element(element).perform()
        tip = self.driver.find_elements
        page = self.page
        page.wait_until(lambda: tip(By.CSS_SELECTOR, '.hover-help'), 5)
        text = tip(By.CSS_SELECTOR, '.hover-help')[0].text
        ActionChains(self.driver).move_by_offset(0, 300).perform()
        page.wait_until(lambda: not tip(By.CSS_SELECTOR, '.hover-help'), 5)
        return text

    def test_hovering_a_mnemonic_or_an_instruction_explains_it(self):
        self.page = page = self.open()
        page.type_program('INIT 1;\nLIT 2;\nADD;\nJMP 0;\n')
        words = {word.text: word for word in self.driver.find_elements(By.CSS_SELECTOR, '.cm-content .tok-mnemonic')}
        self.assertEqual(self.hover(words['ADD']),
                         'ADD: pop b, pop a, push a op b (signed, wrapping; DIV truncates toward zero; '
                         'see the traps for 0)')
        self.assertEqual(self.hover(words['LIT']), 'LIT n: push n')
        assembly = self.driver.find_element(By.ID, 'assembly-view')
        push = [word for word in assembly.find_elements(By.CSS_SELECTOR, '.tok-mnemonic') if word.text == 'push'][0]
        self.assertTrue(self.hover(push).startswith('push: '))
        esp = [word for word in assembly.find_elements(By.CSS_SELECTOR, '.tok-register') if word.text == 'esp'][0]
        self.assertTrue(self.hover(esp).startswith('esp: stack pointer'))

    def test_a_line_and_its_code_are_pointed_at_together(self):
        page = self.open()
        page.type_program('INIT 1;\n\nLIT 2;\nWRITE(GLOBAL,1);\nJMP 0;\n')
        lines = self.driver.find_elements(By.CSS_SELECTOR, '#source-editor .cm-line')
        lines[3].click()
        assembly = self.driver.find_element(By.ID, 'assembly-view')
        page.wait_until(lambda: assembly.find_elements(By.CSS_SELECTOR, '.cm-line.pointed'))
        pointed = [line.get_attribute('textContent')
                   for line in assembly.find_elements(By.CSS_SELECTOR, '.cm-line.pointed')]
        self.assertEqual(pointed, ['\tmov eax, msg_out', '\tcall print_string', '\tmov dword eax, [glob1]',
                                   '\tcall print_int', '\tcall print_nl'])
        self.assertIn('pointed', lines[3].get_attribute('class'))

    def test_the_gutter_numbers_statements_and_skips_blank_lines(self):
        page = self.open()
        page.type_program('INIT 1;\n\n\nLIT 2;\nJMP 0;\n')
        page.wait_until(lambda: len(self.numbers()) == 3)
        self.assertEqual([text for text, _ in self.numbers()], ['1', '2', '3'])
        lines = self.driver.find_elements(By.CSS_SELECTOR, '#source-editor .cm-line')
        self.assertEqual([top for _, top in self.numbers()], [lines[index].rect['y'] for index in (0, 3, 4)])

    def numbers(self):
        return [(element.text, element.rect['y'])
                for element in self.driver.find_elements(By.CSS_SELECTOR, '.cm-statements .cm-gutterElement')
                if element.is_displayed() and element.text]


class Screenshots(PageTest):
    def shoot(self, scheme):
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia',
                                    {'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})
        page = self.open()
        name, program, inputs = [example for example in pd.examples() if example[0] == 'gcd'][0]
        page.type_program(program)
        page.set_input(inputs[0])
        page.run()
        os.makedirs(pd.ARTEFACTS, exist_ok=True)
        path = os.path.join(pd.ARTEFACTS, f'page-{scheme}.png')
        self.driver.save_screenshot(path)
        background = self.driver.execute_script('return getComputedStyle(document.body).backgroundColor')
        return path, background

    def test_light_and_dark_at_1280_by_800(self):
        light, light_background = self.shoot('light')
        dark, dark_background = self.shoot('dark')
        for path in (light, dark):
            with open(path, 'rb') as file:
                head = file.read(24)
            self.assertEqual(head[:8], b'\x89PNG\r\n\x1a\n')
            self.assertEqual((int.from_bytes(head[16:20], 'big'), int.from_bytes(head[20:24], 'big')), (1280, 800))
        self.assertEqual(light_background, 'rgb(255, 255, 255)')
        self.assertEqual(dark_background, 'rgb(22, 24, 28)')


if __name__ == '__main__':
    unittest.main()
