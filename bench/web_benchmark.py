#!/usr/bin/env python3
"""The page's speed in headless Chromium, beside the command line, in one run.

- translation of a 10,000-line generated program: from the worker receiving
  the text to the page showing the translation (the median of 5);
- -run of the three programs of run_benchmark.py in the page's worker, as a
  ratio to the command line's -run on the same program (each the best of 3);
- a 10 MB program opened into the editor: how long a key takes to show
  while the worker translates it, beside a key in a small program, when
  the translation is shown, and the longest the page was busy at once;
- the page's weight, as it is and compressed.

usage: web_benchmark.py   (build/ and build-web/ built first)
It measures and reports; it never fails because something is slow.
"""

import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'web', 'tests'))
sys.path.insert(0, HERE)

import page_driver as pd  # noqa: E402
import run_benchmark  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def open_file(page, path):
    page.clear()
    page.driver.find_element(By.ID, 'open-file').send_keys(path)
    page.wait_translated(600)


def translation_in_page(page, folder):
    path = os.path.join(folder, 'program.txt')
    with open(path, 'w', encoding='utf-8') as file:
        file.write(pd.generated(1, 10_000))
    open_file(page, path)
    shown = []
    for listing in (True, False, True, False, True):
        page.driver.execute_script('window.quelbrinTimings = null')
        page.choose(listing=listing)
        page.wait_until(lambda: page.driver.execute_script('return window.quelbrinTimings'), 60)
        shown.append(page.driver.execute_script('return window.quelbrinTimings'))
    start = time.perf_counter()
    subprocess.run([pd.QUELBRIN, path, os.path.join(folder, 'program.asm')], capture_output=True, check=True)
    command_line = (time.perf_counter() - start) * 1000
    return (statistics.median(entry['shown'] for entry in shown),
            statistics.median(entry['worker'] for entry in shown), command_line)


def run_in_page(page, program, runs=3):
    page.type_program(program)
    page.set_step_limit(0)
    page.set_input('')
    best = None
    for _ in range(runs):
        page.run(600)
        took = page.driver.execute_script('return window.quelbrinRunTimings.worker') / 1000
        best = took if best is None else min(best, took)
    return best


def key_latency(page, keys=20):
    """Milliseconds from a key's press to the editor showing it, the median."""
    page.part('source').click()
    page.driver.execute_script('''
      window.keyTimes = [];
      const source = document.querySelector('[data-testid="source"]');
      source.addEventListener('keydown', () => {
        const pressed = performance.now();
        requestAnimationFrame(() => setTimeout(() => keyTimes.push(performance.now() - pressed)));
      });''')
    for _ in range(keys):
        page.part('source').send_keys('x')
    page.wait_until(lambda: page.driver.execute_script('return keyTimes.length') >= keys, 120)
    return statistics.median(page.driver.execute_script('return keyTimes'))


def main():
    folder = tempfile.mkdtemp(prefix='quelbrin-web-bench-')
    driver = pd.browser()
    try:
        page = pd.Page(driver)
        shown, worker, command_line = translation_in_page(page, folder)
        print('translation of 10,000 lines in the page')
        print(f'  worker receiving the text to the page showing it: {shown:.0f} ms '
              f'(in the worker {worker:.0f} ms; the command line {command_line:.0f} ms)')

        print('-run in the page against the command line (best of 3 each)')
        print(f'  {"program":<12} {"page s":>8} {"quelbrin s":>11} {"ratio":>6}')
        for name, source in (('loops', run_benchmark.NESTED_LOOPS), ('fibonacci', run_benchmark.FIBONACCI),
                             ('sieve', run_benchmark.SIEVE)):
            program = run_benchmark.assemble(source)
            in_page = run_in_page(page, program)
            path = os.path.join(folder, 'run.txt')
            with open(path, 'w', encoding='utf-8') as file:
                file.write(program)
            native, native_output = run_benchmark.best_time([pd.QUELBRIN, path, '-run'], 3)
            same = page.text_of('output') == native_output.decode()
            print(f'  {name:<12} {in_page:8.2f} {native:11.2f} {in_page / native:6.2f}'
                  f'{"" if same else "  (the outputs differ!)"}')

        page.type_program('INIT 1;\nJMP 0;\n')
        small = key_latency(page)
        big_path = os.path.join(folder, 'big.txt')
        with open(big_path, 'w', encoding='utf-8') as file:
            file.write(pd.generated(2, 1_000_000))
        size = os.path.getsize(big_path) / 1e6
        page.clear()
        driver.execute_script('''
          window.longestTask = 0;
          new PerformanceObserver((list) => {
            for (const task of list.getEntries()) longestTask = Math.max(longestTask, task.duration);
          }).observe({ type: 'longtask' });''')
        opened = time.perf_counter()
        driver.find_element(By.ID, 'open-file').send_keys(big_path)
        page.wait_until(lambda: driver.execute_script('return quelbrinPage.programText().length') > 1000, 120)
        in_editor = time.perf_counter() - opened
        big = key_latency(page)
        page.wait_translated(900)
        translated = time.perf_counter() - opened
        print(f'a {size:.1f} MB program opened into the editor')
        print(f'  in the editor after {in_editor:.1f} s; its translation shown after {translated:.1f} s')
        print(f'  a key shown in {big:.0f} ms while it translates, in {small:.0f} ms in a small program '
              f'(ratio {big / small:.1f}); the longest the page was busy at once: '
              f'{driver.execute_script("return longestTask"):.0f} ms')
    finally:
        pd.close_browser(driver)

    total = compressed = 0
    for name in sorted(os.listdir(pd.PAGE)):
        with open(os.path.join(pd.PAGE, name), 'rb') as file:
            data = file.read()
        total += len(data)
        compressed += len(gzip.compress(data, 9))
    print(f'the page: {total / 1e6:.2f} MB in {len(os.listdir(pd.PAGE))} files, {compressed / 1e6:.2f} MB compressed')


if __name__ == '__main__':
    main()
