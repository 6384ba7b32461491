// SPDX-License-Identifier: MIT
// The built page in headless Chromium, served from 127.0.0.1 and opened as a
// file: its files against the real pralk's cut of the same images, its errors,
// its speed and size, and every request it makes. web/test.sh builds what this
// needs and runs it.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {spawn, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {chromium} = require('playwright-core');
const fflate = require('fflate');

const root = path.resolve(__dirname, '../..');
const webDir = path.join(root, 'build/web');
const tools = path.join(root, 'build/web-tools');  // pralk and the image makers, from web/test.sh
const pralkExe = path.join(tools, 'pralk/pralk');
const d88infoExe = path.join(tools, 'd88info/d88info');
const kPlan = ['DRIVER', 'PROG', 'PCMDAT', 'MUS00', 'MUS01', 'MUS02', 'MUS03', 'MUS04', 'MUS05', 'MUS06',
  'MUS07', 'MUS08', 'MUS09', 'MUS10'];
const kBudgetMs = 50;
// Disks of tests/make_test_image.cpp laid out otherwise than the plan reads, or
// blank, and two that must stay silent.
const kLayoutCases = [
  {kind: 'layout-26x256', said: /tracks 1 to 5, 13 to 17 and 20 to 26 hold 26 sectors of 256 bytes/},
  {kind: 'layout-16x512', said: /hold 16 sectors of 512 bytes/},
  {kind: 'layout-r17', said: /track 3 holds 17 sectors of 256 bytes/},
  {kind: 'layout-other-c', said: null},
  {kind: 'blank-e5', said: /looks blank: every byte .* is 0xE5/},
  {kind: 'zero-file', said: null},
];
// Images of tests/make_test_image.cpp whose sector records carry flags: two
// sectors, in PROG and MUS02, dumped with each status, mark or density.
const kRecordFlagKinds = ['status-a0', 'status-b0', 'status-c0', 'status-e0-empty', 'status-f0', 'status-10',
  'status-06', 'deleted', 'deleted-b0', 'density-40', 'repeated', 'write-protect'];
// Dumps of the sample's disk 0, each damaged elsewhere.
const kMergeKinds = ['merge-1', 'merge-2', 'merge-3', 'vote-1', 'vote-2', 'vote-3', 'contested'];
// Disks the cut writes some file of, or any, not at all, and another disk than
// the sample's.
const kSkipKinds = ['short-first', 'absent-track', 'unformatted', 'scattered-holes', 'other-disk'];
const kSizeBudget = 400 * 1000;

let work;        // this run's temporary folder
let server;      // python3 -m http.server on 127.0.0.1
let origin;      // http://127.0.0.1:PORT
let browser;
const images = {};
const requests = [];  // every URL any page asked for
const pageErrors = [];

function run(program, args, cwd) {
  const result = spawnSync(program, args, {cwd, encoding: 'buffer'});
  if (result.error) throw result.error;
  return {status: result.status, out: result.stdout.toString(), err: result.stderr.toString()};
}

function diskArgs(disk) {
  return disk === 0 ? [] : ['-d', String(disk)];
}

// The operands for `image`, or for a merge of the images in `image`, named as
// the page names them: each image lies in `work` and pralk runs there.
function imageArgs(image) {
  const names = [image].flat().map((i) => path.relative(work, i));
  return names.length > 1 ? ['--merge', ...names] : names;
}

// What `pralk --check` prints for `image` (disk `disk`) into a pipe, what it says
// on standard error, and its status.
function pralkCheck(image, disk, options = []) {
  const result = run(pralkExe, ['--check', ...options, ...diskArgs(disk), ...imageArgs(image)], work);
  assert.ok(result.status === 0 || result.status === 1, 'pralk --check failed: ' + result.err);
  return result;
}

// The terminal map's rows: track number and the text of each of its 16 cells
// (letter and mark; in a merge's wider columns letter, dump and mark).
function terminalMap(checkText) {
  const lines = checkText.split('\n');
  const start = lines.indexOf('') + 2;  // the blank line after the report, then the header
  const width = lines[start - 1].startsWith('track 1   2') ? 4 : 3;
  const rows = [];
  for (let i = start; lines[i] !== ''; ++i) {
    const cells = [];
    for (let c = 0; c < 16; ++c) cells.push(lines[i].substr(6 + width * c, width - 1).trimEnd());
    rows.push({track: Number(lines[i].slice(0, 5)), cells, width});
  }
  return rows;
}

// The terminal map's legend, the lines after the map, with each run of spaces
// and line ends as one space: the words and their order.
function terminalLegend(checkText) {
  const lines = checkText.split('\n');
  const mapEnd = lines.indexOf('', lines.indexOf('') + 1);
  return lines.slice(mapEnd + 1).join(' ').replace(/\s+/g, ' ').trim();
}

// The page's cell for a terminal cell: in a merge, a cell of no file (.) names
// no dump, so the character after its letter is not there.
function pageCellText(terminalCell, width) {
  return width === 4 && terminalCell.startsWith('.') ? ('.' + terminalCell.slice(2)).trimEnd() : terminalCell;
}

// What the real pralk cuts from `image` (disk `disk`), file name to bytes.
function pralkCut(image, disk) {
  return pralkCutSaying(image, disk).files;
}

// The same, with what it printed: standard output and error into one file, in the
// order a terminal shows them.
function pralkCutSaying(image, disk, options = []) {
  const dir = fs.mkdtempSync(path.join(work, 'cut-'));
  const args = ['-C', path.basename(dir), ...options, ...diskArgs(disk), ...imageArgs(image)];
  const log = path.join(work, path.basename(dir) + '.log');
  const fd = fs.openSync(log, 'w');
  const result = spawnSync(pralkExe, args, {cwd: work, stdio: ['ignore', fd, fd]});
  fs.closeSync(fd);
  const said = fs.readFileSync(log, 'utf8');
  assert.ok(result.status === 0, 'pralk ' + args.join(' ') + ' failed: ' + said);
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  return {files, said};
}

// What the page shows of the cut's own lines, and whether it shows them open.
async function shownCutLog(page) {
  return page.evaluate(() => {
    const log = document.getElementById('cut-log');
    return {text: log.querySelector('pre').textContent, open: log.open};
  });
}

function startServer() {
  return new Promise((resolve, reject) => {
    server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir],
      {stdio: ['ignore', 'pipe', 'pipe']});
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (m) resolve('http://127.0.0.1:' + m[1]);
    });
    server.on('exit', (code) => reject(new Error('the HTTP server ended with ' + code + ': ' + said)));
  });
}

async function openPage(url) {
  const context = await browser.newContext({acceptDownloads: true});
  context.on('request', (r) => requests.push(r.url()));
  const page = await context.newPage();
  page.on('pageerror', (e) => pageErrors.push(url + ': ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') pageErrors.push(url + ': console: ' + m.text());
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', {timeout: 20000});
  return page;
}

async function afterRun(page, action) {
  const before = Number(await page.evaluate(() => document.body.dataset.runs || '0'));
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.runs || '0') > n, before);
}

// Chooses `file` as a person would, then, unless it is 0, types disk `disk` into
// the Disk field: each new image starts on disk 0.
async function choose(page, file, disk = 0) {
  await afterRun(page, () => page.setInputFiles('#file', file));
  assert.equal(await page.inputValue('#disk'), '0');
  if (String(disk) !== '0') await chooseDisk(page, disk);
}

async function chooseDisk(page, disk) {
  await page.fill('#disk', String(disk));
  await afterRun(page, () => page.press('#disk', 'Tab'));
}

// Drops `file` (or the files in it, together) on the page as a person would, and
// returns the page's own time from the drop to the report.
async function drop(page, file) {
  const files = [file].flat().map((f) => [path.basename(f), fs.readFileSync(f).toString('base64')]);
  await afterRun(page, () => page.evaluate((dropped) => {
    const transfer = new DataTransfer();
    for (const [name, b64] of dropped) {
      transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
    }
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  }, files));
  return Number(await page.evaluate(() => document.body.dataset.ms));
}

async function download(page, selector) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return {name: d.suggestedFilename(), bytes: fs.readFileSync(await d.path())};
}

async function zipFiles(page, selector = '#zip') {
  const zip = await download(page, selector);
  const files = fflate.unzipSync(new Uint8Array(zip.bytes));
  return {name: zip.name, files};
}

function assertSameFiles(actual, expected) {
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort());
  for (const name of Object.keys(expected)) {
    assert.ok(Buffer.from(actual[name]).equals(expected[name]), name + ' differs from pralk\'s cut');
  }
}

// The page's report rows and map cells, as a person reads them.
async function shownCheck(page) {
  return page.evaluate(() => ({
    report: [...document.querySelectorAll('#report tbody tr')].map((tr) => ({
      file: tr.dataset.file, state: tr.querySelector('.state').textContent, line: tr.querySelector('.line').textContent,
    })),
    map: [...document.querySelectorAll('#map tbody tr')].map((tr) => ({
      track: Number(tr.dataset.track),
      cells: [...tr.querySelectorAll('td')].map((td) => ({text: td.textContent.trimEnd(), className: td.className})),
    })),
    text: document.querySelector('#check-text pre').textContent,
    legend: document.getElementById('legend').textContent,
    // Its lines, one after the other, as words.
    legendWords: [...document.getElementById('legend').children].map((p) => p.textContent).join(' ')
      .replace(/\s+/g, ' ').trim(),
    summary: document.getElementById('summary').textContent,
    visible: !document.getElementById('report-section').hidden && !document.getElementById('map-section').hidden,
  }));
}

