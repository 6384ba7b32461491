// SPDX-License-Identifier: MIT
// The page: takes a D88 file, or several dumps of one disk, hands them to the
// WebAssembly build of pralk's reader and cut, and shows what they say. It reads
// neither the images nor the plan itself: names, lengths, report lines and map
// cells all come from the C++ code.
'use strict';

(function () {
  // The images are held twice while they are read (the files' bytes and the
  // in-memory file system's copy); D88 images of even many disks, and a merge of
  // many dumps of one disk, stay far below this.
  const kMaxImageBytes = 64 * 1024 * 1024;
  const kCutDir = '/cut';

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $('file'), drop: $('drop'), disk: $('disk'), salvage: $('salvage'), disks: $('disks'),
    diskLine: $('disk-line'),
    status: $('status'), error: $('error'),
    merge: $('merge'), dumps: $('dumps'),
    reportSection: $('report-section'), imageNotes: $('image-notes'), layoutLine: $('layout-line'), summary: $('summary'), report: $('report').tBodies[0],
    repairSection: $('repair-section'), repairAccount: $('repair-account'), repair: $('repair'),
    repairNote: $('repair-note'),
    putSection: $('put-section'), putPlan: $('put-plan'), putSaid: $('put-said'), put: $('put'), putNote: $('put-note'),
    mapSection: $('map-section'), legend: $('legend'), map: $('map'),
    filesSection: $('files-section'), zips: [...document.querySelectorAll('button.zip')],
    zipNotes: [...document.querySelectorAll('.zip-note')], files: $('files'),
    skipped: $('skipped'), nothingWritten: $('nothing-written'),
    cutLog: $('cut-log'), timing: $('timing'),
    checkText: document.querySelector('#check-text pre'),
  };

  let pralk = null;          // the WebAssembly module
  let cutSaid = [];          // lines the C++ code printed during the current call
  let cutWarned = [];        // those of them that went to standard error
  // The files given: the images, each {name, source} (its number in the C
  // code) with what its first opening said, the first one first; the run's dumps
  // by name (a capture gives one for each revolution); and the edited files to
  // put back, by name, in a folder of their own, or null.
  let loaded = null;         // {images, dumps, edited, putDir}
  let offered = [];          // {name, data, url} of the files the cut wrote
  let offeredDisk = 0;       // the disk they came from
  let repaired = null;       // {name, data} of a merge's repaired image
  let edited = null;         // {name, data} of the image with the edited files put back
  let busy = false;
  let runs = 0;              // finished runs, for whoever waits on the page
  let cuts = 0;              // cuts made, each in a folder of its own
  let takes = 0;             // drops and choices taken, each in folders of its own
  let takeDirs = [];         // the last one's folders

  function finished() {
    document.body.dataset.runs = String(++runs);
  }

  function text(tag, content, className) {
    const el = document.createElement(tag);
    if (content !== undefined) el.textContent = content;
    if (className) el.className = className;
    return el;
  }

  function showError(message) {
    ui.error.textContent = message;
    ui.error.hidden = false;
    ui.status.textContent = 'Nothing cut.';
  }

  function clearResults() {
    ui.error.hidden = true;
    ui.error.textContent = '';
    ui.reportSection.hidden = true;
    ui.mapSection.hidden = true;
    ui.filesSection.hidden = true;
    ui.diskLine.hidden = true;
    ui.diskLine.replaceChildren();
    // A merge shows its repaired image's place again; nothing else does.
    ui.repairSection.hidden = true;
    ui.repairAccount.textContent = '';
    ui.repairNote.textContent = '';
    ui.repair.disabled = true;
    repaired = null;
    ui.putSection.hidden = true;
    ui.putPlan.textContent = '';
    ui.putSaid.textContent = '';
    ui.putNote.textContent = '';
    ui.put.disabled = true;
    edited = null;
    ui.report.replaceChildren();
    ui.map.replaceChildren();
    ui.legend.replaceChildren();
    ui.files.replaceChildren();
    ui.skipped.replaceChildren();
    ui.skipped.hidden = true;
    ui.nothingWritten.textContent = '';
    ui.nothingWritten.hidden = true;
    for (const f of offered) if (f.url !== null) URL.revokeObjectURL(f.url);
    offered = [];
    ui.timing.textContent = '';
    delete document.body.dataset.ms;
  }

  function mib(bytes) {
    return (bytes / (1024 * 1024)).toFixed(1).replace(/\.0$/, '') + ' MiB';
  }

  // The C functions: numbers in, a number or a string out; ccall only where a
  // string goes in, since it costs more than the call itself.
  function num(name, ...args) {
    return pralk['_' + name](...args);
  }
  function str(name, ...args) {
    return pralk.UTF8ToString(pralk['_' + name](...args));
  }
  function withText(name, ...texts) {
    return pralk.ccall(name, 'number', texts.map(() => 'string'), texts);
  }

  function removeTree(dir) {
    for (const entry of pralk.FS.readdir(dir)) {
      if (entry !== '.' && entry !== '..') pralk.FS.unlink(dir + '/' + entry);
    }
    pralk.FS.rmdir(dir);
  }

  function salvaging() {
    return ui.salvage.checked ? 1 : 0;
  }

  function merging() {
    return loaded.dumps.length > 1;
  }

  // The selected disk of image d: its name, and its media byte, type and
  // write-protect flag as d88info shows them ("0x00 2D[write-protected]").
  function selectedDisk(d, k) {
    return {
      k,
      name: str('pralk_disk_name', d),
      type: '0x' + num('pralk_media_type', d).toString(16).toUpperCase().padStart(2, '0') + ' ' +
        str('pralk_media_name', d) + (num('pralk_write_protected', d) === 1 ? '[write-protected]' : ''),
    };
  }

  // The disks of the first image, each selected once for its name and type.
  function listDisks() {
    const disks = [];
    const count = num('pralk_listed_disks');
    for (let k = 0; k < count; ++k) {
      if (num('pralk_list_disk', k) === 1) disks.push(selectedDisk(-1, k));
    }
    num('pralk_list_end');
    return disks;
  }

  // The disk being read, under the Disk field, for one disk as for many.
  function showDiskLine(disk) {
    ui.diskLine.replaceChildren('Disk ' + disk.k + ' of ' + loaded.images[0].name + ': ',
      text('code', disk.type, 'disk-type'), disk.name ? ', named \u201c' + disk.name + '\u201d' : '');
    ui.diskLine.hidden = false;
  }

  function showDisks(disks, chosen) {
    ui.disks.replaceChildren();
    ui.disks.hidden = disks.length < 2;
    for (const d of disks) {
      const button = text('button', 'disk ' + d.k + (d.name ? ': ' + d.name : '') + ' (' + d.type + ')');
      button.type = 'button';
      button.dataset.disk = String(d.k);
      button.setAttribute('aria-pressed', String(d.k === chosen));
      button.addEventListener('click', () => {
        ui.disk.value = String(d.k);
        run(performance.now());
      });
      const li = text('li');
      li.append(button);
      ui.disks.append(li);
    }
  }

  // The dumps of a merge, each with the digit or letter the map names it by.
  function showDumps() {
    ui.dumps.replaceChildren();
    ui.merge.hidden = !merging();
    if (!merging()) return;
    loaded.dumps.forEach((name, d) => {
      const li = text('li');
      li.dataset.dump = String(d);
      const mark = String.fromCharCode(num('pralk_dump_mark', d));
      li.append(text('span', mark, 'dump-mark ' + dumpClass(mark)), ' ', text('span', name, 'dump-name'));
      // A file's first dump moves the file: a capture's revolutions go together.
      const file = loaded.images.findIndex((image) => image.firstDump === d);
      if (file > 0) {
        // The order the browser gave the files in is not always the one meant:
        // the first dump's copy is the one taken when no copy is clean.
        const button = text('button', 'make first', 'make-first');
        button.type = 'button';
        button.addEventListener('click', () => {
          loaded.images.unshift(...loaded.images.splice(file, 1));
          run(performance.now());
        });
        li.append(' ', button);
      }
      ui.dumps.append(li);
    });
  }

  // The plan's files, from the C++ plan: name and length, in cut order.
  function planFiles() {
    const files = [];
    const count = num('pralk_file_count');
    for (let i = 0; i < count; ++i) {
      files.push({
        name: str('pralk_file_name', i),
        length: num('pralk_file_length', i),
      });
    }
    return files;
  }

  // The check of the selected disk, from the same C++ code as `pralk --check`.
  function check(files) {
    const complete = num('pralk_check', salvaging()) === 1;
    const text = str('pralk_check_text');
    // What opening the files said (a capture's problems), then the images' lines.
    const imageNotes = loaded.images.flatMap((image) => image.said || []).map((line) => line + '\n').join('') +
      str('pralk_image_notes');
    const layoutLine = str('pralk_layout_line');
    const fileStateKinds = [];
    for (let code = 0; code < num('pralk_file_state_count'); ++code) {
      fileStateKinds.push({
        name: str('pralk_file_state_name', code), words: str('pralk_file_state_words', code),
        complete: num('pralk_file_state_is_complete', code) === 1,
      });
    }
    const fileStates = files.map((f, i) => {
      const kind = fileStateKinds[num('pralk_file_state', i)];
      return {name: f.name, length: f.length, state: kind.name, words: kind.words,
        bytesRead: num('pralk_file_bytes_read', i)};
    });
    const states = [];
    for (let code = 0; code < num('pralk_state_count'); ++code) {
      states.push({name: str('pralk_state_name', code), meaning: str('pralk_state_meaning', code),
        mark: String.fromCharCode(num('pralk_state_mark', code))});
    }
    const letters = files.map((f, i) => String.fromCharCode(num('pralk_file_letter', i)));
    const noFile = String.fromCharCode(num('pralk_file_letter', -1));
    const otherLayout = {mark: String.fromCharCode(num('pralk_other_layout_mark')),
      meaning: str('pralk_other_layout_meaning')};
    const rows = [];
    const count = num('pralk_map_rows');
    const columns = num('pralk_map_columns');
    const first = num('pralk_first_sector');
    const stride = 1 + 4 * columns;
    const at = num('pralk_map') >> 2;
    const numbers = pralk.HEAP32.subarray(at, at + count * stride);
    for (let row = 0; row < count; ++row) {
      const base = row * stride;
      const cells = [];
      for (let i = 0; i < columns; ++i) {
        const file = numbers[base + 1 + 4 * i];
        const state = states[numbers[base + 2 + 4 * i]];
        const from = numbers[base + 3 + 4 * i];
        const mark = String.fromCharCode(numbers[base + 4 + 4 * i]);
        // A sector of no file is cut from no dump: its cell names none.
        const dump = from === 0 || file < 0 ? '' : String.fromCharCode(from);
        // Letter, dump and mark, as the terminal map spells a cell; on a track
        // laid out otherwise a sector there or missing has the layout's mark.
        cells.push({r: first + i, file, state: state.name, dump, otherLayout: mark === otherLayout.mark,
          text: (file < 0 ? noFile : letters[file]) + dump + mark});
      }
      rows.push({track: numbers[base], cells});
    }
    const sectors = Array.from({length: columns}, (_, i) => first + i);
    return {complete, text, imageNotes, layoutLine, states: fileStates, fileStateKinds, sectorStates: states, sectors,
      rows, letters, noFile, otherLayout};
  }

  const kStateSigns = {complete: '\u2713', several: '\u2713', unsure: '?', voted: '%', contested: '#', holes: '!',
    short: '~', absent: '\u2717', 'other-layout': '\u2260', blank: '\u2205'};

  function stateLabel(f) {
    return (kStateSigns[f.state] || '?') + ' ' + f.words;
  }

  function showReport(checked) {
    // The text lines are the command's own: the report's come first, one a file.
    const lines = checked.text.split('\n');
    checked.states.forEach((f, i) => {
      const tr = text('tr');
      tr.dataset.file = f.name;
      tr.className = f.state;
      tr.append(text('td', f.name), text('td'), text('td', lines[i], 'line'));
      tr.children[1].append(text('span', stateLabel(f), 'state ' + f.state));
      ui.report.append(tr);
    });
    const count = (kind) => checked.states.filter((f) => f.state === kind.name).length;
    const several = checked.states.filter((f) => f.state === 'several').length;
    ui.summary.textContent = checked.complete
      ? 'All ' + checked.states.length + ' files are complete' +
        (several > 0 ? ', ' + several + ' of them from several dumps.' : '.')
      : checked.fileStateKinds.filter((kind) => count(kind) > 0).map((kind) => count(kind) + ' ' + kind.words)
        .join(', ') + '.';
    ui.checkText.textContent = checked.text;
    // The lines the command says of the images above the report: one cut short,
    // dumps that look like dumps of different disks.
    const notes = checked.imageNotes.split('\n').filter((line) => line !== '');
    ui.imageNotes.replaceChildren(...notes.map((line) => text('p', line)));
    ui.imageNotes.hidden = notes.length === 0;
    // The line the command says above the report, as it says it.
    ui.layoutLine.textContent = checked.layoutLine;
    ui.layoutLine.hidden = !checked.layoutLine;
    ui.reportSection.hidden = false;
  }

  function cellTitle(checked, row, cell) {
    const state = checked.sectorStates.find((s) => s.name === cell.state);
    let title = 'track ' + row.track + ', sector ' + cell.r + ': ' +
      (cell.file < 0 ? 'no file' : checked.states[cell.file].name) + ', ' + state.meaning +
      (cell.otherLayout ? ', on a track ' + checked.otherLayout.meaning : '');
    if (/^[0-9A-Z]$/.test(cell.dump)) {
      title += ', from ' + loaded.dumps[parseInt(cell.dump, 36)];
    } else if (cell.dump === '+') {
      title += ' from several dumps';
    }
    return title;
  }

  // One of eight colours for a dump's mark (0-9, then A-Z); none for a vote (+)
  // or no dump (.).
  function dumpClass(mark) {
    return /^[0-9A-Z]$/.test(mark) ? 'dump-colour-' + (parseInt(mark, 36) % 8) : 'dump-colour-none';
  }

  // A cell and its words; the spaces keep the legend's text the terminal's.
  function legendItem(cell, className, words) {
    const item = text('span', undefined, 'item');
    item.append(text('span', cell, 'cell ' + className), ' ' + words);
    return item;
  }

  function legendLine(className, items) {
    const p = text('p', undefined, className);
    items.forEach((item, i) => p.append(...(i > 0 ? [' ', item] : [item])));
    return p;
  }

  function showMap(checked) {
    const head = text('tr');
    head.append(text('th', 'track'));
    for (const r of checked.sectors) head.append(text('th', String(r)));
    const thead = text('thead');
    thead.append(head);
    const tbody = text('tbody');
    const seen = new Set();
    let laidOtherwise = false;
    for (const row of checked.rows) {
      const tr = text('tr');
      tr.dataset.track = String(row.track);
      const th = text('th', String(row.track));
      th.scope = 'row';
      tr.append(th);
      for (const cell of row.cells) {
        const td = text('td', cell.text, cell.state + (cell.otherLayout ? ' other-layout' : '') +
          (cell.file < 0 ? ' nofile' : ''));
        td.dataset.r = String(cell.r);
        if (cell.dump) {
          td.dataset.dump = cell.dump;
          // The dump's mark also in the dump's colour.
          const at = cell.text.indexOf(cell.dump, 1);
          td.replaceChildren(cell.text.slice(0, at), text('span', cell.dump, dumpClass(cell.dump)),
            cell.text.slice(at + 1));
        }
        td.title = cellTitle(checked, row, cell);
        tr.append(td);
        // As the terminal's legend counts them: a cell with the layout's mark
        // stands for the layout, not for its state.
        if (cell.otherLayout) laidOtherwise = true;
        else seen.add(cell.state);
      }
      tbody.append(tr);
    }
    ui.map.append(thead, tbody);

    // In the terminal legend's order and words: the files; X, standing for any
    // file's letter, present, missing and short, and no file; then the other
    // states and a track laid out otherwise, only where the map shows them; then
    // a merge's dumps.
    ui.legend.append(legendLine('legend-files',
      checked.states.map((f, i) => legendItem(checked.letters[i], 'present', f.name))));
    const marks = checked.sectorStates.map((state) => legendItem('X' + state.mark, state.name, state.meaning));
    ui.legend.append(legendLine('legend-states',
      [...marks.slice(0, 3), legendItem(checked.noFile, 'present nofile', 'no file')]));
    const others = marks.filter((item, code) => code >= 3 && seen.has(checked.sectorStates[code].name));
    if (laidOtherwise) {
      others.push(legendItem('X' + checked.otherLayout.mark, 'present other-layout', checked.otherLayout.meaning));
    }
    if (others.length > 0) ui.legend.append(legendLine('legend-others', others));
    if (merging()) {
      const intro = text('span', 'After the letter, the dump the sector came from', 'intro');
      // As the terminal says it: wherever the map shows a vote.
      if (seen.has('voted')) intro.append(' (', text('span', '+', 'cell dump'), ' several, by vote)');
      intro.append(':');
      ui.legend.append(legendLine('legend-dumps', [intro, ...loaded.dumps.map((name, d) => {
        const mark = String.fromCharCode(num('pralk_dump_mark', d));
        return legendItem(mark, 'dump ' + dumpClass(mark), name);
      })]));
    }
    ui.mapSection.hidden = false;
  }

  // Cuts the selected disk into a fresh folder of the in-memory file system and
  // takes back what the cut wrote there.
  function cut(planned) {
    // A fresh folder for each cut; the last one is removed once the page shows the
    // result, since that costs more than the cut itself.
    const dir = kCutDir + '-' + (++cuts);
    pralk.FS.mkdir(dir);
    pralk.FS.chdir(dir);
    cutSaid = [];
    cutWarned = [];
    const allWritten = num('pralk_cut', salvaging()) === 1;
    // What became of each file, as data: the engine's outcomes, in plan order.
    const outcomes = JSON.parse(str('pralk_cut_outcomes'));
    pralk.FS.chdir('/');
    const written = new Set(pralk.FS.readdir(dir));
    const files = planned.filter((f) => written.has(f.name)).map((f) => ({
      name: f.name, length: f.length, data: pralk.FS.readFile(dir + '/' + f.name),
    }));
    setTimeout(() => removeTree(dir), 0);
    return {allWritten, files, outcomes, said: cutSaid, warned: cutWarned};
  }

  // What the cut said of file `name`, its remarks after "pralk: NAME: " ({kind, text}).
  function remarksOn(result, name) {
    const outcome = result.outcomes.files.find((f) => f.name === name);
    return outcome ? outcome.remarks : [];
  }

  function showFiles(result, checked) {
    ui.files.replaceChildren();
    for (const f of result.files) {
      const entry = {name: f.name, data: f.data, url: null};
      offered.push(entry);
      const li = text('li');
      li.dataset.file = f.name;
      const a = text('a', f.name);
      // A blob URL costs more than the whole cut: each is made when first used.
      a.href = '#' + f.name;
      a.download = f.name;
      const bind = () => {
        if (entry.url === null) {
          entry.url = URL.createObjectURL(new Blob([f.data], {type: 'application/octet-stream'}));
          a.href = entry.url;
        }
      };
      for (const type of ['pointerdown', 'keydown', 'contextmenu', 'click']) a.addEventListener(type, bind);
      li.append(a, ' ', text('span', f.data.length + ' bytes', 'size'));
      const state = checked.states.find((c) => c.name === f.name);
      if (state && state.state === 'other-layout') {
        li.classList.add('other-layout');
        li.append(text('span', stateLabel(state) + ': it may hold the wrong sectors, as the line above the report says',
          'mark state other-layout'));
      } else if (state && state.state === 'blank') {
        li.classList.add('blank');
        li.append(text('span', stateLabel(state) + ': it holds only the byte a format leaves, as the line above the ' +
          'report says', 'mark state blank'));
      } else if (state && state.state === 'short') {
        li.classList.add('short');
        li.append(text('span', '~ short: only ' + state.bytesRead + ' of its ' + state.length +
          ' bytes were read; the rest is zeros', 'mark state short'));
      } else if (state && !checked.fileStateKinds.find((k) => k.name === state.state).complete) {
        // Written at its length, but not all of it to be trusted: the cut's own account.
        const said = remarksOn(result, f.name).map((r) => r.text).map((l) => l.startsWith(state.words + ': ')
          ? l.slice(state.words.length + 2) : l).join('; ');
        li.classList.add(state.state);
        li.append(text('span', stateLabel(state) + (said ? ' \u2014 ' + said : ''), 'mark state ' + state.state));
      }
      ui.files.append(li);
    }
    // The files not written, each with the cut's words for why, in plan order;
    // and the cut's line when it wrote none.
    for (const f of checked.states) {
      if (result.files.some((written) => written.name === f.name)) continue;
      const skip = remarksOn(result, f.name).find((r) => r.kind === 'skipped');
      if (skip === undefined) continue;
      const why = skip.text;
      const li = text('li', undefined, 'skipped');
      li.dataset.file = f.name;
      li.append(text('span', f.name, 'name'), ' ', text('span', why, 'why'));
      ui.skipped.append(li);
    }
    ui.skipped.hidden = ui.skipped.children.length === 0;
    const none = result.outcomes.remark;
    if (none !== null) {
      ui.nothingWritten.textContent = loaded.images[0].name + ': ' + none;
      ui.nothingWritten.hidden = false;
    }
    // The same download under the report, where the eye is when it has read it,
    // and above the list of files.
    const note = result.files.length === 0 ? 'no file to take'
      : (result.files.length === 1 ? 'the one file' : 'the ' + result.files.length + ' files') + ' in ' + zipName();
    for (const zip of ui.zips) zip.disabled = result.files.length === 0;
    for (const span of ui.zipNotes) span.textContent = note;
    ui.cutLog.querySelector('pre').textContent = result.said.join('\n');
    // What the cut warned about is for the eye, not behind a click.
    ui.cutLog.open = result.warned.length > 0;
    ui.filesSection.hidden = false;
  }

  // The repaired image's name: the first dump's without its extension, as the
  // zip's, and another disk than the first adds its number.
  // It holds every disk, whichever is shown.
  function repairedName() {
    const base = loaded.images[0].name.replace(/\.[^.]*$/, '') || 'image';
    return base + '-repaired.d88';
  }

  // The merge's repaired disk, built by the same C++ code as `pralk --merge
  // --repair-to=NAME`, taken out of the WebAssembly's memory with its account;
  // or, when it cannot be built, the command's line saying why.
  function repair() {
    const name = repairedName();
    cutSaid = [];
    cutWarned = [];
    const size = withText('pralk_repair', name);
    if (size < 0) return {name, data: null, account: cutWarned.join('\n')};
    const at = num('pralk_repaired_image');
    const data = pralk.HEAPU8.slice(at, at + size);
    const account = str('pralk_repair_account');
    num('pralk_repair_release');
    return {name, data, account};
  }

  // The account above the button, in the command's words, then the button.
  function showRepair(built) {
    repaired = built.data === null ? null : built;
    ui.repairAccount.textContent = built.account.replace(/\n$/, '');
    ui.repair.disabled = repaired === null;
    ui.repairNote.textContent = repaired === null ? 'no repaired image: ' + built.name + ' could not be built'
      : built.name + ', ' + built.data.length + ' bytes';
    ui.repairSection.hidden = false;
  }

  function downloadRepaired() {
    if (repaired !== null) downloadBytes(repaired.data, repaired.name, 'application/octet-stream');
  }

  function downloadEdited() {
    if (edited !== null) downloadBytes(edited.data, edited.name, 'application/octet-stream');
  }

  // The edited image's name: the image's without its extension, then
  // "-edited" and the extension of the format the put writes it in.
  function editedName() {
    const name = loaded.images[0].name;
    const base = name.replace(/\.[^.]*$/, '') || 'image';
    const own = /\.(d88|d77)$/i.exec(name);
    const extension = ['.d88', '.imd', '.2d'][num('pralk_image_format', 0)];
    return base + (offeredDisk === 0 ? '' : '-disk' + offeredDisk) + '-edited' +
      (extension === '.d88' && own ? own[0] : extension);
  }

  // The edited files put back into the image, by the same C++ code as `pralk
  // --check --put=OUT IMAGE` and `pralk --put=OUT IMAGE` run in the folder that
  // holds them: what each says, and the image written, or null.
  function putBack() {
    const name = editedName();
    if (num('pralk_dump_count') !== 1 || num('pralk_image_format', 0) > 2) {
      return {name, plan: '', said: loaded.images[0].name + ' is a flux capture: the files go back into a D88, ' +
        'IMD or raw image.', data: null};
    }
    pralk.FS.chdir(loaded.putDir);
    try {
      withText('pralk_put_check', name);
      const plan = str('pralk_put_lines');
      const written = withText('pralk_put', name) === 1;
      const said = str('pralk_put_lines');
      let data = null;
      if (written) {
        data = pralk.FS.readFile(name);
        pralk.FS.unlink(name);
      }
      return {name, plan, said, data};
    } finally {
      pralk.FS.chdir('/');
    }
  }

  // The put's lines, the plan's then the put's own, then the button.
  function showPut(put) {
    edited = put.data === null ? null : put;
    ui.putPlan.textContent = put.plan.replace(/\n$/, '');
    ui.putPlan.hidden = put.plan === '';
    ui.putSaid.textContent = put.said.replace(/\n$/, '');
    ui.putSaid.hidden = put.said === '';
    ui.put.disabled = edited === null;
    ui.putNote.textContent = edited === null ? 'no edited image: ' + put.name + ' is not written'
      : put.name + ', ' + put.data.length + ' bytes';
    ui.putSection.hidden = false;
  }

  function downloadBytes(data, name, type) {
    const url = URL.createObjectURL(new Blob([data], {type}));
    const a = text('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // Read as the command reads -d: plain decimal digits.
  function diskNumber() {
    const k = withText('pralk_parse_disk', ui.disk.value);
    return k < 0 ? NaN : k;
  }

  function imagesNamed() {
    return loaded.dumps.length > 1 ? loaded.dumps.length + ' dumps (' + loaded.dumps.join(', ') + ')'
      : loaded.images.map((i) => i.name).join(', ');
  }

  // Everything from the images on the page to the report: open, choose the disk,
  // check, cut. `started` is when the user's drop or choice arrived.
  function run(started) {
    if (!loaded || !pralk) return;
    try {
      runOn(started);
    } catch (e) {
      showError('Something went wrong while reading ' + imagesNamed() + ': ' + e.message);
    } finally {
      finished();
    }
  }

  // Opens each file as the command opens its operands, disk k selected in
  // each image; a message for the first that cannot be read as asked, or null.
  // The first image's disks are offered. What a file says when first opened (a
  // capture's problems) is kept with it, for the lines above the report.
  function openImages(k) {
    num('pralk_close');
    loaded.dumps = [];
    const disk = Number.isInteger(k) ? k : 0;
    let refused = null;
    for (const [i, image] of loaded.images.entries()) {
      cutWarned = [];
      const first = num('pralk_dump_count');
      const added = num('pralk_open_file', image.source, disk, salvaging());
      if (image.said === undefined) image.said = cutWarned;
      image.firstDump = added > 0 ? first : -1;
      if (i === 0) showDisks(listDisks(), k);
      if (added === -2) {
        refused = 'These files give more than the ' + num('pralk_max_dumps') + ' dumps a merge takes.';
      } else if (added <= 0) {
        refused = refusal(k);
      }
      if (refused !== null) break;
    }
    for (let d = 0; d < num('pralk_dump_count'); ++d) loaded.dumps.push(str('pralk_dump_name', d));
    if (!Number.isInteger(k)) return '"' + ui.disk.value + '" is not a disk number: give one in plain digits, from 0.';
    if (refused !== null) return refused;
    return num('pralk_judge_together') < 0 ? null : refusal(k);
  }

  // Why the file just opened or judged, disk k, stops the run, as the command's
  // judgement said it.
  function refusal(k) {
    const name = str('pralk_refused_name');
    const reason = str('pralk_refused_reason');
    const disks = num('pralk_refused_disks');
    switch (str('pralk_refused_problem')) {
      case 'cannot-open': return 'The browser could not read ' + name + '.';
      case 'no-header': return name + ' holds no disk: it is shorter than one D88 disk header.';
      case 'no-such-disk': return 'There is no disk ' + k + ' in ' + name + ': it holds ' +
        (disks === 1 ? 'only disk 0.' : 'disks 0 to ' + (disks - 1) + '.');
      case 'not-d88': return k === 0 ? name + ' is not a D88 image: ' + reason + '.'
        : 'Disk ' + k + ' of ' + name + ' is not a D88 disk: ' + reason + '.';
      case 'not-imd': return name + ' is not an IMD image: ' + reason + '.';
      case 'said': return name + ' holds nothing that could be read: ' +
        loaded.images.flatMap((image) => image.said || []).join(' ');
      default: return 'The browser could not read ' + name + ' to the end.';
    }
  }

  function runOn(started) {
    clearResults();
    const k = diskNumber();
    offeredDisk = Number.isInteger(k) ? k : 0;
    const refused = openImages(k);
    showDumps();
    if (refused !== null) {
      showError(refused);
      return;
    }
    showDiskLine(selectedDisk(0, k));
    const planned = planFiles();
    const errorsBefore = num('pralk_read_errors');
    const checked = check(planned);
    // As the command: a check that met a read error gives no report.
    if (num('pralk_read_errors') !== errorsBefore) {
      showError('The browser could not read ' + imagesNamed() + ' to the end.');
      return;
    }
    const result = cut(planned);
    const put = loaded.edited !== null ? putBack() : null;
    const built = merging() ? repair() : null;
    showReport(checked);
    if (put !== null) showPut(put);
    if (built !== null) showRepair(built);
    showMap(checked);
    showFiles(result, checked);
    if (!result.allWritten) {
      showError('The cut could not write every file: ' + result.said.filter((l) => l.startsWith('pralk:')).join(' '));
    }
    const ms = performance.now() - started;
    document.body.dataset.ms = ms.toFixed(2);
    ui.timing.textContent = (merging() ? 'Read, merged, checked and cut in ' : 'Read, checked and cut in ') +
      ms.toFixed(1) + ' ms.';
    ui.status.textContent = (merging() ? loaded.dumps.length + ' dumps of ' + loaded.images[0].name + ' merged'
      : loaded.images[0].name) + ', disk ' + k + ': ' + result.files.length + ' of ' + planned.length + ' files cut.';
  }

  function refuse(message) {
    showError(message);
    ui.status.textContent = 'No image.';
    ui.merge.hidden = true;
    finished();
  }

  // The plan's file names: a dropped file of one of them is an edited file to
  // put back, as is each file of a zip that holds some.
  function planNames() {
    return new Set(planFiles().map((f) => f.name));
  }

  // The files of the plan a zip holds, by name, wherever in it they lie; null
  // when it holds none, or is no zip fflate reads.
  function zippedPlanFiles(bytes, names) {
    if (bytes.length < 4 || bytes[0] !== 0x50 || bytes[1] !== 0x4b) return null;
    let entries;
    try {
      entries = fflate.unzipSync(bytes, {filter: (f) => names.has(f.name.replace(/^.*\//, ''))});
    } catch (e) {
      return null;
    }
    const found = {};
    for (const [name, data] of Object.entries(entries)) found[name.replace(/^.*\//, '')] = data;
    return Object.keys(found).length > 0 ? found : null;
  }

  // One image is an image to cut; several are dumps of one disk to merge, the
  // first one first, in the order the browser gives them. The files of a
  // KryoFlux stream set are one capture. Edited files of the plan, or a zip of
  // them, dropped with one image are put back into it.
  async function take(fileList, started) {
    if (busy) return;
    busy = true;
    const files = [...fileList];
    try {
      clearResults();
      num('pralk_forget');
      for (const dir of takeDirs) removeTree(dir);
      takeDirs = [];
      loaded = null;
      ui.disks.hidden = true;
      const total = files.reduce((sum, f) => sum + f.size, 0);
      if (total > kMaxImageBytes) {
        const what = files.length === 1 ? files[0].name + ' is ' : 'These ' + files.length + ' files are ';
        refuse(what + mib(total) + ' (' + total + ' bytes): this page reads images of up to ' +
          mib(kMaxImageBytes) + ' (' + kMaxImageBytes + ' bytes)' + (files.length === 1 ? '.' : ' together.'));
        return;
      }
      const names = planNames();
      const given = [];
      let edited = null;
      for (const f of files) {
        const bytes = new Uint8Array(await f.arrayBuffer());
        const zipped = names.has(f.name) ? {[f.name]: bytes} : zippedPlanFiles(bytes, names);
        if (zipped !== null) {
          edited = Object.assign(edited || {}, zipped);
        } else {
          given.push({name: f.name, bytes});
        }
      }
      // Each take in folders of its own: the C code knows a capture by its path.
      const take = ++takes;
      const images = [];
      let streams = null;
      for (const [i, f] of given.entries()) {
        const stream = withText('pralk_stream_track', f.name) >= 0;
        const dir = '/in-' + take + '-' + (stream ? 'streams' : i);
        if (!stream || streams === null) {
          pralk.FS.mkdir(dir);
          takeDirs.push(dir);
        }
        pralk.FS.writeFile(dir + '/' + f.name, f.bytes);
        if (stream && streams !== null) continue;
        const image = {name: f.name, path: dir + '/' + f.name};
        if (stream) streams = image;
        images.push(image);
      }
      const max = num('pralk_max_dumps');
      if (images.length > max) {
        refuse(images.length + ' files were given: this page merges up to ' + max + ' dumps of one disk at once.');
        return;
      }
      if (edited !== null && images.length !== 1) {
        refuse(images.length === 0 ? 'The edited files (' + Object.keys(edited).join(', ') + ') came without the ' +
          'image to put them back into: drop them together with it.'
          : 'The edited files go back into one image: ' + images.length + ' were given (' +
          images.map((i) => i.name).join(', ') + ').');
        return;
      }
      for (const image of images) image.source = withText('pralk_add_file', image.path, image.name);
      let putDir = null;
      if (edited !== null) {
        putDir = '/put-' + take;
        pralk.FS.mkdir(putDir);
        takeDirs.push(putDir);
        for (const [name, data] of Object.entries(edited)) pralk.FS.writeFile(putDir + '/' + name, data);
      }
      loaded = {images, dumps: [], edited, putDir};
      // A new image is read from its first disk, whatever was chosen for the last.
      ui.disk.value = '0';
      run(started);
    } catch (e) {
      // Before the run: reading a file or storing it failed.
      refuse('Something went wrong while reading ' + files.map((f) => f.name).join(', ') + ': ' + e.message);
    } finally {
      busy = false;
    }
  }

  // The image's name without its extension (the first one's, for a merge);
  // another disk than the first adds its number, so that two downloads from one
  // image keep apart.
  function zipName() {
    const base = loaded.images[0].name.replace(/\.[^.]*$/, '') || 'image';
    return base + (merging() ? '-merged' : '') + (offeredDisk === 0 ? '' : '-disk' + offeredDisk) + '.zip';
  }

  function downloadAll() {
    const entries = {};
    for (const f of offered) entries[f.name] = f.data;
    downloadBytes(fflate.zipSync(entries, {level: 6}), zipName(), 'application/zip');
  }

  ui.file.addEventListener('change', () => {
    const started = performance.now();
    if (ui.file.files.length === 0) return;
    const files = [...ui.file.files];
    // Choosing the same file again, after it changed on disk, reads it again.
    ui.file.value = '';
    take(files, started);
  });
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (e) => {
      e.preventDefault();
      ui.drop.classList.add('over');
    });
  }
  document.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
  document.addEventListener('drop', (e) => {
    const started = performance.now();
    e.preventDefault();
    ui.drop.classList.remove('over');
    if (e.dataTransfer.files.length > 0 && pralk) take(e.dataTransfer.files, started);
  });
  ui.disk.addEventListener('change', () => run(performance.now()));
  ui.salvage.addEventListener('change', () => run(performance.now()));
  for (const zip of ui.zips) zip.addEventListener('click', downloadAll);
  ui.repair.addEventListener('click', downloadRepaired);
  ui.put.addEventListener('click', downloadEdited);
  window.addEventListener('error', (e) => showError('The page failed: ' + e.message));

  createPralk({
    print: (line) => cutSaid.push(line),
    printErr: (line) => {
      cutSaid.push(line);
      cutWarned.push(line);
    },
  }).then((module) => {
    pralk = module;
    ui.file.disabled = false;
    ui.status.textContent = 'Ready: no image yet.';
    document.body.dataset.ready = 'true';
  }, (e) => {
    showError('The page could not start its WebAssembly reader: ' + e);
    ui.status.textContent = 'Not ready.';
  });
})();
