"""Drives the page in headless Chromium as a user would, and asks the
command-line quelbrin the same questions, for the tests and the benchmark.

Settings, from the environment:
  QUELBRIN_PAGE          the built page's folder (build-web/web)
  QUELBRIN               the command-line quelbrin to compare with (build/quelbrin)
  QUELBRIN_CHROMIUM      the browser, else chromium on the path
  QUELBRIN_CHROMEDRIVER  its driver, else chromedriver on the path
  QUELBRIN_ARTEFACTS     where screenshots go
"""

import base64
import contextlib
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    sys.exit('the page tests need Selenium for Python (Debian: python3-selenium)')

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.environ.get('QUELBRIN_PAGE', os.path.join(REPOSITORY, 'build-web', 'web'))
QUELBRIN = os.environ.get('QUELBRIN', os.path.join(REPOSITORY, 'build', 'quelbrin'))
ARTEFACTS = os.environ.get('QUELBRIN_ARTEFACTS', os.path.join(REPOSITORY, 'build-web', 'artefacts'))
EXAMPLES = os.path.join(REPOSITORY, 'examples')
GENERATOR = os.path.join(REPOSITORY, 'bench', 'generate_program.py')


def program_named(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f'{name} not found on the path')
    return path


def examples():
    """(name, program, [(input, expected output)]) of every example."""
    found = []
    for name in sorted(os.listdir(EXAMPLES)):
        folder = os.path.join(EXAMPLES, name)
        if not os.path.isfile(os.path.join(folder, 'program.txt')):
            continue
        with open(os.path.join(folder, 'program.txt'), encoding='utf-8') as file:
            program = file.read()
        inputs = []
        for entry in sorted(os.listdir(folder)):
            if re.fullmatch(r'input\d+\.txt', entry):
                with open(os.path.join(folder, entry), encoding='utf-8') as file:
                    inputs.append(file.read())
        found.append((name, program, inputs))
    return found


def generated(seed, lines, jump_fraction=None):
    command = [sys.executable, GENERATOR, '--lines', str(lines), '--seed', str(seed), '-']
    if jump_fraction is not None:
        command[2:2] = ['--jump-fraction', str(jump_fraction)]
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


# ---- the command line ----

GNU_LINE = re.compile(r'^(?:program\.txt:(\d+):(\d+)|quelbrin): (error|warning|note): (.*)$')


def problems_of(messages):
    """-gnu's lines as (line, column, severity, text); no place is line 0."""
    found = []
    for line in messages.split('\n'):
        match = GNU_LINE.match(line)
        if match:
            found.append((int(match.group(1) or 0), int(match.group(2) or 0), match.group(3), match.group(4)))
    return found


class CommandLine:
    """quelbrin on a file named program.txt in a scratch folder."""

    def __init__(self):
        if not os.access(QUELBRIN, os.X_OK):
            sys.exit(f'{QUELBRIN} is missing: build the default preset first, or set QUELBRIN')
        self.folder = tempfile.mkdtemp(prefix='quelbrin-page-')

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def _write(self, program):
        with open(os.path.join(self.folder, 'program.txt'), 'w', encoding='utf-8', newline='') as file:
            file.write(program)

    def translate(self, program, win32=False, listing=False, debug=False):
        """What `quelbrin program.txt program.asm` leaves in program.asm."""
        self._write(program)
        output = os.path.join(self.folder, 'program.asm')
        if os.path.exists(output):
            os.remove(output)
        options = (['-win32'] if win32 else []) + (['-i'] if listing else []) + (['-g'] if debug else [])
        subprocess.run([QUELBRIN, 'program.txt', 'program.asm', *options], cwd=self.folder, capture_output=True)
        if not os.path.exists(output):
            return ''
        with open(output, encoding='utf-8', newline='') as file:
            return file.read()

    def problems(self, program, win32=False):
        self._write(program)
        options = ['-win32'] if win32 else []
        done = subprocess.run([QUELBRIN, 'program.txt', 'program.asm', '-warn', '-gnu', *options],
                              cwd=self.folder, capture_output=True, text=True)
        return problems_of(done.stderr)

    def run(self, program, given, win32=False, timeout=20):
        """(output, exit status) of -run."""
        self._write(program)
        options = ['-win32'] if win32 else []
        done = subprocess.run([QUELBRIN, 'program.txt', '-run', *options], cwd=self.folder, input=given.encode(),
                              capture_output=True, timeout=timeout)
        return done.stdout.decode('utf-8', 'replace'), done.returncode


# ---- the browser ----

def browser(log_network=False):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get('QUELBRIN_CHROMIUM') or program_named('chromium')
    profile = tempfile.mkdtemp(prefix='quelbrin-chromium-')
    for argument in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--user-data-dir=' + profile, '--window-size=1280,800'):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    logs = {'browser': 'ALL'}
    if log_network:
        logs['performance'] = 'ALL'
    options.set_capability('goog:loggingPrefs', logs)
    driver_path = os.environ.get('QUELBRIN_CHROMEDRIVER') or program_named('chromedriver')
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.quelbrin_profile = profile
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
    return driver