// The terminal's marks and the page's class for each.
const kMarkState = {'': 'present', '!': 'missing', '~': 'short', '*': 'error', '=': 'repeated', '-': 'deleted',
  '%': 'voted', '#': 'contested', '?': 'unsure', '^': 'other-layout'};

// The lines the page shows above the report, as the command says them on
// standard error before it: the images' lines, then the layout's.
async function shownNotes(page) {
  return page.evaluate(() => {
    const notes = document.getElementById('image-notes');
    const layout = document.getElementById('layout-line');
    return [...(notes.hidden ? [] : [...notes.children].map((p) => p.textContent)),
      ...(layout.hidden ? [] : [layout.textContent])];
  });
}

// The page's report and map say what `pralk --check` says, line for line and cell
// for cell, and each cell's look follows its state.
async function assertSameCheck(page, image, disk, options = [], dumpCount = [image].flat().length) {
  const checked = pralkCheck(image, disk, options);
  const expected = checked.out;
  const shown = await shownCheck(page);
  // Whatever the command says above its report, the page says above its own.
  assert.deepEqual(await shownNotes(page), checked.err === '' ? [] : checked.err.trimEnd().split('\n'));
  if (checked.err !== '') {
    const [notesBox, reportBox] = [await page.locator(await page.isVisible('#image-notes') ? '#image-notes'
      : '#layout-line').boundingBox(),
    await page.locator('#report').boundingBox()];
    assert.ok(notesBox.y + notesBox.height <= reportBox.y, 'the lines come before the report');
  }
  assert.ok(shown.visible, 'report and map are shown');
  assert.equal(shown.text, expected);
  const lines = expected.split('\n');
  assert.deepEqual(shown.report.map((r) => r.line), lines.slice(0, 14));
  assert.deepEqual(shown.report.map((r) => r.file), kPlan);
  const terminal = terminalMap(expected);
  assert.deepEqual(shown.map.map((r) => r.track), terminal.map((r) => r.track));
  shown.map.forEach((row, i) => {
    assert.deepEqual(row.cells.map((c) => c.text), terminal[i].cells.map((c) => pageCellText(c, terminal[i].width)),
      'track ' + row.track);
    row.cells.forEach((cell, c) => {
      const state = kMarkState[terminal[i].cells[c].slice(terminal[i].width - 2)];
      assert.ok(state !== undefined, 'a mark the test knows: ' + terminal[i].cells[c]);
      assert.ok(cell.className.split(' ').includes(state), 'track ' + row.track + ' sector ' + (c + 1) + ': ' +
        cell.className + ', expected ' + state);
    });
  });
  // The legend: the terminal's words, in the terminal's order.
  assert.equal(shown.legendWords, terminalLegend(expected));
  // In a merge a file's cell names its dump, a cell of no file none.
  const dumpNamed = await page.$$eval('#map td', (cells) => cells.map((td) => [td.classList.contains('nofile'),
    td.dataset.dump !== undefined || td.querySelector('span') !== null]));
  const merged = dumpCount > 1;
  assert.ok(dumpNamed.some(([nofile]) => nofile), 'the map has cells of no file');
  for (const [nofile, named] of dumpNamed) assert.equal(named, merged && !nofile);
  shown.status = checked.status;
  return shown;
}

// The list of a merge's dumps: each one's mark and name.
async function shownDumps(page) {
  return page.$$eval('#dumps li', (items) => items.map((li) =>
    li.querySelector('.dump-mark').textContent + ' ' + li.querySelector('.dump-name').textContent));
}

async function offeredNames(page) {
  return page.$$eval('#files li', (items) => items.map((li) => li.dataset.file));
}

async function shownError(page) {
  return page.evaluate(() => {
    const e = document.getElementById('error');
    return e.hidden ? null : e.textContent;
  });
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pralk-web-'));
  images.sample = path.join(work, 'sample.d88');
  assert.equal(run(path.join(tools, 'tests/make_sample_image'), [images.sample]).status, 0);
  for (const kind of ['damaged', 'two-disks', 'stray-entry', 'lost-tracks', ...kRecordFlagKinds, ...kMergeKinds,
    ...kLayoutCases.map((c) => c.kind), ...kSkipKinds]) {
    images[kind] = path.join(work, kind + '.d88');
    assert.equal(run(path.join(tools, 'tests/make_test_image'), [kind, images[kind]]).status, 0);
  }
  // The sample cut short, as an incomplete download leaves it: inside a track,
  // and at a track's end (the table's offset of track 13).
  const sample = fs.readFileSync(images.sample);
  images['cut-short'] = path.join(work, 'cut-short.d88');
  fs.writeFileSync(images['cut-short'], sample.subarray(0, 100000));
  images['cut-at-track'] = path.join(work, 'cut-at-track.d88');
  fs.writeFileSync(images['cut-at-track'], sample.subarray(0, sample.readUInt32LE(0x20 + 4 * 13)));
  // The same damaged dump under another name, for a merge of two such.
  images['lost-tracks-copy'] = path.join(work, 'lost-tracks-copy.d88');
  fs.copyFileSync(images['lost-tracks'], images['lost-tracks-copy']);
  // The sample's disk 0 in the other formats the command reads.
  for (const [kind, name] of [['imd', 'sample.imd'], ['imd-damaged', 'damaged.imd'], ['raw', 'sample.2d'],
    ['scp', 'sample.scp']]) {
    images[kind] = path.join(work, name);
    assert.equal(run(path.join(tools, 'tests/make_foreign_image'), [kind, images[kind]]).status, 0);
  }
  images.text = path.join(work, 'notes.txt');
  fs.writeFileSync(images.text, 'A list of disks to look for, not a disk image.\n'.repeat(100));
  // Files of other kinds: random bytes of several sizes (a fixed seed), a zip, a
  // program.
  let seed = 12345;
  const random = (n) => Buffer.from(Array.from({length: n}, () => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return seed >>> 24;
  }));
  for (const size of [688, 4096, 300000]) {
    images['random-' + size] = path.join(work, 'random-' + size + '.bin');
    fs.writeFileSync(images['random-' + size], random(size));
  }
  images.zip = path.join(work, 'disks.zip');
  fs.writeFileSync(images.zip, fflate.zipSync({'README.txt': Buffer.from('not a disk\n'.repeat(200)),
    'data.bin': random(5000)}));
  images.elf = path.join(work, 'pralk-program');
  fs.copyFileSync(pralkExe, images.elf);
  images.tiny = path.join(work, 'tiny.d88');
  fs.writeFileSync(images.tiny, Buffer.alloc(100, 0));
  images.huge = path.join(work, 'huge.d88');
  fs.writeFileSync(images.huge, '');
  fs.truncateSync(images.huge, 64 * 1024 * 1024 + 1);
  origin = await startServer();
  // With its scroll bars, which headless Chromium hides by default: whether a
  // person can see that a box scrolls is part of what is tested.
  browser = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    ignoreDefaultArgs: ['--hide-scrollbars']});
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.removeAllListeners('exit');
    server.kill();
  }
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

test('the sample image through the file input: pralk\'s report, map and fourteen files', async () => {
  const page = await openPage(origin + '/');
  await choose(page, images.sample);
  assert.equal(await shownError(page), null);
  const shown = await assertSameCheck(page, images.sample, 0);
  assert.deepEqual(shown.report.map((r) => r.state), kPlan.map(() => '\u2713 complete'));
  assert.equal(shown.summary, 'All 14 files are complete.');
  const expected = pralkCut(images.sample, 0);
  assert.equal(Object.keys(expected).length, 14);
  assert.deepEqual(await offeredNames(page), kPlan);
  const zip = await zipFiles(page);
  assert.equal(zip.name, 'sample.zip');
  assertSameFiles(zip.files, expected);
  // One file on its own, from its link.
  const one = await download(page, '#files li[data-file="PCMDAT"] a');
  assert.equal(one.name, 'PCMDAT');
  assert.ok(one.bytes.equals(expected.PCMDAT));
  await page.context().close();
});

test('a drop is read, checked and cut within the budget, a merge of three within three times it', async (t) => {
  const page = await openPage(origin + '/');
  const times = [];
  for (let i = 0; i < 7; ++i) times.push(await drop(page, images.sample));
  assert.equal(await shownError(page), null);
  assert.equal((await offeredNames(page)).length, 14);
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  t.diagnostic('drop to report, ms: ' + times.map((x) => x.toFixed(1)).join(' ') + '; median ' + median.toFixed(1));
  assert.ok(median < kBudgetMs, 'median ' + median + ' ms');
  // Three dumps merged: each sector read from every dump that holds it.
  const dumps = ['merge-1', 'merge-2', 'merge-3'].map((kind) => images[kind]);
  const merged = [];
  for (let i = 0; i < 7; ++i) merged.push(await drop(page, dumps));
  assert.equal(await shownError(page), null);
  merged.sort((a, b) => a - b);
  const mergedMedian = merged[Math.floor(merged.length / 2)];
  t.diagnostic('three dumps, drop to report, ms: ' + merged.map((x) => x.toFixed(1)).join(' ') + '; median ' +
    mergedMedian.toFixed(1));
  assert.ok(mergedMedian < 3 * kBudgetMs, 'median ' + mergedMedian + ' ms');
  await page.context().close();
});

