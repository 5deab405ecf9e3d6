// How fast the demo runs in the browser against the native program: the torus unpaced
// (?fps=0) in headless Chromium, the rate the page reports after it has settled, and the native
// release build's frames per second over --frames 20000 on the headless display, with the SSE2
// lanes, as wide as WebAssembly's (EMBERGLASS_MEASURE_LANES names another set).
// Run: node measure_rate.mjs (after scripts/web has built build/web/site and the release preset
// build/release). A measurement to read, not a test.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveSite } from './serve_site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.EMBERGLASS_SITE ?? path.join(root, 'build/web/site');
const native = process.env.EMBERGLASS_NATIVE ?? path.join(root, 'build/release/src/emberglass');
const seconds = Number(process.env.EMBERGLASS_MEASURE_SECONDS ?? 12);
const frames = 20000;
const nativeLanes = process.env.EMBERGLASS_MEASURE_LANES ?? 'sse2';

const served = await serveSite(site);
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  await page.goto(`${served.address}?object=torus.v10&fps=0`);
  const rates = [];
  for (let second = 0; second < seconds; second += 1) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const rate = await page.evaluate(() => document.body.dataset.rate);
    if (rate !== undefined) rates.push(Number(rate));
  }
  // The first reports include the start and the fade; the later ones are the loop alone.
  const settled = rates.slice(Math.floor(rates.length / 2)).sort((a, b) => a - b);
  const web = settled[Math.floor(settled.length / 2)];

  const started = process.hrtime.bigint();
  const run = spawnSync(native, ['--display', 'headless', '--fps', '0', '--frames', String(frames)],
    { cwd: path.join(root, 'assets'), input: 'torus.v10\n', env: { ...process.env, EMBERGLASS_LANES: nativeLanes } });
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error('the native run failed: ' + run.stderr);
  const nativeRate = frames / elapsed;
  console.log(`browser (headless Chromium, wasm): ${web.toFixed(1)} frames per second (reports: ${rates.map((r) => r.toFixed(0)).join(' ')})`);
  console.log(`native (release, headless, ${nativeLanes} lanes): ${frames} frames in ${elapsed.toFixed(2)} s = ${nativeRate.toFixed(1)} frames per second`);
  console.log(`native / browser: ${(nativeRate / web).toFixed(2)}`);
} finally {
  await browser.close();
  served.stop();
}
