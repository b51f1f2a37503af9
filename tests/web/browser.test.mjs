// The web edition in Debian's Chromium, against the headless console and the terminal build.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  AwaitKeyWait, AwaitWaits, Headless, Keys, Launch, PageCells, READER, Serve, VGA, Walk,
} from './harness.mjs';

let site;
let browser;

before(async () => {
  site = await Serve();
  browser = await Launch();
});
after(async () => {
  await browser?.close();
  site?.server.close();
});

async function Open(query, viewport = { width: 1000, height: 600 }) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(site.url + 'index.html' + query);
  return { page, context, errors };
}

test('a walk through the issue shows the headless console\'s cells at every key wait', async () => {
  // Out of quiet mode, where the function and page keys act: past the title and the masthead
  // to Page One, help asked with "?", a menu, an article paged every way, its help, an
  // advertisement, section N.
  const { page, context, errors } = await Open('');
  const keys = Keys('.', '.', '?', 'e', 'a', 'PageDown', 'PageDown', 'PageUp', 'End', 'Home', 'F1', 'Enter',
      'Escape', 'r', 'b', 'd', 'Escape', 'Escape', 'n', 'A', 'PageDown');
  await Walk(page, [], keys);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the title and the masthead are paced without blocking the page; upper and lower case alike', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 600 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // Until the title's first key wait: the longest the page went without a frame, and how often
  // the title bar's row changed on the screen while it was drawn.
  await page.addInitScript(() => {
    window.qwTitle = { frames: 0, longest: 0, changes: 0 };
    let last = performance.now();
    let row = '';
    const frame = () => {
      const now = performance.now();
      window.qwTitle.longest = Math.max(window.qwTitle.longest, now - last);
      last = now;
      ++window.qwTitle.frames;
      const screen = document.getElementById('screen');
      const text = screen ? screen.textContent : '';
      if (text !== row) ++window.qwTitle.changes;
      row = text;
      if (!screen || screen.dataset.waits === '0') requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const started = Date.now();
  await page.goto(site.url + 'index.html');
  await Walk(page, [], Keys('x', 'x', 'W', 'a', 'Escape', 'R'), async (key, i) => {
    if (i === 0) {
      // The title draws for about 2.3 seconds on a terminal, and so it does here, in frames.
      const took = Date.now() - started;
      assert.ok(took >= 1500 && took < 8000, `the title took ${took} ms`);
      const title = await page.evaluate(() => window.qwTitle);
      assert.ok(title.longest < 250, `the page went ${title.longest} ms without a frame`);
      assert.ok(title.changes >= 10, `the title was shown in ${title.changes} steps`);
    }
    await page.keyboard.press(key.press);
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a screenshot of Page One has the VGA red and cyan of its title bar', async () => {
  const { page, context } = await Open('?/0');
  await AwaitWaits(page, 1);
  const cells = await PageCells(page);
  const png = await page.screenshot();
  const box = await page.locator('#screen').boundingBox();
  // The title bar: the row with the most red background.
  const reds = cells.colours.map((row) => (row.match(/(..)/g) || []).filter((c) => (parseInt(c, 16) >> 4 & 7) === 4).length);
  const barRow = reds.indexOf(Math.max(...reds));
  // The browser's own decoder reads the picture back; the title bar is row 2.
  const counts = await page.evaluate(async ({ data, top, left, width }) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context2d = canvas.getContext('2d');
    context2d.drawImage(image, 0, 0);
    const pixels = context2d.getImageData(left, top, width, 1).data;
    const counts = {};
    for (let i = 0; i < pixels.length; i += 4) {
      const hex = [pixels[i], pixels[i + 1], pixels[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
      counts[hex] = (counts[hex] || 0) + 1;
    }
    return counts;
  }, { data: png.toString('base64'), top: Math.round(box.y + cells.height * (barRow + 0.5)), left: Math.round(box.x), width: 80 * cells.width });
  const red = VGA[4];
  const cyan = VGA[3];
  assert.ok((counts[red] || 0) >= 10 * cells.width, `red pixels: ${counts[red]} of ${JSON.stringify(counts)}`);
  assert.ok((counts[cyan] || 0) >= 20 * cells.width, `cyan pixels: ${counts[cyan]} of ${JSON.stringify(counts)}`);
  await context.close();
});

test('cells are whole pixels, the screen centred on black, and scaled with the window', async () => {
  const { page, context } = await Open('?/0');
  await AwaitWaits(page, 1);
  // The first size as the page opens, the others as the window is resized.
  for (const viewport of [{ width: 1000, height: 600 }, { width: 1600, height: 1000 }, { width: 700, height: 500 }]) {
    await page.setViewportSize(viewport);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shape = await page.evaluate(() => {
      const screen = document.getElementById('screen').getBoundingClientRect();
      // Where the browser put glyphs: the first, a middle and the last column of row 2.
      const row = document.querySelectorAll('#screen .r')[1];
      const glyphLeft = (column) => {
        let left = column - 1;
        for (const run of row.children) {
          const length = [...run.textContent].length;
          if (left < length) {
            const range = document.createRange();
            range.setStart(run.firstChild, [...run.textContent].slice(0, left).join('').length);
            range.setEnd(run.firstChild, [...run.textContent].slice(0, left + 1).join('').length);
            return range.getBoundingClientRect().left;
          }
          left -= length;
        }
        return NaN;
      };
      return { left: screen.left, top: screen.top, width: screen.width / 80, height: screen.height / 25,
        glyphs: [1, 41, 80].map((column) => glyphLeft(column) - screen.left),
        background: getComputedStyle(document.body).backgroundColor };
    });
    for (const [i, column] of [1, 41, 80].entries()) {
      assert.ok(Math.abs(shape.glyphs[i] - (column - 1) * shape.width) < 0.1,
          `column ${column} at ${shape.glyphs[i]} px: ${JSON.stringify(shape)}`);
    }
    assert.ok(Number.isInteger(shape.width) && Number.isInteger(shape.height), JSON.stringify(shape));
    assert.ok(80 * shape.width <= viewport.width && 25 * shape.height <= viewport.height);
    // As large as the window allows: one more pixel of height would not fit.
    assert.ok(25 * (shape.height + 1) > viewport.height || 80 * (shape.width + 1) > viewport.width,
        JSON.stringify({ viewport, shape }));
    assert.ok(Math.abs(shape.left - (viewport.width - 80 * shape.width) / 2) <= 1, JSON.stringify(shape));
    assert.ok(Math.abs(shape.top - (viewport.height - 25 * shape.height) / 2) <= 1, JSON.stringify(shape));
    assert.equal(shape.background, 'rgb(0, 0, 0)');
  }
  await context.close();
});

test('blinking text and the cursor turn at the VGA\'s rate', async () => {
  const { page, context } = await Open('?/0');
  await AwaitWaits(page, 1);
  const turns = await page.evaluate(() => new Promise((resolve) => {
    const screen = document.getElementById('screen');
    const cursor = document.getElementById('cursor');
    const seen = { blink: [], cursor: [] };
    new MutationObserver(() => seen.blink.push(performance.now())).observe(screen, { attributeFilter: ['class'] });
    new MutationObserver(() => seen.cursor.push(performance.now())).observe(cursor, { attributeFilter: ['style'] });
    setTimeout(() => resolve(seen), 2500);
  }));
  const mean = (times) => (times[times.length - 1] - times[0]) / (times.length - 1);
  // 70 Hz: the cursor turns every 8 frames (114 ms), blinking text every 16 (229 ms).
  assert.ok(Math.abs(mean(turns.blink) - 228.6) < 25, `blink turns every ${mean(turns.blink)} ms`);
  assert.ok(turns.cursor.length > 15);
  await context.close();
});

test('keys the reader takes are kept from the browser, others are left to it', async () => {
  const { page, context } = await Open('?/0');
  await AwaitWaits(page, 1);
  const prevented = await page.evaluate(() => {
    const result = {};
    for (const [key, extra] of [['F1', {}], ['F2', {}], ['PageDown', {}], ['PageUp', {}], ['Home', {}],
      ['End', {}], ['Backspace', {}], ['Escape', {}], ['?', {}], ['x', {}], ['F5', {}], ['F12', {}],
      ['c', { ctrlKey: true }], ['Shift', { shiftKey: true }]]) {
      const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...extra });
      document.getElementById('screen').dispatchEvent(event);
      result[key + (extra.ctrlKey ? '+ctrl' : '')] = event.defaultPrevented;
    }
    return result;
  });
  assert.deepEqual(prevented, { F1: true, F2: true, PageDown: true, PageUp: true, Home: true, End: true,
    Backspace: true, Escape: true, '?': true, x: true, F5: false, F12: false, 'c+ctrl': false, Shift: false });
  await context.close();
});

test('Q\'s closing screens end the program; the page says so and opens the issue again', async () => {
  const { page, context, errors } = await Open('?/0');
  await Walk(page, ['/0'], Keys('q'));
  await page.keyboard.press('x');  // the farewell's key ends the program
  await page.waitForSelector('#closed', { state: 'visible' });
  assert.match(await page.locator('#closed').innerText(), /The issue is closed\./);
  assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
  // The page opened again, not the closed one still there: its key waits count from 0.
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Open it again' }).click()]);
  await Walk(page, ['/0'], []);  // Page One again, in quiet mode still
  assert.deepEqual(errors, []);
  await context.close();
});

// The real binary in tmux saves the same article; the browser's download must be those bytes.
// tmux and the reader get a UTF-8 locale and /bin/sh whatever the tests were started with (a CI
// runner or a fresh machine often sets no locale): the pane is compared with UTF-8 screens.
function SaveInTmux(keys, folder) {
  const socket = `qw-web-${process.pid}`;
  const env = { ...process.env, LC_ALL: 'C.UTF-8', SHELL: '/bin/sh' };
  const tmux = (...args) => execFileSync('tmux', ['-L', socket, '-f', '/dev/null', ...args], { encoding: 'utf8', env });
  const expected = Headless([], keys);
  tmux('new-session', '-d', '-x', '80', '-y', '25', '-c', folder, `env COLORTERM= ${READER}; sleep 30`);
  try {
    const shell = Number(tmux('display-message', '-p', '#{pane_pid}'));
    let reads = -1;
    for (let i = 0; i < keys.length; ++i) {
      const want = expected.waits[i].text.map((row) => row.replace(/\u00a0/g, ' ').trimEnd()).join('\n');
      const deadline = Date.now() + (i === 0 ? 10000 : 4000);
      let pane = '';
      for (;;) {
        pane = tmux('capture-pane', '-p').split('\n').slice(0, 25).map((row) => row.trimEnd()).join('\n');
        if (pane === want || Date.now() > deadline) break;
        execFileSync('sleep', ['0.03']);
      }
      assert.equal(pane, want, `tmux before key ${i + 1} (${keys[i].press})`);
      reads = AwaitKeyWait(shell, reads);
      tmux('send-keys', ...(keys[i].literal ? ['-l', keys[i].tmux] : [keys[i].tmux]));
    }
  } finally {
    try { tmux('kill-server'); } catch { /* already gone */ }
  }
}

test('F2 downloads under the typed name exactly the bytes the terminal build saves', async (t) => {
  if (!fs.existsSync(READER)) {
    t.skip(`no terminal build at ${READER}`);
    return;
  }
  try {
    execFileSync('tmux', ['-V']);
  } catch {
    t.skip('tmux is not installed');
    return;
  }
  const name = 'qw-web-save.txt';
  const keys = Keys('.', '.', 'h', 'c', 'PageDown', 'F2', name, 'Enter', 'Escape', 'i');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qw-web-'));
  SaveInTmux(keys, folder);
  const terminalBytes = fs.readFileSync(path.join(folder, name));
  assert.ok(terminalBytes.length > 1000, 'the terminal build saved the article');

  const { page, context, errors } = await Open('');
  let download = null;
  await Walk(page, [], keys, async (key) => {
    if (key.press === 'Enter') {
      [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    } else {
      await page.keyboard.press(key.press);
    }
  });
  assert.equal(download.suggestedFilename(), name);
  const webBytes = fs.readFileSync(await download.path());
  assert.ok(webBytes.equals(terminalBytes), `the download (${webBytes.length} bytes) differs from ` +
      `the terminal's file (${terminalBytes.length} bytes)`);
  await page.waitForSelector('#closed', { state: 'visible' });  // I ended the program
  assert.deepEqual(errors, []);
  await context.close();
  fs.rmSync(folder, { recursive: true });
});