test('a damaged image: report and map show what is missing; the short files are marked, the skipped one not offered', async () => {
  const page = await openPage(origin + '/');
  await choose(page, images.damaged);
  assert.equal(await shownError(page), null);
  const shown = await assertSameCheck(page, images.damaged, 0);
  const stateOf = (name) => shown.report.find((r) => r.file === name).state;
  assert.equal(stateOf('PCMDAT'), '~ short');
  assert.equal(stateOf('MUS05'), '~ short');
  assert.equal(stateOf('MUS03'), '\u2717 absent');
  assert.equal(shown.summary, '11 complete, 2 short, 1 absent.');
  const cell = (track, r) => shown.map.find((row) => row.track === track).cells[r - 1];
  assert.deepEqual(cell(14, 5), {text: 'C!', className: 'missing'});
  assert.deepEqual(cell(22, 13), {text: 'G!', className: 'missing'});
  assert.deepEqual(cell(23, 12), {text: 'I~', className: 'short'});
  for (const words of ['DRIVER', 'MUS10', 'present', 'missing', 'short', 'no file']) {
    assert.ok(shown.legend.includes(words), 'the legend names ' + words);
  }

  assert.deepEqual(await offeredNames(page), kPlan.filter((n) => n !== 'MUS03'));
  const marks = await page.$$eval('#files li', (items) => Object.fromEntries(items.map((li) => [li.dataset.file,
    li.querySelector('.mark') ? li.querySelector('.mark').textContent : null])));
  assert.match(marks.PCMDAT, /short: only 5120 of its 17408 bytes/);
  assert.match(marks.MUS05, /short: only 512 of its 3072 bytes/);
  assert.equal(Object.values(marks).filter((m) => m !== null).length, 2);
  const cut = pralkCutSaying(images.damaged, 0);
  assertSameFiles((await zipFiles(page)).files, cut.files);
  assert.deepEqual(await shownCutLog(page), {text: cut.said.trimEnd(), open: true});
  await page.screenshot({path: path.join(webDir, 'screenshot.png'), fullPage: true});
  await page.context().close();
});

test('images whose sector records carry flags: the report, map, files and the cut\'s lines are pralk\'s', async (t) => {
  for (const kind of kRecordFlagKinds) {
    await t.test(kind, async () => {
      // A page of its own for each image: Chromium lets one page start only so
      // many downloads, and every kind downloads its files.
      const page = await openPage(origin + '/');
      await choose(page, images[kind]);
      assert.equal(await shownError(page), null);
      await assertSameCheck(page, images[kind], 0);
      const cut = pralkCutSaying(images[kind], 0);
      const zip = await zipFiles(page);
      assert.equal(zip.name, kind + '.zip');
      assertSameFiles(zip.files, cut.files);
      const log = await shownCutLog(page);
      assert.equal(log.text, cut.said.trimEnd());
      assert.equal(log.open, /^pralk: /m.test(cut.said), 'the log is open when the cut warned');
      // A file written whole but unsure carries the cut's words about it.
      const marks = await page.$$eval('#files li', (items) => Object.fromEntries(items.map((li) => [li.dataset.file,
        li.querySelector('.mark') ? li.querySelector('.mark').textContent : null])));
      const unsure = [...cut.said.matchAll(/^pralk: (\w+): unsure: (.*)$/gm)];
      assert.deepEqual(Object.keys(marks).filter((name) => marks[name] !== null && !marks[name].startsWith('~ short')),
        unsure.map((m) => m[1]));
      for (const [, name, words] of unsure) assert.equal(marks[name], '? unsure \u2014 ' + words);
      await page.context().close();
    });
  }
});

test('disks laid out otherwise, or blank: pralk\'s line above the report, and its report, map, files and lines',
  async (t) => {
    const page = await openPage(origin + '/');
    for (const c of kLayoutCases) {
      await t.test(c.kind, async () => {
        const image = images[c.kind];
        await choose(page, image);
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, image, 0);
        const checkSaid = run(pralkExe, ['--check', path.basename(image)], work).err.trimEnd();
        const line = await page.evaluate(() => {
          const p = document.getElementById('layout-line');
          return p.hidden ? null : p.textContent;
        });
        if (c.said === null) {
          assert.equal(checkSaid, '');
          assert.equal(line, null);
        } else {
          assert.match(checkSaid, c.said);
          assert.equal(line, checkSaid);
          // Above the report, where it is read first.
          const [lineBox, reportBox] = [await page.locator('#layout-line').boundingBox(),
            await page.locator('#report').boundingBox()];
          assert.ok(lineBox.y + lineBox.height <= reportBox.y);
        }
        const cut = pralkCutSaying(image, 0);
        if (Object.keys(cut.files).length === 0) {
          assert.deepEqual(await offeredNames(page), []);
          assert.ok(await page.isDisabled('#zip') && await page.isDisabled('#zip-report'), 'nothing to download');
        } else {
          assertSameFiles((await zipFiles(page)).files, cut.files);
        }
        assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
        const otherLayout = await page.$$eval('#files li.other-layout', (items) => items.map((li) => li.dataset.file));
        const expected = await page.$$eval('#report tbody tr.other-layout', (rows) => rows.map((tr) => tr.dataset.file));
        assert.deepEqual(otherLayout, expected.filter((name) => cut.files[name] !== undefined));
      });
    }
    await page.context().close();
  });

// The files of a cut as the page offers them, the zip's against pralk's, and the
// cut's lines as pralk says them, open.
async function assertSameCut(page, image, options = []) {
  const cut = pralkCutSaying(image, 0, options);
  assert.deepEqual(await offeredNames(page), kPlan.filter((name) => cut.files[name] !== undefined));
  if (Object.keys(cut.files).length === 0) {
    assert.ok(await page.isDisabled('#zip') && await page.isDisabled('#zip-report'), 'nothing to download');
    assert.match(await page.textContent('#files-section .zip-note'), /^no file to take$/);
  } else {
    assertSameFiles((await zipFiles(page)).files, cut.files);
  }
  assert.deepEqual(await shownCutLog(page), {text: cut.said.trimEnd(), open: /^pralk: /m.test(cut.said)});
  return cut;
}

test('files the cut does not write, and a disk it writes none of: pralk\'s lines, report, map and files', async (t) => {
  const page = await openPage(origin + '/');
  const cases = [
    {kind: 'short-first', said: ['pralk: PCMDAT: not written: its first sector, track 13 sector 1, holds only 100 ' +
      'of its 256 bytes; --salvage recovers 17252 of its 17408 bytes']},
    {kind: 'absent-track', said: [
      'pralk: MUS01: only 2048 of its 3072 bytes could be read',
      'pralk: MUS02: not written: its first sector, track 22 sector 5, is missing: the disk has no track 22',
      'pralk: MUS03: not written: its first sector, track 22 sector 13, is missing: the disk has no track 22; ' +
        '--salvage recovers 768 of its 1792 bytes']},
    {kind: 'damaged', said: ['pralk: MUS03: not written: its first sector, track 22 sector 13, is missing']},
    {kind: 'unformatted', said: ['pralk: DRIVER: not written: its first sector, track 1 sector 1, is missing: ' +
      'the disk has no track 1', 'pralk: unformatted.d88: no file written: the disk lists no track, as an ' +
      'unformatted disk']},
  ];
  for (const c of cases) {
    await t.test(c.kind, async () => {
      await choose(page, images[c.kind]);
      assert.equal(await shownError(page), null);
      await assertSameCheck(page, images[c.kind], 0);
      const cut = await assertSameCut(page, images[c.kind]);
      const lines = cut.said.split('\n');
      for (const line of c.said) assert.ok(lines.some((l) => l.startsWith(line)), 'pralk says ' + line);
      const skipped = kPlan.filter((name) => cut.files[name] === undefined);
      assert.deepEqual(skipped, lines.map((l) => /^pralk: (\w+): not written: /.exec(l)).filter((m) => m)
        .map((m) => m[1]));
      assert.match(await page.textContent('#status'), new RegExp(': ' + (14 - skipped.length) + ' of 14 files cut\\.$'));
      // Under the files, each file not written with the cut's reason, and the
      // cut's line when it wrote none.
      const shown = await page.evaluate(() => ({
        skipped: [...document.querySelectorAll('#skipped li')].map((li) => [li.dataset.file, li.textContent]),
        visible: !document.getElementById('skipped').hidden,
        none: document.getElementById('nothing-written').hidden ? null
          : document.getElementById('nothing-written').textContent,
      }));
      assert.deepEqual(shown.skipped, lines.map((l) => /^pralk: (\w+): (not written: .*)$/.exec(l)).filter((m) => m)
        .map((m) => [m[1], m[1] + ' ' + m[2]]));
      assert.equal(shown.visible, skipped.length > 0);
      const none = lines.find((l) => l.includes(': no file written: '));
      assert.equal(shown.none, none === undefined ? null : none.slice('pralk: '.length));
      assert.equal(shown.none !== null, c.kind === 'unformatted');
    });
  }
  await page.context().close();
});

test('an image cut short: pralk\'s line above the report and before the first file, for one image and a merge',
  async (t) => {
    const page = await openPage(origin + '/');
    const cases = [
      {what: 'inside a track', image: images['cut-short'],
        said: ['pralk: cut-short.d88: the image is cut short: the file ends at byte 100000, inside disk 0, which ' +
          'ends at byte 348848 by its size field']},
      {what: 'at a track\'s end', image: images['cut-at-track'],
        said: [/^pralk: cut-at-track\.d88: the image is cut short: the file ends at byte \d+, inside disk 0, which ends at byte 348848 by its size field$/]},
      {what: 'the second dump of a merge', image: [images.sample, images['cut-short']],
        said: [/^pralk: cut-short\.d88: the image is cut short: the file ends at byte 100000, inside disk 0/]},
      {what: 'a sound image says nothing', image: images.sample, said: []},
    ];
    for (const c of cases) {
      await t.test(c.what, async () => {
        await choose(page, c.image);
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, c.image, 0);
        const notes = await shownNotes(page);
        assert.equal(notes.length, c.said.length);
        c.said.forEach((said, i) => (typeof said === 'string' ? assert.equal : assert.match)(notes[i], said));
        const cut = await assertSameCut(page, c.image);
        // Before the first file, as the command says it.
        assert.deepEqual(cut.said.split('\n').slice(0, notes.length), notes);
      });
    }
    await page.context().close();
  });

