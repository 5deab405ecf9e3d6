// The web page of the demo in a real browser (Debian's headless Chromium), served from the built
// folder by a static server on the loopback address: the dialogue, the fade, held frames against
// the native program's dumped frames, the end of a run and the next, and objects of the user's.
//
// Run: node --test browser.test.mjs, with EMBERGLASS_SITE (the built folder, default
// build/web/site) and EMBERGLASS_NATIVE (the native program, default build/dev/src/emberglass).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { decodePng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.EMBERGLASS_SITE ?? path.join(root, 'build/web/site');
const native = process.env.EMBERGLASS_NATIVE ?? path.join(root, 'build/dev/src/emberglass');
const assets = path.join(root, 'assets');
const chromium = process.env.EMBERGLASS_CHROMIUM ?? '/usr/bin/chromium';
const prompt = 'Enter the filename (filename.v10): ';
const banner = 'Emberglass\ncoded by Quorvane / Velmarch\n';

let server;
let browser;
let address;
let scratch;

async function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForServer(url) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the static server did not answer at ' + url);
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), 'no web build in ' + site);
  assert.ok(fs.existsSync(native), 'no native program at ' + native);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'emberglass-web-'));
  const port = await freePort();
  address = `http://127.0.0.1:${port}/`;
  server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
    { stdio: 'ignore' });
  await waitForServer(address);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// The native program, headless, in a directory of its own with the given files: its standard
// output, and the frames it dumped (name -> decoded PNG) when asked to.
function runNative(files, input, options = []) {
  const directory = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(directory, name), bytes);
  const result = spawnSync(native, ['--display', 'headless', ...options], { cwd: directory, input, encoding: 'latin1' });
  return { stdout: result.stdout, status: result.status, directory };
}

function nativeFrame(object, bytes, frame) {
  const run = runNative({ [object]: bytes, 'fire2.pal': asset('fire2.pal') }, object + '\n',
    ['--frames', String(frame), '--dump-frames', 'frames']);
  assert.equal(run.status, 0, run.stdout);
  return decodePng(fs.readFileSync(path.join(run.directory, 'frames', `frame-${String(frame).padStart(5, '0')}.png`)));
}

const asset = (name) => fs.readFileSync(path.join(assets, name));

async function openPage(query = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport({ width: 1024, height: 800 });
  await page.goto(address + query);
  return page;
}

const waitForState = (page, state, timeout = 10000) =>
  page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout }, state);

const consoleText = (page) => page.$eval('#console', (element) => element.textContent);

// The console as the program wrote it, without the lines the page echoes as typed.
const writtenText = (page) => page.$eval('#console', (element) => {
  const copy = element.cloneNode(true);
  for (const typed of copy.querySelectorAll('.typed')) typed.remove();
  return copy.textContent;
});

// The canvas's 320x200 pixels as RGB.
async function canvasRgb(page) {
  const rgba = await page.$eval('#screen', (canvas) =>
    Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data));
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; i += 1) {
    rgb[i * 3] = rgba[i * 4];
    rgb[i * 3 + 1] = rgba[i * 4 + 1];
    rgb[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return rgb;
}

const brightness = (rgb) => rgb.reduce((sum, value) => sum + value, 0);

function assertSamePicture(actual, expected, what) {
  if (actual.equals(expected)) return;
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 3) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
      differing += 1;
      if (first < 0) first = i / 3;
    }
  }
  assert.fail(`${what}: ${differing} of 64000 pixels differ, the first at x ${first % 320}, y ${Math.floor(first / 320)}`);
}

async function uploadFile(page, name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(scratch, 'upload-')), name);
  fs.writeFileSync(file, bytes);
  const input = await page.$('#file-input');
  await input.uploadFile(file);
}

