// The web page of the demo in a real browser (Debian's headless Chromium), served from the built
// folder by a static server on the loopback address: the dialogue, the fade, held frames against
// the native program's dumped frames, the end of a run and the next, and objects of the user's,
// models converted in the page among them.
//
// Run: node --test browser.test.mjs, with EMBERGLASS_SITE (the built folder, default
// build/web/site), EMBERGLASS_NATIVE (the native program, default build/dev/src/emberglass) and
// EMBERGLASS_V10TOOL (the native v10tool, default the one built beside that program).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { AxePuppeteer } from '@axe-core/puppeteer';
import puppeteer from 'puppeteer-core';
import { decodePng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.EMBERGLASS_SITE ?? path.join(root, 'build/web/site');
const native = process.env.EMBERGLASS_NATIVE ?? path.join(root, 'build/dev/src/emberglass');
const v10tool = process.env.EMBERGLASS_V10TOOL ?? path.join(path.dirname(native), '../tools/v10tool');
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

// A static server of `directory` on the loopback address, answering once it returns.
async function serve(directory, port) {
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', directory],
    { stdio: 'ignore' });
  await waitForServer(`http://127.0.0.1:${port}/`);
  return child;
}

async function stopServing(child) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  await exited;
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), 'no web build in ' + site);
  assert.ok(fs.existsSync(native), 'no native program at ' + native);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'emberglass-web-'));
  const port = await freePort();
  address = `http://127.0.0.1:${port}/`;
  server = await serve(site, port);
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

function nativeFrame(object, bytes, frame, options = []) {
  const run = runNative({ [object]: bytes, 'fire2.pal': asset('fire2.pal') }, object + '\n',
    ['--frames', String(frame), '--dump-frames', 'frames', ...options]);
  assert.equal(run.status, 0, run.stdout);
  return decodePng(fs.readFileSync(path.join(run.directory, 'frames', `frame-${String(frame).padStart(5, '0')}.png`)));
}

const asset = (name) => fs.readFileSync(path.join(assets, name));

const desktop = { width: 1024, height: 800 };
// A phone held upright, as Chromium emulates one: the page laid out by its viewport tag, taps.
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// `prepare(page)`, if given, runs before the page is opened.
async function openPage(query = '', { viewport = desktop, context = browser, at = address, prepare } = {}) {
  const page = await context.newPage();
  if (prepare) await prepare(page);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(at + query);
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

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Downloads of `page` into a directory of their own, which is returned.
async function allowDownloads(page) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  const session = await page.createCDPSession();
  // In a context of its own, for that context.
  const browserContextId = page.browserContext().id;
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: downloads, ...(browserContextId ? { browserContextId } : {}) });
  return downloads;
}

// The file `name` once the browser has finished writing it (it writes under another name first).
async function downloaded(downloads, name, timeout = 5000) {
  const file = path.join(downloads, name);
  for (let waited = 0; !fs.existsSync(file); waited += 50) {
    if (waited >= timeout) assert.fail(`no ${name} among the downloads: ${fs.readdirSync(downloads)}`);
    await sleep(50);
  }
  return file;
}

async function uploadFile(page, name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(scratch, 'upload-')), name);
  fs.writeFileSync(file, bytes);
  const input = await page.$('#file-input');
  await input.uploadFile(file);
}

