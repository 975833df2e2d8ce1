// Makes the page's folder: index.html, style.css and quelbrin.js, one classic
// script holding the editor, the page's code, the examples and, as text for
// a worker started from a blob, quelbrin's wasm with the worker's code.
//   node build-page.cjs --glue quelbrin_wasm.js --source REPOSITORY --out FOLDER

'use strict';
const fs = require('fs');
const path = require('path');
const esbuild = require('esbuild');

function argument(name) {
  const at = process.argv.indexOf('--' + name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error('missing --' + name);
  return process.argv[at + 1];
}

const here = __dirname;
const source = argument('source');
const out = argument('out');
const nodePaths = (process.env.NODE_PATH || '').split(path.delimiter).filter(Boolean);

// Each example's program and its first input, by folder name.
function examples() {
  const folder = path.join(source, 'examples');
  const found = [];
  for (const name of fs.readdirSync(folder).sort()) {
    const program = path.join(folder, name, 'program.txt');
    if (!fs.existsSync(program)) continue;
    const input = path.join(folder, name, 'input1.txt');
    found.push({
      name,
      program: fs.readFileSync(program, 'utf8'),
      input: fs.existsSync(input) ? fs.readFileSync(input, 'utf8') : '',
    });
  }
  return found;
}

// The README's table of the language, one row a mnemonic: what it does.
function mnemonicHelp() {
  const readme = fs.readFileSync(path.join(source, 'README.md'), 'utf8');
  const help = {};
  for (const row of readme.split('\n')) {
    const cells = row.split(' | ');
    if (cells.length !== 2 || !row.startsWith('| `')) continue;
    const meaning = cells[1].replace(/ \|$/, '').replace(/\*\*/g, '').replace(/`/g, '');
    for (const code of cells[0].matchAll(/`([^`]*)`/g)) {
      for (const statement of code[1].split(';')) {
        const mnemonic = statement.trim().match(/^[A-Z]+/);
        if (mnemonic && !(mnemonic[0] in help)) help[mnemonic[0]] = statement.trim() + ': ' + meaning;
      }
    }
  }
  return help;
}

function bundle(entry, define) {
  const built = esbuild.buildSync({
    entryPoints: [path.join(here, 'src', entry)],
    bundle: true,
    format: 'iife',
    minify: true,
    write: false,
    target: ['chrome90', 'firefox90'],
    nodePaths,
    define,
    legalComments: 'none',
  });
  return built.outputFiles[0].text;
}

const glue = fs.readFileSync(argument('glue'), 'utf8');
const worker = glue + '\n' + bundle('worker.js', {});
const page = bundle('main.js', {
  WORKER_SOURCE: JSON.stringify(worker),
  EXAMPLES: JSON.stringify(examples()),
  MNEMONIC_HELP: JSON.stringify(mnemonicHelp()),
});

fs.mkdirSync(out, { recursive: true });
fs.writeFileSync(path.join(out, 'quelbrin.js'), page);
fs.copyFileSync(path.join(here, 'index.html'), path.join(out, 'index.html'));
fs.copyFileSync(path.join(here, 'style.css'), path.join(out, 'style.css'));
