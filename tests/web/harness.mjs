// What the browser tests and the web measurements share: the site served from 127.0.0.1,
// Debian's Chromium driven by playwright-core, the page's cells read from its DOM, and the
// reader on the headless console (web_cells) for the same keys.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
export const SITE = path.resolve(process.env.QW_SITE || path.join(ROOT, 'build-web/site'));
export const WEB_CELLS = process.env.QW_WEB_CELLS || path.join(ROOT, 'build/tests/web_cells');
export const READER = process.env.QW_READER || path.join(ROOT, 'build/src/quillwire');
export const KEY_WAIT = process.env.QW_KEY_WAIT || path.join(ROOT, 'build/tests/await_key_wait');

// Waits until the reader under process `root` (a tmux pane's shell) waits for its next key: a key
// sent while it still draws may be dropped as typed ahead. `reads` is what the last call
// returned (-1 before the first key), so that the wait is a new one after that key was read.
export function AwaitKeyWait(root, reads) {
  try {
    return Number(execFileSync(KEY_WAIT, [String(root), String(reads)], { encoding: 'utf8' }));
  } catch (error) {
    throw new Error(`${error.stderr || error.message}`);
  }
}

// The VGA palette as the card's DAC puts it out, written down here to check the page's colours.
export const VGA = [
  '000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
  '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff',
];

// The keys of the tests: what the browser presses, the PC keyboard bytes (hex) that a PC gives
// for that key, and tmux's name for it. F1 is scan code 59, F2 60, Home 71, PgUp 73, End 79,
// PgDn 81.
const NAMED = {
  F1: { pc: '003b', tmux: 'F1' },
  F2: { pc: '003c', tmux: 'F2' },
  Home: { pc: '0047', tmux: 'Home' },
  PageUp: { pc: '0049', tmux: 'PPage' },
  End: { pc: '004f', tmux: 'End' },
  PageDown: { pc: '0051', tmux: 'NPage' },
  Escape: { pc: '1b', tmux: 'Escape' },
  Enter: { pc: '0d', tmux: 'Enter' },
  Backspace: { pc: '08', tmux: 'BSpace' },
};
export function Key(name) {
  if (NAMED[name]) return { press: name, ...NAMED[name] };
  if ([...name].length !== 1 || name.charCodeAt(0) > 0x7e) throw new Error(`no test key ${name}`);
  return { press: name, pc: name.charCodeAt(0).toString(16).padStart(2, '0'), tmux: name, literal: true };
}
export function Keys(...names) {
  return names.flatMap((name) => (name.length > 1 && !NAMED[name] ? [...name] : [name])).map(Key);
}