// A file of the user's added at the prompt and, once the new run lists it, chosen.
async function addAndChoose(page, name, bytes) {
  await uploadFile(page, name, bytes);
  await page.waitForFunction((wanted) => document.getElementById('console').textContent.includes(wanted),
    { timeout: 5000 }, name);
  await waitForState(page, 'prompt');
  await page.click(`xpath/.//button[contains(@class, "object-name") and text()="${name}"]`);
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

// `rgb` (320 x 200) as the program's --record-stretch enlarges it, by `scale`: clip row r shows VGA
// row floor(5 r / 6 scale), every column `scale` times; unstretched, every pixel scale x scale.
function enlargedRgb(rgb, scale, stretched = true) {
  const width = 320 * scale;
  const height = (stretched ? 240 : 200) * scale;
  const enlarged = Buffer.alloc(width * height * 3);
  for (let row = 0; row < height; row += 1) {
    const vgaRow = stretched ? Math.floor((row * 5) / (6 * scale)) : Math.floor(row / scale);
    for (let x = 0; x < width; x += 1) {
      const from = (vgaRow * 320 + Math.floor(x / scale)) * 3;
      rgb.copy ? rgb.copy(enlarged, (row * width + x) * 3, from, from + 3)
        : enlarged.set(rgb.subarray(from, from + 3), (row * width + x) * 3);
    }
  }
  return enlarged;
}

test('a frame held with ?hold=N is the native program\'s frame N, and Save gives it at 4:3 or as the VGA\'s pixels',
  async () => {
  const frame = 50;
  const expected = nativeFrame('torus.v10', asset('torus.v10'), frame);
  const page = await openPage(`?object=torus.v10&hold=${frame}`);
  await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
  const shown = await canvasRgb(page);
  assertSamePicture(shown, expected.rgb, `held frame ${frame}`);
  assert.match(await page.$eval('#hold', (e) => e.textContent), /Frame 50 is held/);

  // By default at 4:3: 960 x 720, row r the held frame's row floor(5 r / 18), each column thrice.
  const downloads = await allowDownloads(page);
  assert.equal(await page.$eval('#shape', (e) => e.value), 'monitor');
  await page.click('#save');
  const stretched = decodePng(fs.readFileSync(await downloaded(downloads, 'emberglass-0000.png')));
  assert.deepEqual(fs.readdirSync(downloads), ['emberglass-0000.png']);
  assert.deepEqual([stretched.width, stretched.height], [960, 720]);
  assert.ok(Buffer.from(stretched.rgb).equals(enlargedRgb(Buffer.from(expected.rgb), 3)),
    'the 4:3 picture is not the held frame by whole rows');

  // The VGA's own pixels one choice away: the next number, exactly the dumped frame.
  await page.select('#shape', 'vga');
  await page.click('#save');
  const png = decodePng(fs.readFileSync(await downloaded(downloads, 'emberglass-0001.png')));
  assert.deepEqual([png.width, png.height], [320, 200]);
  assertSamePicture(png.rgb, expected.rgb, 'the saved PNG');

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

// Where the inside view's canvas is and how it is scaled: its own size, its size in CSS pixels,
// the device pixels a CSS pixel, whether it is beside or below the picture, and the rows of its
// first label (the painter's, at the top) in its own pixels.
const insidePlacing = (page) => page.evaluate(() => {
  const canvas = document.getElementById('inside');
  const box = canvas.getBoundingClientRect();
  const picture = document.getElementById('screen').getBoundingClientRect();
  const band = 30;
  const top = canvas.getContext('2d').getImageData(0, 0, canvas.width, band).data;
  const rows = [];
  for (let y = 0; y < band; y += 1) {
    for (let x = 0; x < canvas.width; x += 1) {
      const i = (y * canvas.width + x) * 4;
      if (top[i] === 0xb0 && top[i + 1] === 0xb0 && top[i + 2] === 0xb0) {
        rows.push(y);
        break;
      }
    }
  }
  return {
    width: canvas.width, height: canvas.height, cssWidth: box.width, cssHeight: box.height, ratio: devicePixelRatio,
    beside: box.left >= picture.right - 0.5, below: box.top >= picture.bottom - 0.5, labelRows: rows,
    right: box.right, pageWidth: document.documentElement.scrollWidth, viewWidth: innerWidth,
  };
});

// The panels' pixels are blocks of whole device pixels, as many across as down.
function assertWholeScale(placed) {
  const across = placed.cssWidth * placed.ratio / placed.width;
  const down = placed.cssHeight * placed.ratio / placed.height;
  assert.ok(across >= 1 && Math.abs(across - Math.round(across)) < 1e-6, `${across} device pixels a panel pixel`);
  assert.ok(Math.abs(down - across) < 1e-6, `${across} across, ${down} down`);
}

test('Inside opens the view beside the held frame, which stays the native frame; its keys never release it', async () => {
  const frame = 30;
  const expected = nativeFrame('torus.v10', asset('torus.v10'), frame);
  const stillsRun = runNative({ 'torus.v10': asset('torus.v10'), 'fire2.pal': asset('fire2.pal') }, 'torus.v10\n',
    ['--frames', String(frame), '--inside-stills', 'stills']);
  assert.equal(stillsRun.status, 0, stillsRun.stdout);
  const fire = decodePng(fs.readFileSync(path.join(stillsRun.directory, 'stills', 'inside-fire.png')));
  const page = await openPage(`?object=torus.v10&hold=${frame}`, { viewport: { width: 1600, height: 900 } });
  await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
  await page.click('#inside-toggle');
  await page.waitForFunction(() => document.body.dataset.inside === 'open', { timeout: 5000 });
  assertSamePicture(await canvasRgb(page), expected.rgb, 'the picture with the view open');
  // Beside the picture, each of the panels' pixels a whole block of the screen's.
  const placed = await insidePlacing(page);
  assert.ok(placed.beside, 'the view is not beside the picture');
  assertWholeScale(placed);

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
  await addAndChoose(page, 'bad.v10', bytes);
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

// A clip as ffmpeg reads it: its codec, size and declared rate, the pictures ffprobe counts in
// it, its duration from its header, and every picture decoded to RGB (ffmpeg fails on a damaged
// stream).
function readClip(file) {
  const probe = spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries',
    'stream=codec_name,width,height,r_frame_rate,nb_read_frames:format=duration', '-of', 'json', file],
  { encoding: 'utf8' });
  assert.equal(probe.status, 0, probe.stderr);
  const { streams: [stream], format } = JSON.parse(probe.stdout);
  const decoded = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    { maxBuffer: 1 << 30 });
  assert.equal(decoded.status, 0, String(decoded.stderr));
  assert.equal(String(decoded.stderr), '', 'ffmpeg reports errors in the clip');
  const frameBytes = stream.width * stream.height * 3;
  const pictures = [];
  for (let at = 0; at + frameBytes <= decoded.stdout.length; at += frameBytes) {
    pictures.push(decoded.stdout.subarray(at, at + frameBytes));
  }
  return { ...stream, counted: Number(stream.nb_read_frames), duration: Number(format.duration), pictures };
}

// The native program's frames of torus.v10 up to `last`, dumped once for all the clips: frame n
// as RGB.
const nativeDumps = new Map();
function nativeFrames(last) {
  if (!nativeDumps.has(last)) {
    const run = runNative({ 'torus.v10': asset('torus.v10'), 'fire2.pal': asset('fire2.pal') }, 'torus.v10\n',
      ['--frames', String(last), '--dump-frames', 'frames']);
    assert.equal(run.status, 0, run.stdout);
    nativeDumps.set(last, path.join(run.directory, 'frames'));
  }
  const directory = nativeDumps.get(last);
  return (frame) => Buffer.from(decodePng(fs.readFileSync(path.join(directory,
    `frame-${String(frame).padStart(5, '0')}.png`))).rgb);
}

function psnr(actual, expected) {
  let squares = 0;
  for (let i = 0; i < actual.length; i += 1) squares += (actual[i] - expected[i]) ** 2;
  return squares === 0 ? Infinity : 10 * Math.log10((255 * 255 * actual.length) / squares);
}

describe('links', () => {
  // A context of its own whose pages may write and read the clipboard, as a user's click allows.
  async function clipboardContext() {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(address.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write',
      'clipboard-sanitized-write']);
    return context;
  }

  const waitForHeld = (page, frame) =>
    page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 20000 }, frame);

  async function copiedLink(page) {
    await page.click('#copy-link');
    await page.waitForFunction(() => /^Copied/.test(document.getElementById('clip').textContent), { timeout: 5000 });
    return page.evaluate(() => navigator.clipboard.readText());
  }

  // FNV-1a over a picture's red, green and blue bytes.
  function pictureHash(bytes, stride = 3) {
    let hash = 2166136261;
    for (let i = 0; i < bytes.length; i += 1) {
      if (i % stride < 3) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
    }
    return hash;
  }

  // Every picture the page puts on its canvas that is not all black, as pictureHash gives it.
  async function watchPictures(page) {
    await page.evaluateOnNewDocument(`(() => {
      window.shownPictures = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        if (this.canvas.id === 'screen' && image.data.some((value, i) => i % 4 !== 3 && value !== 0)) {
          window.shownPictures.push((${pictureHash.toString()})(image.data, 4));
        }
        return put.call(this, image, ...rest);
      };
    })()`);
  }

  test('Copy link gives the moment shown, and a fresh browser holds it as the native --from --hold-frame dumps it',
    async () => {
      const [from, held] = [40, 60];
      const expected = nativeFrame('torus.v10', asset('torus.v10'), held, ['--from', String(from)]);
      const making = await clipboardContext();
      const page = await openPage(`?object=torus.v10&from=${from}&hold=${held}&fps=35&inside`,
        { context: making, prepare: watchPictures });
      await waitForHeld(page, held);
      assertSamePicture(await canvasRgb(page), expected.rgb, `held frame ${held}`);
      // Nothing before the first frame shown: not the fade, not frames 1 to 39.
      const frame = nativeFrames(held);
      const allowed = new Set();
      for (let n = from; n <= held; n += 1) allowed.add(pictureHash(frame(n)));
      const shown = await page.evaluate(() => window.shownPictures);
      assert.ok(shown.length > 0);
      assert.equal(shown.filter((hash) => !allowed.has(hash)).length, 0,
        `of ${shown.length} pictures shown, some are none of frames ${from} to ${held}`);

      const link = await copiedLink(page);
      assert.equal(link, `${address}?object=torus.v10&from=${held}&hold=${held}&fps=35&inside`);
      assert.equal(await page.$eval('#moment-link', (a) => a.href), link);
      assert.deepEqual(page.errors, []);
      await making.close();

      const fresh = await browser.createBrowserContext();
      const opened = await openPage('', { context: fresh, at: link });
      await waitForHeld(opened, held);
      assertSamePicture(await canvasRgb(opened), expected.rgb, 'the held frame of the opened link');
      await opened.waitForFunction(() => document.body.dataset.inside === 'open', { timeout: 5000 });
      assert.deepEqual(opened.errors, []);
      await fresh.close();
    });

  test('while a frame stands, the left arrow and Back show the one before, made again; held by P, the arrows step both ways',
    async () => {
      const frame = nativeFrames(30);
      const page = await openPage('?object=torus.v10&hold=30');
      await waitForHeld(page, 30);
      await page.focus('#screen');
      await page.keyboard.press('ArrowLeft');
      await waitForHeld(page, 29);
      assertSamePicture(await canvasRgb(page), frame(29), 'frame 29 after the left arrow');
      assert.equal(await page.evaluate(() => location.search), '?object=torus.v10&from=29&hold=29');
      await page.click('#back');
      await waitForHeld(page, 28);
      assertSamePicture(await canvasRgb(page), frame(28), 'frame 28 after Back');

      await page.focus('#screen');
      await page.keyboard.press('p');
      await page.waitForFunction(() => document.body.dataset.paused === '28', { timeout: 5000 });
      await page.keyboard.press('ArrowLeft');
      await page.waitForFunction(() => document.body.dataset.paused === '27', { timeout: 20000 });
      assertSamePicture(await canvasRgb(page), frame(27), 'frame 27, held by P');
      assert.equal(await page.evaluate(() => document.body.dataset.held), undefined);
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => document.body.dataset.paused === '28', { timeout: 5000 });
      assertSamePicture(await canvasRgb(page), frame(28), 'frame 28 stepped on from 27');
      assert.deepEqual(page.errors, []);
      await page.close();

      const first = await openPage('?object=torus.v10&hold=1');
      await waitForHeld(first, 1);
      assert.equal(await first.$eval('#back', (button) => button.disabled), true, 'Back from frame 1');
      await first.close();
    });

  // The largest object the loader reads: 600 vertices, 300 faces of 20 corners, from a fixed
  // sequence of numbers (no pattern a compressor could take up).
  function largestObject() {
    let state = 12345;
    const next = (bound) => {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      return (state >>> 8) % bound;
    };
    const words = [600];
    for (let v = 0; v < 600; v += 1) for (let axis = 0; axis < 3; axis += 1) words.push(next(1180) - 590);
    words.push(300);
    for (let f = 0; f < 300; f += 1) {
      words.push(20);
      for (let c = 0; c < 20; c += 1) words.push(next(600));
      words.push(0);
    }
    const bytes = Buffer.alloc(words.length * 2);
    words.forEach((word, i) => bytes.writeInt16LE(word, i * 2));
    return bytes;
  }

  test('an object of the user\'s travels in the link\'s fragment, within the stated bound even at its largest',
    async (t) => {
      const object = largestObject();
      assert.equal(object.length, 16804);
      // What follows the object is never read, and a link does not carry it.
      const dropped = Buffer.concat([object, Buffer.alloc(1000, 7)]);
      const expected = nativeFrame('mine.v10', dropped, 5);
      const making = await clipboardContext();
      const page = await openPage('?hold=5', { context: making });
      await waitForState(page, 'prompt');
      await addAndChoose(page, 'mine.v10', dropped);
      await waitForHeld(page, 5);
      assertSamePicture(await canvasRgb(page), expected.rgb, 'the held frame of the dropped object');

      const link = await copiedLink(page);
      const { search, hash } = new URL(link);
      assert.equal(search, '?object=mine.v10&from=5&hold=5');
      assert.match(hash, /^#v10=[A-Za-z0-9_-]+$/);
      const carried = zlib.inflateRawSync(Buffer.from(hash.slice(5), 'base64url'));
      assert.ok(carried.equals(object), 'the link does not carry exactly what the loader reads');
      // The bound holds for what cannot be compressed at all, which no object is.
      const { limit, incompressible } = await page.evaluate(async () => {
        const moment = await import('./moment.js');
        const noise = new Uint8Array(moment.objectBytesRead);
        crypto.getRandomValues(noise);
        return { limit: moment.largestFragmentCharacters, incompressible: (await moment.objectFragment(noise)).length };
      });
      t.diagnostic(`fragments: the largest object ${hash.length - 5} characters, 16804 random bytes ` +
        `${incompressible - 4}, the bound ${limit}`);
      assert.ok(incompressible - 4 <= limit, `16804 random bytes take ${incompressible - 4} characters`);
      await making.close();

      const fresh = await browser.createBrowserContext();
      const opened = await openPage('', { context: fresh, at: link });
      await waitForHeld(opened, 5);
      assertSamePicture(await canvasRgb(opened), expected.rgb, 'the held frame of the linked object');
      assert.ok((await consoleText(opened)).includes(prompt + 'mine.v10\n'));
      assert.deepEqual(opened.errors, []);
      await fresh.close();
    });

  test('an address the page will not take gets one line, and the page starts as if it had none', async () => {
    const fragment = (bytes) => '#v10=' + Buffer.from(bytes).toString('base64url');
    const cube = fragment(zlib.deflateRawSync(asset('cube.v10')));
    const cases = [
      ['not base64url', '?object=x.v10#v10=@@@@', /^The link's object cannot be shown: it is not base64url text/],
      ['not deflate', fragment(Buffer.from('not deflate data')), /it does not decompress/],
      ['cut short', fragment(zlib.deflateRawSync(asset('torus.v10')).subarray(0, 200)), /it does not decompress/],
      ['too large', '#v10=' + 'A'.repeat(22433), /its 22433 characters are more than the 22432/],
      ['inflates far', fragment(zlib.deflateRawSync(Buffer.alloc(1 << 20))), /decompresses to more than the 16804 bytes/],
      ['not an object', fragment(zlib.deflateRawSync(Buffer.from('garbage bytes, not an object\n'))),
        /cannot be shown: it has 24935 vertices; at most 600 are supported\.$/],
      ['a path for its name', '?object=../up.v10' + cube, /its name is no plain \.v10 file name/],
      ['past the farthest frame', '?object=torus.v10&from=2000000&hold=2000000', /a link reaches frame 1000000 at most/],
    ];
    for (const [what, query, refusal] of cases) {
      const page = await openPage(query);
      await waitForState(page, 'prompt');
      const line = await page.$eval('#note', (e) => e.textContent);
      assert.match(line, refusal, what);
      assert.equal(line.includes('\n'), false, what);
      const names = await page.$$eval('#console button.object-name', (buttons) => buttons.map((b) => b.textContent));
      assert.deepEqual(names, ['cube.v10', 'sphere.v10', 'torus.v10'], what);
      await page.click('xpath/.//button[contains(@class, "object-name") and text()="torus.v10"]');
      await waitForState(page, 'running');
      assert.deepEqual(page.errors, [], what);
      await page.close();
    }
  });
});