test('the page lists the objects and asks for a name with the program\'s own text', async () => {
  const page = await openPage();
  await waitForState(page, 'prompt');
  const shipped = {};
  for (const name of ['cube.v10', 'sphere.v10', 'torus.v10', 'fire2.pal']) shipped[name] = asset(name);
  const terminal = runNative(shipped, 'torus.v10\n', ['--frames', '1']).stdout;
  assert.equal(await consoleText(page), terminal.slice(0, terminal.indexOf(prompt) + prompt.length));
  const names = await page.$$eval('#console button.object-name', (buttons) => buttons.map((b) => b.textContent));
  assert.deepEqual(names, ['cube.v10', 'sphere.v10', 'torus.v10']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a typed name and Enter start the fade: an early picture is darker than a late one', async () => {
  const page = await openPage();
  await waitForState(page, 'prompt');
  await page.type('#line', 'torus.v10');
  await page.keyboard.press('Enter');
  await waitForState(page, 'running');
  await new Promise((resolve) => setTimeout(resolve, 300));
  const early = brightness(await canvasRgb(page));
  // The fade takes 128 refreshes at 70 Hz, about 1.8 s.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const late = brightness(await canvasRgb(page));
  assert.ok(late > 0, 'the faded-in picture is not black');
  assert.ok(early < late, `early ${early} should be darker than late ${late}`);
  assert.ok((await consoleText(page)).endsWith(prompt + 'torus.v10\n'), 'the typed name is echoed after the prompt');
  await page.close();
});

test('a frame held with ?hold=N is the native program\'s frame N, and Save gives it as a PNG', async () => {
  const frame = 50;
  const expected = nativeFrame('torus.v10', asset('torus.v10'), frame);
  const page = await openPage(`?object=torus.v10&hold=${frame}`);
  await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
  const shown = await canvasRgb(page);
  assertSamePicture(shown, expected.rgb, `held frame ${frame}`);
  assert.match(await page.$eval('#hold', (e) => e.textContent), /Frame 50 is held/);

  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#save');
  let saved = [];
  for (let attempt = 0; attempt < 100 && saved.length === 0; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    saved = fs.readdirSync(downloads).filter((name) => name.endsWith('.png'));
  }
  assert.deepEqual(saved, ['emberglass-0000.png']);
  const png = decodePng(fs.readFileSync(path.join(downloads, saved[0])));
  assert.deepEqual([png.width, png.height], [320, 200]);
  assertSamePicture(png.rgb, expected.rgb, 'the saved PNG');

  // Save at 4:3: the next number, 320 x 240, row r the held frame's row r * 5 / 6.
  await page.click('#save-stretched');
  let stretchedNames = [];
  for (let attempt = 0; attempt < 100 && stretchedNames.length === 0; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    stretchedNames = fs.readdirSync(downloads).filter((name) => name === 'emberglass-0001.png');
  }
  assert.deepEqual(stretchedNames, ['emberglass-0001.png']);
  const stretched = decodePng(fs.readFileSync(path.join(downloads, 'emberglass-0001.png')));
  assert.deepEqual([stretched.width, stretched.height], [320, 240]);
  const rowBytes = 320 * 3;
  const repeated = Buffer.alloc(240 * rowBytes);
  for (let row = 0; row < 240; row += 1) {
    const from = Math.floor((row * 5) / 6) * rowBytes;
    Buffer.from(expected.rgb).copy(repeated, row * rowBytes, from, from + rowBytes);
  }
  assert.ok(Buffer.from(stretched.rgb).equals(repeated), 'the 4:3 picture is not the held frame by repeated rows');

  // Any key lets the demo go on.
  await page.focus('#screen');
  await page.keyboard.press('a');
  await page.waitForFunction(() => document.body.dataset.held === undefined, { timeout: 5000 });
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
  await page.close();
});

test('P holds the picture, the right arrow and the period show one frame more each, P goes on', async () => {
  const expected = {};
  for (const frame of [31, 32]) expected[frame] = nativeFrame('torus.v10', asset('torus.v10'), frame);
  const page = await openPage('?object=torus.v10&hold=30');
  await page.waitForFunction(() => document.body.dataset.held === '30', { timeout: 15000 });
  await page.focus('#screen');
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.body.dataset.paused === '30', { timeout: 5000 });
  // A key of the demo's waits while the picture is held by P: it does not let the frame go.
  await page.keyboard.press('a');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await page.evaluate(() => document.body.dataset.paused), '30');
  for (const [key, frame] of [['ArrowRight', 31], ['.', 32]]) {
    await page.keyboard.press(key);
    await page.waitForFunction((n) => document.body.dataset.paused === String(n), { timeout: 5000 }, frame);
    assertSamePicture(await canvasRgb(page), expected[frame].rgb, `frame ${frame} after ${key}`);
  }
  assert.match(await page.$eval('#hold', (e) => e.textContent), /Paused at frame 32/);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assertSamePicture(await canvasRgb(page), expected[32].rgb, 'the held frame a moment later');
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.body.dataset.paused === undefined, { timeout: 5000 });
  const before = await canvasRgb(page);
  await page.waitForFunction((shown) => {
    const now = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    return now.some((value, i) => i % 4 !== 3 && value !== shown[(i >> 2) * 3 + (i & 3)]);
  }, { timeout: 5000 }, Array.from(before));
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Inside opens the view beside the held frame, which stays the native frame; its keys never release it', async () => {
  const frame = 30;
  const expected = nativeFrame('torus.v10', asset('torus.v10'), frame);
  const stillsRun = runNative({ 'torus.v10': asset('torus.v10'), 'fire2.pal': asset('fire2.pal') }, 'torus.v10\n',
    ['--frames', String(frame), '--inside-stills', 'stills']);
  assert.equal(stillsRun.status, 0, stillsRun.stdout);
  const fire = decodePng(fs.readFileSync(path.join(stillsRun.directory, 'stills', 'inside-fire.png')));
  const page = await openPage(`?object=torus.v10&hold=${frame}`);
  await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
  await page.click('#inside-toggle');
  await page.waitForFunction(() => document.body.dataset.inside === 'open', { timeout: 5000 });
  assertSamePicture(await canvasRgb(page), expected.rgb, 'the picture with the view open');

  // The fire panel (texels 2 x 2 from (328, 12)) is the native program's fire of that frame
  // (texels 3 x 3), but where the faces' triangles are outlined over it (cyan).
  const panel = await page.$eval('#inside', (canvas) =>
    [canvas.width, canvas.height, Array.from(canvas.getContext('2d').getImageData(328, 12, 256, 256).data)]);
  assert.deepEqual(panel.slice(0, 2), [584, 480]);
  let differing = 0;
  let outlined = 0;
  for (let y = 0; y < 256; y += 1) {
    for (let x = 0; x < 256; x += 1) {
      const shown = panel[2].slice((y * 256 + x) * 4, (y * 256 + x) * 4 + 3);
      const at = (Math.floor(y / 2) * 3 * 384 + Math.floor(x / 2) * 3) * 3;
      const native = Array.from(fire.rgb.slice(at, at + 3));
      if (shown[0] === 0 && shown[1] === 255 && shown[2] === 255) outlined += 1;
      else if (shown.some((value, i) => value !== native[i])) differing += 1;
    }
  }
  assert.equal(differing, 0, 'fire panel pixels that are neither the native fire nor an outline');
  assert.ok(outlined > 0, 'no texture triangle is outlined');

  // The view's keys, then Inside again: the frame is still held, as no key reached the demo.
  await page.focus('#screen');
  for (const key of ['[', '[', 'Home', ']', 'End', 'i']) await page.keyboard.press(key);
  await page.waitForFunction(() => document.body.dataset.inside === 'closed', { timeout: 5000 });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await page.evaluate(() => document.body.dataset.held), String(frame));
  assert.equal(await page.$eval('#inside', (canvas) => canvas.hidden), true);
  assertSamePicture(await canvasRgb(page), expected.rgb, 'the picture after the view closed');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Escape ends the run with the banner, and Run again asks for a name again', async () => {
  const page = await openPage('?object=torus.v10');
  await waitForState(page, 'running');
  await page.focus('#screen');
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
  const text = await consoleText(page);
  assert.ok(text.endsWith(prompt + 'torus.v10\n' + banner), JSON.stringify(text));
  assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
  assert.equal(await page.$eval('#after-run', (e) => e.hidden), false);
  assert.equal(await page.$eval('#picture-screen', (e) => e.hidden), true);

  await page.click('#run-again');
  await waitForState(page, 'prompt');
  assert.ok((await consoleText(page)).endsWith(prompt));
  // The second run starts from the beginning: the fade again, from black.
  await page.click('#console button.object-name:last-of-type');
  await waitForState(page, 'running');
  await new Promise((resolve) => setTimeout(resolve, 2500));
  assert.ok(brightness(await canvasRgb(page)) > 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an object of the user\'s is listed and shown as the native program shows it', async () => {
  const frame = 1;
  const bytes = asset('sphere.v10');
  const expected = nativeFrame('mine.v10', bytes, frame);
  const page = await openPage(`?hold=${frame}`);
  await waitForState(page, 'prompt');
  await uploadFile(page, 'mine.v10', bytes);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('mine.v10'),
    { timeout: 5000 });
  await waitForState(page, 'prompt');
  const names = await page.$$eval('#console button.object-name', (buttons) => buttons.map((b) => b.textContent));
  assert.deepEqual(names, ['cube.v10', 'mine.v10', 'sphere.v10', 'torus.v10']);
  await page.click('xpath/.//button[contains(@class, "object-name") and text()="mine.v10"]');
  await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
  assertSamePicture(await canvasRgb(page), expected.rgb, 'the held frame of the added object');
  await page.close();
});

