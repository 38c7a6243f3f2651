// The page's WebAssembly module against the native executables, byte for byte: the same command
// over the same files prints the same bytes, exits the same way and leaves the same files, on
// every fixture of the suite and on thousands of disks and tapes mutated from them.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { ARTIFACTS, loadModule, Both, fixtures, FIXTURES } = require('./support.js');

const MUTATIONS = Number(process.env.MORVANE_MUTATIONS || 2000);

let both;
let inputs;
test.before(async () => {
  both = new Both(await loadModule());
  inputs = fixtures();
});
test.after(() => both.close());

const blank = (option) => both.same({}, ['morvane-format', option, 'blank.d88']).files['blank.d88'];
const fixture = (name) => fs.readFileSync(path.join(FIXTURES(), name));

test('a blank disk of each kind', () => {
  for (const option of ['--2d', '--2hd']) blank(option);
  both.same({ 'taken.d88': Buffer.from('x') }, ['morvane-format', '--2d', 'taken.d88']);
});

test('every disk listed and checked, each of its files listed and taken off', () => {
  for (const disk of inputs.disks) {
    const listed = both.same({ [disk.name]: disk.bytes }, ['morvane-ls', '--json', disk.name]);
    both.same({ [disk.name]: disk.bytes }, ['morvane-ls', disk.name]);
    const doc = JSON.parse(listed.out.toString());
    for (const d of doc.disks) {
      for (const f of d.files) {
        const at = ['--disk', String(d.disk), disk.name, f.display_name];
        for (const dialect of [[], ['--dialect', 'n'], ['--dialect', 'n88']]) both.same({ [disk.name]: disk.bytes }, ['morvane-list', ...dialect, ...at]);
        both.same({ [disk.name]: disk.bytes }, ['morvane-get', ...at, 'out.bin']);
        both.same({ [disk.name]: disk.bytes }, ['morvane-get', '--trim', ...at, 'out.bin']);
      }
    }
  }
});

test('every tape listed, and copied onto every disk', () => {
  for (const tape of inputs.tapes) {
    both.same({ [tape.name]: tape.bytes }, ['morvane-tape', '--json', tape.name]);
    both.same({ [tape.name]: tape.bytes }, ['morvane-tape', tape.name]);
    for (const disk of inputs.disks) both.same({ [tape.name]: tape.bytes, [disk.name]: disk.bytes }, ['morvane', tape.name, disk.name]);
  }
});

test('put, remove and rename on every disk', () => {
  const host = { 'hello.bas': fixture('hello.bas'), 'memo.txt': fixture('memo.txt') };
  const cases = [
    ['morvane-put', 'D', 'hello.bas'],
    ['morvane-put', 'D', 'memo.txt', 'MEMO.TXT'],
    ['morvane-put', '--tokenised', 'D', 'memo.txt', 'RAW'],
    ['morvane-put', '--machine', '0xC000', 'D', 'hello.bas', 'CODE'],
    ['morvane-put', '--force', 'D', 'hello.bas', 'HELLO'],
    ['morvane-put', 'D', 'hello.bas', 'BAD:NAME'],
    ['morvane-rm', 'D', 'HELLO'],
    ['morvane-rm', 'D', 'HELLO', 'NOSUCH'],
    ['morvane-ren', 'D', 'HELLO', 'HI.BAS'],
    ['morvane-ren', 'D', 'HELLO', 'MEMO'],
  ];
  for (const disk of inputs.disks) {
    for (const c of cases) both.same({ ...host, [disk.name]: disk.bytes }, c.map((a) => (a === 'D' ? disk.name : a)));
    both.same({ [disk.name]: disk.bytes }, ['morvane-rm', '--disk', '2', disk.name, 'SECOND']);
  }
});

// ---- mutated inputs ------------------------------------------------------------------------------

// A small seeded generator (xorshift32), so that a failing case can be made again from its number.
function generator(seed) {
  let x = seed >>> 0 || 1;
  const next = () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x;
  };
  return { below: (n) => next() % n, byte: () => next() & 0xff };
}

