// The page: takes a D88 file, hands it to the WebAssembly build of pralk's reader
// and cut, and shows what they say. It reads neither the image nor the plan
// itself: names, lengths, report lines and map cells all come from the C++ code.
'use strict';

(function () {
  // The image is held twice while it is read (the file's bytes and the in-memory
  // file system's copy); D88 images of even many disks stay far below this.
  const kMaxImageBytes = 64 * 1024 * 1024;
  const kImagePath = '/image.d88';
  const kCutDir = '/cut';

  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $('file'), drop: $('drop'), disk: $('disk'), disks: $('disks'), status: $('status'), error: $('error'),
    reportSection: $('report-section'), layoutLine: $('layout-line'), summary: $('summary'), report: $('report').tBodies[0],
    mapSection: $('map-section'), legend: $('legend'), map: $('map'),
    filesSection: $('files-section'), zips: [...document.querySelectorAll('button.zip')],
    zipNotes: [...document.querySelectorAll('.zip-note')], files: $('files'), cutLog: $('cut-log'), timing: $('timing'),
    checkText: document.querySelector('#check-text pre'),
  };

  let pralk = null;          // the WebAssembly module
  let cutSaid = [];          // lines the C++ code printed during the current call
  let cutWarned = 0;         // how many of them went to standard error
  let loaded = null;         // {name} of the image in the in-memory file system
  let offered = [];          // {name, data, url} of the files the cut wrote
  let offeredDisk = 0;       // the disk they came from
  let busy = false;
  let runs = 0;              // finished runs, for whoever waits on the page
  let cuts = 0;              // cuts made, each in a folder of its own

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
    ui.report.replaceChildren();
    ui.map.replaceChildren();
    ui.legend.replaceChildren();
    ui.files.replaceChildren();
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

  // The disks of the open image, each selected once for its name and media byte.
  function listDisks(count) {
    const disks = [];
    for (let k = 0; k < count; ++k) {
      if (num('pralk_select_disk', k) !== 1) continue;
      disks.push({
        k,
        name: str('pralk_disk_name'),
        media: num('pralk_media_type'),
      });
    }
    return disks;
  }

  function showDisks(disks, chosen) {
    ui.disks.replaceChildren();
    ui.disks.hidden = disks.length < 2;
    for (const d of disks) {
      const button = text('button', 'disk ' + d.k + (d.name ? ': ' + d.name : '') +
        ' (media 0x' + d.media.toString(16).padStart(2, '0') + ')');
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
    const complete = num('pralk_check') === 1;
    const text = str('pralk_check_text');
    const layoutNote = str('pralk_layout_note');
    const fileStates = files.map((f, i) => ({
      name: f.name, length: f.length, state: str('pralk_file_state', i),
      bytesRead: num('pralk_file_bytes_read', i),
    }));
    const states = [];
    const marks = [];
    for (let code = 0; code < num('pralk_state_count'); ++code) {
      states.push(str('pralk_state_name', code));
      marks.push(String.fromCharCode(num('pralk_state_mark', code)));
    }
    const fileStateNames = [];
    for (let code = 0; code < num('pralk_file_state_count'); ++code) fileStateNames.push(str('pralk_file_state_name', code));
    const letters = files.map((f, i) => String.fromCharCode(num('pralk_file_letter', i)));
    const noFile = String.fromCharCode(num('pralk_file_letter', -1));
    const rows = [];
    const count = num('pralk_map_rows');
    const columns = num('pralk_map_columns');
    const first = num('pralk_first_sector');
    const stride = 1 + 2 * columns;
    const at = num('pralk_map') >> 2;
    const numbers = pralk.HEAP32.subarray(at, at + count * stride);
    for (let row = 0; row < count; ++row) {
      const base = row * stride;
      const cells = [];
      for (let i = 0; i < columns; ++i) {
        const file = numbers[base + 1 + 2 * i];
        const code = numbers[base + 2 + 2 * i];
        // Letter and mark, as the terminal map spells a cell.
        cells.push({r: first + i, file, state: states[code], text: (file < 0 ? noFile : letters[file]) + marks[code]});
      }
      rows.push({track: numbers[base], cells});
    }
    const sectors = Array.from({length: columns}, (_, i) => first + i);
    const markOf = Object.fromEntries(states.map((name, code) => [name, marks[code]]));
    return {complete, text, layoutNote, states: fileStates, fileStateNames, sectorStates: states, sectors, rows, letters, noFile, marks: markOf};
  }

  const kStateSigns = {complete: '\u2713', short: '~', absent: '\u2717', 'other layout': '\u2260'};

  // A state's name as a class: "other layout" is other-layout.
  function stateClass(state) {
    return state.replace(/ /g, '-');
  }

  function showReport(checked) {
    // The text lines are the command's own: the report's come first, one a file.
    const lines = checked.text.split('\n');
    checked.states.forEach((f, i) => {
      const tr = text('tr');
      tr.dataset.file = f.name;
      tr.className = stateClass(f.state);
      tr.append(text('td', f.name), text('td'), text('td', lines[i], 'line'));
      tr.children[1].append(text('span', kStateSigns[f.state] + ' ' + f.state, 'state ' + stateClass(f.state)));
      ui.report.append(tr);
    });
    const count = (state) => checked.states.filter((f) => f.state === state).length;
    ui.summary.textContent = checked.complete
      ? 'All ' + checked.states.length + ' files are complete.'
      : checked.fileStateNames.filter((s) => count(s) > 0).map((s) => count(s) + ' ' + s).join(', ') + '.';
    ui.checkText.textContent = checked.text;
    // The line the command says above the report, as it says it.
    ui.layoutLine.textContent = checked.layoutNote ? 'pralk: ' + loaded.name + ': ' + checked.layoutNote : '';
    ui.layoutLine.hidden = !checked.layoutNote;
    ui.reportSection.hidden = false;
  }

  function cellName(checked, cell) {
    return cell.file < 0 ? 'no file' : checked.states[cell.file].name;
  }

  function showMap(checked) {
    const head = text('tr');
    head.append(text('th', 'track'));
    for (const r of checked.sectors) head.append(text('th', String(r)));
    const thead = text('thead');
    thead.append(head);
    const tbody = text('tbody');
    for (const row of checked.rows) {
      const tr = text('tr');
      tr.dataset.track = String(row.track);
      const th = text('th', String(row.track));
      th.scope = 'row';
      tr.append(th);
      for (const cell of row.cells) {
        const td = text('td', cell.text, cell.state + (cell.file < 0 ? ' nofile' : ''));
        td.dataset.r = String(cell.r);
        td.title = 'track ' + row.track + ', sector ' + cell.r + ': ' + cellName(checked, cell) + ', ' + cell.state;
        tr.append(td);
      }
      tbody.append(tr);
    }
    ui.map.append(thead, tbody);

    const files = text('p', undefined, 'legend-files');
    checked.states.forEach((f, i) => {
      const item = text('span', undefined, 'item');
      item.append(text('span', checked.letters[i], 'cell present'), f.name);
      files.append(item);
    });
    const states = text('p', undefined, 'legend-states');
    // As the terminal's legend: X stands for any file's letter.
    for (const state of checked.sectorStates) {
      const item = text('span', undefined, 'item');
      item.append(text('span', 'X' + checked.marks[state], 'cell ' + state), state);
      states.append(item);
    }
    const none = text('span', undefined, 'item');
    none.append(text('span', checked.noFile, 'cell present nofile'), 'no file');
    states.append(none);
    ui.legend.append(files, states);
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
    cutWarned = 0;
    const allWritten = num('pralk_cut') === 1;
    pralk.FS.chdir('/');
    const written = new Set(pralk.FS.readdir(dir));
    const files = planned.filter((f) => written.has(f.name)).map((f) => ({
      name: f.name, length: f.length, data: pralk.FS.readFile(dir + '/' + f.name),
    }));
    setTimeout(() => removeTree(dir), 0);
    return {allWritten, files, said: cutSaid, warned: cutWarned};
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
      if (state && state.state === 'other layout') {
        li.classList.add('other-layout');
        li.append(text('span', kStateSigns[state.state] + ' other layout: it may hold the wrong sectors, as the line ' +
          'above the report says', 'mark state other-layout'));
      } else if (state && state.state === 'short') {
        li.classList.add('short');
        li.append(text('span', '~ short: only ' + state.bytesRead + ' of its ' + state.length +
          ' bytes were read; the rest is zeros', 'mark state short'));
      }
      ui.files.append(li);
    }
    // The same download under the report, where the eye is when it has read it,
    // and above the list of files.
    const note = result.files.length === 0 ? 'no file to take'
      : (result.files.length === 1 ? 'the one file' : 'the ' + result.files.length + ' files') + ' in ' + zipName();
    for (const zip of ui.zips) zip.disabled = result.files.length === 0;
    for (const span of ui.zipNotes) span.textContent = note;
    ui.cutLog.querySelector('pre').textContent = result.said.join('\n');
    // What the cut warned about is for the eye, not behind a click.
    ui.cutLog.open = result.warned > 0;
    ui.filesSection.hidden = false;
  }

  // Read as the command reads -d: plain decimal digits.
  function diskNumber() {
    const k = withText('pralk_parse_disk', ui.disk.value);
    return k < 0 ? NaN : k;
  }

  // Everything from the image on the page to the report: open, choose the disk,
  // check, cut. `started` is when the user's drop or choice arrived.
  function run(started) {
    if (!loaded || !pralk) return;
    try {
      runOn(started);
    } catch (e) {
      showError('Something went wrong while reading ' + loaded.name + ': ' + e.message);
    } finally {
      finished();
    }
  }

  function runOn(started) {
    clearResults();
    const k = diskNumber();
    offeredDisk = Number.isInteger(k) ? k : 0;
    num('pralk_open', 0, 0);
    const count = withText('pralk_open', kImagePath, loaded.name);
    if (count < 0) {
      showError('The browser could not read ' + loaded.name + '.');
      return;
    }
    if (count === 0) {
      showError(loaded.name + ' holds no disk: it is shorter than one D88 disk header.');
      return;
    }
    const disks = listDisks(count);
    showDisks(disks, k);
    if (!Number.isInteger(k)) {
      showError('"' + ui.disk.value + '" is not a disk number: give one in plain digits, from 0.');
      return;
    }
    if (k >= count) {
      showError('There is no disk ' + k + ' in ' + loaded.name + ': it holds ' +
        (count === 1 ? 'only disk 0.' : 'disks 0 to ' + (count - 1) + '.'));
      return;
    }
    if (num('pralk_select_disk', k) !== 1) {
      showError('Disk ' + k + ' of ' + loaded.name + ' can no longer be read.');
      return;
    }
    // The command's one rule: a damaged D88 image from which a file can be cut is
    // not refused.
    const errorsBefore = num('pralk_read_errors');
    const notD88 = str('pralk_not_d88_reason');
    if (num('pralk_read_errors') !== errorsBefore) {
      showError('The browser could not read ' + loaded.name + ' to the end.');
      return;
    }
    if (notD88 !== '') {
      showError(k === 0 ? loaded.name + ' is not a D88 image: ' + notD88 + '.'
        : 'Disk ' + k + ' of ' + loaded.name + ' is not a D88 disk: ' + notD88 + '.');
      return;
    }
    const planned = planFiles();
    const checked = check(planned);
    // As the command: a check that met a read error gives no report.
    if (num('pralk_read_errors') !== errorsBefore) {
      showError('The browser could not read ' + loaded.name + ' to the end.');
      return;
    }
    const result = cut(planned);
    showReport(checked);
    showMap(checked);
    showFiles(result, checked);
    if (!result.allWritten) {
      showError('The cut could not write every file: ' + result.said.filter((l) => l.startsWith('pralk:')).join(' '));
    }
    const ms = performance.now() - started;
    document.body.dataset.ms = ms.toFixed(2);
    ui.timing.textContent = 'Read, checked and cut in ' + ms.toFixed(1) + ' ms.';
    ui.status.textContent = loaded.name + ', disk ' + k + ': ' + result.files.length + ' of ' + planned.length +
      ' files cut.';
  }

  async function take(file, started) {
    if (busy) return;
    busy = true;
    try {
      clearResults();
      loaded = null;
      ui.disks.hidden = true;
      if (file.size > kMaxImageBytes) {
        showError(file.name + ' is ' + mib(file.size) + ' (' + file.size + ' bytes): this page reads images of up to ' +
          mib(kMaxImageBytes) + ' (' + kMaxImageBytes + ' bytes).');
        ui.status.textContent = 'No image.';
        finished();
        return;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      num('pralk_open', 0, 0);
      pralk.FS.writeFile(kImagePath, bytes);
      loaded = {name: file.name};
      // A new image is read from its first disk, whatever was chosen for the last.
      ui.disk.value = '0';
      run(started);
    } catch (e) {
      // Before the run: reading the file or storing it failed.
      showError('Something went wrong while reading ' + file.name + ': ' + e.message);
      finished();
    } finally {
      busy = false;
    }
  }

  // The image's name without its extension; another disk than the first adds
  // its number, so that two downloads from one image keep apart.
  function zipName() {
    const base = loaded.name.replace(/\.[^.]*$/, '') || 'image';
    return base + (offeredDisk === 0 ? '' : '-disk' + offeredDisk) + '.zip';
  }

  function downloadAll() {
    const entries = {};
    for (const f of offered) entries[f.name] = f.data;
    const zipped = fflate.zipSync(entries, {level: 6});
    const url = URL.createObjectURL(new Blob([zipped], {type: 'application/zip'}));
    const a = text('a');
    a.href = url;
    a.download = zipName();
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  ui.file.addEventListener('change', () => {
    const started = performance.now();
    if (ui.file.files.length === 0) return;
    const file = ui.file.files[0];
    // Choosing the same file again, after it changed on disk, reads it again.
    ui.file.value = '';
    take(file, started);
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
    if (e.dataTransfer.files.length > 0 && pralk) take(e.dataTransfer.files[0], started);
  });
  ui.disk.addEventListener('change', () => run(performance.now()));
  for (const zip of ui.zips) zip.addEventListener('click', downloadAll);
  window.addEventListener('error', (e) => showError('The page failed: ' + e.message));

  createPralk({
    print: (line) => cutSaid.push(line),
    printErr: (line) => {
      cutSaid.push(line);
      ++cutWarned;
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