test('a malformed object gets the loader\'s message, and the page goes on', async () => {
  const bytes = Buffer.from('garbage bytes, not an object\n');
  const terminal = runNative({ 'bad.v10': bytes, 'fire2.pal': asset('fire2.pal') }, 'bad.v10\n', ['--frames', '1']);
  assert.equal(terminal.status, 1);
  // A name read from a pipe is echoed after the prompt, as the page echoes a typed name.
  const prompted = prompt + 'bad.v10\n';
  const message = terminal.stdout.slice(terminal.stdout.indexOf(prompted) + prompted.length);
  assert.match(message, /^\n\nCannot load the object: .+\.\n$/);

  const page = await openPage();
  await waitForState(page, 'prompt');
  await uploadFile(page, 'bad.v10', bytes);
  await page.waitForFunction(() => document.getElementById('console').textContent.includes('bad.v10'),
    { timeout: 5000 });
  await waitForState(page, 'prompt');
  await page.click('xpath/.//button[contains(@class, "object-name") and text()="bad.v10"]');
  await waitForState(page, 'ended');
  assert.ok((await writtenText(page)).endsWith(prompt + message), JSON.stringify(await writtenText(page)));
  assert.equal(await page.evaluate(() => document.body.dataset.status), '1');

  await page.click('#run-again');
  await waitForState(page, 'prompt');
  await page.type('#line', 'torus.v10');
  await page.keyboard.press('Enter');
  await waitForState(page, 'running');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('after a name that cannot be opened, a name typed in the box starts a new run with it', async () => {
  const page = await openPage();
  assert.equal(await page.$eval('h1', (e) => e.textContent), 'Emberglass');
  await waitForState(page, 'prompt');
  await page.type('#line', 'tours.v10');
  await page.keyboard.press('Enter');
  await waitForState(page, 'ended');
  assert.ok((await consoleText(page)).includes('Cannot open input file.'));
  assert.equal(await page.$eval('#line-form', (e) => getComputedStyle(e).display === 'none'), false);
  await page.type('#line', 'torus.v10');
  await page.keyboard.press('Enter');
  await waitForState(page, 'running');
  assert.ok((await consoleText(page)).endsWith(prompt + 'torus.v10\n'), JSON.stringify(await consoleText(page)));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('?fps=0 runs unpaced and reports the frame rate on the page', async () => {
  const page = await openPage('?object=torus.v10&fps=0');
  await waitForState(page, 'running');
  await page.waitForFunction(() => document.body.dataset.rate !== undefined, { timeout: 10000 });
  assert.match(await page.$eval('#rate', (e) => e.textContent), /^\d+\.\d frames per second$/);
  assert.ok(Number(await page.evaluate(() => document.body.dataset.rate)) > 0);
  await page.close();
});