test('dumps of two different disks: pralk --merge\'s question, and its lines naming the dumps by file name',
  async (t) => {
    const page = await openPage(origin + '/');
    const cases = [
      {what: 'another disk after the sample', dumps: ['sample', 'other-disk'],
        said: ['pralk: sample.d88 and other-disk.d88 differ in 251 of the 251 sectors both read cleanly: are they ' +
          'dumps of the same disk?']},
      {what: 'a third dump of the other disk', dumps: ['sample', 'merge-1', 'other-disk'],
        said: [/^pralk: sample\.d88 and other-disk\.d88 differ in \d+ of the \d+ sectors both read cleanly: are they dumps of the same disk\?$/]},
      {what: 'three dumps of one disk ask nothing', dumps: ['merge-1', 'merge-2', 'merge-3'], said: []},
    ];
    for (const c of cases) {
      await t.test(c.what, async () => {
        const dumps = c.dumps.map((kind) => images[kind]);
        await choose(page, dumps);
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, dumps, 0);
        const notes = await shownNotes(page);
        assert.equal(notes.length, c.said.length);
        c.said.forEach((said, i) => (typeof said === 'string' ? assert.equal : assert.match)(notes[i], said));
        const cut = await assertSameCut(page, dumps);
        assert.deepEqual(cut.said.split('\n').slice(0, notes.length), notes);
        if (c.said.length > 0) {
          // The lines of files name the dumps as the user named them, and a file
          // whose clean copies differ carries its line.
          assert.match(cut.said, /^pralk: PROG: unsure: bytes 0-16127 \(track 2 sector 1 to track 5 sector 15: clean copies differ in sample\.d88 and other-disk\.d88, sample\.d88 taken\)$/m);
          assert.equal(await page.textContent('#files li[data-file="PROG"] .mark'), '# contested \u2014 unsure: ' +
            'bytes 0-16127 ' +
            '(track 2 sector 1 to track 5 sector 15: clean copies differ in sample.d88 and other-disk.d88, ' +
            'sample.d88 taken)');
        }
      });
    }
    await page.context().close();
  });

test('a blank disk: every file blank, no green tick, the check fails; the cut writes them as pralk does', async () => {
  const page = await openPage(origin + '/');
  await choose(page, images['blank-e5']);
  assert.equal(await shownError(page), null);
  const shown = await assertSameCheck(page, images['blank-e5'], 0);
  assert.equal(shown.status, 1);
  assert.deepEqual(shown.report.map((r) => r.state), kPlan.map(() => '\u2205 blank'));
  assert.deepEqual(shown.report.map((r) => r.line.slice(14)), kPlan.map(() =>
    'blank: every byte 0xE5, as a format leaves it'));
  assert.equal(shown.summary, '14 blank.');
  const look = await page.evaluate(() => ({
    ticks: document.getElementById('report-section').textContent.includes('\u2713'),
    complete: document.querySelectorAll('#report tr.complete, #report .state.complete').length,
    marks: [...document.querySelectorAll('#files li')].map((li) => [li.className, li.querySelector('.mark').textContent]),
  }));
  assert.equal(look.ticks, false);
  assert.equal(look.complete, 0);
  assert.deepEqual(look.marks, kPlan.map(() => ['blank',
    '\u2205 blank: it holds only the byte a format leaves, as the line above the report says']));
  await assertSameCut(page, images['blank-e5']);
  // One file of zeros on a disk that is not blank is complete.
  await choose(page, images['zero-file']);
  const zero = await assertSameCheck(page, images['zero-file'], 0);
  assert.equal(zero.status, 0);
  assert.equal(zero.report.find((r) => r.file === 'MUS10').state, '\u2713 complete');
  await page.context().close();
});

test('a track laid out otherwise: its cells marked ^ as on the terminal, and the legend says so last', async (t) => {
  const page = await openPage(origin + '/');
  const cases = [
    {kind: 'layout-r17', tracks: [3]},
    {kind: 'layout-26x256', tracks: [1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26]},
    {kind: 'layout-other-c', tracks: []},
  ];
  for (const c of cases) {
    await t.test(c.kind, async () => {
      await choose(page, images[c.kind]);
      assert.equal(await shownError(page), null);
      const shown = await assertSameCheck(page, images[c.kind], 0);
      const marked = shown.map.filter((row) => row.cells.some((cell) => cell.className.includes('other-layout')));
      assert.deepEqual(marked.map((row) => row.track), c.tracks);
      for (const row of marked) {
        for (const cell of row.cells) {
          assert.ok(cell.text.endsWith('^'), 'track ' + row.track + ': ' + cell.text);
          assert.ok(/\b(present|missing) other-layout\b/.test(cell.className), cell.className);
        }
      }
      const others = await page.evaluate(() => {
        const p = document.querySelector('#legend .legend-others');
        return p ? [...p.querySelectorAll('.item')].map((item) => item.textContent) : [];
      });
      assert.deepEqual(others.slice(-1), c.tracks.length > 0 ? ['X^ laid out otherwise'] : []);
      if (c.tracks.length > 0) {
        assert.match(await page.getAttribute('#map tr[data-track="' + c.tracks[0] + '"] td', 'title'),
          /, on a track laid out otherwise$/);
      }
    });
  }
  await page.context().close();
});

test('a two-disk image: choosing disk 1 gives disk 1\'s files', async () => {
  const page = await openPage(origin + '/');
  await choose(page, images['two-disks']);
  assert.deepEqual(await page.$$eval('#disks button', (b) => b.map((x) => x.dataset.disk)), ['0', '1']);
  assertSameFiles((await zipFiles(page)).files, pralkCut(images['two-disks'], 0));
  await afterRun(page, () => page.click('#disks button[data-disk="1"]'));
  assert.equal(await shownError(page), null);
  const zip = await zipFiles(page);
  assert.equal(zip.name, 'two-disks-disk1.zip');
  const expected = pralkCut(images['two-disks'], 1);
  assertSameFiles(zip.files, expected);
  await assertSameCheck(page, images['two-disks'], 1);
  assert.notDeepEqual(expected.PROG, pralkCut(images['two-disks'], 0).PROG);
  await page.context().close();
});

test('each new image starts on disk 0, however the last one was read', async () => {
  const page = await openPage(origin + '/');
  const disk0 = pralkCut(images['two-disks'], 0);
  await choose(page, images['two-disks'], 1);
  assertSameFiles((await zipFiles(page)).files, pralkCut(images['two-disks'], 1));
  // The same image again, by a drop: disk 0, not the 1 still in the field.
  await drop(page, images['two-disks']);
  assert.equal(await page.inputValue('#disk'), '0');
  assert.equal(await shownError(page), null);
  assert.deepEqual(await page.$$eval('#disks button[aria-pressed="true"]', (b) => b.map((x) => x.dataset.disk)), ['0']);
  const zip = await zipFiles(page);
  assert.equal(zip.name, 'two-disks.zip');
  assertSameFiles(zip.files, disk0);
  // A one-disk image after disk 1 of another: read, not refused for a disk it lacks.
  await afterRun(page, () => page.click('#disks button[data-disk="1"]'));
  await choose(page, images.sample);
  assert.equal(await shownError(page), null);
  assertSameFiles((await zipFiles(page)).files, pralkCut(images.sample, 0));
  await page.context().close();
});

test('the zip is named after the image without its extension', async (t) => {
  const page = await openPage(origin + '/');
  const expected = pralkCut(images.sample, 0);
  const cases = [['GAME.D88', 'GAME.zip'], ['rescue 2.d88', 'rescue 2.zip'], ['disk.2d', 'disk.zip'],
    ['backup.old.d88', 'backup.old.zip'], ['noextension', 'noextension.zip'], ['.d88', 'image.zip'],
    ['GAME.D77', 'GAME.zip'], ['game.d77', 'game.zip']];
  for (const [name, zipName] of cases) {
    await t.test(name, async () => {
      const copy = path.join(work, 'names', name);
      fs.mkdirSync(path.dirname(copy), {recursive: true});
      fs.copyFileSync(images.sample, copy);
      await drop(page, copy);
      assert.equal(await shownError(page), null);
      const zip = await zipFiles(page, '#zip-report');
      assert.equal(zip.name, zipName);
      assertSameFiles(zip.files, expected);
      assert.match(await page.textContent('#report-section .zip-note'), new RegExp('the 14 files in ' +
        zipName.replace(/\./g, '\\.')));
    });
  }
  await page.context().close();
});

