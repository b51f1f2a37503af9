// The web edition's figures, in headless Chromium and Firefox ESR against the site served from
// 127.0.0.1 under its Content-Security-Policy: page load to a complete Page One in quiet mode
// beside a one-element page from the same server, key to frame, and the site's size compressed.
//
//   node bench/web/measure.mjs      (after web/build.sh; uses tests/web's playwright-core)
//
// A frame counts as shown at the first task after the animation frame that follows the key
// wait: the browser has painted by then.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { BROWSERS, Launch, SITE, Serve } from '../../tests/web/harness.mjs';

const LOADS = 15;
const TURNS = 40;

function Median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Resolves with performance.now() once the page has shown key wait `n`.
function ShownAt(n) {
  return new Promise((resolve) => {
    const screen = document.getElementById('screen');
    const check = () => {
      if (Number(screen.dataset.waits) < n) return false;
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
      return true;
    };
    if (check()) return;
    const observer = new MutationObserver(() => check() && observer.disconnect());
    observer.observe(screen, { attributeFilter: ['data-waits'] });
  });
}

async function PageLoad(browser, url, page = 'index.html?/0') {
  const context = await browser.newContext();  // a new profile each time: nothing cached
  const tab = await context.newPage();
  await tab.addInitScript(`window.qwShown = new Promise((resolve) => addEventListener(
      'DOMContentLoaded', () => (${ShownAt})(1).then(resolve)));`);
  await tab.goto(url + page);
  const shown = await tab.evaluate(() => window.qwShown);  // from navigation start
  await context.close();
  return shown;
}

// Presses the key from inside the page and waits for the frame of the next key wait.
async function KeyToFrame(page, key) {
  return page.evaluate(`(async () => {
    const shownAt = ${ShownAt};
    const screen = document.getElementById('screen');
    const next = Number(screen.dataset.waits) + 1;
    const start = performance.now();
    const shown = shownAt(next);
    screen.dispatchEvent(new KeyboardEvent('keydown', { key: ${JSON.stringify(key)}, bubbles: true, cancelable: true }));
    return (await shown) - start;
  })()`);
}

const ms = (value) => `${value.toFixed(1)} ms`;

// The yardstick: a page of one element, complete as soon as it is shown, from the same server.
const BLANK = '<!DOCTYPE html><title>blank</title><div id="screen" data-waits="1"></div>';

async function Measure(name, site) {
  const browser = await Launch(name);
  const loads = [];
  const blanks = [];
  for (let i = 0; i < LOADS; ++i) {
    loads.push(await PageLoad(browser, site.url));
    blanks.push(await PageLoad(browser, site.url, 'blank.html'));
  }
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.url + 'index.html');
  const waitFor = (n) => page.waitForFunction((k) => Number(document.getElementById('screen').dataset.waits) >= k, n, { timeout: 20000 });
  await waitFor(1);
  for (const [i, key] of ['.', '.', 'e', 'a'].entries()) {
    await page.keyboard.press(key);
    await waitFor(i + 2);
  }
  const turns = [];
  for (let i = 0; i < TURNS; ++i) turns.push(await KeyToFrame(page, i % 2 ? 'PageUp' : 'PageDown'));
  // The yardstick: a key the article ignores, a key wait that changes no cell.
  const idle = [];
  for (let i = 0; i < TURNS; ++i) idle.push(await KeyToFrame(page, 'x'));
  await page.keyboard.press('Escape');
  await page.keyboard.press('r');
  await waitFor(4 + 2 * TURNS + 3);
  const menus = [];
  for (let i = 0; i < TURNS; ++i) menus.push(await KeyToFrame(page, i % 2 ? 'r' : 'b'));
  await context.close();
  const version = browser.version();
  await browser.close();
  console.log(`${name} ${version}:`);
  console.log(`  page load to Page One, quiet mode (median of ${LOADS}): ${ms(Median(loads))} ` +
      `(fastest ${ms(Math.min(...loads))}, slowest ${ms(Math.max(...loads))})`);
  console.log(`  yardstick: a one-element page from the same server (median of ${LOADS}): ` +
      `${ms(Median(blanks))}`);
  console.log(`  key to frame, page turn in an article (median of ${TURNS}): ${ms(Median(turns))} ` +
      `(slowest ${ms(Math.max(...turns))})`);
  console.log(`  yardstick: a key that changes no cell (median of ${TURNS}): ${ms(Median(idle))}`);
  console.log(`  key to frame, Page One to a section menu and back (median of ${TURNS}): ` +
      `${ms(Median(menus))} (slowest ${ms(Math.max(...menus))})`);
}

async function main() {
  const site = await Serve(SITE, { extra: { '/blank.html': BLANK } });
  for (const name of BROWSERS) await Measure(name, site);
  site.server.close();
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const name of fs.readdirSync(SITE)) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(bytes).length;
  }
  console.log(`site: ${raw} bytes, ${gzip} gzip -9, ${brotli} brotli`);
}

await main();