describe('clips', () => {
  // A picture of the clip is its own frame by far: against the frame before or after it the fire
  // has moved (about 23 dB). The browser's encoders leave 33-43 dB at 960 x 720 (mean 38-39);
  // 4:2:0 alone caps it near 39 dB on the fire's fine colour edges (docs/recording.md), so a
  // picture passes that only where the fire is calm.
  const leastDecibels = 32;

  // The clip holds exactly animated frames first..last, each once, at 70 a second, with a duration
  // in its header; each picture is its native frame enlarged as --record-stretch does (or in 3 x 3
  // blocks in the VGA's shape).
  function assertFrames(file, first, last, { codec, shape = 'monitor' }) {
    const clip = readClip(file);
    const count = last - first + 1;
    assert.equal(clip.codec_name, codec);
    assert.deepEqual([clip.width, clip.height], shape === 'monitor' ? [960, 720] : [960, 600]);
    assert.equal(clip.r_frame_rate, '70/1');
    assert.equal(clip.counted, count, `ffprobe counts ${clip.counted} pictures for frames ${first} to ${last}`);
    assert.equal(clip.pictures.length, count);
    // Matroska keeps its times in milliseconds.
    assert.ok(Math.abs(clip.duration - count / 70) < 0.002, `a clip of ${count} pictures lasts ${clip.duration} s`);
    const frame = nativeFrames(last);
    for (const [index, picture] of clip.pictures.entries()) {
      const decibels = psnr(picture, enlargedRgb(frame(first + index), 3, shape === 'monitor'));
      assert.ok(decibels >= leastDecibels, `picture ${index}, frame ${first + index}: ${decibels.toFixed(1)} dB`);
    }
  }

  // What the page says once it has saved clip `name`: the frames its pictures are.
  async function savedClip(page, name) {
    await page.waitForFunction((wanted) => document.getElementById('note').textContent.startsWith(`Saved ${wanted}:`),
      { timeout: 30000 }, name);
    const text = await page.$eval('#note', (e) => e.textContent);
    const [, pictures, first, last] = text.match(/: (\d+) pictures \(frames (\d+)\u2013(\d+)\)/);
    assert.equal(Number(pictures), Number(last) - Number(first) + 1, text);
    return { name, first: Number(first), last: Number(last) };
  }

  test('Record clip saves every frame once from the press to a second press, and to the run\'s end', async () => {
    // 300 animated frames after the fade's 128 refreshes: about 6 s at 70 Hz.
    const page = await openPage('?object=torus.v10&frames=300');
    const downloads = await allowDownloads(page);
    await waitForState(page, 'running');
    await sleep(2000);  // past the fade, when the fire shows
    await page.click('#record');
    assert.equal(await page.$eval('#record', (e) => e.textContent), 'Stop and save clip');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the picture keeps the keys');
    await sleep(1500);
    await page.click('#record');
    assert.equal(await page.$eval('#record', (e) => e.textContent), 'Record clip');
    const first = await savedClip(page, 'emberglass-0000.mp4');
    assert.ok(first.last - first.first > 40, `frames ${first.first} to ${first.last} in 1.5 s`);

    await page.click('#record');
    await waitForState(page, 'ended', 15000);
    const second = await savedClip(page, 'emberglass-0001.mp4');
    assert.equal(second.last, 300);
    assertFrames(await downloaded(downloads, first.name), first.first, first.last, { codec: 'h264' });
    assertFrames(await downloaded(downloads, second.name), second.first, second.last, { codec: 'h264' });
    assert.deepEqual(fs.readdirSync(downloads).sort(), ['emberglass-0000.mp4', 'emberglass-0001.mp4']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // A browser that has no H.264 encoder, as far as the page can tell.
  const withoutH264 = (page) => page.evaluateOnNewDocument(() => {
    const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = (config) =>
      (config.codec.startsWith('avc1') ? Promise.resolve({ supported: false, config }) : supported(config));
  });
  const clipCases = [
    { name: 'at the display\'s pace, as H.264 in MP4', query: '', codec: 'h264', extension: 'mp4' },
    { name: 'unpaced, as VP9 in WebM where H.264 cannot be encoded', query: '&fps=0', prepare: withoutH264,
      codec: 'vp9', extension: 'webm' },
    { name: 'in the VGA\'s shape, on a page made four times slower', query: '', shape: 'vga', slowdown: 4,
      codec: 'h264', extension: 'mp4' },
  ];
  for (const clipCase of clipCases) {
    test(`a clip begun on frame 100 held keeps frames 100 to 160 once each, ${clipCase.name}`, async () => {
      const page = await openPage(`?object=torus.v10&hold=100&frames=160${clipCase.query}`,
        { prepare: clipCase.prepare });
      const downloads = await allowDownloads(page);
      await page.waitForFunction(() => document.body.dataset.held === '100', { timeout: 15000 });
      if (clipCase.shape) await page.select('#shape', clipCase.shape);
      if (clipCase.slowdown) {
        await (await page.createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: clipCase.slowdown });
      }
      await page.click('#record');
      // The held frame is the clip's first picture; a key lets the demo go on to its end.
      await page.waitForFunction(() => Number(document.body.dataset.recording) >= 1, { timeout: 10000 });
      await page.focus('#screen');
      await page.keyboard.press('a');
      await waitForState(page, 'ended', 60000);
      const saved = await savedClip(page, 'emberglass-0000.' + clipCase.extension);
      assert.deepEqual(saved, { name: 'emberglass-0000.' + clipCase.extension, first: 100, last: 160 });
      assertFrames(await downloaded(downloads, saved.name, 10000), 100, 160, clipCase);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe('scripts/web', () => {
  // scripts/web until it serves: what it printed once it says where. Its server is reached only
  // through the loopback address, where one bound to 0.0.0.0 answers too.
  async function startScript(host) {
    const port = await freePort();
    const environment = { ...process.env, EMBERGLASS_WEB_PORT: String(port) };
    if (host) environment.EMBERGLASS_WEB_HOST = host;
    const child = spawn(path.join(root, 'scripts/web'), [], { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
    let printed = '';
    child.stdout.on('data', (data) => { printed += data; });
    child.stderr.on('data', (data) => { printed += data; });
    await waitForServer(`http://127.0.0.1:${port}/`);
    return { child, port, printed: () => printed };
  }

  const scriptCases = [
    { name: 'serves on the loopback address alone by default, with no QR code', host: undefined, loopback: true },
    { name: 'on 0.0.0.0 prints the network address with its QR code and what plain HTTP gives up', host: '0.0.0.0',
      loopback: false },
  ];
  const networked = /\b\d+(\.\d+){3}\b/.test(spawnSync('hostname', ['-I'], { encoding: 'utf8' }).stdout ?? '');
  for (const scriptCase of scriptCases) {
    test(scriptCase.name, { skip: !scriptCase.loopback && !networked && 'this machine has no IPv4 network address' },
      async () => {
        const { child, port, printed } = await startScript(scriptCase.host);
        try {
          const response = await fetch(`http://127.0.0.1:${port}/`);
          assert.equal(response.status, 200);
          assert.match(await response.text(), /<title>Emberglass<\/title>/);
          await sleep(200);  // the lines after the address
          const lines = printed().split('\n');
          const qrRows = lines.filter((line) => line.includes('\u2588'));
          const note = lines.find((line) => line.startsWith('Plain HTTP:'));
          if (scriptCase.loopback) {
            assert.ok(lines.includes(`The demo in a browser: http://127.0.0.1:${port}/ (Ctrl-C stops the server; ` +
              'the folder is build/web/site)'), printed());
            assert.deepEqual([qrRows.length, note], [0, undefined]);
            return;
          }
          const [, url, address] = printed().match(/The demo on this machine's network: (http:\/\/([\d.]+):\d+\/) /);
          assert.equal(url, `http://${address}:${port}/`);
          assert.ok(!address.startsWith('127.') && address !== '0.0.0.0', `${address} is no address for a phone`);
          // The QR code is of that address: 25 modules or more with a margin, two to a row of text.
          const expected = spawnSync('qrencode', ['-t', 'ANSIUTF8', '-m', '2', url], { encoding: 'utf8' }).stdout;
          assert.ok(printed().includes(expected), 'no QR code of ' + url);
          assert.ok(qrRows.length >= 12, `${qrRows.length} rows of QR code`);
          assert.match(note, /offline copy.*not one picture a frame.*HTTPS, or http:\/\/127\.0\.0\.1/);
        } finally {
          await stopServing(child);
        }
      });
  }
});

describe('on a phone', () => {
  // Everything shown fits the width of the screen at the page's own scale: no zoom, no
  // sideways scrolling, no control cut off.
  async function assertFits(page, what) {
    const misfits = await page.evaluate(() => {
      const found = [];
      if (visualViewport.scale !== 1) found.push('scaled ' + visualViewport.scale);
      if (document.documentElement.scrollWidth > innerWidth) found.push('page ' + document.documentElement.scrollWidth);
      for (const element of document.querySelectorAll('button, input, canvas, pre, p')) {
        const box = element.getBoundingClientRect();
        if (box.width > 0 && (box.left < 0 || box.right > innerWidth)) found.push(element.id || element.textContent);
      }
      return found;
    });
    assert.deepEqual(misfits, [], `${what}: wider than the screen`);
  }
  const tap = async (page, selector) => (await page.waitForSelector(selector, { visible: true })).tap();

  test('a run is started, let go, held, stepped and ended by touch, the held frames the native ones', async () => {
    const page = await openPage('?hold=30', { viewport: phone });
    await waitForState(page, 'prompt');
    await assertFits(page, 'the prompt');
    // The input line, as an on-screen keyboard types into it.
    await tap(page, '#line');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
    await page.keyboard.type('tours.v10');
    await tap(page, '#line-form button');
    await waitForState(page, 'ended');
    assert.ok((await consoleText(page)).includes('Cannot open input file.'));
    await assertFits(page, 'after a run');

    await tap(page, 'xpath/.//button[contains(@class, "object-name") and text()="torus.v10"]');
    await page.waitForFunction(() => document.body.dataset.held === '30', { timeout: 15000 });
    await assertFits(page, 'the picture');
    assertSamePicture(await canvasRgb(page), nativeFrame('torus.v10', asset('torus.v10'), 30).rgb, 'held frame 30');
    // A tap on the picture gives it the keys, and on a frame held until a key it is that key.
    await tap(page, '#screen');
    await page.waitForFunction(() => document.body.dataset.held === undefined, { timeout: 5000 });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.equal(await page.$eval('#step', (e) => e.disabled), true);

    await sleep(300);
    await tap(page, '#pause');
    await page.waitForFunction(() => document.body.dataset.paused !== undefined, { timeout: 5000 });
    const paused = Number(await page.evaluate(() => document.body.dataset.paused));
    assert.ok(paused > 30, `paused at frame ${paused}`);
    assert.equal(await page.$eval('#pause', (e) => e.getAttribute('aria-pressed')), 'true');
    assertSamePicture(await canvasRgb(page), nativeFrame('torus.v10', asset('torus.v10'), paused).rgb,
      `paused frame ${paused}`);
    await tap(page, '#step');
    await page.waitForFunction((n) => document.body.dataset.paused === String(n), { timeout: 5000 }, paused + 1);
    assertSamePicture(await canvasRgb(page), nativeFrame('torus.v10', asset('torus.v10'), paused + 1).rgb,
      `frame ${paused + 1} after Step`);

    // End while held, as Escape ends it.
    await tap(page, '#end');
    await waitForState(page, 'ended');
    assert.ok((await consoleText(page)).endsWith(prompt + 'torus.v10\n' + banner));
    assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the inside view stacks under the picture in whole device pixels, its text 12 CSS pixels or more', async () => {
    const page = await openPage('?object=torus.v10&hold=30&inside', { viewport: phone });
    await page.waitForFunction(() => document.body.dataset.held === '30' && document.body.dataset.inside === 'open',
      { timeout: 15000 });
    await page.waitForFunction(() => document.getElementById('inside').width === 320, { timeout: 5000 });
    const placed = await insidePlacing(page);
    assert.ok(placed.below, 'the view is not below the picture');
    assertWholeScale(placed);
    // The label's glyphs, measured in the canvas and taken to CSS pixels by its scale.
    assert.ok(placed.labelRows.length > 0, 'no label at the top of the panels');
    const glyph = (placed.labelRows.at(-1) - placed.labelRows[0] + 1) * placed.cssWidth / placed.width;
    assert.ok(glyph >= 12, `the text is ${glyph} CSS pixels tall`);
    assert.ok(placed.right <= placed.viewWidth && placed.pageWidth <= placed.viewWidth,
      `the view reaches ${placed.right}, the page ${placed.pageWidth}, of ${placed.viewWidth}`);
    await assertFits(page, 'the inside view');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('stage times', () => {
  // The step of the clock the program timed the stages with, as its numbers say it ("CLOCK STEP
  // 100.0 US", or "< 0.1 US"), in microseconds, once the view has timed some frames.
  async function clockStep(page) {
    await page.waitForFunction(() => /CLOCK STEP/.test(document.getElementById('inside').getAttribute('aria-description') ?? ''),
      { timeout: 15000 });
    const numbers = await page.$eval('#inside', (canvas) => canvas.getAttribute('aria-description'));
    const step = /CLOCK STEP (<)? ?([0-9.]+) US/.exec(numbers);
    assert.ok(step, numbers);
    return { step: Number(step[2]), numbers };
  }

  test('served cross-origin isolated, the page times the stages with a fine clock; otherwise it says how coarse', async () => {
    const port = await freePort();
    const isolating = spawn(path.join(root, 'scripts/serve-isolated'), [String(port), '--bind', '127.0.0.1', '--directory', site],
      { stdio: 'ignore' });
    try {
      await waitForServer(`http://127.0.0.1:${port}/`);
      for (const [name, at, isolated] of [['isolating server', `http://127.0.0.1:${port}/`, true], ['plain server', address, false]]) {
        // A fresh context: no worker kept from an earlier visit serves the page.
        const context = await browser.createBrowserContext();
        const page = await openPage('?object=torus.v10&inside', { context, at });
        await page.waitForFunction(() => document.body.dataset.inside === 'open', { timeout: 15000 });
        assert.equal(await page.evaluate(() => crossOriginIsolated), isolated, name);
        // The page's own clock, read back to back: its smallest step, in microseconds.
        const pageStep = await page.evaluate(() => {
          let least = Infinity;
          let last = performance.now();
          for (let changes = 0; changes < 50;) {
            const now = performance.now();
            if (now !== last) {
              least = Math.min(least, now - last);
              last = now;
              changes += 1;
            }
          }
          return least * 1000;
        });
        const { step, numbers } = await clockStep(page);
        if (isolated) {
          assert.ok(pageStep < 100 && step < 100, `${name}: the clock moves in steps of ${pageStep} µs, the program says ${numbers}`);
        } else {
          assert.ok(step >= 90, `${name}: a coarse clock reported as ${numbers}`);
        }
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', name);
        assert.deepEqual(page.errors, [], name);
        await context.close();
      }
    } finally {
      await stopServing(isolating);
    }
  });
});

// Models of the test's own, in the formats the page converts: a torus of quadrilaterals with a
// twist, so that no two faces are alike, as rings x sides corners.
function torusModel(rings, sides) {
  const points = [];
  for (let ring = 0; ring < rings; ring += 1) {
    for (let side = 0; side < sides; side += 1) {
      const u = (2 * Math.PI * ring) / rings;
      const v = (2 * Math.PI * side) / sides + u / 3;
      const tube = 0.8 + 0.15 * Math.sin(3 * u);
      points.push([(2 + tube * Math.cos(v)) * Math.cos(u), (2 + tube * Math.cos(v)) * Math.sin(u), tube * Math.sin(v)]);
    }
  }
  const quads = [];
  for (let ring = 0; ring < rings; ring += 1) {
    for (let side = 0; side < sides; side += 1) {
      const at = (r, s) => (r % rings) * sides + (s % sides);
      quads.push([at(ring, side), at(ring + 1, side), at(ring + 1, side + 1), at(ring, side + 1)]);
    }
  }
  return { points, quads, triangles: quads.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]]) };
}

function binaryStl({ points, triangles }) {
  const bytes = Buffer.alloc(84 + 50 * triangles.length);
  bytes.write('made by the browser test', 0);
  bytes.writeUInt32LE(triangles.length, 80);
  triangles.forEach((corners, face) => {
    corners.forEach((corner, k) => points[corner].forEach((value, axis) =>
      bytes.writeFloatLE(value, 84 + 50 * face + 12 + 12 * k + 4 * axis)));
  });
  return bytes;
}

function asciiPly({ points, quads }) {
  return Buffer.from(['ply', 'format ascii 1.0', `element vertex ${points.length}`, 'property float x',
    'property float y', 'property float z', `element face ${quads.length}`, 'property list uchar int vertex_indices',
    'end_header', ...points.map((p) => p.map((value) => value.toFixed(5)).join(' ')),
    ...quads.map((q) => `4 ${q.join(' ')}`), ''].join('\n'));
}

// glTF 2.0 of one mesh under a node that moves and scales it: the JSON and its one buffer.
function gltfParts({ points, triangles }) {
  const positions = Buffer.alloc(points.length * 12);
  points.flat().forEach((value, i) => positions.writeFloatLE(value, i * 4));
  const indices = Buffer.alloc(triangles.length * 12);
  triangles.flat().forEach((corner, i) => indices.writeUInt32LE(corner, i * 4));
  const buffer = Buffer.concat([positions, indices]);
  const low = [0, 1, 2].map((axis) => Math.fround(Math.min(...points.map((p) => Math.fround(p[axis])))));
  const high = [0, 1, 2].map((axis) => Math.fround(Math.max(...points.map((p) => Math.fround(p[axis])))));
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, translation: [1, -2, 0.5], scale: [1, 1, 2] }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1, mode: 4 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: points.length, type: 'VEC3', min: low, max: high },
      { bufferView: 1, componentType: 5125, count: triangles.length * 3, type: 'SCALAR' },
    ],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positions.length },
      { buffer: 0, byteOffset: positions.length, byteLength: indices.length },
    ],
    buffers: [{ byteLength: buffer.length }],
  };
  return { json, buffer };
}

function embeddedGltf(model) {
  const { json, buffer } = gltfParts(model);
  json.buffers[0].uri = 'data:application/octet-stream;base64,' + buffer.toString('base64');
  return Buffer.from(JSON.stringify(json));
}

function glb(model) {
  const { json, buffer } = gltfParts(model);
  const padded = (bytes, fill) => Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4, fill)]);
  const text = padded(Buffer.from(JSON.stringify(json)), 0x20);
  const binary = padded(buffer, 0);
  const chunk = (bytes, type) => {
    const head = Buffer.alloc(8);
    head.writeUInt32LE(bytes.length, 0);
    head.writeUInt32LE(type, 4);
    return Buffer.concat([head, bytes]);
  };
  const body = Buffer.concat([chunk(text, 0x4e4f534a), chunk(binary, 0x004e4942)]);
  const head = Buffer.alloc(12);
  head.write('glTF', 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(12 + body.length, 8);
  return Buffer.concat([head, body]);
}

// `v10tool convert NAME -o OBJECT` in a directory of its own holding the model: what it wrote on
// standard output and error, and the object.
function convertNatively(name, bytes) {
  const directory = fs.mkdtempSync(path.join(scratch, 'convert-'));
  fs.writeFileSync(path.join(directory, name), bytes);
  const object = name.replace(/\.[^.]*$/, '') + '.v10';
  const result = spawnSync(v10tool, ['convert', name, '-o', object], { cwd: directory, encoding: 'latin1' });
  const written = path.join(directory, object);
  return { ...result, object: fs.existsSync(written) ? fs.readFileSync(written) : null };
}

// The page's conversion of the model `name` once it has ended: 'converted' or 'refused', and
// what the page shows of it (the report, or the refusal's line).
async function pageConversion(page, name, timeout = 30000) {
  await page.waitForFunction((model) => {
    const panel = document.getElementById('conversion');
    return panel && panel.dataset.model === model && document.body.dataset.conversion !== 'converting';
  }, { timeout }, name);
  return page.evaluate(() => ({
    state: document.body.dataset.conversion,
    text: document.getElementById('conversion-report').textContent,
  }));
}

describe('models converted in the page', () => {
  before(() => assert.ok(fs.existsSync(v10tool), 'no native v10tool at ' + v10tool));

  test('each kind of model gives the native v10tool\'s object, byte for byte, and its report; Save gives the object',
    async (t) => {
      const made = spawnSync(v10tool, ['make', 'torus-knot', '-o', 'knot.v10'], { cwd: scratch, encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      const exported = spawnSync(v10tool, ['export', 'knot.v10', '-o', 'knot.obj'], { cwd: scratch, encoding: 'utf8' });
      assert.equal(exported.status, 0, exported.stderr);
      // Quadrilaterals kept as they are, and triangles over the budget that are simplified.
      const coarse = torusModel(12, 20);
      const fine = torusModel(40, 60);
      const models = [
        ['knot.obj', fs.readFileSync(path.join(scratch, 'knot.obj'))],
        ['fine.stl', binaryStl(fine)],
        ['coarse.ply', asciiPly(coarse)],
        ['moved.glb', glb(fine)],
        ['embedded.gltf', embeddedGltf(coarse)],
      ];
      const page = await openPage();
      const downloads = await allowDownloads(page);
      await waitForState(page, 'prompt');
      for (const [name, bytes] of models) {
        await t.test(name, async () => {
          const expected = convertNatively(name, bytes);
          assert.equal(expected.status, 0, expected.stderr);
          await uploadFile(page, name, bytes);
          const shown = await pageConversion(page, name);
          assert.equal(shown.state, 'converted', shown.text);
          assert.equal(shown.text, expected.stdout);
          const object = name.replace(/\.[^.]*$/, '.v10');
          await page.click('#save-object');
          const saved = fs.readFileSync(await downloaded(downloads, object));
          assert.ok(saved.equals(expected.object), `${object}: ${saved.length} bytes in the page, ` +
            `${expected.object.length} natively`);
          await page.waitForFunction((wanted) => [...document.querySelectorAll('#console button.object-name')]
            .some((button) => button.textContent === wanted), { timeout: 5000 }, object);
        });
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });

  test('a converted object is listed and runs as the native program shows it', async () => {
    const frame = 40;
    const model = asciiPly(torusModel(12, 20));
    const expected = convertNatively('ring.ply', model);
    assert.equal(expected.status, 0, expected.stderr);
    const picture = nativeFrame('ring.v10', expected.object, frame);
    const page = await openPage(`?hold=${frame}`);
    await waitForState(page, 'prompt');
    await uploadFile(page, 'ring.ply', model);
    assert.equal((await pageConversion(page, 'ring.ply')).state, 'converted');
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('ring.v10'),
      { timeout: 5000 });
    await waitForState(page, 'prompt');
    await page.click('xpath/.//button[contains(@class, "object-name") and text()="ring.v10"]');
    await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, frame);
    assertSamePicture(await canvasRgb(page), picture.rgb, 'the held frame of the converted object');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a lying, damaged, huge or slow model gets the native tool\'s one line, and the page goes on working',
    async (t) => {
      // Four million faces of one tetrahedron: 32 MB of text, far more than 512 MiB in the importer.
      const many = 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n' + 'f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n'.repeat(1000000);
      // 100,000 triangles about one edge, as the pages of a book: imported in a moment, they take
      // the simplifier minutes.
      const book = ['v 0 0 0', 'v 0 0 1'];
      for (let leaf = 0; leaf < 100000; leaf += 1) {
        const angle = (2 * Math.PI * leaf) / 100000;
        book.push(`v ${Math.cos(angle).toFixed(6)} ${Math.sin(angle).toFixed(6)} 0.5`);
      }
      for (let leaf = 0; leaf < 100000; leaf += 1) book.push(`f 1 2 ${leaf + 3}`);
      const cases = [
        // The same line as the native tool's, whatever it is.
        { name: 'lying.ply', bytes: Buffer.from('ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\n' +
          'property float y\nproperty float z\nend_header\n0 0 0\n') },
        { name: 'short.obj', bytes: Buffer.from('v 0 0 0\n') },
        { name: 'many.obj', bytes: Buffer.from(many) },
        // A parser's runaway recursion: the native child dies of it, and so does the worker, each
        // with its own words for how.
        { name: 'deep.gltf', bytes: Buffer.from('{"asset":{"version":"2.0"},"extras":' + '['.repeat(200000) +
          ']'.repeat(200000) + '}'), crashes: true },
        // The page measures the worker's time, all of it spent converting, against the native
        // processor time's bound.
        { name: 'book.obj', bytes: Buffer.from(book.join('\n') + '\n'), refusal: 'v10tool: cannot convert book.obj: ' +
          'the model took longer than 5 s to simplify; reduce it to fewer faces in a modelling program first' },
      ];
      const page = await openPage('?frames=20');
      await waitForState(page, 'prompt');
      for (const { name, bytes, crashes, refusal } of cases) {
        await t.test(name, async () => {
          // Ticks of the page's own thread all through the conversion.
          await page.evaluate(() => {
            window.ticks = 0;
            window.ticking = setInterval(() => { window.ticks += 1; }, 100);
          });
          await uploadFile(page, name, bytes);
          const shown = await pageConversion(page, name, 60000);
          const ticks = await page.evaluate(() => {
            clearInterval(window.ticking);
            return window.ticks;
          });
          assert.equal(shown.state, 'refused', shown.text);
          if (refusal) {
            assert.equal(shown.text, refusal);
            assert.ok(ticks >= 30, `the page's thread ticked ${ticks} times in 5 s of conversion`);
          } else {
            const expected = convertNatively(name, bytes);
            assert.equal(expected.status, 1);
            const line = expected.stderr.replace(/\n$/, '');
            if (crashes) {
              const cause = line.indexOf('crashed on it: ') + 'crashed on it: '.length;
              assert.equal(shown.text.slice(0, cause), line.slice(0, cause));
              assert.match(shown.text.slice(cause), /^[^\n]+\)$/);
            } else {
              assert.equal(shown.text, line);
            }
          }
          assert.equal(await page.$eval('#save-object', (button) => button.hidden), true);
        });
      }
      // The page goes on: a shipped object runs to its end, and a good model converts.
      await page.type('#line', 'torus.v10');
      await page.keyboard.press('Enter');
      await waitForState(page, 'ended', 15000);
      assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
      await uploadFile(page, 'after.stl', binaryStl(torusModel(12, 20)));
      assert.equal((await pageConversion(page, 'after.stl')).state, 'converted');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
});

describe('the monitor look', () => {
  // The native processor path, the reference: the program's dumped frame shown with the look at a
  // size by the look's own still maker (bench/look_still), as RGB.
  const lookStill = process.env.EMBERGLASS_LOOK_STILL ?? path.join(path.dirname(native), '../bench/look_still');
  const heldFrame = 150;
  let dumpedFrame;
  function nativeLook(width, height) {
    if (!dumpedFrame) {
      const run = runNative({ 'torus.v10': asset('torus.v10'), 'fire2.pal': asset('fire2.pal') }, 'torus.v10\n',
        ['--frames', String(heldFrame), '--dump-frames', 'frames']);
      assert.equal(run.status, 0, run.stdout);
      dumpedFrame = path.join(run.directory, 'frames', `frame-${String(heldFrame).padStart(5, '0')}.png`);
    }
    const still = path.join(fs.mkdtempSync(path.join(scratch, 'look-')), 'look.png');
    const made = spawnSync(lookStill, [dumpedFrame, String(width), String(height), still], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    return Buffer.from(decodePng(fs.readFileSync(still)).rgb);
  }

  // The look's canvas as it shows the picture now, RGB, once it has drawn a frame.
  async function lookRgb(page) {
    await page.waitForFunction(() => window.emberglassLook?.shown > 0, { timeout: 10000 });
    const { width, height, rgba } = await page.evaluate(() => {
      const shown = window.emberglassLook.read();
      return { width: shown.width, height: shown.height, rgba: Array.from(shown.rgba) };
    });
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0; i < width * height; i += 1) {
      rgb[i * 3] = rgba[i * 4];
      rgb[i * 3 + 1] = rgba[i * 4 + 1];
      rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return { width, height, rgb };
  }

  // The mean and the largest difference, in levels of 255, of each channel.
  function differences(actual, expected) {
    const sums = [0, 0, 0];
    const largest = [0, 0, 0];
    for (let i = 0; i < actual.length; i += 1) {
      const difference = Math.abs(actual[i] - expected[i]);
      sums[i % 3] += difference;
      largest[i % 3] = Math.max(largest[i % 3], difference);
    }
    return { mean: sums.map((sum) => sum / (actual.length / 3)), largest };
  }

  // The look's picture of the held frame is the native processor's at the canvas's size: within
  // a mean of 0.25 and at most 3 levels of 255 per channel through WebGL2 (the bounds the window's
  // OpenGL is held to), and within 1 level where the program paints it (the same code, compiled to
  // WebAssembly, with another maths library).
  const lookCases = [
    { name: 'WebGL2, 1 device pixel a CSS pixel: the grille over the soft beam', way: 'webgl2',
      viewport: { width: 1100, height: 860 }, layout: { lines: false, mask: true }, mean: 0.25, largest: 3 },
    { name: 'WebGL2, 2 device pixels a CSS pixel: the beam lines and the grille', way: 'webgl2',
      viewport: { ...desktop, deviceScaleFactor: 2 }, layout: { lines: true, mask: true }, mean: 0.25, largest: 3 },
    { name: 'no WebGL2, painted by the program: the soft beam without stripes', way: 'processor',
      viewport: { width: 800, height: 700 }, layout: { lines: false, mask: false }, mean: 0.01, largest: 1 },
  ];
  for (const lookCase of lookCases) {
    test(`the look of a held frame is the native processor's, ${lookCase.name}; C off and on again changes nothing`,
      async (t) => {
        const withoutWebgl2 = async (page) => page.evaluateOnNewDocument(() => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
            return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
          };
        });
        const page = await openPage(`?object=torus.v10&hold=${heldFrame}&look=crt`,
          { viewport: lookCase.viewport, prepare: lookCase.way === 'processor' ? withoutWebgl2 : undefined });
        await page.waitForFunction((n) => document.body.dataset.held === String(n), { timeout: 15000 }, heldFrame);
        await page.waitForFunction(() => document.body.dataset.look !== undefined, { timeout: 10000 });
        assert.equal(await page.evaluate(() => document.body.dataset.look), lookCase.way);
        const first = await lookRgb(page);
        const { width, height } = first;
        const lines = height >= 800;
        const mask = width >= 960;
        assert.deepEqual({ lines, mask }, lookCase.layout, `a canvas of ${width} x ${height} device pixels`);
        // The canvas lies over the picture's box, in its device pixels.
        const box = await page.evaluate(() => {
          const picture = document.getElementById('screen').getBoundingClientRect();
          const look = document.getElementById('look-picture').getBoundingClientRect();
          return { picture: [picture.left, picture.top, picture.width, picture.height],
            look: [look.left, look.top, look.width, look.height], ratio: devicePixelRatio };
        });
        assert.deepEqual(box.look, box.picture);
        assert.ok(Math.abs(width - box.picture[2] * box.ratio) <= 1 && Math.abs(height - box.picture[3] * box.ratio) <= 1,
          `${width} x ${height} for a box of ${box.picture[2]} x ${box.picture[3]} at ${box.ratio}`);

        const { mean, largest } = differences(first.rgb, nativeLook(width, height));
        t.diagnostic(`${width} x ${height}: mean ${mean.map((m) => m.toFixed(3)).join(' ')}, ` +
          `largest ${largest.join(' ')} (red, green, blue)`);
        assert.ok(mean.every((m) => m <= lookCase.mean), `mean differences ${mean}`);
        assert.ok(largest.every((l) => l <= lookCase.largest), `largest differences ${largest}`);

        // C is the page's own key: the held frame stays held, and the picture under the look is
        // the VGA's frame; on again, the look is the same picture.
        const expected = nativeFrame('torus.v10', asset('torus.v10'), heldFrame);
        await page.focus('#screen');
        await page.keyboard.press('c');
        await page.waitForFunction(() => document.body.dataset.look === undefined, { timeout: 5000 });
        assert.equal(await page.$eval('#look-picture', (e) => e.hidden), true);
        assert.equal(await page.$eval('#look', (e) => e.getAttribute('aria-pressed')), 'false');
        assertSamePicture(await canvasRgb(page), expected.rgb, 'the picture with the look off');
        await page.keyboard.press('C');
        await page.waitForFunction(() => document.body.dataset.look !== undefined, { timeout: 5000 });
        const again = await lookRgb(page);
        assert.ok(again.rgb.equals(first.rgb), 'the look on again is not the picture it was first');
        assert.equal(await page.evaluate(() => document.body.dataset.held), String(heldFrame));
        assert.equal(await page.$eval('#look', (e) => e.getAttribute('aria-pressed')), 'true');
        assert.deepEqual(page.errors, []);
        await page.close();
      });
  }
});

describe('offline', () => {
  // The site from a server of the test's own on the loopback address, which compresses what it
  // sends as static hosts do (gzip, where the browser takes it) and counts the bytes it sends of
  // each file, by path.
  async function countingServer(directory) {
    const sent = new Map();
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
      '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };
    const server = http.createServer((request, response) => {
      const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/\/$/, '/index.html');
      fs.readFile(path.join(directory, path.normalize(name)), (error, body) => {
        if (error) {
          response.writeHead(404).end();
          return;
        }
        const headers = { 'Content-Type': types[path.extname(name)] ?? 'application/octet-stream' };
        let content = body;
        if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
          content = zlib.gzipSync(body);
          headers['Content-Encoding'] = 'gzip';
        }
        response.writeHead(200, headers).end(content);
        sent.set(name, (sent.get(name) ?? 0) + content.length);
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { server, sent, at: `http://127.0.0.1:${server.address().port}/` };
  }

  test('a first visit fetches under 400 KB, the worker\'s copies included; the muxer comes with the first clip and stays',
    async (t) => {
      const { server, sent, at } = await countingServer(site);
      const context = await browser.createBrowserContext();
      try {
        const page = await openPage('?object=torus.v10&hold=100&frames=110', { context, at });
        await page.waitForFunction(() => document.body.dataset.held === '100', { timeout: 15000 });
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
        const total = [...sent.values()].reduce((sum, bytes) => sum + bytes, 0);
        t.diagnostic(`first visit: ${total} bytes in ${[...sent.keys()].length} files`);
        assert.ok(total < 400000, `the first visit fetched ${total} bytes: ${JSON.stringify([...sent])}`);
        assert.ok(sent.has('/emberglass.wasm') && sent.has('/emberglass.js'), 'the program is among what was counted');
        assert.equal(sent.has('/muxer.js'), false, 'the muxer was fetched before any clip');

        const downloads = await allowDownloads(page);
        await page.click('#record');
        await page.waitForFunction(() => Number(document.body.dataset.recording) >= 1, { timeout: 10000 });
        assert.ok(sent.has('/muxer.js'), 'a clip began without the muxer');
        await page.focus('#screen');
        await page.keyboard.press('a');
        await waitForState(page, 'ended', 15000);
        await downloaded(downloads, 'emberglass-0000.mp4', 10000);

        // Offline, a clip still has its muxer: the worker kept it as it came.
        await new Promise((resolve) => server.close(resolve));
        await page.setOfflineMode(true);
        await page.goto(at + '?object=torus.v10&hold=100&frames=110');
        await page.waitForFunction(() => document.body.dataset.held === '100', { timeout: 15000 });
        await page.click('#record');
        await page.waitForFunction(() => Number(document.body.dataset.recording) >= 1, { timeout: 10000 });
        await page.focus('#screen');
        await page.keyboard.press('a');
        await waitForState(page, 'ended', 15000);
        await page.waitForFunction(() => /^Saved|cannot/.test(document.getElementById('note').textContent), { timeout: 10000 });
        assert.match(await page.$eval('#note', (e) => e.textContent), /^Saved emberglass-0000.mp4/);
        assert.deepEqual(page.errors, []);
      } finally {
        server.close();
        await context.close();
      }
    });

  test('the converter is fetched only when a model is given, and kept from then on for use offline', async (t) => {
    const { server, sent, at } = await countingServer(site);
    const context = await browser.createBrowserContext();
    const converterFiles = ['/convert.js', '/convert-worker.js', '/convert.css', '/converter.js', '/converter.wasm'];
    try {
      const page = await openPage('', { context, at });
      await waitForState(page, 'prompt');
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
      assert.deepEqual(converterFiles.filter((name) => sent.has(name)), [], 'fetched before any model');

      await uploadFile(page, 'first.ply', asciiPly(torusModel(12, 20)));
      assert.equal((await pageConversion(page, 'first.ply')).state, 'converted');
      assert.deepEqual(converterFiles.filter((name) => !sent.has(name)), [], 'not fetched for a model');
      const bytes = converterFiles.reduce((sum, name) => sum + sent.get(name), 0);
      t.diagnostic(`the converter: ${bytes} bytes gzipped (${converterFiles.map((name) => name + ' ' + sent.get(name))})`);

      await new Promise((resolve) => server.close(resolve));
      await page.setOfflineMode(true);
      await page.goto(at);
      await waitForState(page, 'prompt');
      await uploadFile(page, 'second.stl', binaryStl(torusModel(12, 20)));
      assert.equal((await pageConversion(page, 'second.stl')).state, 'converted');
      assert.deepEqual(page.errors, []);
    } finally {
      server.close();
      await context.close();
    }
  });

  // The build's own step that writes the worker, over a copy of the site.
  function rewriteWorker(directory) {
    const made = spawnSync('cmake', [`-DSITE=${directory}`, `-DTEMPLATE=${path.join(root, 'web/sw.js')}`, '-P',
      path.join(root, 'src/platform/backends/web/service_worker.cmake')], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
  }
  const keptCaches = (page) => page.evaluate(() => caches.keys());

  test('after one visit the page runs with no network, and a new build replaces the kept one', async () => {
    // A copy of the site on a server of its own, which is stopped to go offline.
    const copy = path.join(fs.mkdtempSync(path.join(scratch, 'offline-')), 'site');
    fs.cpSync(site, copy, { recursive: true });
    const port = await freePort();
    const at = `http://127.0.0.1:${port}/`;
    let copyServer = await serve(copy, port);
    const context = await browser.createBrowserContext();
    const page = await openPage('', { context, at });
    await waitForState(page, 'prompt');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
    const [first] = await keptCaches(page);
    assert.deepEqual(await keptCaches(page), [first]);

    await stopServing(copyServer);
    await page.setOfflineMode(true);
    await page.goto(at + '?object=torus.v10&frames=20');
    await waitForState(page, 'ended', 15000);
    // The worker's page is cross-origin isolated, though the server sent no such headers.
    assert.equal(await page.evaluate(() => crossOriginIsolated), true, 'the page from the worker is not isolated');
    assert.ok((await consoleText(page)).endsWith(prompt + 'torus.v10\n' + banner), await consoleText(page));
    assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
    const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((response) => response.json()));
    assert.equal(manifest.name, 'Emberglass');

    // A new build of the page: the next visit online takes it, the old cache goes.
    fs.appendFileSync(path.join(copy, 'page.css'), '\n/* the next build */\n');
    rewriteWorker(copy);
    copyServer = await serve(copy, port);
    await page.setOfflineMode(false);
    await page.goto(at);
    await page.waitForFunction(async (old) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] !== old;
    }, { timeout: 10000, polling: 100 }, first);
    await stopServing(copyServer);
    await page.setOfflineMode(true);
    await page.goto(at);
    await waitForState(page, 'prompt');
    const css = await page.evaluate(() => fetch('page.css').then((response) => response.text()));
    assert.ok(css.includes('the next build'), 'offline, the page is still the old build');
    assert.deepEqual(page.errors, []);
    await context.close();
  });
});

describe('for everyone', () => {
  async function assertNoViolations(page, what) {
    const { violations } = await new AxePuppeteer(page).analyze();
    const found = violations.map((violation) =>
      `${violation.id} (${violation.help}): ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
    assert.deepEqual(found, [], what);
  }

  test('axe finds nothing on the first view, during a run and after the banner, on a desktop and a phone',
    async () => {
      for (const [name, viewport] of [['desktop', desktop], ['phone', phone]]) {
        const page = await openPage('?frames=150', { viewport });
        await waitForState(page, 'prompt');
        await assertNoViolations(page, `${name}: the first view`);
        await page.click('xpath/.//button[contains(@class, "object-name") and text()="torus.v10"]');
        await waitForState(page, 'running');
        await sleep(2000);
        await assertNoViolations(page, `${name}: a run`);
        await waitForState(page, 'ended', 15000);
        await assertNoViolations(page, `${name}: after the banner`);
        await page.close();
      }
    });

  // The accessibility tree as Chromium gives it to a screen reader: the nodes with `role`.
  async function nodesWithRole(page, role) {
    const found = [];
    const visit = (node) => {
      if (node.role === role) found.push(node);
      for (const child of node.children ?? []) visit(child);
    };
    visit(await page.accessibility.snapshot({ interestingOnly: false }));
    return found;
  }

  test('a screen reader is given the page\'s language and heading, the console as a log and the picture\'s name',
    async () => {
      const page = await openPage('?object=torus.v10');
      await waitForState(page, 'running');
      assert.equal(await page.$eval('html', (e) => e.lang), 'en');
      assert.deepEqual((await nodesWithRole(page, 'heading')).map((node) => node.name), ['Emberglass']);
      const [picture] = await nodesWithRole(page, 'application');
      assert.equal(picture.name, 'The demo\'s picture');
      assert.match(picture.description, /Escape \(or End\) ends the run/);
      await page.focus('#screen');
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      // What the program wrote is in a polite live region: read out as it comes, the banner too.
      const [log] = await nodesWithRole(page, 'log');
      assert.ok(log, 'no log in the accessibility tree');
      assert.equal(await page.$eval('#console', (e) => e.getAttribute('aria-live')), 'polite');
      const spoken = await page.$eval('#console', (e) => e.innerText);
      assert.ok(spoken.endsWith(banner), JSON.stringify(spoken));
      await page.close();
    });

  // Tab to the next control: its id (or text), and whether its focus can be seen.
  async function tabTo(page, { back = false } = {}) {
    if (back) await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    if (back) await page.keyboard.up('Shift');
    return page.evaluate(() => {
      const element = document.activeElement;
      if (element === document.body) return { control: 'body', visible: true };  // past the last control
      const ringed = element.closest('label') ?? element;  // the file input's ring is its label's
      const style = getComputedStyle(ringed);
      const visible = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1;
      return { control: element.id || element.textContent, visible };
    });
  }

  async function tabUntil(page, control, visited = []) {
    for (let presses = 0; presses < 20; presses += 1) {
      const focused = await tabTo(page);
      assert.ok(focused.visible, `no visible focus on ${focused.control}`);
      visited.push(focused.control);
      if (focused.control === control) return visited;
    }
    assert.fail(`${control} cannot be reached with Tab: ${visited}`);
  }

  test('every control is reached and used from the keyboard, and the picture keeps the demo\'s keys', async () => {
    const page = await openPage();
    await waitForState(page, 'prompt');
    const first = await tabUntil(page, 'file-input');
    assert.deepEqual(first, ['cube.v10', 'sphere.v10', 'torus.v10', 'line', 'Enter', 'file-input']);
    await tabTo(page, { back: true });
    await tabTo(page, { back: true });
    await tabTo(page, { back: true });
    await page.keyboard.press('Enter');  // torus.v10, as a listed name
    await waitForState(page, 'running');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');

    // Pause and Step from the keyboard keep the focus, so that they can be pressed again.
    await tabUntil(page, 'pause');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.paused !== undefined, { timeout: 5000 });
    const paused = Number(await page.evaluate(() => document.body.dataset.paused));
    await tabUntil(page, 'step');
    for (const key of ['Enter', ' ']) await page.keyboard.press(key);
    await page.waitForFunction((n) => document.body.dataset.paused === String(n), { timeout: 5000 }, paused + 2);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'step');
    // P on a button is no key of the demo's; on the picture it lets the demo go on.
    await page.keyboard.press('p');
    await sleep(200);
    assert.equal(await page.evaluate(() => document.body.dataset.paused), String(paused + 2));
    // Back, before Step, can be pressed while the picture is paused.
    assert.equal((await tabTo(page, { back: true })).control, 'back');
    await tabTo(page, { back: true });
    assert.equal((await tabTo(page, { back: true })).control, 'screen');
    await page.keyboard.press('p');
    await page.waitForFunction(() => document.body.dataset.paused === undefined, { timeout: 5000 });
    const rest = await tabUntil(page, 'shape');
    // Step and Back only while a frame stands.
    assert.deepEqual(rest, ['pause', 'end', 'record', 'fullscreen', 'look', 'save', 'copy-link', 'shape']);
    await tabUntil(page, 'end');  // round past the page's end and the address bar's place
    await page.keyboard.press(' ');
    await waitForState(page, 'ended');
    assert.ok((await consoleText(page)).endsWith(banner));

    await tabUntil(page, 'run-again');
    await page.keyboard.press('Enter');
    await waitForState(page, 'prompt');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
