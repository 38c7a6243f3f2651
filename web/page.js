// The page: the toolset's own commands, compiled into morvane.js, run over files held in memory.
// The page decides nothing about disks and tapes; it shows what the commands print and passes
// on what the user asks for.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const WORK = '/w';  // the commands run here, so that they print the names the user sees
  const state = {
    module: null,
    disk: null,   // {name, work, changed}: the opened file's name, its working copy's name
    diskNumber: 1,
    listing: null,  // the morvane-ls document of the working copy
    listed: null,   // the file whose listing is shown
    tape: null,   // {name}
    renaming: null,
  };

  // ---- the commands ----------------------------------------------------------------------------

  // Runs one command, as the shell would: its exit status, its standard output as bytes and its
  // standard error as text.
  function run(...args) {
    const m = state.module;
    const list = new m.StringList();
    for (const a of args) list.push_back(String(a));
    const status = m.run(list);
    list.delete();
    return {
      status,
      out: m.FS.readFile('/run/stdout'),
      err: new TextDecoder().decode(m.FS.readFile('/run/stderr')).trim(),
    };
  }
  const utf8 = (bytes) => new TextDecoder().decode(bytes);
  const diskOption = () => ['--disk', String(state.diskNumber)];

  function writeFile(name, bytes) { state.module.FS.writeFile(`${WORK}/${name}`, bytes); }
  function readFile(name) { return state.module.FS.readFile(`${WORK}/${name}`); }
  function removeFile(name) {
    try { state.module.FS.unlink(`${WORK}/${name}`); } catch (e) { /* not there */ }
  }

  // ---- status and downloads ----------------------------------------------------------------------

  function say(text, bad) {
    const s = $('status');
    s.textContent = text;
    s.classList.toggle('error', Boolean(bad));
  }

  let downloadUrl = null;
  function offerDownload() {
    const d = state.disk;
    const link = $('download');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([readFile(d.work)], { type: 'application/octet-stream' }));
    link.href = downloadUrl;
    link.download = d.work;
    link.textContent = `Download ${d.work}`;
    $('changed').textContent = d.changed ? '(changed)' : '(as opened)';
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  // The working copy's name: the opened file's stem with ".new" before its extension.
  function workName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${name.slice(0, dot)}.new${name.slice(dot)}` : `${name}.new.d88`;
  }

  // ---- opening files -----------------------------------------------------------------------------

  async function openDisk(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (state.disk) removeFile(state.disk.work);
    const work = workName(file.name);
    if (state.tape && state.tape.name === work) { say(`A disk cannot be named as the tape ${work}.`, true); return; }
    writeFile(work, bytes);
    state.disk = { name: file.name, work, changed: false };
    state.diskNumber = 1;
    say(`Opened ${file.name}; changes go to ${work}.`);
    showDisk();
  }

  function makeBlank(option, label) {
    if (state.disk) removeFile(state.disk.work);
    const work = `blank-${label}.d88`;
    removeFile(work);
    const r = run('morvane-format', option, work);
    if (r.status !== 0) { say(r.err, true); return; }
    state.disk = { name: null, work, changed: true };
    state.diskNumber = 1;
    say(utf8(r.out).trim());
    showDisk();
  }

  async function openTape(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (state.disk && state.disk.work === file.name) { say(`A tape cannot be named as the disk ${file.name}.`, true); return; }
    if (state.tape) removeFile(state.tape.name);
    writeFile(file.name, bytes);
    state.tape = { name: file.name };
    say(`Opened the tape ${file.name}.`);
    showTape();
  }

  // ---- the disk ----------------------------------------------------------------------------------

  function clusterText(clusters) {
    const parts = [];
    for (let i = 0; i < clusters.length;) {
      let j = i;
      while (j + 1 < clusters.length && clusters[j + 1] === clusters[j] + 1) j++;
      parts.push(j > i ? `${clusters[i]}-${clusters[j]}` : `${clusters[i]}`);
      i = j + 1;
    }
    return parts.join(',');
  }

  function kindText(f) {
    if (f.tokenised) return f.dialect === 'n' ? 'N-BASIC, tokenised' : 'BASIC, tokenised';
    if (f.machine_code) return 'machine code';
    return 'BASIC, text';
  }

  // Each cell names its column, for the narrow screen where a row is shown as a card.
  function label(row) {
    const heads = row.closest('table').tHead.rows[0].cells;
    for (let i = 0; i < row.cells.length; i++) if (i > 0 && heads[i] && !row.cells[i].classList.contains('actions')) row.cells[i].dataset.label = heads[i].textContent;
  }

  function button(text, label, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', action);
    return b;
  }

  function showDisk() {
    const d = state.disk;
    $('disk').hidden = false;
    $('disk-names').textContent = d.name ? `Opened: ${d.name}. Working copy: ${d.work}.` : `New disk: ${d.work}.`;
    offerDownload();
    const r = run('morvane-ls', '--json', d.work);
    let doc;
    try { doc = JSON.parse(utf8(r.out)); } catch (e) { doc = null; }
    state.listing = doc;
    const error = $('disk-error');
    const choice = $('disk-choice');
    choice.replaceChildren();
    if (!doc || doc.error) {
      error.hidden = false;
      error.textContent = doc ? doc.error : r.err;
      for (const id of ['files', 'map-figure', 'put-form']) $(id).hidden = true;
      $('disk-summary').textContent = '';
      $('problems').replaceChildren();
      return;
    }
    if (doc.disk_count > 1) {
      for (let n = 1; n <= doc.disk_count; n++) {
        const b = button(`Disk ${n}`, `Disk ${n} of ${doc.disk_count}`, () => { state.diskNumber = n; showDisk(); });
        b.setAttribute('aria-pressed', String(n === state.diskNumber));
        choice.append(b);
      }
    }
    showOneDisk(doc.disks[state.diskNumber - 1], doc.disk_count);
  }

  function showOneDisk(disk, count) {
    const error = $('disk-error');
    error.hidden = !disk.error;
    error.textContent = disk.error || '';
    const parts = [];
    if (count > 1) parts.push(`Disk ${disk.disk} of ${count}.`);
    if (disk.media) parts.push(`${disk.media} BASIC disk${disk.disk_name ? ` “${disk.disk_name}”` : ''}.`);
    if (disk.free_bytes !== null) parts.push(`${disk.files.length} file${disk.files.length === 1 ? '' : 's'}, ${disk.free_bytes} bytes free (${disk.free_clusters} clusters).`);
    if (disk.write_protected) parts.push('Write-protected.');
    if (disk.refusal) parts.push(`The commands that write refuse it (${disk.refusal.replace(/_/g, ' ')}).`);
    $('disk-summary').textContent = parts.join(' ');
    $('put-form').hidden = Boolean(disk.refusal);

    const body = $('files').tBodies[0];
    body.replaceChildren();
    $('files').hidden = !disk.directory_listed;
    for (const f of disk.files) {
      const row = body.insertRow();
      row.dataset.index = f.index;
      row.insertCell().textContent = f.display_name;
      row.insertCell().textContent = kindText(f) + (f.after_end ? ' (behind the end mark)' : '');
      const size = row.insertCell();
      size.className = 'num';
      size.textContent = f.bytes;
      row.insertCell().textContent = clusterText(f.clusters);
      const actions = row.insertCell();
      actions.className = 'actions';
      actions.append(
        button('List', `List ${f.display_name}`, () => listProgram(f)),
        button('Get', `Download ${f.display_name}`, () => getFile(f)),
        button('Rename', `Rename ${f.display_name}`, () => startRename(f)),
        button('Remove', `Remove ${f.display_name}`, () => removeOnDisk(f)),
      );
      for (const b of actions.querySelectorAll('button')) {
        b.addEventListener('focus', () => highlight(f.index));
        b.addEventListener('mouseenter', () => highlight(f.index));
      }
      label(row);
      if (disk.refusal) for (const b of actions.querySelectorAll('button')) if (b.textContent === 'Rename' || b.textContent === 'Remove') b.disabled = true;
    }

    const problems = $('problems');
    problems.replaceChildren();
    if (disk.problems.length) {
      const h = document.createElement('h3');
      h.textContent = `Problems (${disk.problems.length})`;
      const list = document.createElement('ul');
      list.className = 'problems';
      for (const p of disk.problems) {
        const li = document.createElement('li');
        li.textContent = p.message;
        li.dataset.kind = p.kind;
        list.append(li);
      }
      problems.append(h, list);
    } else if (!disk.error) {
      const p = document.createElement('p');
      p.className = 'ok';
      p.textContent = 'The checks found no problem.';
      problems.append(p);
    }
    showMap(disk);
  }

  function showMap(disk) {
    const figure = $('map-figure');
    const map = state.module.clusterMap(`${WORK}/${state.disk.work}`, disk.disk);
    figure.hidden = !map;
    if (!map) return;
    const names = new Map(disk.files.map((f) => [f.index, f.display_name]));
    const order = new Map(disk.files.map((f, i) => [f.index, i]));
    const grid = $('map');
    grid.replaceChildren();
    const counts = {};
    map.uses.forEach((use, c) => {
      const cell = document.createElement('span');
      const file = map.files[c];
      counts[use] = (counts[use] || 0) + 1;
      cell.className = `cell ${use}` + (use === 'file' ? ` file-${order.get(file) % 8}` : '');
      if (file >= 0) cell.dataset.file = file;
      cell.title = `cluster ${c}: ` + (file >= 0 ? `${names.get(file) || 'a hidden entry'}${use === 'cross_linked' ? ', and another file' : ''}` : use.replace('_', '-'));
      grid.append(cell);
    });
    grid.setAttribute('aria-label', `${map.uses.length} clusters: ` +
      Object.entries(counts).map(([use, n]) => `${n} ${use.replace('_', '-')}`).join(', '));
  }

  function highlight(index) {
    for (const cell of $('map').children) cell.classList.toggle('lit', cell.dataset.file === String(index));
  }

  // After a command that writes: the disk shown afresh, the download offered again.
  function written(r, done) {
    if (r.status === 0) {
      state.disk.changed = true;
      say(done);
    } else {
      say(r.err || 'The command failed.', true);
    }
    showDisk();
  }

  function listProgram(f) {
    state.listed = f;
    const dialect = $('dialect').value ? ['--dialect', $('dialect').value] : [];
    const r = run('morvane-list', ...diskOption(), ...dialect, state.disk.work, f.display_name);
    $('listing').hidden = false;
    $('listing-title').textContent = `Listing of ${f.display_name}`;
    $('listing-text').textContent = utf8(r.out);
    // A listing that went well may still say something (the dialect it took); a failed one why.
    const note = $('listing-note');
    note.hidden = r.status !== 0 || !r.err;
    note.textContent = r.err;
    const error = $('listing-error');
    error.hidden = r.status === 0;
    error.textContent = r.err;
    $('listing').scrollIntoView({ block: 'nearest' });
  }

  function getFile(f) {
    const out = '.get';
    removeFile(out);
    const r = run('morvane-get', ...diskOption(), state.disk.work, f.display_name, out);
    if (r.status !== 0) { say(r.err, true); return; }
    download(f.display_name, readFile(out));
    removeFile(out);
    say(`${f.display_name} taken off the disk.`);
  }

  function removeOnDisk(f) {
    written(run('morvane-rm', ...diskOption(), state.disk.work, f.display_name), `${f.display_name} removed from ${state.disk.work}.`);
  }

  function startRename(f) {
    state.renaming = f;
    $('rename-from').textContent = f.display_name;
    $('rename-form').hidden = false;
    $('rename-to').value = f.display_name;
    $('rename-to').focus();
    $('rename-to').select();
  }

  function endRename() {
    $('rename-form').hidden = true;
    state.renaming = null;
  }

  async function putFile() {
    const file = $('put-file').files[0];
    if (!file) { say('Choose a file to put on the disk.', true); return; }
    if (file.name === state.disk.work || (state.tape && file.name === state.tape.name)) {
      say(`Rename ${file.name} first: the disk or the tape here has that name.`, true);
      return;
    }
    writeFile(file.name, new Uint8Array(await file.arrayBuffer()));
    const args = ['morvane-put', ...diskOption()];
    if ($('put-kind').value) args.push($('put-kind').value);
    if ($('put-force').checked) args.push('--force');
    args.push(state.disk.work, file.name);
    if ($('put-name').value.trim()) args.push($('put-name').value.trim());
    const r = run(...args);
    removeFile(file.name);
    written(r, `${file.name} stored on ${state.disk.work}.`);
  }

  // ---- the tape ----------------------------------------------------------------------------------

  function showTape() {
    $('tape').hidden = false;
    const r = run('morvane-tape', '--json', state.tape.name);
    let doc;
    try { doc = JSON.parse(utf8(r.out)); } catch (e) { doc = null; }
    const body = $('tape-files').tBodies[0];
    body.replaceChildren();
    if (!doc) { $('tape-summary').textContent = r.err; return; }
    const basic = doc.files.filter((f) => f.kind === 'basic').length;
    $('tape-summary').textContent = `${state.tape.name}: ${doc.format === 't88' ? 'T88 tape image' : 'raw CMT stream'}, ` +
      `${basic} BASIC program${basic === 1 ? '' : 's'}.` + (r.status !== 0 && r.err ? ` ${r.err}` : '');
    for (const f of doc.files) {
      const row = body.insertRow();
      row.insertCell().textContent = f.kind;
      row.insertCell().textContent = f.name === undefined ? '–' : f.name;
      const size = row.insertCell();
      size.className = 'num';
      size.textContent = f.size === undefined ? '–' : f.size;
      let what = f.outcome ? f.outcome.replace(/_/g, ' ') : '';
      if (f.disk_name) what += ` as ${f.disk_name}`;
      if (f.kind === 'version') what = `T88 version ${f.major}.${f.minor}`;
      row.insertCell().textContent = what;
      label(row);
    }
  }

  function copyTape() {
    if (!state.disk) { say('Open a disk, or make a blank one, to copy the tape onto.', true); return; }
    const start = performance.now();
    const r = run('morvane', state.tape.name, state.disk.work);
    const ms = performance.now() - start;
    $('console').hidden = false;
    $('console-title').textContent = `morvane, ${ms < 10 ? ms.toFixed(1) : Math.round(ms)} ms`;
    $('console-text').dataset.ms = ms;
    $('console-text').textContent = new TextDecoder('shift_jis').decode(r.out);
    written(r, `morvane ran: see its lines below. ${state.disk.work} holds the result.`);
    $('console').scrollIntoView({ block: 'nearest' });
  }

  // ---- wiring ------------------------------------------------------------------------------------

  function byName(file) { return /\.(t88|cmt)$/i.test(file.name) ? 'tape' : 'disk'; }

  function take(files, kind) {
    for (const file of files) {
      const k = kind || byName(file);
      if (k === 'tape') openTape(file); else openDisk(file);
    }
  }

  function wire() {
    $('disk-input').addEventListener('change', (e) => take(e.target.files, 'disk'));
    $('tape-input').addEventListener('change', (e) => take(e.target.files, 'tape'));
    $('blank-2d').addEventListener('click', () => makeBlank('--2d', '2d'));
    $('blank-2hd').addEventListener('click', () => makeBlank('--2hd', '2hd'));
    $('copy').addEventListener('click', copyTape);
    $('dialect').addEventListener('change', () => { if (state.listed) listProgram(state.listed); });
    $('put-form').addEventListener('submit', (e) => { e.preventDefault(); putFile(); });
    $('rename-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const f = state.renaming;
      const to = $('rename-to').value.trim();
      endRename();
      written(run('morvane-ren', ...diskOption(), state.disk.work, f.display_name, to), `${f.display_name} renamed ${to}.`);
    });
    $('rename-cancel').addEventListener('click', endRename);
    $('rename-form').addEventListener('keydown', (e) => { if (e.key === 'Escape') endRename(); });
    // A file dropped on a zone is of that zone's kind; one dropped elsewhere goes by its extension.
    document.addEventListener('dragover', (e) => { e.preventDefault(); });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      const zone = e.target.closest && e.target.closest('.drop');
      take(e.dataTransfer.files, zone ? zone.dataset.kind : null);
    });
    for (const zone of document.querySelectorAll('.drop')) {
      zone.addEventListener('dragenter', () => zone.classList.add('over'));
      zone.addEventListener('dragleave', () => zone.classList.remove('over'));
      zone.addEventListener('drop', () => zone.classList.remove('over'));
    }
  }

  wire();
  createMorvane().then((m) => {
    state.module = m;
    m.FS.mkdir('/run');
    m.FS.mkdir(WORK);
    m.FS.chdir(WORK);
    document.body.classList.add('ready');
    say('Ready: open a disk image or a tape image, or make a blank disk.');
  }, (e) => say(`The toolset did not load: ${e}`, true));
})();
