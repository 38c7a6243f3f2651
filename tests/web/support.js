// What the page's tests share: the WebAssembly module of the page loaded under node, the native
// executables of a build tree, and one way to run a command in both over the same files.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SOURCE = path.resolve(__dirname, '../..');

// Where the tests find what they test, from the environment tests/web/run.sh sets.
function place(variable) {
  const value = process.env[variable];
  if (!value) throw new Error(`${variable} is not set: run the page's tests through tests/web/run.sh`);
  return path.resolve(value);
}
const NATIVE = () => place('MORVANE_NATIVE');        // a native build tree
const PAGE = () => place('MORVANE_PAGE');            // the page's folder in a web build tree
const FIXTURES = () => place('MORVANE_FIXTURES');    // what make_web_fixtures wrote
const ARTIFACTS = () => place('MORVANE_ARTIFACTS');  // screenshots and failing inputs

const EXECUTABLES = {
  morvane: 'driver/morvane',
  'morvane-format': 'tools/morvane-format',
  'morvane-ls': 'tools/morvane-ls',
  'morvane-list': 'tools/morvane-list',
  'morvane-get': 'tools/morvane-get',
  'morvane-put': 'tools/morvane-put',
  'morvane-rm': 'tools/morvane-rm',
  'morvane-ren': 'tools/morvane-ren',
  'morvane-tape': 'tools/morvane-tape',
};

// The native command, run in `dir`: its exit status and what it printed, as bytes.
function runNative(dir, args) {
  const r = spawnSync(path.join(NATIVE(), EXECUTABLES[args[0]]), args.slice(1), { cwd: dir, maxBuffer: 1 << 26 });
  if (r.error) throw r.error;
  return { status: r.status, out: r.stdout, err: r.stderr };
}

// The page's module with a folder /w to work in, as the page sets it up.
async function loadModule() {
  const createMorvane = require(path.join(PAGE(), 'morvane.js'));
  const m = await createMorvane({ print: () => {}, printErr: () => {} });
  m.FS.mkdir('/run');
  m.FS.mkdir('/w');
  m.FS.chdir('/w');
  return m;
}

function runWasm(m, args) {
  const list = new m.StringList();
  for (const a of args) list.push_back(a);
  const status = m.run(list);
  list.delete();
  return { status, out: Buffer.from(m.FS.readFile('/run/stdout')), err: Buffer.from(m.FS.readFile('/run/stderr')) };
}

// Runs args in both over `files` (name: bytes), and returns both runs with the files as each
// left them (a name that is gone is null), every file the run made included.
class Both {
  constructor(m) {
    this.m = m;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-web-'));
  }

  run(files, args) {
    const names = new Set(Object.keys(files));
    for (const [name, bytes] of Object.entries(files)) {
      fs.writeFileSync(path.join(this.dir, name), bytes);
      // A copy of its own: the module's file system keeps a view onto a Buffer it is given.
      this.m.FS.writeFile(`/w/${name}`, new Uint8Array(bytes));
    }
    const native = runNative(this.dir, args);
    const wasm = runWasm(this.m, args);
    for (const name of fs.readdirSync(this.dir)) names.add(name);
    for (const name of this.m.FS.readdir('/w')) if (name !== '.' && name !== '..') names.add(name);
    native.files = {};
    wasm.files = {};
    for (const name of names) {
      const p = path.join(this.dir, name);
      native.files[name] = fs.existsSync(p) ? fs.readFileSync(p) : null;
      wasm.files[name] = this.m.FS.analyzePath(`/w/${name}`).exists ? Buffer.from(this.m.FS.readFile(`/w/${name}`)) : null;
      if (native.files[name]) fs.unlinkSync(p);
      if (wasm.files[name]) this.m.FS.unlink(`/w/${name}`);
    }
    return { native, wasm };
  }

  // The same, and every difference between the two is a failure naming the command.
  same(files, args, what) {
    const { native, wasm } = this.run(files, args);
    const label = what || args.join(' ');
    assert.equal(wasm.status, native.status, `${label}: exit status`);
    assert.ok(wasm.out.equals(native.out), `${label}: standard output differs\nnative: ${native.out.toString('latin1').slice(0, 400)}\nwasm:   ${wasm.out.toString('latin1').slice(0, 400)}`);
    assert.equal(wasm.err.toString('latin1'), native.err.toString('latin1'), `${label}: standard error`);
    assert.deepEqual(Object.keys(wasm.files).sort(), Object.keys(native.files).sort(), `${label}: the files`);
    for (const name of Object.keys(native.files)) {
      const a = native.files[name];
      const b = wasm.files[name];
      assert.ok(a === null ? b === null : b !== null && a.equals(b), `${label}: ${name} differs`);
    }
    return native;
  }

  close() { fs.rmSync(this.dir, { recursive: true, force: true }); }
}

// The inputs of the suite: the fuzzers' seeds (made by the same builders), the bundled examples
// and the page's own fixtures.
function fixtures() {
  const corpus = path.join(SOURCE, 'fuzz/corpus');
  const from = (dir, pick) => fs.readdirSync(dir).filter(pick).sort().map((n) => ({ name: n, path: path.join(dir, n) }));
  const disks = [
    ...from(path.join(corpus, 'd88'), () => true).map((f) => ({ ...f, name: `${f.name}.d88` })),
    ...from(FIXTURES(), (n) => n.endsWith('.d88')),
  ];
  const tapes = [
    ...from(path.join(corpus, 't88'), () => true).map((f) => ({ ...f, name: `${f.name}.t88` })),
    ...from(path.join(corpus, 'cmt'), () => true).map((f) => ({ ...f, name: `${f.name}.cmt` })),
    ...from(path.join(SOURCE, 'examples'), (n) => n.startsWith('sample.')),
  ];
  const load = (f) => ({ name: f.name, bytes: fs.readFileSync(f.path) });
  return { disks: disks.map(load), tapes: tapes.map(load) };
}

module.exports = { SOURCE, NATIVE, PAGE, FIXTURES, ARTIFACTS, runNative, loadModule, runWasm, Both, fixtures };
