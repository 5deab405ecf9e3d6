// What the monitor look costs on the page: the torus at 70 Hz in headless Chromium (WebGL2 through
// its software renderer), the look off and on, at the canvas a 1400 x 1100 window gives. For
// each: the pictures a second the look drew and its time in the page's thread (the page's own
// measure, #look-rate), the browser's animation frames (their intervals), and the processor time
// of all of Chromium's processes.
// Run: node measure_look.mjs (after the web build). A measurement to read, not a test.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveSite } from './serve_site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.EMBERGLASS_SITE ?? path.join(here, '../../build/web/site');
const seconds = Number(process.env.EMBERGLASS_MEASURE_SECONDS ?? 10);

const served = await serveSite(site);

// User and system time of a process and its descendants still running, in seconds.
function processorSeconds(root) {
  const children = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / 100);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const visit = (pid) => {
    total += times.get(pid) ?? 0;
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return total;
}

const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
const browser = await puppeteer.launch({ executablePath: process.env.EMBERGLASS_CHROMIUM ?? '/usr/bin/chromium',
  headless: true, args });
try {
  for (const look of [false, true]) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1100 });
    await page.goto(`${served.address}?object=torus.v10${look ? '&look=crt' : ''}`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', { timeout: 15000 });
    await new Promise((resolve) => setTimeout(resolve, 3000));  // past the fade
    const before = processorSeconds(browser.process().pid);
    const intervals = await page.evaluate((length) => new Promise((resolve) => {
      const times = [];
      const step = (time) => {
        times.push(time);
        if (times[times.length - 1] - times[0] < length * 1000) requestAnimationFrame(step);
        else resolve(times.slice(1).map((t, i) => t - times[i]));
      };
      requestAnimationFrame(step);
    }), seconds);
    const used = processorSeconds(browser.process().pid) - before;
    const sorted = [...intervals].sort((a, b) => a - b);
    const size = await page.evaluate(() => {
      const canvas = document.getElementById(document.body.dataset.look ? 'look-picture' : 'screen');
      return `${canvas.width} x ${canvas.height}`;
    });
    const text = await page.$eval('#look-rate', (e) => e.textContent);
    console.log(`look ${look ? 'on' : 'off'} (${size}): Chromium used ${(100 * used / seconds).toFixed(0)} % of a core; ` +
      `animation frames: median ${sorted[sorted.length >> 1].toFixed(1)} ms, 99th percentile ` +
      `${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} ms, longest ${sorted[sorted.length - 1].toFixed(1)} ms` +
      (look ? `\n  the page says: ${text}` : ''));
    await page.close();
  }
} finally {
  await browser.close();
  served.stop();
}