test('the download sits right under the report, before the map, as well as above the files', async () => {
  const page = await openPage(origin + '/');
  await page.setViewportSize({width: 1280, height: 800});
  await choose(page, images.damaged);
  const box = async (selector) => (await page.locator(selector).boundingBox());
  const report = await box('#report');
  const button = await box('#zip-report');
  const map = await box('#map-section');
  assert.ok(button.y >= report.y + report.height, 'the button follows the report');
  assert.ok(button.y + button.height <= map.y, 'and comes before the map');
  assert.ok(button.y - (report.y + report.height) < 100, 'close under it: ' + (button.y - report.y - report.height));
  assert.ok((await box('#zip')).y > map.y + map.height, 'the other one is above the files');
  const expected = pralkCut(images.damaged, 0);
  assert.match(await page.textContent('#report-section .zip-note'), /the 13 files in damaged\.zip/);
  assertSameFiles((await zipFiles(page, '#zip-report')).files, expected);
  assertSameFiles((await zipFiles(page, '#zip')).files, expected);
  await page.context().close();
});

// Merges of dumps of the sample's disk 0: what each file's state must be, and
// whether its bytes must be the sample's.
const kMergeCases = [
  {what: 'three dumps that together hold every sector cleanly', dumps: ['merge-1', 'merge-2', 'merge-3'],
    summary: /^All 14 files are complete, \d+ of them from several dumps\.$/, like: kPlan,
    states: {PROG: 'several', PCMDAT: 'several', MUS00: 'several', MUS01: 'several', MUS05: 'several',
      DRIVER: 'complete'}},
  {what: 'the same dumps the other way round', dumps: ['merge-3', 'merge-2', 'merge-1'],
    summary: /^All 14 files are complete/, like: kPlan, states: {}},
  {what: 'three damaged copies of one sector: a vote', dumps: ['vote-1', 'vote-2', 'vote-3'],
    summary: /^13 complete, 1 voted\.$/, like: kPlan, states: {PROG: 'voted'}},
  {what: 'two clean copies that differ: contested, the first one taken', dumps: ['sample', 'contested'],
    summary: /^13 complete, 1 contested\.$/, like: kPlan, states: {PROG: 'contested'}},
  {what: 'a damaged copy and a clean one: no warning', dumps: ['status-b0', 'sample'],
    summary: /^All 14 files are complete, 2 of them from several dumps\.$/, like: kPlan, states: {PROG: 'several'}},
  {what: 'no clean copy of two sectors: unsure', dumps: ['status-b0', 'status-b0'],
    summary: /^12 complete, 2 unsure\.$/, like: kPlan.filter((n) => n !== 'PROG' && n !== 'MUS02'),
    states: {PROG: 'unsure', MUS02: 'unsure'}},
];

test('several dumps dropped or chosen together: pralk --merge\'s report, map, files and lines', async (t) => {
  const page = await openPage(origin + '/');
  const sample = pralkCut(images.sample, 0);
  let byDrop = false;
  for (const c of kMergeCases) {
    await t.test(c.what, async () => {
      const dumps = c.dumps.map((kind) => images[kind]);
      byDrop = !byDrop;
      if (byDrop) await drop(page, dumps);
      else await choose(page, dumps);
      assert.equal(await shownError(page), null);
      const shown = await assertSameCheck(page, dumps, 0);
      assert.match(shown.summary, c.summary);
      const states = await page.$$eval('#report tbody tr', (rows) => Object.fromEntries(rows.map((tr) =>
        [tr.dataset.file, tr.className])));
      for (const [name, state] of Object.entries(c.states)) assert.equal(states[name], state, name);
      // The dumps, each named with the mark the map gives it, and in a colour of its own
      // that its marks in the map share.
      assert.deepEqual(await shownDumps(page), c.dumps.map((kind, d) => d + ' ' + kind + '.d88'));
      const colours = await page.evaluate(() => {
        const colour = (e) => [...e.classList].filter((c) => c.startsWith('dump-colour-')).join(' ');
        return {
          map: [...document.querySelectorAll('#map td[data-dump] span')].map((e) => [e.textContent, colour(e)]),
          list: [...document.querySelectorAll('#dumps .dump-mark')].map((e) => [e.textContent, colour(e)]),
        };
      });
      const listColour = Object.fromEntries(colours.list);
      assert.equal(new Set(Object.values(listColour)).size, c.dumps.length);
      assert.ok(colours.map.length > 0);
      for (const [mark, colour] of colours.map) {
        if (mark in listColour) assert.equal(colour, listColour[mark], 'dump ' + mark);
      }
      const cut = pralkCutSaying(dumps, 0);
      const zip = await zipFiles(page);
      assert.equal(zip.name, c.dumps[0] + '-merged.zip');
      assertSameFiles(zip.files, cut.files);
      for (const name of c.like) assert.ok(cut.files[name].equals(sample[name]), name + ' is the sample\'s');
      assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
    });
  }
  await page.context().close();
});

test('"make first" puts a dump before the others, and the merge follows the new order', async () => {
  const page = await openPage(origin + '/');
  await drop(page, [images.sample, images.contested, images['status-b0']]);
  await afterRun(page, () => page.click('#dumps li[data-dump="2"] .make-first'));
  assert.deepEqual(await shownDumps(page), ['0 status-b0.d88', '1 sample.d88', '2 contested.d88']);
  await afterRun(page, () => page.click('#dumps li[data-dump="2"] .make-first'));
  const order = [images.contested, images['status-b0'], images.sample];
  assert.deepEqual(await shownDumps(page), order.map((f, d) => d + ' ' + path.basename(f)));
  assert.equal(await shownError(page), null);
  const shown = await assertSameCheck(page, order, 0);
  // Contested: the first dump's copy taken, which is now the other one.
  assert.match(shown.report.find((r) => r.file === 'PROG').line, /contested: .*dumps 0 and 2, dump 0 taken/);
  const cut = pralkCutSaying(order, 0);
  const zip = await zipFiles(page);
  assert.equal(zip.name, 'contested-merged.zip');
  assertSameFiles(zip.files, cut.files);
  assert.ok(!cut.files.PROG.equals(pralkCut(images.sample, 0).PROG), 'PROG is the contested dump\'s');
  await page.context().close();
});

test('"read past missing sectors": pralk --salvage\'s report, map, files and lines, for one image and a merge',
  async (t) => {
    const page = await openPage(origin + '/');
    const cases = [
      {what: 'the damaged image', image: images.damaged, holes: ['PCMDAT', 'MUS03', 'MUS05']},
      {what: 'a merge that leaves holes', image: [images.damaged, images['merge-3']], holes: ['PCMDAT']},
      {what: 'more holes than a line lists', image: images['scattered-holes'], holes: ['PCMDAT'],
        more: /^pralk: PCMDAT: holes, written as zeros: (bytes \d+-\d+ \(track 13 sector \d+: missing\), ){5}and 27 more ranges \(--check maps every sector\)$/m},
    ];
    for (const c of cases) {
      await t.test(c.what, async () => {
        await choose(page, c.image);
        await afterRun(page, () => page.check('#salvage'));
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, c.image, 0, ['--salvage']);
        const states = await page.$$eval('#report tbody tr', (rows) => rows.map((tr) => tr.className));
        assert.deepEqual(kPlan.filter((n, i) => states[i] === 'holes'), c.holes);
        const cut = pralkCutSaying(c.image, 0, ['--salvage']);
        assertSameFiles((await zipFiles(page)).files, cut.files);
        assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
        const marks = await page.$$eval('#files li.holes .mark', (m) => m.map((x) => x.textContent));
        assert.equal(marks.length, c.holes.length);
        for (const m of marks) assert.match(m, /^! holes \u2014 holes, written as zeros: bytes \d+-\d+ \(track \d+/);
        if (c.more) {
          assert.match(cut.said, c.more);
          assert.equal(marks[0], '! holes \u2014 ' + c.more.exec(cut.said)[0].slice('pralk: PCMDAT: '.length));
        }
        // And back: the run stops at the first hole again.
        await afterRun(page, () => page.uncheck('#salvage'));
        await assertSameCheck(page, c.image, 0);
        assertSameFiles((await zipFiles(page)).files, pralkCutSaying(c.image, 0).files);
      });
    }
    await page.context().close();
  });

test('a merge is refused in words when a dump cannot be merged, and nothing is offered', async (t) => {
  const page = await openPage(origin + '/');
  const cases = [
    {what: 'a dump that is not a D88 image', dumps: [images.sample, images.text], said: /notes\.txt is not a D88/},
    {what: 'a dump without the disk asked for', dumps: [images['two-disks'], images.sample], disk: 2,
      said: /no disk 2 in two-disks\.d88/},
    {what: 'more dumps than a merge takes', dumps: Array(37).fill(images.tiny), said: /37 files .* up to 36 dumps/},
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      await choose(page, [images.sample, images.damaged]);
      assert.equal((await offeredNames(page)).length, 14);
      await choose(page, c.dumps, c.disk || 0);
      assert.match((await shownError(page)) || '', c.said);
      assert.deepEqual(await offeredNames(page), []);
      assert.ok(!(await page.isVisible('#zip')) && !(await page.isVisible('#report')));
    });
  }
  await page.context().close();
});

