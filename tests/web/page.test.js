// The page in a real browser (Debian's chromium through playwright-core), opened from a file URL:
// what it shows and what it offers for download are what the native commands print and write on
// the same inputs. Each state is kept as a screenshot in the artifacts folder, and no request may
// leave the page's own files.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { SOURCE, PAGE, FIXTURES, ARTIFACTS, runNative } = require('./support.js');
const { chromium } = require(path.join(SOURCE, 'web/node_modules/playwright-core'));

const PAGE_FILES = ['index.html', 'page.js', 'page.css', 'morvane.js'];
const PAGE_BUDGET = 500 * 1024;

let browser;
test.before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
});
test.after(async () => { await browser.close(); });

const fixture = (name) => fs.readFileSync(path.join(FIXTURES(), name));
const sample = () => fs.readFileSync(path.join(SOURCE, 'examples/sample.t88'));

// A page opened from its file URL; every request it makes is recorded, and the test fails on any
// that is not one of the page's own files (the WebAssembly is inside morvane.js, as a data URL).
async function open(t, viewport = { width: 1000, height: 900 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const own = new Set(PAGE_FILES.map((f) => `file://${path.join(PAGE(), f)}`));
  const strangers = [];
  page.on('request', (r) => {
    const url = r.url();
    if (!own.has(url) && !url.startsWith('data:') && !url.startsWith('blob:')) strangers.push(url);
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(async () => {
    await context.close();
    assert.deepEqual(strangers, [], 'requests beyond the page');
    assert.deepEqual(errors, [], 'errors in the page');
  });
  await page.goto(`file://${path.join(PAGE(), 'index.html')}`);
  await page.waitForSelector('body.ready');
  return page;
}

// A file dropped on a drop zone, as a user drags it from the desktop.
async function drop(page, zone, name, bytes) {
  const transfer = await page.evaluateHandle(({ name, data }) => {
    const raw = atob(data);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], name));
    return dt;
  }, { name, data: Buffer.from(bytes).toString('base64') });
  await page.dispatchEvent(zone, 'drop', { dataTransfer: transfer });
}

async function downloaded(page, selector = '#download') {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(ARTIFACTS(), `${name}.png`), fullPage: true });
}

