// Lighthouse's four scores (performance, accessibility, best practices, SEO) of the built page,
// on the mobile profile (a phone on a slow 4G network, its processor four times slower) and the
// desktop one, with the largest contentful paint of each. Debian's Chromium, headless, opens the
// page from a static server on the loopback address. Not part of the check: the simulated times
// vary from run to run by a tenth of a second or so.
//
// Run: npm ci && node scores.mjs, with EMBERGLASS_SITE (the built folder, default build/web/site),
// EMBERGLASS_LIGHTHOUSE_RUNS (runs of each profile, default 1) and EMBERGLASS_LIGHTHOUSE_DETAILS.
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.EMBERGLASS_SITE ?? path.resolve(here, '../../build/web/site');
const runs = Number(process.env.EMBERGLASS_LIGHTHOUSE_RUNS ?? 1);

const port = await new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.once('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port: free } = probe.address();
    probe.close(() => resolve(free));
  });
});
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
  { stdio: 'ignore' });
const address = `http://127.0.0.1:${port}/`;
for (let attempt = 0; ; attempt += 1) {
  try {
    if ((await fetch(address)).ok) break;
  } catch {
    if (attempt > 100) throw new Error('the static server did not answer at ' + address);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const chrome = await chromeLauncher.launch({
  chromePath: process.env.EMBERGLASS_CHROMIUM ?? '/usr/bin/chromium',
  chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu'],
});
try {
  for (const [profile, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
    for (let run = 0; run < runs; run += 1) {
      const { lhr } = await lighthouse(address, { port: chrome.port, output: 'json', logLevel: 'error' }, config);
      const score = (category) => Math.round(lhr.categories[category].score * 100);
      const lcp = lhr.audits['largest-contentful-paint'].numericValue / 1000;
      // The audits that cost points: those weighed into a category's score and not passed.
      const failing = Object.values(lhr.categories).flatMap((category) => category.auditRefs
        .filter((reference) => reference.weight > 0 && lhr.audits[reference.id].score !== null
          && lhr.audits[reference.id].score < 1)
        .map((reference) => reference.id));
      console.log(`${profile.padEnd(7)} performance ${score('performance')}, accessibility ${score('accessibility')}, ` +
        `best practices ${score('best-practices')}, SEO ${score('seo')}; largest contentful paint ` +
        `${lcp.toFixed(2)} s; points lost on: ${failing.join(', ') || 'nothing'}`);
      // EMBERGLASS_LIGHTHOUSE_DETAILS: the observed and simulated paints, and when each request ran
      // in the observed load (ms), which decide the simulated times.
      if (process.env.EMBERGLASS_LIGHTHOUSE_DETAILS) {
        const metrics = lhr.audits.metrics.details.items[0];
        console.log(`  observed first paint ${metrics.observedFirstContentfulPaint} ms, largest ` +
          `${metrics.observedLargestContentfulPaint} ms; simulated ${metrics.firstContentfulPaint} and ` +
          `${metrics.largestContentfulPaint} ms`);
        const requests = lhr.audits['network-requests'].details.items.map((request) =>
          `${new URL(request.url).pathname} ${Math.round(request.networkRequestTime)}-${Math.round(request.networkEndTime)}`);
        console.log('  ' + requests.join(', '));
      }
    }
  }
} finally {
  await chrome.kill();
  server.kill();
}