// Dumps with a damaged header judged as pralk judges them: lost-tracks holds no
// file's first sector and its track table points far outside the disk, so it is
// no D88 image alone, yet it holds sectors of PROG and PCMDAT. `refused`: the
// image the page and pralk name as no D88 image; null: both read the dumps.
const kJudgedCases = [
  {what: 'a damaged dump after a good one', dumps: ['sample', 'lost-tracks'], options: [], refused: null},
  {what: 'a damaged dump before a good one', dumps: ['lost-tracks', 'sample'], options: [], refused: null},
  {what: 'the damaged dump alone', dumps: ['lost-tracks'], options: [], refused: 'lost-tracks.d88'},
  {what: 'two damaged dumps: together they give no file', dumps: ['lost-tracks', 'lost-tracks-copy'], options: [],
    refused: 'lost-tracks.d88'},
  {what: 'a text file as the second dump', dumps: ['sample', 'text'], options: [], refused: 'notes.txt'},
  {what: 'the damaged dump alone, reading past missing sectors', dumps: ['lost-tracks'], options: ['--salvage'],
    refused: null},
  {what: 'a damaged dump after a good one, reading past missing sectors', dumps: ['sample', 'lost-tracks'],
    options: ['--salvage'], refused: null},
  {what: 'two damaged dumps, reading past missing sectors', dumps: ['lost-tracks', 'lost-tracks-copy'],
    options: ['--salvage'], refused: null},
  {what: 'a text file as the second dump, reading past missing sectors', dumps: ['sample', 'text'],
    options: ['--salvage'], refused: 'notes.txt'},
];

test('dumps with a damaged header are taken or refused as pralk --merge and --salvage take or refuse them',
  async (t) => {
    const page = await openPage(origin + '/');
    for (const c of kJudgedCases) {
      await t.test(c.what, async () => {
        const dumps = c.dumps.map((kind) => images[kind]);
        const salvage = c.options.includes('--salvage');
        // A good image first, so that its files would still be there if a refusal left them.
        await choose(page, images.sample);
        if (await page.isChecked('#salvage') !== salvage) {
          await afterRun(page, () => page.setChecked('#salvage', salvage));
        }
        await choose(page, dumps.length === 1 ? dumps[0] : dumps);
        const checked = pralkCheck(dumps.length === 1 ? dumps[0] : dumps, 0, c.options);
        if (c.refused !== null) {
          const said = /^pralk: (.*): not a D88 image \((.*)\)\n$/.exec(checked.err);
          assert.equal(checked.status, 1);
          assert.ok(said, 'pralk says: ' + checked.err);
          assert.equal(said[1], c.refused);
          assert.equal(await shownError(page), c.refused + ' is not a D88 image: ' + said[2] + '.');
          assert.deepEqual(await offeredNames(page), []);
          assert.ok(!(await page.isVisible('#zip')) && !(await page.isVisible('#report')));
          return;
        }
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, dumps.length === 1 ? dumps[0] : dumps, 0, c.options);
        const cut = pralkCutSaying(dumps.length === 1 ? dumps[0] : dumps, 0, c.options);
        // The damaged dumps hold sectors of PROG and PCMDAT, and no first sector of any file.
        for (const name of ['PROG', 'PCMDAT']) assert.ok(name in cut.files, name + ' is cut');
        assertSameFiles((await zipFiles(page)).files, cut.files);
        assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
      });
    }
    await page.context().close();
  });

test('files that are not D88 images are refused with pralk\'s reason; a damaged one is cut as pralk cuts it', async (t) => {
  const page = await openPage(origin + '/');
  for (const kind of ['text', 'random-688', 'random-4096', 'random-300000', 'zip', 'elf']) {
    await t.test(kind, async () => {
      const said = run(pralkExe, ['--check', images[kind]], work);
      assert.equal(said.status, 1);
      const reason = /: not a D88 image \((.*)\)$/m.exec(said.err);
      assert.ok(reason, 'pralk says: ' + said.err);
      await choose(page, images[kind]);
      assert.equal(await shownError(page), path.basename(images[kind]) + ' is not a D88 image: ' + reason[1] + '.');
      assert.deepEqual(await offeredNames(page), []);
    });
  }
  await t.test('a disk with one stray track entry', async () => {
    await choose(page, images['stray-entry']);
    assert.equal(await shownError(page), null);
    await assertSameCheck(page, images['stray-entry'], 0);
    const cut = pralkCutSaying(images['stray-entry'], 0);
    assert.equal(Object.keys(cut.files).length, 14);
    assertSameFiles((await zipFiles(page)).files, cut.files);
    assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
  });
  await page.context().close();
});

const errorCases = [
  {what: 'a text file', image: 'text', disk: 0, said: /notes\.txt is not a D88 image/},
  {what: 'a file shorter than a disk header', image: 'tiny', disk: 0, said: /tiny\.d88 holds no disk/},
  {what: 'a disk number not in the image', image: 'sample', disk: 7,
    said: /no disk 7 in sample\.d88: it holds disks 0 to 1/},
  {what: 'a disk number that is not a number', image: 'sample', disk: '1x',
    said: /"1x" is not a disk number/},
  {what: 'a file over the page\'s limit', image: 'huge', disk: 0,
    said: /huge\.d88 is 64 MiB \(67108865 bytes\): this page reads images of up to 64 MiB \(67108864 bytes\)/},
];

test('errors are said in words on the page, and nothing is offered', async (t) => {
  const page = await openPage(origin + '/');
  for (const c of errorCases) {
    await t.test(c.what, async () => {
      // A good image first, so that its files would still be there if the error left them.
      await choose(page, images.sample);
      assert.equal((await offeredNames(page)).length, 14);
      await choose(page, images[c.image], c.disk);
      const said = await shownError(page);
      assert.match(said || '', c.said);
      assert.ok(await page.isVisible('#error'));
      assert.deepEqual(await offeredNames(page), []);
      assert.ok(!(await page.isVisible('#zip')) && !(await page.isVisible('#zip-report')), 'no download offered');
      assert.ok(!(await page.isVisible('#report')) && !(await page.isVisible('#map')), 'no report, no map');
    });
  }
  await page.context().close();
});

test('the file chooser offers .d88 and .d77 files, in either case, and a .D77 is read as pralk reads it', async () => {
  const page = await openPage(origin + '/');
  const accept = (await page.getAttribute('#file', 'accept')).split(',');
  for (const extension of ['.d88', '.D88', '.d77', '.D77']) assert.ok(accept.includes(extension), extension);
  const copy = path.join(work, 'chosen', 'GAME.D77');
  fs.mkdirSync(path.dirname(copy), {recursive: true});
  fs.copyFileSync(images.damaged, copy);
  await choose(page, copy);
  assert.equal(await shownError(page), null);
  await assertSameCheck(page, copy, 0);
  const zip = await zipFiles(page);
  assert.equal(zip.name, 'GAME.zip');
  assertSameFiles(zip.files, pralkCut(copy, 0));
  await page.context().close();
});

// Whether every piece of text in the elements `selector` names lies across the
// page's width where it can be read without scrolling, and which do not.
async function textOffPage(page, selector) {
  return page.$$eval(selector, (elements) => {
    const width = document.documentElement.clientWidth;
    const off = [];
    for (const element of elements) {
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.trim() === '') continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          if (r.width > 0 && (r.left < 0 || r.right > width + 0.5)) off.push(node.textContent.slice(0, 40));
        }
      }
    }
    return off;
  });
}

// Of the elements `selector` names, those whose content is wider than their box
// but that show no scroll bar to reach the rest. Two pixels over are a border's
// rounding, which a browser shows no scroll bar for.
async function hiddenOverflow(page, selector) {
  return page.$$eval(selector, (elements) => elements.filter((e) => {
    if (e.scrollWidth <= e.clientWidth + 2) return false;
    const style = getComputedStyle(e);
    const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
    const scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll';
    return !scrolls || e.offsetHeight - e.clientHeight - borders < 1;
  }).map((e) => e.id || e.className || e.tagName));
}

test('long lines wrap, or scroll in a box with its scroll bar in sight: no text is cut off unseen', async (t) => {
  const page = await openPage(origin + '/');
  // Names of the kind a person gives the dumps of a rescue, in the status, the
  // disk line, the list of dumps, the legend and the zip's name.
  const longNames = [images.sample, images.contested].map((image, d) => {
    // In the folder pralk runs in, so that its legend names them as the page does.
    const copy = path.join(work, 'the-game-disk-read-on-the-old-drive-at-slow-speed-attempt-' + d + '.d88');
    fs.copyFileSync(image, copy);
    return copy;
  });
  const longOther = path.join(work, 'the-other-game-disk-read-on-the-old-drive-at-slow-speed-by-mistake.d88');
  fs.copyFileSync(images['other-disk'], longOther);
  const cases = [
    {what: 'two clean copies that differ', image: [images.sample, images.contested], longest: 'PROG'},
    {what: 'dumps of two different disks', image: [images.sample, images['two-disks']], disk: 1, longest: 'DRIVER',
      notes: 1},
    {what: 'a disk laid out otherwise', image: images['layout-26x256'], longest: null},
    {what: 'dumps with long names', image: longNames, longest: 'PROG'},
    {what: 'long-named dumps of two disks', image: [longNames[0], longOther], longest: 'PROG', notes: 1},
  ];
  for (const width of [1280, 760, 480]) {
    for (const c of cases) {
      await t.test(c.what + ' at ' + width + ' pixels', async () => {
        await page.setViewportSize({width, height: 900});
        await choose(page, c.image, c.disk || 0);
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, c.image, c.disk || 0);
        await page.evaluate(() => {
          document.getElementById('check-text').open = true;
          document.getElementById('cut-log').open = true;
        });
        if (c.longest !== null) {
          const line = await page.textContent('#report tr[data-file="' + c.longest + '"] .line');
          assert.ok(line.length > 120, 'a long line: ' + line);
        }
        assert.deepEqual(await textOffPage(page, '#input, #report-section, #files-section, #legend, footer'), []);
        assert.equal((await shownNotes(page)).length, c.notes || (c.longest === null ? 1 : 0));
        assert.deepEqual(await hiddenOverflow(page,
          '.scroll, #check-text pre, #cut-log pre, #layout-line, #image-notes, #repair-account'), []);
        // A merge's repaired image is offered with its account, which scrolls in its box.
        assert.equal(await page.isVisible('#repair-account'), [c.image].flat().length > 1);
        // Nothing pushes the page itself wider than the window.
        assert.ok(await page.evaluate(() =>
          document.documentElement.scrollWidth <= document.documentElement.clientWidth));
        if (width === 480 && c.longest === 'PROG') {
          await page.screenshot({path: path.join(webDir, 'screenshot-narrow.png'), fullPage: true});
        }
      });
    }
  }
  await page.context().close();
});