// The native commands in a folder of their own, over copies of the given files.
function nativeFolder(files, under = os.tmpdir()) {
  const dir = fs.mkdtempSync(path.join(under, 'morvane-page-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  return {
    run: (...args) => {
      const r = runNative(dir, args);
      assert.ok(r.status === 0 || args[0] === 'morvane-ls' || args[0] === 'morvane-list', `${args.join(' ')}: ${r.err}`);
      return r;
    },
    read: (name) => fs.readFileSync(path.join(dir, name)),
    close: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

test('the page\'s files together are under 500 KiB', () => {
  const sizes = PAGE_FILES.map((f) => fs.statSync(path.join(PAGE(), f)).size);
  const total = sizes.reduce((a, b) => a + b, 0);
  console.log(`# page files: ${PAGE_FILES.map((f, i) => `${f} ${sizes[i]}`).join(', ')}; together ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
  assert.ok(total < PAGE_BUDGET, `${total} bytes`);
});

test('the sample tape dropped with a blank disk is copied as morvane copies it', async (t) => {
  const native = nativeFolder({ 'sample.t88': sample() });
  t.after(native.close);
  native.run('morvane-format', '--2d', 'blank.d88');
  const blank = native.read('blank.d88');
  const page = await open(t);
  await drop(page, '#tape-drop', 'sample.t88', sample());
  await drop(page, '#disk-drop', 'blank.d88', blank);
  await page.waitForSelector('text=Working copy: blank.new.d88.');
  await shot(page, 'copy-1-dropped');
  await page.click('#copy');
  await page.waitForSelector('#console:not([hidden])');
  await shot(page, 'copy-2-copied');
  const console = native.run('morvane', 'sample.t88', 'blank.d88');
  assert.equal(await page.textContent('#console-text'), new TextDecoder('shift_jis').decode(console.out));
  const result = await downloaded(page);
  assert.equal(result.name, 'blank.new.d88');
  assert.equal(await page.textContent('#download'), 'Download blank.new.d88');
  assert.ok(result.bytes.equals(native.read('blank.d88')), 'the downloaded disk is the one morvane writes');
  assert.ok(!result.bytes.equals(blank), 'the copy changed the disk');
});

test('a program listed as morvane-list lists it, in each of its kinds and either dialect', async (t) => {
  // The page runs the commands on its working copy, under the name it shows.
  const native = nativeFolder({ 'files.new.d88': fixture('files.d88') });
  t.after(native.close);
  const page = await open(t);
  await drop(page, '#disk-drop', 'files.d88', fixture('files.d88'));
  for (const name of ['HELLO', 'MEMO', 'PC8001']) {
    await page.click(`button[aria-label="List ${name}"]`);
    await page.waitForSelector('#listing:not([hidden])');
    // The dialect chosen lists the program shown again.
    for (const dialect of ['', 'n88', 'n', '']) {
      await page.selectOption('#dialect', dialect);
      const listed = native.run('morvane-list', ...(dialect ? ['--dialect', dialect] : []), 'files.new.d88', name);
      assert.equal(await page.textContent('#listing-text'), listed.out.toString(), `${name} ${dialect}`);
      assert.equal(await page.textContent('#listing-note'), listed.err.toString().trim(), `${name} ${dialect}`);
      await shot(page, `list-${name}${dialect ? `-${dialect}` : ''}`);
    }
  }
});

test('put, rename and remove leave the disk the native commands leave', async (t) => {
  const native = nativeFolder({ 'files.d88': fixture('files.d88'), 'hello.bas': fixture('hello.bas') });
  t.after(native.close);
  const page = await open(t);
  await drop(page, '#disk-drop', 'files.d88', fixture('files.d88'));

  await page.setInputFiles('#put-file', path.join(FIXTURES(), 'hello.bas'));
  await page.fill('#put-name', 'NEW');
  await page.click('#put-form button[type=submit]');
  await page.waitForSelector('button[aria-label="List NEW"]');
  native.run('morvane-put', 'files.d88', 'hello.bas', 'NEW');
  await shot(page, 'files-1-put');

  // By the keyboard alone: to the button, Enter, the new name, Enter.
  await page.focus('button[aria-label="Rename MEMO"]');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('NOTE.TXT');
  await page.keyboard.press('Enter');
  await page.waitForSelector('button[aria-label="List NOTE.TXT"]');
  native.run('morvane-ren', 'files.d88', 'MEMO', 'NOTE.TXT');
  await shot(page, 'files-2-renamed');

  await page.click('button[aria-label="Remove HELLO"]');
  await page.waitForSelector('button[aria-label="List HELLO"]', { state: 'detached' });
  native.run('morvane-rm', 'files.d88', 'HELLO');
  await shot(page, 'files-3-removed');

  const result = await downloaded(page);
  assert.equal(result.name, 'files.new.d88');
  assert.ok(result.bytes.equals(native.read('files.d88')), 'the downloaded disk is the one the native commands leave');
});

test('a file taken off the disk is the one morvane-get writes', async (t) => {
  const native = nativeFolder({ 'files.d88': fixture('files.d88') });
  t.after(native.close);
  const page = await open(t);
  await drop(page, '#disk-drop', 'files.d88', fixture('files.d88'));
  native.run('morvane-get', 'files.d88', 'HELLO', 'hello.out');
  // Twice: the page's module reuses the name it writes the file to.
  for (let i = 0; i < 2; i++) {
    const got = await downloaded(page, 'button[aria-label="Download HELLO"]');
    assert.equal(got.name, 'HELLO');
    assert.ok(got.bytes.equals(native.read('hello.out')));
  }
});

test('a blank disk made in the page is the one morvane-format makes', async (t) => {
  const native = nativeFolder({});
  t.after(native.close);
  const page = await open(t);
  for (const kind of ['2d', '2hd']) {
    await page.click(`#blank-${kind}`);
    await page.waitForSelector(`text=New disk: blank-${kind}.d88.`);
    const made = await downloaded(page);
    native.run('morvane-format', `--${kind}`, `blank-${kind}.d88`);
    assert.equal(made.name, `blank-${kind}.d88`);
    assert.ok(made.bytes.equals(native.read(`blank-${kind}.d88`)), kind);
  }
  await shot(page, 'blank-2hd');
});

test('a damaged disk shows its problems and, on its map, where they lie', async (t) => {
  const native = nativeFolder({ 'damaged.d88': fixture('damaged.d88') });
  t.after(native.close);
  const page = await open(t);
  await drop(page, '#disk-drop', 'damaged.d88', fixture('damaged.d88'));
  await page.waitForSelector('ul.problems');
  const listed = JSON.parse(native.run('morvane-ls', '--json', 'damaged.d88').out.toString());
  const shown = await page.$$eval('ul.problems li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(shown, listed.disks[0].problems.map((p) => p.message));
  const cells = await page.$$eval('#map .cell', (all) => all.map((c) => c.className));
  assert.equal(cells.length, 160);
  assert.match(cells[2], /cross_linked/);
  assert.match(cells[9], /lost/);
  assert.match(cells[10], /lost/);
  assert.match(cells[1], /file/);
  assert.match(cells[3], /free/);
  assert.ok(await page.isHidden('#put-form'), 'no put is offered on a disk the commands refuse');
  assert.ok(await page.isDisabled('button[aria-label="Remove ONE"]'));
  await shot(page, 'damaged');
});

test('each disk of a file of several is shown', async (t) => {
  const page = await open(t);
  await drop(page, '#disk-drop', 'two.d88', fixture('two.d88'));
  await page.waitForSelector('button[aria-label="List FIRST"]');
  await page.click('#disk-choice button:nth-child(2)');
  await page.waitForSelector('button[aria-label="List SECOND"]');
  assert.equal(await page.getAttribute('#disk-choice button:nth-child(2)', 'aria-pressed'), 'true');
  assert.equal(await page.$$eval('#map .cell', (all) => all.length), 154);
  await shot(page, 'two-disks');
});

test('on a phone-sized screen nothing runs off the side', async (t) => {
  const page = await open(t, { width: 390, height: 844 });
  await drop(page, '#tape-drop', 'sample.t88', sample());
  await drop(page, '#disk-drop', 'files.d88', fixture('files.d88'));
  await page.click('#copy');
  await page.click('button[aria-label="List HELLO"]');
  const width = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(width[0] <= width[1], `the page is ${width[0]} pixels wide on a ${width[1]}-pixel screen`);
  await shot(page, 'phone');
});

test('a full-disk copy: 150 programs onto a blank 2HD disk, timed against the native run', async (t) => {
  // The native run in memory where it can be (tmpfs), as the page's is: its barriers (fdatasync)
  // then cost what they cost on no medium, and the figures compare the work alone.
  const memory = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const native = nativeFolder({ 'full.t88': fixture('full.t88') }, memory);
  t.after(native.close);
  const page = await open(t);
  await drop(page, '#tape-drop', 'full.t88', fixture('full.t88'));
  const RUNS = 5;
  const pageTimes = [];
  for (let i = 0; i < RUNS; i++) {
    await page.click('#blank-2hd');
    await page.waitForSelector('text=New disk: blank-2hd.d88.');
    await page.click('#copy');
    await page.waitForSelector('text=/150 files/');
    // The page times the run of morvane itself, as the native run is timed.
    pageTimes.push(Number(await page.getAttribute('#console-text', 'data-ms')));
  }
  const nativeTimes = [];
  for (let i = 0; i < RUNS; i++) {
    native.run('morvane-format', '--2hd', `blank-${i}.d88`);
    const start = process.hrtime.bigint();
    native.run('morvane', 'full.t88', `blank-${i}.d88`);
    nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const made = await downloaded(page);
  assert.ok(made.bytes.equals(native.read('blank-0.d88')), 'the page fills the disk as morvane does');
  assert.match(await page.textContent('#disk-summary'), /150 files/);
  await shot(page, 'full-disk');
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const p = median(pageTimes);
  const n = median(nativeTimes);
  console.log(`# full-disk copy (150 programs onto 2HD), median of ${RUNS}: page ${p.toFixed(1)} ms ` +
    `(the run of morvane in the page), native morvane ${n.toFixed(1)} ms (the process, in ${memory}); ${(p / n).toFixed(2)}x`);
});
