// The web edition in Debian's Chromium and Firefox ESR, against the headless console, the
// terminal build and the pixels of screenshots. Every test runs in both browsers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  AwaitKeyWait, AwaitWaits, BROWSERS, CellPixels, CheckPixels, DecodePng, FirefoxTouch, Headless, Keys,
  Launch, PageCells, PageUntil, READER, ROOT, Serve, SITE, VGA, Walk,
} from './harness.mjs';

// Where the screenshots of phones and of a ratio of 1.25 go, to be looked at.
const SHOTS = process.env.QW_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'qw-shots-'));

let site;
before(async () => {
  site = await Serve();
});
after(() => site?.server.close());

// The file the terminal build saves for article C of section H, and its name, made once in tmux.
const SAVE_NAME = 'café.txt';
let terminalSave = null;

// The real binary in tmux saves the article; the browser's download must be those bytes under
// that name. tmux and the reader get a UTF-8 locale and /bin/sh whatever the tests were started
// with (a CI runner or a fresh machine often sets no locale): the pane is compared with UTF-8
// screens, and "é" typed in the pane reaches the reader as code page 437's 0x82.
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

function TerminalSave() {
  if (terminalSave) return terminalSave;
  execFileSync('tmux', ['-V']);
  assert.ok(fs.existsSync(READER), `no terminal build at ${READER}`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qw-web-'));
  try {
    SaveInTmux(Keys('.', '.', 'h', 'c', 'PageDown', 'F2', SAVE_NAME, 'Enter', 'Escape', 'i'), folder);
    const names = fs.readdirSync(folder);
    assert.deepEqual(names, [SAVE_NAME], 'the terminal build saved one file under the typed name');
    terminalSave = { name: names[0], bytes: fs.readFileSync(path.join(folder, names[0])) };
    assert.ok(terminalSave.bytes.length > 1000, 'the terminal build saved the article');
  } finally {
    fs.rmSync(folder, { recursive: true });
  }
  return terminalSave;
}

async function Frames(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Where a cell's centre is on the page, in CSS pixels.
function CellCentre(shown, row, column) {
  return { x: shown.box.x + (column - 0.5) * shown.width, y: shown.box.y + (row - 0.5) * shown.height };
}

// Until the page's screen shows this text somewhere.
async function WaitForText(page, text) {
  await PageUntil(page, (t) => glyphs !== null && Array.from(cells, (c) => glyphs[c & 255]).join('').includes(t), text,
      { what: `"${text}" on the screen` });
}

// What a screen reader should hear of a screen (or of a rectangle of it, 1-based): its words
// row by row, without the line-drawing, block and shade characters, blank rows left out.
function WordsOf(screen, area = { top: 1, bottom: 25, left: 1, right: 80 }) {
  const lines = [];
  for (let row = area.top; row <= area.bottom; ++row) {
    const text = [...screen.text[row - 1]].slice(area.left - 1, area.right).join('');
    const line = text.replace(/[\u2500-\u259f\u00a0]/g, ' ').replace(/\s+/g, ' ').trim();
    if (line !== '') lines.push(line);
  }
  return lines.join('\n');
}

// Chromium's accessibility tree: the screen is a region named for the magazine, its live region
// is polite and holds the words, and nothing in the tree is made of line-drawing characters.
async function CheckAccessibilityTree(page, words) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const value = (field) => (field && field.value !== undefined ? String(field.value) : '');
  const region = nodes.find((node) => value(node.role) === 'region' && value(node.name) === 'Quillwire Magazine, Vol.V No. 2');
  assert.ok(region, 'no region named for the magazine');
  const live = nodes.find((node) => (node.properties || []).some((p) => p.name === 'live' && value(p.value) === 'polite') &&
      !(node.properties || []).some((p) => p.name === 'atomic' && value(p.value) === 'false') && value(node.role) !== 'StaticText');
  assert.ok(live, 'no polite live region');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const textOf = (node) => (value(node.role) === 'StaticText' ? value(node.name) : (node.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(textOf).join('\n'));
  assert.equal(textOf(live).replace(/\s+/g, ' ').trim(), words.replace(/\s+/g, ' ').trim());
  const drawn = nodes.filter((node) => /[\u2500-\u259f]/.test(value(node.name)));
  assert.deepEqual(drawn.map((node) => value(node.name)).slice(0, 3), [], 'line-drawing characters in the tree');
}

// Where "<X>" stands on a screen of the headless console: its row and the letter's column.
function ChoiceCell(screen, label) {
  for (let row = 0; row < 25; ++row) {
    const at = [...screen.text[row]].join('').indexOf(`<${label}>`);
    if (at >= 0) return { row: row + 1, column: at + 2 };
  }
  throw new Error(`no <${label}> on the screen:\n${screen.text.join('\n')}`);
}

// One browser's run: which browser, where its downloads go, the browser itself and, for Firefox,
// a second one whose pointer is a touch screen's.
function Session(name) {
  return {
    name,
    firefox: name === 'firefox',
    downloads: fs.mkdtempSync(path.join(os.tmpdir(), 'qw-downloads-')),
    browser: null,
    touchBrowser: null,
  };
}

// A touch screen: Chromium's emulation; Firefox is told that its pointer is a touch screen's
// (coarse), as playwright's BiDi driver has no touch emulation, so that the page starts as on a
// phone. The taps and swipes are a touch screen's in both (Tap, Swipe).
async function TouchBrowser(s) {
  if (!s.firefox) return s.browser;
  s.touchBrowser ||= await Launch(s.name, { downloads: s.downloads, prefs: { 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 } });
  return s.touchBrowser;
}

async function Open(s, query, options = {}) {
  const { viewport = { width: 1000, height: 600 }, ratio = 1, touch = false } = options;
  const context = await (touch ? await TouchBrowser(s) : s.browser).newContext({
    viewport, deviceScaleFactor: ratio, acceptDownloads: true,
    ...(touch && !s.firefox ? { hasTouch: true, isMobile: true } : {}),
  });
  const page = await context.newPage();
  const errors = [];
  // Firefox reports the style that the driver itself puts in for a screenshot or a click,
  // which the policy blocks; the policy's own test watches the page's violations.
  page.on('pageerror', (error) => {
    if (!/blocked an inline style \(style-src-elem\)/.test(error.message)) errors.push(error.message);
  });
  await page.goto(site.url + 'index.html' + query);
  return { page, context, errors };
}

// The reader's key waits so far, as the page counts them.
async function WaitsSoFar(page) {
  return page.evaluate(() => Number(document.getElementById('screen').dataset.waits || 0));
}

// The download is the terminal build's file, name and bytes; then the walk's I has ended the
// program, and the page reported no error.
async function AssertSavedAsTheTerminal(download, saved, page, errors) {
  assert.equal(download.name, saved.name);
  const { bytes } = download;
  assert.ok(bytes.equals(saved.bytes), `the download (${bytes.length} bytes) differs from the terminal's file (${saved.bytes.length} bytes)`);
  await page.waitForSelector('#message', { state: 'visible' });
  assert.deepEqual(errors, []);
}

// What the browser saved when `action` started a download: its file name and bytes.
// Chromium's through the driver's download event; Firefox's as the file it wrote.
async function Downloaded(s, page, action) {
  if (!s.firefox) {
    const [download] = await Promise.all([page.waitForEvent('download'), action()]);
    return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
  }
  for (const name of fs.readdirSync(s.downloads)) fs.rmSync(path.join(s.downloads, name), { force: true });
  await action();
  const deadline = Date.now() + 10000;
  for (;;) {
    const names = fs.readdirSync(s.downloads).filter((name) => !name.endsWith('.part'));
    if (names.length > 0) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      return { name: names[0], bytes: fs.readFileSync(path.join(s.downloads, names[0])) };
    }
    assert.ok(Date.now() < deadline, 'no download');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// After a download the keyboard is the screen's again: Chromium keeps the focus on the page;
// Firefox's downloads panel takes it (its own code focuses its list), and the page says how
// to come back.
async function KeyboardBack(s, page) {
  if (s.firefox) {
    await page.waitForSelector('#back', { state: 'visible' });
    assert.match(await page.locator('#back').innerText(), /Esc/);
    // The reader clicks on the page (or presses Esc in the panel): the keys are the page's.
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height - 2);
    await page.waitForSelector('#back', { state: 'hidden' });
  } else {
    await PageUntil(page, () => document.hasFocus(), null, { what: 'the page to have the focus' });
  }
  await PageUntil(page, () => document.activeElement && document.activeElement.id === 'screen', null,
      { what: 'the keyboard on the screen' });
}

// A tap and a swipe of a finger: Chromium's touch screen (the driver's, and DevTools' touch
// events); in Firefox WebDriver BiDi's pointer of type touch.
const At = (point) => ({ type: 'pointerMove', x: Math.round(point.x), y: Math.round(point.y) });
async function Tap(s, page, x, y) {
  if (s.firefox) await FirefoxTouch(page, [At({ x, y }), { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
  else await page.touchscreen.tap(x, y);
}

async function Swipe(s, page, from, to) {
  if (s.firefox) {
    const moves = [1, 2, 3, 4, 5].map((step) => ({
      ...At({ x: from.x + ((to.x - from.x) * step) / 5, y: from.y + ((to.y - from.y) * step) / 5 }), duration: 20,
    }));
    await FirefoxTouch(page, [At(from), { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }]);
    return;
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
  for (let step = 1; step <= 5; ++step) {
    const point = { x: from.x + ((to.x - from.x) * step) / 5, y: from.y + ((to.y - from.y) * step) / 5 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [point] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function TapButton(s, page, key) {
  const box = await page.locator(`#bar button[data-key="${key}"]`).boundingBox();
  assert.ok(box, `no ${key} button on the key bar`);
  await Tap(s, page, box.x + box.width / 2, box.y + box.height / 2);
}

// An input method's text: in Chromium composed a character at a time (the field shows the
// composition, which types nothing) and then committed; in Firefox committed at once.
async function ComposeInto(s, page, text) {
  if (s.firefox) {
    await page.keyboard.insertText(text);
    return;
  }
  const cdp = await page.context().newCDPSession(page);
  for (let length = 1; length <= text.length; ++length) {
    await cdp.send('Input.imeSetComposition', { text: text.slice(0, length), selectionStart: length, selectionEnd: length });
  }
  await page.waitForTimeout(100);
  // The name's row of the dialog (row 11 from column 20) holds what was typed before alone.
  const named = (await PageCells(page)).text[10].slice(19, 27);
  assert.equal(named.trimEnd(), 'c', 'a composition typed before it was committed');
  await cdp.send('Input.insertText', { text });
  await cdp.detach();
}

// A paste, as a person makes it: the text copied from another field of the page with Ctrl+C,
// then pasted into the dialog's field with the browser's paste key.
async function PasteInto(s, page, text, key) {
  await page.evaluate((t) => {
    const source = document.createElement('textarea');
    source.id = 'qw-copy';
    source.value = t;
    document.body.appendChild(source);
    source.select();
  }, text);
  await page.keyboard.press('Control+C');
  await page.evaluate(() => {
    document.getElementById('qw-copy').remove();
    document.getElementById('name').focus();
  });
  await page.keyboard.press(key);
}

// The tests, each run in every browser.
const TESTS = [
  ['a walk through the issue shows the headless console\'s cells at every key wait', async (s) => {
    // Out of quiet mode, where the function and page keys act: past the title and the masthead
    // to Page One, a key that does nothing, a menu, an article paged every way, its help, an
    // advertisement, section N. Every screen's pixels are checked against its cells.
    const { page, context, errors } = await Open(s, '');
    const keys = Keys('.', '.', '?', 'e', 'a', 'PageDown', 'PageDown', 'PageUp', 'End', 'Home', 'F1', 'Enter',
        'Escape', 'r', 'b', 'd', 'Escape', 'Escape', 'n', 'A', 'PageDown');
    await Walk(page, [], keys);
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['the title and the masthead are paced without blocking the page; upper and lower case alike', async (s) => {
    const context = await s.browser.newContext({ viewport: { width: 1000, height: 600 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // Until the title's first key wait: the longest the page went without a frame, and how
    // often the page's screen changed while the title was drawn.
    await page.addInitScript(() => {
      window.qwTitle = { frames: 0, longest: 0, changes: 0 };
      let last = performance.now();
      let seen = '';
      const frame = () => {
        const now = performance.now();
        window.qwTitle.longest = Math.max(window.qwTitle.longest, now - last);
        last = now;
        ++window.qwTitle.frames;
        const screen = document.getElementById('screen');
        const shown = typeof cells === 'undefined' ? '' : cells.join(',');
        if (shown !== seen) ++window.qwTitle.changes;
        seen = shown;
        if (!screen || !screen.dataset.waits) requestAnimationFrame(frame);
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
    }, false);
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['a screenshot of Page One has the VGA red and cyan of its title bar', async (s) => {
    const { page, context } = await Open(s, '?/0');
    await AwaitWaits(page, 1);
    const shown = await PageCells(page);
    const png = DecodePng(await page.screenshot());
    // The title bar: the row with the most red background.
    const reds = shown.colours.map((row) => (row.match(/(..)/g) || []).filter((c) => ((parseInt(c, 16) >> 4) & 7) === 4).length);
    const barRow = reds.indexOf(Math.max(...reds));
    const y = Math.round(shown.box.y + shown.height * (barRow + 0.5));
    const counts = {};
    for (let x = Math.round(shown.box.x); x < shown.box.x + shown.box.width; ++x) counts[png.hex(x, y)] = (counts[png.hex(x, y)] || 0) + 1;
    assert.ok((counts[VGA[4]] || 0) >= 10 * shown.width, `red pixels: ${JSON.stringify(counts)}`);
    assert.ok((counts[VGA[3]] || 0) >= 20 * shown.width, `cyan pixels: ${JSON.stringify(counts)}`);
    await context.close();
  }],

  ['on a desktop the screen is as large as the window holds, centred on black, its canvas at device pixels', async (s) => {
    const { page, context } = await Open(s, '?/0');
    await AwaitWaits(page, 1);
    // The first size as the page opens, the others as the window is resized.
    for (const viewport of [{ width: 1000, height: 600 }, { width: 1600, height: 1000 }, { width: 700, height: 500 }]) {
      await page.setViewportSize(viewport);
      await Frames(page);
      const shape = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        return { left: box.left, top: box.top, width: box.width, height: box.height, pixels: [canvas.width, canvas.height],
          background: getComputedStyle(document.body).backgroundColor, bar: getComputedStyle(document.getElementById('bar')).display };
      });
      const text = JSON.stringify({ viewport, shape });
      assert.equal(shape.pixels[0], Math.round(shape.width), text);
      assert.equal(shape.pixels[1], Math.round(shape.height), text);
      assert.ok(shape.left >= 0 && shape.top >= 0 && shape.left + shape.width <= viewport.width && shape.top + shape.height <= viewport.height, text);
      // As large as the window allows: it meets the window's sides or its top and bottom.
      assert.ok(viewport.width - shape.width < 2 || viewport.height - shape.height < 2, text);
      assert.ok(Math.abs(shape.left - (viewport.width - shape.width) / 2) <= 1, text);
      assert.ok(Math.abs(shape.top - (viewport.height - shape.height) / 2) <= 1, text);
      assert.equal(shape.background, 'rgb(0, 0, 0)');
      assert.equal(shape.bar, 'none', 'no key bar without a touch screen');
    }
    await context.close();
  }],

  ['phones and tablets: all 80x25 cells in view, no sideways scroll, the key bar beside or under the screen, and again after rotation', async (s) => {
    const sizes = [[390, 844], [844, 390], [768, 1024], [1024, 768]];
    const { page, context, errors } = await Open(s, '?/0', { viewport: { width: 390, height: 844 }, ratio: 3, touch: true });
    await AwaitWaits(page, 1);
    for (const [width, height] of [...sizes, [390, 844]]) {
      await page.setViewportSize({ width, height });  // each after the one before: a rotation
      await Frames(page);
      await page.waitForTimeout(50);
      const shape = await page.evaluate(() => {
        const rect = (element) => {
          const box = element.getBoundingClientRect();
          return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
        };
        const root = document.scrollingElement;
        const hint = document.getElementById('turn');
        return { screen: rect(document.getElementById('screen')), bar: rect(document.getElementById('bar')),
          buttons: document.querySelectorAll('#bar button').length, keys: [...document.querySelectorAll('#bar button')].map(rect), scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
          hint: getComputedStyle(hint).display !== 'none' ? rect(hint) : null, scale: visualViewport.scale };
      });
      const text = JSON.stringify({ width, height, shape });
      const { screen, bar } = shape;
      assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= width + 0.01 && screen.bottom <= height + 0.01, `screen out of view: ${text}`);
      assert.ok(shape.scrollWidth <= shape.clientWidth, `sideways scroll: ${text}`);
      assert.ok(screen.right - screen.left >= 0.75 * Math.min(width, 1.6 * height), `screen small: ${text}`);
      assert.equal(shape.buttons, 9);
      assert.ok(bar.right > bar.left && bar.bottom <= height + 0.01 && bar.right <= width + 0.01, `key bar out of view: ${text}`);
      const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      assert.ok(!overlaps(bar, screen), `the key bar covers the screen: ${text}`);
      // Every key whole in view, a finger's size, clear of the screen and of the other keys.
      for (const [i, key] of shape.keys.entries()) {
        assert.ok(key.left >= 0 && key.top >= 0 && key.right <= width + 0.01 && key.bottom <= height + 0.01, `key ${i} out of view: ${text}`);
        assert.ok(key.right - key.left >= 40 && key.bottom - key.top >= 40, `key ${i} too small: ${text}`);
        assert.ok(!overlaps(key, screen) && !shape.keys.some((other, j) => j !== i && overlaps(key, other)), `key ${i} overlaps: ${text}`);
      }
      if (shape.hint) assert.ok(!overlaps(shape.hint, screen) && !overlaps(shape.hint, bar), `the hint covers: ${text}`);
      if (height > width) assert.ok(shape.hint, `no hint to turn the phone in portrait: ${text}`);
      const shown = await PageCells(page);
      const png = DecodePng(await page.screenshot());
      assert.equal(CheckPixels(png, shown), '', `at ${width}x${height}`);
      if (width === 390 && height === 844) fs.writeFileSync(path.join(SHOTS, `phone-portrait-${s.name}.png`), await page.screenshot());
      if (width === 844) fs.writeFileSync(path.join(SHOTS, `phone-landscape-${s.name}.png`), await page.screenshot());
    }
    // Pinch zoom stays the browser's: the page's viewport neither fixes the scale nor caps it.
    const viewport = await page.evaluate(() => document.querySelector('meta[name="viewport"]').content);
    assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/, viewport);
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['by touch alone: taps on choices and at any-key waits, swipes, the key bar and the text field read a whole article and save it as the terminal build does', async (s) => {
    const saved = TerminalSave();
    const { page, context, errors } = await Open(s, '', { viewport: { width: 390, height: 844 }, ratio: 2, touch: true });
    // What the page's own handlers get: every press a finger's, as pointer and as touch events.
    await page.evaluate(() => {
      window.pressed = { pointers: [], touches: 0 };
      addEventListener('pointerdown', (event) => pressed.pointers.push(event.pointerType), true);
      addEventListener('touchstart', () => ++pressed.touches, true);
    });
    let touches = 0;  // taps and swipes so far
    const Touched = async () => {
      const pressed = await page.evaluate(() => window.pressed);
      assert.deepEqual(pressed.pointers, Array(touches).fill('touch'), `the page's presses: ${JSON.stringify(pressed)}`);
      return pressed;
    };
    const keys = Keys(' ', ' ', 'h', 'c', 'PageDown', 'PageDown', 'PageUp', 'End', 'Home', 'F1', ' ', 'F2',
        ...[...saved.name], 'Enter', 'Escape', 'i');
    let download = null;
    const onKey = async (key, i, screen) => {
      const shown = await PageCells(page);
      const typing = i >= 12 && i < 12 + [...saved.name].length;
      if (key.press === 'i') {
        // The tap on I ends the program, whose page puts the focus on its button to open the
        // issue again while the finger is down: Firefox then sends that touch no touch events.
        const { touches: events } = await Touched();
        assert.equal(events, touches, 'a touch event for every tap and swipe');
      }
      if (!typing && key.press !== 'Enter') ++touches;
      if (key.press === ' ') {
        // A blank cell: the bottom row, which no screen here draws on.
        const at = CellCentre(shown, 25, 70);
        await Tap(s, page, at.x, at.y);
      } else if (typing) {
        assert.equal(await page.evaluate(() => document.activeElement.id), 'name', 'the dialog has its text field');
        await page.keyboard.insertText(key.press);  // as a phone keyboard or an input method commits it
      } else if (/^[hc]$/.test(key.press)) {
        const cell = ChoiceCell(screen, key.press.toUpperCase());
        // On the label after the brackets, not only on the letter.
        const at = CellCentre(shown, cell.row, cell.column + 3);
        await Tap(s, page, at.x, at.y);
      } else if (key.press === 'PageDown' || key.press === 'PageUp') {
        const y = shown.box.y + shown.box.height / 2;
        const [from, to] = key.press === 'PageDown' ? [0.8, 0.2] : [0.2, 0.8];
        await Swipe(s, page, { x: shown.box.x + from * shown.box.width, y }, { x: shown.box.x + to * shown.box.width, y });
      } else if (key.press === 'Enter') {
        // The phone keyboard's Enter, in the text field that the dialog brought up.
        assert.equal(await page.evaluate(() => document.activeElement.id), 'name');
        download = await Downloaded(s, page, () => page.keyboard.press('Enter'));
      } else {
        await TapButton(s, page, key.press);
      }
    };
    await Walk(page, [], keys, onKey);
    await Touched();
    await AssertSavedAsTheTerminal(download, saved, page, errors);
    await context.close();
  }],

  ['F2 downloads under the typed name exactly the bytes the terminal build saves; the keyboard is back on the screen after it', async (s) => {
    const saved = TerminalSave();
    const { page, context, errors } = await Open(s, '');
    const keys = Keys('.', '.', 'h', 'c', 'PageDown', 'F2', SAVE_NAME, 'Enter', 'Escape', 'i');
    let download = null;
    await Walk(page, [], keys, async (key) => {
      if (key.press === 'Enter') {
        download = await Downloaded(s, page, () => page.keyboard.press('Enter'));
        await KeyboardBack(s, page);
      } else if (key.press.charCodeAt(0) > 0x7e) {
        await page.keyboard.type(key.press);  // a letter of another keyboard layout
      } else {
        await page.keyboard.press(key.press);
      }
    });
    await AssertSavedAsTheTerminal(download, saved, page, errors);
    await context.close();
  }],

  ['the save dialog takes a paste and an input method\'s text, keeps "é", keeps names inside its folder, and keeps its keys when opened at once after a download', async (s) => {
    const saved = TerminalSave();
    const { page, context, errors } = await Open(s, '');
    await Walk(page, [], Keys('.', '.', 'h', 'c', 'F2'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'name');
    await page.keyboard.type('c');
    await ComposeInto(s, page, 'af');  // an input method's text, two characters at once
    await PasteInto(s, page, 'é', 'Control+V');  // a paste, with each of the browser's paste keys
    await PasteInto(s, page, '.txt', 'Shift+Insert');
    await WaitForText(page, 'café.txt');
    const shown = await PageCells(page);
    assert.equal(shown.text[10].slice(19, 27), 'café.txt', shown.text.join('\n'));
    // Every key from here is sent once the reader waits for it: a key that comes while it saves
    // or opens the article is typed ahead, and the page prompt discards it, as on the PC.
    let waits = await WaitsSoFar(page);
    // After a download the page gives the keys back to the screen on a timer, and a browser may
    // run a key that came first before it. The page's clock stands still from here except when
    // the test moves it on (`pauseAt` takes a time ahead of the page's), so F2 reopens the dialog
    // before that timer runs; the timer must then leave the keys in the dialog's field. Only the
    // loop's first F2 follows a download; the others follow "cannot open".
    await page.clock.install();
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    const download = await Downloaded(s, page, () => page.keyboard.press('Enter'));
    assert.equal(download.name, saved.name);
    assert.ok(download.bytes.equals(saved.bytes));
    // Names that would leave the save folder cannot be opened, as the dialog says.
    for (const name of ['../up.txt', '/abs.txt', '/tmp/x.txt']) {
      await AwaitWaits(page, waits + 1);
      await page.keyboard.press('F2');
      await PageUntil(page, () => document.activeElement.id === 'name', null, { what: `the save dialog, to type ${name}` });
      await page.clock.runFor(1500);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'name', 'the keyboard left the open dialog');
      await page.keyboard.insertText(name);
      let downloaded = false;
      page.once('download', () => { downloaded = true; });
      for (const file of fs.readdirSync(s.downloads)) fs.rmSync(path.join(s.downloads, file), { force: true });
      await page.keyboard.press('Enter');
      await WaitForText(page, 'cannot open ' + name);
      await page.keyboard.press('x');  // the key after the message; the article is left
      await WaitForText(page, '<C>');
      waits = await WaitsSoFar(page);
      await page.keyboard.press('c');
      await page.waitForTimeout(50);
      assert.ok(!downloaded && fs.readdirSync(s.downloads).length === 0, `${name} was downloaded`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['box-drawing and block characters join with no seam at device pixel ratios 1, 1.25, 1.5 and 2', async (s) => {
    for (const [ratio, width, height] of [[1, 1280, 720], [1, 1920, 1080], [1, 800, 600], [1.25, 1280, 720], [1.5, 1000, 700], [2, 1280, 720], [2, 800, 600]]) {
      const { page, context } = await Open(s, '?/0', { viewport: { width, height }, ratio });
      await AwaitWaits(page, 1);
      await Frames(page);
      const shown = await PageCells(page);
      const shot = await page.screenshot();
      if (ratio === 1.25) fs.writeFileSync(path.join(SHOTS, `ratio-1.25-${s.name}.png`), shot);
      const png = DecodePng(shot);
      const faults = [];
      let pairs = 0;
      // Every two cells one above the other whose touching halves are lit in one colour: every
      // pixel from three quarters down the upper to a quarter down the lower is that colour.
      const lowerLit = new Set(['█', '▄']);
      const upperLit = new Set(['█', '▀']);
      for (let row = 0; row + 1 < 25; ++row) {
        for (let column = 0; column < 80; ++column) {
          const a = [...shown.text[row]][column];
          const b = [...shown.text[row + 1]][column];
          const colourA = shown.colours[row].slice(2 * column, 2 * column + 2);
          const colourB = shown.colours[row + 1].slice(2 * column, 2 * column + 2);
          if (!lowerLit.has(a) || !upperLit.has(b) || colourA[1] !== colourB[1]) continue;
          ++pairs;
          const want = VGA[parseInt(colourA[1], 16)];
          const upper = CellPixels(shown, row, column);
          const lower = CellPixels(shown, row + 1, column);
          const y0 = Math.round(upper.y0 + 0.75 * (upper.y1 - upper.y0));
          const y1 = Math.round(lower.y0 + 0.25 * (lower.y1 - lower.y0));
          for (let y = y0; y <= y1; ++y) {
            for (let x = upper.x0; x <= upper.x1; ++x) {
              if (png.hex(x, y) !== want && faults.length < 5) faults.push(`row ${row + 1}/${row + 2} column ${column + 1}, pixel ${x},${y}: #${png.hex(x, y)} in #${want}`);
            }
          }
        }
      }
      assert.ok(pairs >= 4, `only ${pairs} joined block pairs on Page One`);
      assert.deepEqual(faults, [], `at ${width}x${height}, ratio ${ratio}`);
      assert.equal(CheckPixels(png, shown), '', `at ${width}x${height}, ratio ${ratio}`);
      await context.close();
    }
  }],

  ['blinking text and the cursor turn at the VGA\'s rate', async (s) => {
    const { page, context } = await Open(s, '?/0');
    await AwaitWaits(page, 1);
    const turns = await page.evaluate(() => new Promise((resolve) => {
      const screen = document.getElementById('screen');
      const cursor = document.getElementById('cursor');
      const seen = { blink: [], cursor: [] };
      new MutationObserver(() => seen.blink.push(performance.now())).observe(screen, { attributeFilter: ['data-blink'] });
      new MutationObserver(() => seen.cursor.push(performance.now())).observe(cursor, { attributeFilter: ['class'] });
      setTimeout(() => resolve(seen), 2500);
    }));
    const mean = (times) => (times[times.length - 1] - times[0]) / (times.length - 1);
    // 70 Hz: the cursor turns every 8 frames (114 ms), blinking text every 16 (229 ms).
    assert.ok(Math.abs(mean(turns.blink) - 228.6) < 25, `blink turns every ${mean(turns.blink)} ms`);
    assert.ok(Math.abs(mean(turns.cursor) - 114.3) < 15, `the cursor turns every ${mean(turns.cursor)} ms`);
    await context.close();
  }],

  ['keys the reader takes are kept from the browser; Tab, Alt+Left, Alt+Home, F3, Ctrl+PgDn and the like reach it', async (s) => {
    const { page, context } = await Open(s, '?/0');
    await AwaitWaits(page, 1);
    // Real key presses, seen by a listener that runs after the page's.
    await page.evaluate(() => {
      window.qwSeen = [];
      addEventListener('keydown', (event) => window.qwSeen.push([event.key, event.defaultPrevented]));
    });
    const pressed = ['F1', 'F2', 'PageDown', 'PageUp', 'Home', 'End', 'Backspace', 'Escape', '?', 'x',
      'Control+PageDown', 'Control+PageUp', 'Control+Home', 'Control+End', 'Tab'];
    for (const key of pressed) await page.keyboard.press(key);
    const seen = await page.evaluate(() => window.qwSeen.filter(([key]) => !['Shift', 'Control'].includes(key)));
    assert.deepEqual(seen, [['F1', true], ['F2', true], ['PageDown', true], ['PageUp', true], ['Home', true], ['End', true],
      ['Backspace', true], ['Escape', true], ['?', true], ['x', true], ['PageDown', false], ['PageUp', false], ['Home', false],
      ['End', false], ['Tab', false]]);
    // Tab took the focus away from the screen.
    assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), 'screen');
    // Keys that would take the keyboard or the page away if pressed: their events, left to the
    // browser.
    const left = await page.evaluate(() => {
      const result = {};
      for (const [key, extra] of [['ArrowLeft', { altKey: true }], ['ArrowRight', { altKey: true }], ['Home', { altKey: true }],
        ['F3', {}], ['F3', { shiftKey: true }], ['F5', {}], ['F12', {}], ['Tab', { shiftKey: true }]]) {
        const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...extra });
        document.getElementById('screen').dispatchEvent(event);
        result[(extra.altKey ? 'Alt+' : extra.shiftKey ? 'Shift+' : '') + key] = event.defaultPrevented;
      }
      return result;
    });
    assert.deepEqual(left, { 'Alt+ArrowLeft': false, 'Alt+ArrowRight': false, 'Alt+Home': false, F3: false, 'Shift+F3': false,
      F5: false, F12: false, 'Shift+Tab': false });
    await context.close();
  }],

  ['the page runs under Content-Security-Policy default-src \'self\'; script-src \'self\' \'wasm-unsafe-eval\', styled', async (s) => {
    const { page, context, errors } = await Open(s, '?/0', { viewport: { width: 800, height: 500 } });
    await page.addInitScript(() => {
      window.qwViolations = [];
      document.addEventListener('securitypolicyviolation', (event) => window.qwViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    const response = await page.goto(site.url + 'index.html?/0');
    assert.match(response.headers()['content-security-policy'], /default-src 'self'/);
    await Walk(page, ['/0'], Keys('e', 'a', 'PageDown'), undefined, false);
    const style = await page.evaluate(() => ({ background: getComputedStyle(document.body).backgroundColor,
      font: getComputedStyle(document.body).fontFamily, violations: window.qwViolations, fonts: document.fonts.check('16px qwmono') }));
    assert.deepEqual(style.violations, []);
    assert.equal(style.background, 'rgb(0, 0, 0)');
    assert.match(style.font, /qwmono/);
    assert.ok(style.fonts, 'the font loaded');
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['without JavaScript, without WebAssembly and opened as a file the page says what is wrong and what to do', async (s) => {
    // No JavaScript: a browser of its own with scripts switched off.
    const noScript = await Launch(s.name, s.firefox ? { prefs: { 'javascript.enabled': false } } : {});
    try {
      const context = await noScript.newContext(s.firefox ? {} : { javaScriptEnabled: false });
      const page = await context.newPage();
      await page.goto(site.url + 'index.html');
      const notice = page.locator('.notice');
      assert.ok(await notice.isVisible());
      assert.match(await notice.innerText(), /runs no JavaScript[\s\S]*python3 -m http\.server/);
      assert.ok(await page.locator('#first').isVisible(), 'Page One\'s picture is shown');
    } finally {
      await noScript.close();
    }
    // No WebAssembly: the browser's own switch (Chromium's JIT-less mode, which a security
    // policy may set, has none).
    const noWasm = await Launch(s.name, s.firefox ? { prefs: { 'javascript.options.wasm': false } } : { args: ['--js-flags=--jitless'] });
    try {
      const page = await (await noWasm.newContext()).newPage();
      await page.goto(site.url + 'index.html');
      await page.waitForSelector('#message', { state: 'visible' });
      assert.match(await page.locator('#message').innerText(), /runs no WebAssembly[\s\S]*Turn WebAssembly on/);
    } finally {
      await noWasm.close();
    }
    // From file://: Chromium forbids the module's fetch and the page says so; Firefox allows it
    // and the issue opens.
    const page = await (await s.browser.newContext()).newPage();
    await page.goto('file://' + path.join(SITE, 'index.html') + '?/0');
    if (s.firefox) {
      await AwaitWaits(page, 1);
    } else {
      await page.waitForSelector('#message', { state: 'visible' });
      const text = await page.locator('#message').innerText();
      assert.match(text, /opened as a file[\s\S]*Serve the folder[\s\S]*python3 -m http\.server/);
      assert.ok(text.includes(SITE), text);
    }
    await page.context().close();
  }],

  ['a malformed query string is taken as plain text, not a black page', async (s) => {
    for (const query of ['?%', '?/0%', '?50%']) {
      const { page, context, errors } = await Open(s, query);
      await AwaitWaits(page, 1);
      // Not quiet mode ("/0%" is not "/0"): the title is the first screen, as for any other word.
      const shown = await PageCells(page);
      const expected = Headless([query.slice(1)], []);
      assert.deepEqual(shown.text, expected.waits[0].text, query);
      assert.deepEqual(errors, [], query);
      await context.close();
    }
  }],

  ['Q\'s closing screens end the program; the page says so and opens the issue again', async (s) => {
    const { page, context, errors } = await Open(s, '?/0');
    await Walk(page, ['/0'], Keys('q'));
    await page.keyboard.press('x');  // the farewell's key ends the program
    await page.waitForSelector('#message', { state: 'visible' });
    assert.match(await page.locator('#message').innerText(), /The issue is closed\./);
    assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
    // The page opened again, not the closed one still there: its key waits count from 0.
    await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Open it again' }).click()]);
    await Walk(page, ['/0'], []);  // Page One again, in quiet mode still
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['a screen reader hears the new screen\'s words after each key, a pop-up\'s text alone while it is open, in a labelled region', async (s) => {
    const { page, context, errors } = await Open(s, '');
    const keys = Keys('.', '.', 'e', 'a', 'PageDown', 'F1', 'Enter');
    const heard = () => page.evaluate(() => document.getElementById('words').textContent);
    const expected = await Walk(page, [], keys, async (key, i, screen) => {
      if (i === 4 || i === 5) assert.equal(await heard(), WordsOf(screen), `after ${keys[i - 1].press}`);
      if (i === 5 && !s.firefox) await CheckAccessibilityTree(page, WordsOf(screen));
      // The help pop-up over the page: its frame's rows 4 to 20, columns 17 to 65.
      if (i === 6) assert.equal(await heard(), WordsOf(screen, { top: 4, bottom: 20, left: 17, right: 65 }));
      await page.keyboard.press(key.press);
    }, false);
    // The pop-up closed: the page's words again.
    await AwaitWaits(page, keys.length + 1);
    assert.equal(await heard(), WordsOf(expected.waits[keys.length]));
    assert.deepEqual(errors, []);
    await context.close();
  }],

  ['first paint: Page One\'s picture, title, description, Open Graph tags and a favicon before the module runs', async (s) => {
    const html = fs.readFileSync(path.join(SITE, 'index.html'), 'utf8');
    for (const pattern of [/<title>Quillwire Magazine, Vol\.V No\. 2<\/title>/, /<meta name="description" content="[^"]{40,}"/,
      /<meta property="og:title" content="Quillwire Magazine/, /<meta property="og:image" content="page-one\.png"/,
      /<meta property="og:image:type" content="image\/png"/, /<link rel="icon" href="favicon\.svg"/,
      /<link rel="apple-touch-icon" href="touch-icon\.png"/]) assert.match(html, pattern);
    const { page, context } = await Open(s, '?/0');
    // The module held back: what a link preview or a browser that has not run it yet sees.
    await page.route('**/quillwire.js', () => {});
    await page.reload({ waitUntil: 'domcontentloaded' });
    await PageUntil(page, () => document.getElementById('first').complete, null, { what: 'the first paint\'s picture' });
    const picture = await page.evaluate(() => {
      const image = document.getElementById('first');
      const box = image.getBoundingClientRect();
      return { width: image.naturalWidth, shown: box.width, visible: getComputedStyle(image).visibility };
    });
    assert.ok(picture.width > 0 && picture.shown > 300 && picture.visible === 'visible', JSON.stringify(picture));
    // The picture is Page One: its title bar's red and cyan are on the screen.
    const shot = await page.screenshot();
    fs.writeFileSync(path.join(SHOTS, `first-paint-${s.name}.png`), shot);
    const png = DecodePng(shot);
    const colours = new Set();
    for (let y = 0; y < png.height; y += 2) for (let x = 0; x < png.width; x += 2) colours.add(png.hex(x, y));
    // Near enough: a browser may manage the picture's colours a step or two.
    const near = (want) => [...colours].some((hex) => [0, 2, 4].every((at) => Math.abs(parseInt(hex.slice(at, at + 2), 16) - parseInt(want.slice(at, at + 2), 16)) <= 4));
    assert.ok(near(VGA[4]) && near(VGA[3]) && near(VGA[1]), 'Page One\'s red, cyan and blue');
    // The favicon: a small picture drawn from the issue's art.
    const icon = fs.readFileSync(path.join(SITE, 'favicon.svg'), 'utf8');
    assert.ok(icon.length < 8000 && /<rect[^>]+fill="#ffffff"/.test(icon), 'the quill in the favicon');
    await context.close();
  }],

  ['the page and the PNG pictures draw every line, block and shade alike, pixel for pixel', async (s) => {
    // Two drawings of one rule: the page's canvas (page.js) and the picture tool (raster.cpp). Drawn
    // at the tool's 9x18 cells, every blank and shape cell must be the same to the pixel.
    const tool = path.join(ROOT, 'build-web/host/tools/pictures/screen_picture');
    const { page, context } = await Open(s, '?/0');
    await AwaitWaits(page, 1);
    // Page One, a section menu, and the help over that menu.
    for (const [keys, press, waits] of [['', null, 1], ['b', 'b', 2], ['b^1', 'F1', 3]]) {
      if (press) await page.keyboard.press(press);
      await AwaitWaits(page, waits);
      const drawn = await page.evaluate(() => {
        canvas.width = 720;
        canvas.height = 450;
        DrawAll();
        const data = drawing.getImageData(0, 0, 720, 450).data;
        const out = {};
        for (let i = 0; i < 80 * 25; ++i) {
          const character = glyphs[cells[i] & 255];
          if (!(BOX_ARMS[character] || BLOCKS[character] || SHADES[character] || character === ' ')) continue;
          const x0 = (i % 80) * 9;
          const y0 = Math.floor(i / 80) * 18;
          let text = character;
          for (let y = y0; y < y0 + 18; ++y) {
            for (let x = x0; x < x0 + 9; ++x) {
              const at = (y * 720 + x) * 4;
              text += ((data[at] << 16) | (data[at + 1] << 8) | data[at + 2]).toString(16).padStart(6, '0');
            }
          }
          out[i] = text;
        }
        return out;
      });
      const picture = DecodePng(execFileSync(tool, ['--png', keys]));
      const differ = [];
      let shapes = 0;
      for (const [index, text] of Object.entries(drawn)) {
        const x0 = (index % 80) * 9;
        const y0 = Math.floor(index / 80) * 18;
        let expected = [...text][0];
        for (let y = y0; y < y0 + 18; ++y) for (let x = x0; x < x0 + 9; ++x) expected += picture.hex(x, y);
        shapes += expected[0] !== ' ';
        if (expected !== text && differ.length < 5) differ.push(`"${text[0]}" at row ${Math.floor(index / 80) + 1} column ${(index % 80) + 1}`);
      }
      assert.ok(shapes > 20, `only ${shapes} line, block and shade cells after "${keys}"`);
      assert.deepEqual(differ, [], `after "${keys}"`);
    }
    await context.close();
  }],

  ['the link preview\'s image and the touch icon are PNG pictures of Page One, whole in the browser', async (s) => {
    const { page, context } = await Open(s, '?/0');
    // Served under the policy and read by the browser's own decoder.
    const sizes = await page.evaluate(async () => Promise.all(['page-one.png', 'touch-icon.png'].map(async (name) => {
      const answer = await fetch(name);
      const image = new Image();
      image.src = name;
      await image.decode();
      return { type: answer.headers.get('content-type'), width: image.naturalWidth, height: image.naturalHeight };
    })));
    assert.deepEqual(sizes, [{ type: 'image/png', width: 720, height: 450 }, { type: 'image/png', width: 180, height: 180 }]);
    await context.close();
    // Pixel for pixel, with Node's own inflate: Page One's cells as the headless console has them.
    const preview = DecodePng(fs.readFileSync(path.join(SITE, 'page-one.png')));
    const expected = Headless(['/0'], []).waits[0];
    const shown = { ...expected, box: { x: 0, y: 0, width: 720, height: 450 }, width: 9, height: 18, ratio: 1 };
    assert.equal(CheckPixels(preview, shown), '');
    // The touch icon is the quill: the picture's square from (382, 99), 180 pixels a side.
    const touchIcon = DecodePng(fs.readFileSync(path.join(SITE, 'touch-icon.png')));
    let differ = 0;
    for (let y = 0; y < 180; ++y) for (let x = 0; x < 180; ++x) differ += touchIcon.hex(x, y) !== preview.hex(382 + x, 99 + y);
    assert.equal(differ, 0);
    let white = 0;
    for (let y = 0; y < 180; ++y) for (let x = 0; x < 180; ++x) white += touchIcon.hex(x, y) === VGA[15];
    assert.ok(white > 1000, `the quill's white: ${white} pixels`);
  }],
];

for (const name of BROWSERS) {
  describe(name, () => {
    const s = Session(name);
    before(async () => {
      s.browser = await Launch(name, { downloads: s.downloads });
    });
    after(async () => {
      await s.browser?.close();
      await s.touchBrowser?.close();
      fs.rmSync(s.downloads, { recursive: true, force: true });
    });
    for (const [title, run] of TESTS) test(title, () => run(s));
  });
}