// d88info's line for disk k of `image`: its type field ("0x00 2D", with
// "[write-protected]" after it when the header says so) and its name.
function d88infoDisks(image) {
  const said = run(d88infoExe, [image], work);
  assert.equal(said.status, 0, said.err);
  return said.out.trimEnd().split('\n').map((line) => {
    const fields = line.split(' ');
    return {k: Number(fields[0]), type: fields[1] + ' ' + fields[2], name: fields.slice(6).join(' ')};
  });
}

test('each disk\'s media type and write-protect flag as d88info shows them, for one disk and for many', async (t) => {
  const page = await openPage(origin + '/');
  const cases = [
    {image: 'write-protect', protected: [true]},
    {image: 'sample', protected: [false, false]},
    {image: 'two-disks', protected: [false, false]},
  ];
  for (const c of cases) {
    await t.test(c.image, async () => {
      const disks = d88infoDisks(images[c.image]);
      assert.deepEqual(disks.map((d) => d.type.endsWith('[write-protected]')), c.protected);
      for (const disk of disks) {
        await choose(page, images[c.image], disk.k);
        assert.equal(await shownError(page), null);
        const line = await page.evaluate(() => {
          const p = document.getElementById('disk-line');
          return p.hidden ? null : {text: p.textContent, type: p.querySelector('.disk-type').textContent};
        });
        assert.equal(line.type, disk.type);
        assert.equal(line.text, 'Disk ' + disk.k + ' of ' + c.image + '.d88: ' + disk.type +
          (disk.name ? ', named \u201c' + disk.name + '\u201d' : ''));
        // Each disk's button says the same; they are shown where there is a choice.
        const buttons = await page.$$eval('#disks button', (b) => b.map((x) => x.textContent));
        assert.deepEqual(buttons, disks.map((d) =>
          'disk ' + d.k + (d.name ? ': ' + d.name : '') + ' (' + d.type + ')'));
        assert.equal(await page.isVisible('#disks'), disks.length > 1);
      }
    });
  }
  await t.test('gone with an image that is not one', async () => {
    await choose(page, images.text);
    assert.ok(await shownError(page));
    assert.ok(!(await page.isVisible('#disk-line')));
  });
  await page.context().close();
});

// What `pralk --merge --repair-to=OUT` writes for the dumps (every disk), run
// where the dumps lie so that it names them and OUT as the page does: OUT's
// bytes, standard output and error, and the status.
function pralkRepair(dumps, out) {
  const target = path.join(work, out);
  fs.rmSync(target, {force: true});
  const result = run(pralkExe, ['--repair-to=' + out, ...imageArgs(dumps)], work);
  assert.equal(result.status, 0, 'pralk --repair-to failed: ' + result.err);
  const bytes = fs.readFileSync(target);
  fs.rmSync(target);
  return {bytes, out: result.out, err: result.err};
}