def close_browser(driver):
    driver.quit()
    shutil.rmtree(driver.quelbrin_profile, ignore_errors=True)


def page_address():
    return 'file://' + os.path.join(os.path.abspath(PAGE), 'index.html')


@contextlib.contextmanager
def local_server():
    """The page's folder on a static web server on the loopback address."""
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=PAGE)

    class Quiet(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass

    handler_class = type('QuietHandler', (http.server.SimpleHTTPRequestHandler,),
                         {'log_message': lambda self, *args: None})
    server = Quiet(('127.0.0.1', 0), functools.partial(handler_class, directory=PAGE))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f'http://127.0.0.1:{server.server_address[1]}/index.html'
    finally:
        server.shutdown()
        server.server_close()


def fragment_of(program):
    """The share link's fragment for `program`, made here as the page makes it."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(program.encode('utf-8')) + packer.flush()
    return '#z=' + base64.urlsafe_b64encode(packed).decode('ascii').rstrip('=')


def program_in(link):
    """The program a share link holds, or None."""
    _, found, fragment = (link or '').partition('#z=')
    if not found:
        return None
    try:
        packed = base64.urlsafe_b64decode(fragment + '=' * (-len(fragment) % 4))
        return zlib.decompress(packed, -15).decode('utf-8')
    except (ValueError, zlib.error):
        return None


class Page:
    """The page as a user sees it: its parts by their data-testid."""

    def __init__(self, driver, address=None):
        self.driver = driver
        driver.get(address or page_address())
        self.wait_until(lambda: self.part('source').is_displayed())

    def part(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'[data-testid="{name}"]')

    def parts(self, name):
        return self.driver.find_elements(By.CSS_SELECTOR, f'[data-testid="{name}"]')

    def text_of(self, name):
        return self.part(name).get_attribute('textContent')

    def wait_until(self, condition, seconds=30, message=''):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.02).until(lambda driver: condition(), message)

    def source_text(self):
        """The editor's whole text (its rendered lines are only those in view)."""
        return self.driver.execute_script('return quelbrinPage.programText()')

    def clear(self):
        source = self.part('source')
        source.click()
        source.send_keys(Keys.CONTROL, 'a')
        source.send_keys(Keys.BACKSPACE)
        self.wait_until(lambda: self.source_text() == '', message='the editor did not empty')

    def type_program(self, program):
        """Types `program` into the editor, key by key; the editor must hold
        exactly what was typed."""
        self.clear()
        source = self.part('source')
        for at in range(0, len(program), 100000):
            source.send_keys(program[at:at + 100000])
        self.wait_until(lambda: self.source_text() == program, message='the editor does not hold what was typed')
        self.wait_translated()

    def paste_program(self, program):
        """Pastes `program` into the editor, as Ctrl+V hands the editor the
        clipboard's text; the editor must hold exactly what was pasted. Key
        by key, a long program takes chromedriver minutes to type."""
        self.clear()
        self.driver.execute_script(
            'const data = new DataTransfer();'
            'data.setData("text/plain", arguments[1]);'
            'arguments[0].dispatchEvent(new ClipboardEvent("paste", {clipboardData: data, bubbles: true, cancelable: true}));',
            self.part('source'), program)
        self.wait_until(lambda: self.source_text() == program, message='the editor does not hold what was pasted')
        self.wait_translated()

    def wait_translated(self, seconds=30):
        self.wait_until(lambda: self.part('assembly').get_attribute('data-state') == 'current', seconds,
                        'the translation was not shown')

    def choose(self, win32=None, listing=None, debug=None):
        """Sets the controls with the keyboard and mouse as a user does."""
        if win32 is not None:
            Select(self.part('target')).select_by_value('win32' if win32 else 'linux')
        for name, wanted in (('listing', listing), ('debug', debug)):
            if wanted is not None and self.part(name).is_selected() != wanted:
                self.part(name).click()
        self.wait_translated()

    def problems(self):
        return [(int(item.get_attribute('data-line')), int(item.get_attribute('data-column')),
                 item.get_attribute('data-severity'), item.get_attribute('textContent'))
                for item in self.parts('problems')]

    def set_input(self, text):
        box = self.part('input')
        box.clear()
        if text:
            box.send_keys(text)

    def set_step_limit(self, steps):
        """0 for none."""
        limit = self.driver.find_element(By.ID, 'step-limit')
        limit.clear()
        limit.send_keys(str(steps))

    def waiting_for_input(self):
        return self.part('input').get_attribute('data-waiting') == 'true'

    def run(self, seconds=60):
        """A run with the input box as its whole input: a program that asks
        for more is given the end of the input, as -run is at a file's end."""
        self.part('run').click()

        def ended():
            if self.waiting_for_input():
                self.part('end-input').click()
            return self.text_of('status') != ''
        self.wait_until(ended, seconds, 'the run did not end')
        return self.text_of('output'), self.text_of('status')

    def alert_shown(self):
        try:
            self.driver.switch_to.alert
            return True
        except NoAlertPresentException:
            return False

    def errors_logged(self):
        return [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']
