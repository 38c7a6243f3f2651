// The page's way of running the commands: the disk and the tape held as bytes (the module's
// PageFiles), never in its file system, against the native executables over the same files: the
// same bytes printed, the same exit, the same disk left, on every fixture of the suite.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { loadModule, runNative, fixtures, FIXTURES } = require('./support.js');

let m;
let held;
let dir;
let inputs;
test.before(async () => {
  m = await loadModule();
  held = new m.PageFiles();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-page-files-'));
  inputs = fixtures();
});
test.after(() => {
  held.delete();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Runs args natively over `files` (name: bytes) and in the module with the files held by the page,
// `host` files (those morvane-put reads) in its file system; every difference fails. Returns the
// native run.
function same(files, args, host = {}) {
  const label = args.join(' ');
  for (const [name, bytes] of Object.entries({ ...files, ...host })) fs.writeFileSync(path.join(dir, name), bytes);
  for (const [name, bytes] of Object.entries(files)) held.put(name, new Uint8Array(bytes));
  for (const [name, bytes] of Object.entries(host)) m.FS.writeFile(`/w/${name}`, new Uint8Array(bytes));
  const native = runNative(dir, args);
  const list = new m.StringList();
  for (const a of args) list.push_back(a);
  const status = m.run(list, held);
  list.delete();
  const out = Buffer.from(m.FS.readFile('/run/stdout'));
  const err = Buffer.from(m.FS.readFile('/run/stderr'));
  assert.equal(status, native.status, `${label}: exit status`);
  assert.ok(out.equals(native.out), `${label}: standard output differs\nnative: ${native.out.toString('latin1').slice(0, 400)}\npage:   ${out.toString('latin1').slice(0, 400)}`);
  assert.equal(err.toString('latin1'), native.err.toString('latin1'), `${label}: standard error`);
  for (const name of Object.keys(files)) {
    assert.ok(Buffer.from(held.bytes(name)).equals(fs.readFileSync(path.join(dir, name))), `${label}: ${name} differs`);
    held.remove(name);
  }
  for (const name of fs.readdirSync(dir)) fs.unlinkSync(path.join(dir, name));
  for (const name of m.FS.readdir('/w')) if (name !== '.' && name !== '..') m.FS.unlink(`/w/${name}`);
  return native;
}

test('every disk listed, each of its files listed, and its files removed and renamed', () => {
  for (const disk of inputs.disks) {
    const d = { [disk.name]: disk.bytes };
    const doc = JSON.parse(same(d, ['morvane-ls', '--json', disk.name]).out.toString());
    same(d, ['morvane-ls', disk.name]);
    for (const one of doc.disks) {
      for (const f of one.files) {
        const at = ['--disk', String(one.disk), disk.name, f.display_name];
        for (const dialect of [[], ['--dialect', 'n']]) same(d, ['morvane-list', ...dialect, ...at]);
        same(d, ['morvane-rm', ...at]);
        same(d, ['morvane-ren', ...at, 'RENAMED']);
      }
    }
  }
});

test('every tape listed, and copied onto every disk', () => {
  for (const tape of inputs.tapes) {
    same({ [tape.name]: tape.bytes }, ['morvane-tape', '--json', tape.name]);
    same({ [tape.name]: tape.bytes }, ['morvane-tape', tape.name]);
    for (const disk of inputs.disks) same({ [tape.name]: tape.bytes, [disk.name]: disk.bytes }, ['morvane', tape.name, disk.name]);
  }
});

test('a host file put on every disk held by the page', () => {
  const host = { 'hello.bas': fs.readFileSync(path.join(FIXTURES(), 'hello.bas')) };
  for (const disk of inputs.disks) same({ [disk.name]: disk.bytes }, ['morvane-put', disk.name, 'hello.bas'], host);
});

test('a name the page does not hold is looked for in the file system, as natively', () => {
  same({}, ['morvane-ls', '--json', 'none.d88']);
  same({}, ['morvane-list', 'none.d88', 'HELLO']);
  same({}, ['morvane-tape', 'none.t88']);
  same({ 'd.d88': inputs.disks[0].bytes }, ['morvane', 'none.t88', 'd.d88']);
});