// The repaired image's section as a person sees it.
async function shownRepair(page) {
  return page.evaluate(() => {
    const section = document.getElementById('repair-section');
    const account = document.getElementById('repair-account');
    const button = document.getElementById('repair');
    return {
      hidden: section.hidden, account: account.textContent, button: button.textContent, disabled: button.disabled,
      note: document.getElementById('repair-note').textContent,
      inside: section.contains(account) && section.contains(button),
      accountFirst: (account.compareDocumentPosition(button) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
    };
  });
}

test('the repaired image\'s place is hidden and empty for one image and for a file that is not one', async () => {
  const page = await openPage(origin + '/');
  const empty = {hidden: true, account: '', button: 'Download the repaired image', disabled: true, note: '',
    inside: true, accountFirst: true};
  assert.deepEqual(await shownRepair(page), empty);
  for (const image of [images.sample, ['merge-1', 'merge-2', 'merge-3'].map((kind) => images[kind]), images.damaged,
    [images.sample, images.text], images.text]) {
    await choose(page, image);
    if ([image].flat().length > 1 && await shownError(page) === null) {
      assert.equal((await shownRepair(page)).hidden, false);
      continue;
    }
    assert.deepEqual(await shownRepair(page), empty);
    assert.ok(!(await page.isVisible('#repair-section')) && !(await page.isVisible('#repair')));
  }
  await page.context().close();
});

// Merges whose repaired image the page offers: clean, voted, contested, unsure,
// with holes, of another disk, with a dump cut short, of disk 1.
const kRepairCases = [
  {what: 'three dumps that together hold every sector cleanly', dumps: ['merge-1', 'merge-2', 'merge-3'],
    name: 'merge-1-repaired.d88'},
  {what: 'a vote of three damaged copies', dumps: ['vote-1', 'vote-2', 'vote-3'], name: 'vote-1-repaired.d88'},
  {what: 'two clean copies that differ', dumps: ['contested', 'sample'], name: 'contested-repaired.d88'},
  {what: 'no clean copy of two sectors', dumps: ['status-b0', 'status-b0'], name: 'status-b0-repaired.d88'},
  {what: 'sectors no dump holds', dumps: ['damaged', 'merge-3'], name: 'damaged-repaired.d88'},
  {what: 'dumps of two disks', dumps: ['sample', 'other-disk'], name: 'sample-repaired.d88', notes: 1},
  {what: 'a dump cut short', dumps: ['cut-short', 'sample'], name: 'cut-short-repaired.d88', notes: 1},
  {what: 'disk 1 of two images', dumps: ['two-disks', 'sample'], disk: 1, name: 'two-disks-repaired.d88',
    notes: 1},
];

test('several dumps: "Download the repaired image" gives pralk --merge --repair-to\'s image, its account above',
  async (t) => {
    const page = await openPage(origin + '/');
    for (const c of kRepairCases) {
      await t.test(c.what, async () => {
        const dumps = c.dumps.map((kind) => images[kind]);
        await choose(page, dumps, c.disk || 0);
        assert.equal(await shownError(page), null);
        await assertSameCheck(page, dumps, c.disk || 0);
        // Every disk, whichever the page shows.
        const expected = pralkRepair(dumps, c.name);
        assert.equal(expected.out, 'writing ... ' + c.name + '\n');
        // The command says the lines of the images first (those of disk 0,
        // which the check of disk 0 says above its report), then the account.
        const notes = await shownNotes(page);
        assert.equal(notes.length, c.notes || 0);
        const imageLines = pralkCheck(dumps, 0).err.trimEnd().split('\n').filter((l) => l !== '');
        const said = expected.err.trimEnd().split('\n');
        if (!c.disk) assert.deepEqual(said.slice(0, notes.length), notes);
        const shown = await shownRepair(page);
        assert.equal(shown.account, said.slice(imageLines.length).join('\n'));
        assert.match(shown.account, new RegExp('^pralk: ' + c.name.replace(/\./g, '\\.') +
          ': (disk \\d+: )?\\d+ sectors: \\d+ clean', 'm'));
        assert.deepEqual({hidden: shown.hidden, disabled: shown.disabled, note: shown.note},
          {hidden: false, disabled: false, note: c.name + ', ' + expected.bytes.length + ' bytes'});
        const got = await download(page, '#repair');
        assert.equal(got.name, c.name);
        assert.ok(got.bytes.equals(expected.bytes), 'the repaired image differs from pralk\'s');
        // Three dumps that hold every sector cleanly between them repair to a
        // clean disk, which the page, dropped on it, cuts as the sample.
        if (c.dumps[0] === 'merge-1') {
          assert.match(shown.account, /^pralk: merge-1-repaired\.d88: (\d+) sectors: \d+ clean \(\d+ from later dumps\), 0 contested, 0 voted, 0 unsure, \d+ repeated ID, 0 short, 0 missing$/m);
          const again = path.join(work, c.name);
          fs.writeFileSync(again, got.bytes);
          await choose(page, again);
          // The repair keeps merge-2's repeat of track 4 sector 3's ID, which
          // leaves PROG unsure: the page's check and cut are pralk's.
          await assertSameCheck(page, again, 0);
          assertSameFiles((await zipFiles(page)).files, pralkCut(again, 0));
          fs.rmSync(again);
        }
      });
    }
    // The account reads first, right above the button, and the section sits
    // between the report and the map.
    const box = async (selector) => page.locator(selector).boundingBox();
    const [report, account, button, map] = [await box('#report-section'), await box('#repair-account'),
      await box('#repair'), await box('#map-section')];
    assert.ok(report.y + report.height <= account.y);
    assert.ok(account.y + account.height <= button.y && button.y - (account.y + account.height) < 60);
    assert.ok(button.y + button.height <= map.y);
    // Another image after a merge: the place is hidden and empty again.
    await choose(page, images.sample);
    assert.deepEqual(await shownRepair(page), {hidden: true, account: '', button: 'Download the repaired image',
      disabled: true, note: '', inside: true, accountFirst: true});
    await page.context().close();
  });

test('the page works opened as a file', async () => {
  const page = await openPage('file://' + path.join(webDir, 'index.html'));
  await choose(page, images.damaged);
  assert.equal(await shownError(page), null);
  await assertSameCheck(page, images.damaged, 0);
  assertSameFiles((await zipFiles(page)).files, pralkCut(images.damaged, 0));
  await choose(page, images.sample);
  assertSameFiles((await zipFiles(page)).files, pralkCut(images.sample, 0));
  const dumps = ['merge-1', 'merge-2', 'merge-3'].map((kind) => images[kind]);
  await choose(page, dumps);
  await assertSameCheck(page, dumps, 0);
  assertSameFiles((await zipFiles(page)).files, pralkCut(dumps, 0));
  await page.context().close();
});

test('the page\'s WebAssembly and JavaScript stay within the size budget', (t) => {
  const scripts = fs.readdirSync(webDir).filter((n) => n.endsWith('.js'));
  const sizes = scripts.map((n) => [n, fs.statSync(path.join(webDir, n)).size]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  t.diagnostic('bytes: ' + sizes.map(([n, size]) => n + ' ' + size).join(', ') + '; total ' + total);
  assert.deepEqual(scripts.sort(), ['fflate.js', 'page.js', 'pralk.js']);
  assert.ok(total < kSizeBudget, total + ' bytes');
});

test('IMD and raw images are checked and cut as pralk checks and cuts them', async (t) => {
  const page = await openPage(origin + '/');
  for (const kind of ['imd', 'imd-damaged', 'raw']) {
    await t.test(kind, async () => {
      await choose(page, images[kind]);
      assert.equal(await shownError(page), null);
      await assertSameCheck(page, images[kind], 0);
      const cut = pralkCutSaying(images[kind], 0);
      assert.ok(Object.keys(cut.files).length >= 13, 'pralk cuts the files');
      assertSameFiles((await zipFiles(page)).files, cut.files);
      assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
    });
  }
  await t.test('a raw image says once that it records no read errors, above the report', async () => {
    await choose(page, images.raw);
    assert.match((await shownNotes(page)).join('\n'), /sample\.2d: /);
  });
  await t.test('the chooser offers the formats', async () => {
    const accept = (await page.getAttribute('#file', 'accept')).split(',');
    for (const extension of ['.imd', '.2d', '.scp', '.hfe', '.raw']) assert.ok(accept.includes(extension), extension);
  });
  await page.context().close();
});

test('a flux capture: each revolution a dump, merged, checked and cut as pralk does', async () => {
  const page = await openPage(origin + '/');
  await choose(page, images.scp);
  assert.equal(await shownError(page), null);
  assert.deepEqual(await shownDumps(page), ['0 sample.scp (revolution 0)', '1 sample.scp (revolution 1)']);
  await assertSameCheck(page, images.scp, 0, [], 2);
  const cut = pralkCutSaying(images.scp, 0);
  assert.equal(Object.keys(cut.files).length, 14);
  assertSameFiles((await zipFiles(page)).files, cut.files);
  assert.equal((await shownCutLog(page)).text, cut.said.trimEnd());
  // Its repaired image is pralk's.
  const expected = pralkRepair(images.scp, 'sample-repaired.d88');
  const got = await download(page, '#repair');
  assert.equal(got.name, 'sample-repaired.d88');
  assert.ok(got.bytes.equals(expected.bytes), 'the repaired image differs from pralk\'s');
  // Each run reads the capture again, decoded once.
  for (const salvage of [true, false]) await afterRun(page, () => page.setChecked('#salvage', salvage));
  await assertSameCheck(page, images.scp, 0, [], 2);
  await page.context().close();
});

// What `pralk --check --put=OUT IMAGE` and `pralk --put=OUT IMAGE` say and
// write, run in `dir`, which holds the image and the edited files: each one's
// standard output and error together, in the order a terminal shows them, and
// OUT's bytes or null.
function pralkPut(dir, image, out) {
  const said = (args) => {
    const log = path.join(work, 'put.log');
    const fd = fs.openSync(log, 'w');
    const result = spawnSync(pralkExe, args, {cwd: dir, stdio: ['ignore', fd, fd]});
    fs.closeSync(fd);
    return {status: result.status, text: fs.readFileSync(log, 'utf8')};
  };
  const target = path.join(dir, out);
  const plan = said(['--check', '--put=' + out, image]);
  const put = said(['--put=' + out, image]);
  const bytes = fs.existsSync(target) ? fs.readFileSync(target) : null;
  fs.rmSync(target, {force: true});
  return {plan, put, bytes};
}

// The edited image's section as a person sees it.
async function shownPut(page) {
  return page.evaluate(() => ({
    hidden: document.getElementById('put-section').hidden,
    plan: document.getElementById('put-plan').textContent,
    said: document.getElementById('put-said').textContent,
    disabled: document.getElementById('put').disabled,
    button: document.getElementById('put').textContent,
    note: document.getElementById('put-note').textContent,
  }));
}

// Puts of edited files, each given beside the image or in a zip: `files` maps a
// file of the plan to its bytes, from the sample's own cut.
const kPutCases = [
  {what: 'an unedited file', image: 'sample', files: (cut) => ({PROG: cut.PROG}), written: true},
  {what: 'an edited file', image: 'sample', files: (cut) => ({PROG: edit(cut.PROG, 100)}), written: true},
  {what: 'a shorter file and an edited one, in a zip', image: 'sample', zip: true,
    files: (cut) => ({MUS01: cut.MUS01.subarray(0, 300), DRIVER: edit(cut.DRIVER, 7)}), written: true},
  {what: 'a file longer than its place on the disk', image: 'sample',
    files: (cut) => ({PROG: Buffer.concat([cut.PROG, Buffer.alloc(20000, 1)]), MUS02: edit(cut.MUS02, 3)}),
    written: false},
  {what: 'an edited file into an IMD image', image: 'imd', files: (cut) => ({PCMDAT: edit(cut.PCMDAT, 4000)}),
    written: true},
  {what: 'an edited file into a raw image', image: 'raw', files: (cut) => ({MUS00: edit(cut.MUS00, 10)}),
    written: true},
];

function edit(bytes, at) {
  const copy = Buffer.from(bytes);
  copy[at] ^= 0xFF;
  copy[at + 1] ^= 0x5A;
  return copy;
}

test('the image and edited files dropped together: the put\'s lines and "Download the edited image" are pralk --put\'s',
  async (t) => {
    for (const c of kPutCases) {
      await t.test(c.what, async () => {
        // A page of its own for each: Chromium lets one page start only so many downloads.
        const page = await openPage(origin + '/');
        const image = images[c.image];
        const files = c.files(pralkCut(image, 0));
        const dir = fs.mkdtempSync(path.join(work, 'put-'));
        const copy = path.join(dir, path.basename(image));
        fs.copyFileSync(image, copy);
        for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
        const out = path.basename(image).replace(/\.[^.]*$/, '') + '-edited' + path.extname(image);
        const expected = pralkPut(dir, path.basename(image), out);
        assert.equal(expected.put.status, c.written ? 0 : 1, expected.put.text);
        assert.equal(expected.bytes !== null, c.written);
        let given = Object.keys(files).map((name) => path.join(dir, name));
        if (c.zip) {
          const zip = path.join(work, 'edited-' + path.basename(dir) + '.zip');
          fs.writeFileSync(zip, fflate.zipSync(Object.fromEntries(Object.entries(files).map(([name, bytes]) =>
            ['edited/' + name, new Uint8Array(bytes)]))));
          given = [zip];
        }
        await choose(page, [copy, ...given]);
        assert.equal(await shownError(page), null);
        // The image is checked and cut as always.
        await assertSameCheck(page, image, 0);
        const shown = await shownPut(page);
        assert.equal(shown.hidden, false);
        assert.equal(shown.button, 'Download the edited image');
        assert.equal(shown.plan, expected.plan.text.trimEnd());
        assert.equal(shown.said, expected.put.text.trimEnd());
        assert.equal(shown.disabled, !c.written);
        if (!c.written) {
          assert.match(shown.said, /not written/);
          assert.equal(shown.note, 'no edited image: ' + out + ' is not written');
        } else {
          assert.equal(shown.note, out + ', ' + expected.bytes.length + ' bytes');
          const got = await download(page, '#put');
          assert.equal(got.name, out);
          assert.ok(got.bytes.equals(expected.bytes), 'the edited image differs from pralk\'s');
          if (c.what === 'an unedited file') assert.ok(got.bytes.equals(fs.readFileSync(image)), 'no byte changed');
        }
        await page.context().close();
      });
    }
    await t.test('edited files without an image, and with two, are refused in words', async () => {
      const page = await openPage(origin + '/');
      const prog = path.join(work, 'PROG');
      fs.writeFileSync(prog, pralkCut(images.sample, 0).PROG);
      await choose(page, prog);
      assert.match(await shownError(page) || '', /without the image/);
      await choose(page, [images.sample, images.damaged, prog]);
      assert.match(await shownError(page) || '', /go back into one image: 2 were given/);
      assert.ok(!(await page.isVisible('#put-section')));
      await page.context().close();
    });
  });

// Runs last: every page above has been recorded.
test('no request leaves 127.0.0.1 or the page\'s folder, and the page logged no error', () => {
  assert.ok(requests.length > 0);
  const own = (url) => url.startsWith(origin + '/') || url.startsWith('file://' + webDir + '/') ||
    url.startsWith('blob:') || url.startsWith('data:');
  assert.deepEqual(requests.filter((u) => !own(u)), []);
  assert.deepEqual(pageErrors, []);
});