// The headless console's screen at every key wait for these keys.
export function Headless(args, keys) {
  const json = execFileSync(WEB_CELLS, [...args, '--', ...keys.map((key) => key.pc)], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  return JSON.parse(json);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8',
};

// A static server of the site on 127.0.0.1 and a free port.
export async function Serve(root = SITE) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function ChromiumPath() {
  if (process.env.QW_CHROMIUM) return process.env.QW_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// Debian's Chromium, headless, on a new empty profile, with nothing reaching out to the network.
// Its sandbox stays on unless we are root, where Chromium cannot start with it.
export function Launch() {
  return chromium.launch({
    executablePath: ChromiumPath(),
    headless: true,
    chromiumSandbox: !(process.getuid?.() === 0),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

export async function AwaitWaits(page, count, timeout = 10000) {
  await page.waitForFunction(
      (n) => Number(document.getElementById('screen').dataset.waits) >= n, count, { timeout });
}

// The page's cells as the browser shows them: each cell's text, and its colours as computed
// by the browser's style engine, turned back into PC colour numbers through the VGA palette
// above; a cell blinks when the page's off phase hides its glyph. The cursor from where the
// cursor bar stands.
export async function PageCells(page) {
  const shown = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const wasOff = screen.classList.contains('off');
    screen.classList.add('off');
    // Each row's runs of text: every character of a run is a cell in the run's colours.
    const rows = [];
    for (const line of screen.querySelectorAll('.r')) {
      const cells = [];
      for (const run of line.children) {
        const style = getComputedStyle(run);
        for (const character of run.textContent) {
          cells.push({
            text: character,
            fg: style.color,
            bg: style.backgroundColor,
            hidden: style.webkitTextFillColor === 'rgba(0, 0, 0, 0)',
          });
        }
      }
      rows.push(cells);
    }
    const box = screen.getBoundingClientRect();
    const width = box.width / 80;
    const height = box.height / 25;
    if (!wasOff) screen.classList.remove('off');
    const bar = document.getElementById('cursor');
    return { rows, width, height, cursor: { left: bar.offsetLeft, top: bar.offsetTop + bar.offsetHeight } };
  });
  const hex = (rgb) => {
    const parts = rgb.match(/\d+/g) || [];
    return parts.slice(0, 3).map((part) => Number(part).toString(16).padStart(2, '0')).join('');
  };
  const pc = (rgb) => VGA.indexOf(hex(rgb));
  const text = shown.rows.map((row) => row.map((cell) => cell.text).join(''));
  const colours = shown.rows.map((row) => row.map((cell) => {
    const fg = pc(cell.fg);
    const bg = pc(cell.bg);
    if (fg < 0 || bg < 0 || bg > 7) return '??';
    return ((cell.hidden ? 8 : 0) | bg).toString(16) + fg.toString(16);
  }).join(''));
  const { width, height } = shown;
  const cursor = [Math.round(shown.cursor.top / height), Math.round(shown.cursor.left / width) + 1];
  return { text, colours, cursor, width, height };
}

// Where the page's screen differs from the headless console's: '' when it does not.
export function Difference(shown, expected) {
  const out = [];
  for (let row = 0; row < 25; ++row) {
    const a = [...shown.text[row]];
    const b = [...expected.text[row]];
    if (a.length !== 80) out.push(`row ${row + 1} has ${a.length} cells on the page`);
    for (let column = 0; column < 80; ++column) {
      const colourShown = shown.colours[row].slice(2 * column, 2 * column + 2);
      const colourExpected = expected.colours[row].slice(2 * column, 2 * column + 2);
      if (a[column] !== b[column] || colourShown !== colourExpected) {
        if (out.length < 12) {
          out.push(`row ${row + 1} column ${column + 1}: page "${a[column]}" ${colourShown}, ` +
              `headless "${b[column]}" ${colourExpected}`);
        }
      }
    }
  }
  if (out.length === 0 && (shown.cursor[0] !== expected.cursor[0] || shown.cursor[1] !== expected.cursor[1])) {
    out.push(`cursor at ${shown.cursor}, headless at ${expected.cursor}`);
  }
  if (out.length === 0) return '';
  return out.join('\n') + '\npage:\n' + shown.text.join('\n') + '\nheadless:\n' + expected.text.join('\n');
}

// Presses the keys one at a time; at every key wait the page must show what the headless
// console shows at the same wait. Returns the headless run.
export async function Walk(page, args, keys, onKey = (key) => page.keyboard.press(key.press)) {
  const expected = Headless(args, keys);
  // A wait before every key, and one more where the keys ran out before the program ended.
  if (expected.waits.length !== keys.length + (expected.inputEnded ? 1 : 0)) {
    throw new Error(`headless run has ${expected.waits.length} key waits for ${keys.length} keys`);
  }
  for (let i = 0; i < expected.waits.length; ++i) {
    await AwaitWaits(page, i + 1);
    const difference = Difference(await PageCells(page), expected.waits[i]);
    if (difference !== '') {
      throw new Error(`at key wait ${i + 1}` + (i > 0 ? ` (after ${keys[i - 1].press})` : '') +
          `:\n${difference}`);
    }
    if (i < keys.length) await onKey(keys[i], i);
  }
  return expected;
}