// A few changes of the kinds that damage such files: bytes overwritten (most often where the
// structure lies: the header, the track table, the directory track), a cut, a piece repeated.
function mutate(bytes, rng, hot) {
  const out = Buffer.from(bytes);
  let result = out;
  const changes = 1 + rng.below(4);
  for (let i = 0; i < changes; i++) {
    const kind = rng.below(10);
    if (kind < 7 && result.length > 0) {
      const region = hot.length && rng.below(3) > 0 ? hot[rng.below(hot.length)] : [0, result.length];
      const at = region[0] + rng.below(Math.max(1, Math.min(region[1], result.length) - region[0]));
      if (at < result.length) result[at] = rng.below(4) === 0 ? [0x00, 0xff, 0xfe, 0xc1, 0x1a, 0xd3][rng.below(6)] : rng.byte();
    } else if (kind < 9) {
      result = result.subarray(0, rng.below(result.length + 1));
    } else if (result.length > 0) {
      const from = rng.below(result.length);
      const piece = result.subarray(from, from + 1 + rng.below(300));
      const at = rng.below(result.length);
      result = Buffer.concat([result.subarray(0, at), piece, result.subarray(at)]);
    }
  }
  return Buffer.from(result);
}

// Where a disk's structure lies: the D88 header and track table, and the directory track of a 2D
// disk (cylinder 18 head 1) and of a 2HD disk (cylinder 35 head 0).
function diskRegions(bytes) {
  const regions = [[0, 0x2b0]];
  const track = (n) => bytes.length >= 0x20 + 4 * n + 4 ? bytes.readUInt32LE(0x20 + 4 * n) : 0;
  for (const t of [37, 70]) {
    const start = track(t);
    if (start > 0 && start < bytes.length) regions.push([start, Math.min(bytes.length, start + 26 * (16 + 256))]);
  }
  return regions;
}

function keep(kind, n, files) {
  const dir = path.join(ARTIFACTS(), 'mutated');
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, `${kind}-${n}-${name}`), bytes);
  return dir;
}

function sameOrKeep(kind, n, files, args) {
  try {
    return both.same(files, args, `${kind} ${n}: ${args.join(' ')}`);
  } catch (e) {
    e.message += `\n(the inputs are kept in ${keep(kind, n, files)})`;
    throw e;
  }
}

test(`${MUTATIONS} mutated disks: listed, and a tape copied onto each`, () => {
  const rng = generator(0x5eed0001);
  const sample = inputs.tapes.find((t) => t.name === 'sample.t88');
  const disks = inputs.disks.filter((d) => d.bytes.length < 2 << 20);
  let written = 0;
  for (let n = 0; n < MUTATIONS; n++) {
    const base = disks[n % disks.length];
    const bytes = mutate(base.bytes, rng, diskRegions(base.bytes));
    sameOrKeep('disk', n, { 'm.d88': bytes }, ['morvane-ls', '--json', 'm.d88']);
    const copied = sameOrKeep('disk', n, { 'sample.t88': sample.bytes, 'm.d88': bytes }, ['morvane', 'sample.t88', 'm.d88']);
    if (!copied.files['m.d88'].equals(bytes)) written++;
  }
  console.log(`# ${MUTATIONS} mutated disks, each listed and copied onto by morvane, alike in both; ${written} of them written`);
});

test(`${MUTATIONS} mutated tapes: listed, and copied onto a blank disk`, () => {
  const rng = generator(0x5eed0002);
  const disk = blank('--2d');
  const tapes = inputs.tapes.filter((t) => t.bytes.length < 1 << 20);
  let stored = 0;
  for (let n = 0; n < MUTATIONS; n++) {
    const base = tapes[n % tapes.length];
    const bytes = mutate(base.bytes, rng, [[0, Math.min(base.bytes.length, 512)]]);
    const name = base.name.endsWith('.cmt') ? 'm.cmt' : 'm.t88';
    sameOrKeep('tape', n, { [name]: bytes }, ['morvane-tape', '--json', name]);
    const copied = sameOrKeep('tape', n, { [name]: bytes, 'd.d88': disk }, ['morvane', name, 'd.d88']);
    if (!copied.files['d.d88'].equals(disk)) stored++;
  }
  console.log(`# ${MUTATIONS} mutated tapes, each listed and copied by morvane, alike in both; programs stored from ${stored} of them`);
});
