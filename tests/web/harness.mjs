// What the browser tests and the web measurements share: the site served from 127.0.0.1 under a
// strict Content-Security-Policy, Debian's Chromium and Firefox ESR driven by playwright-core
// (Firefox through WebDriver BiDi), the page's cells and the pixels of its screenshots, and the
// reader on the headless console (web_cells) for the same keys.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium, firefox } from 'playwright-core';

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
// Letters beyond ASCII that the tests type, and their code page 437 bytes.
const CP437 = { 'é': '82' };
export function Key(name) {
  if (NAMED[name]) return { press: name, ...NAMED[name] };
  if (CP437[name]) return { press: name, pc: CP437[name], tmux: name, literal: true };
  if ([...name].length !== 1 || name.charCodeAt(0) > 0x7e) throw new Error(`no test key ${name}`);
  return { press: name, pc: name.charCodeAt(0).toString(16).padStart(2, '0'), tmux: name, literal: true };
}
export function Keys(...names) {
  return names.flatMap((name) => ([...name].length > 1 && !NAMED[name] ? [...name] : [name])).map(Key);
}

// The headless console's screen at every key wait for these keys. It runs in a folder of its
// own, which takes what a save writes.
export function Headless(args, keys) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qw-headless-'));
  try {
    const json = execFileSync(WEB_CELLS, [...args, '--', ...keys.map((key) => key.pc)], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
      cwd: folder,
    });
    return JSON.parse(json);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8', '.css': 'text/css',
  '.svg': 'image/svg+xml', '.png': 'image/png',
};

// The policy the site must run under: nothing inline, no eval, WebAssembly allowed.
export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// A static server of the site on 127.0.0.1 and a free port, every answer under the policy above
// (`csp` null: none). `extra` maps a path to a page of its own (a yardstick page, say).
export async function Serve(root = SITE, { csp = CSP, extra = {} } = {}) {
  const server = http.createServer((request, response) => {
    const headers = csp ? { 'content-security-policy': csp } : {};
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch {
      response.writeHead(400, headers).end();
      return;
    }
    if (extra[name] !== undefined) {
      response.writeHead(200, { ...headers, 'content-type': 'text/html; charset=utf-8' }).end(extra[name]);
      return;
    }
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404, headers).end();
      return;
    }
    response.writeHead(200, { ...headers, 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

function Executable(variable, names) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}
export function ChromiumPath() {
  return Executable('QW_CHROMIUM', ['chromium', 'chromium-browser']);
}
export function FirefoxPath() {
  return Executable('QW_FIREFOX', ['firefox-esr', 'firefox']);
}

// The browsers the tests run in, each headless on a new empty profile, with nothing reaching out
// to the network. Chromium's sandbox stays on unless we are root, where it cannot start with it.
// Debian's Firefox ESR is driven over WebDriver BiDi (playwright's moz-firefox channel), as it
// ships: playwright's own patched Firefox is not needed.
export const BROWSERS = ['chromium', 'firefox'];
// Firefox's downloads are files in `downloads` (the driver reports no event for a download that
// a page starts from a link of its own).
// Both run under a UTF-8 locale whatever the tests were started with, as a desktop's browser
// does: without one (a CI runner, env -i) Chromium names a download "download" when its name is
// not ASCII ("café.txt").
export function Launch(name = 'chromium', { args = [], prefs = {}, downloads } = {}) {
  const env = { ...process.env, LC_ALL: 'C.UTF-8' };
  if (name === 'firefox') {
    return firefox.launch({
      channel: 'moz-firefox',
      executablePath: FirefoxPath(),
      headless: true,
      firefoxUserPrefs: prefs,
      downloadsPath: downloads,
      args,
      env,
    });
  }
  return chromium.launch({
    executablePath: ChromiumPath(),
    headless: true,
    chromiumSandbox: !(process.getuid?.() === 0),
    env,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...args],
  });
}

// Touch input in Firefox. playwright-core drives it over WebDriver BiDi, where its touch screen
// does nothing (its tap is an empty function), so these are BiDi's own pointer actions
// (input.performActions) of a pointer of type touch, for which Firefox fires the touch events
// and the pointer events of type touch that a finger does. `actions` are that pointer's
// pointerMove (CSS pixels in the viewport), pointerDown and pointerUp. They go out on the BiDi
// session of the page that the driver holds, which the pinned playwright-core (1.61.1) reaches
// only by a private path: its in-process connection's toImpl gives the server's page, whose
// delegate holds the session. This function alone knows that path.
export async function FirefoxTouch(page, actions) {
  const session = page._connection?.toImpl?.(page)?.delegate?._session;
  if (typeof session?.send !== 'function' || !session.sessionId) {
    throw new Error('no WebDriver BiDi session behind the page: playwright-core\'s insides have changed');
  }
  await session.send('input.performActions', {
    context: session.sessionId,
    actions: [{ type: 'pointer', id: 'qw_touch', parameters: { pointerType: 'touch' }, actions }],
  });
}

// A PNG (a screenshot) as RGBA pixels: 8-bit RGB or RGBA, not interlaced, as browsers write them.
export function DecodePng(buffer) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const chunk = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      if (chunk[8] !== 8 || chunk[12] !== 0) throw new Error('a PNG of another kind');
      channels = { 2: 3, 6: 4 }[chunk[9]];
      if (!channels) throw new Error(`PNG colour type ${chunk[9]}`);
    } else if (type === 'IDAT') {
      data.push(chunk);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = new Uint8Array(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (line[i] + predicted) & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) pixels[(y * width + x) * 4 + k] = out[x * channels + k];
      pixels[(y * width + x) * 4 + 3] = channels === 4 ? out[x * channels + 3] : 255;
    }
    previous = out;
  }
  const hex = (x, y) => {
    const i = (y * width + x) * 4;
    return ((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]).toString(16).padStart(6, '0');
  };
  return { width, height, pixels, hex };
}

// Waits until `predicate(arg)` holds in the page. It is checked every 50 ms on playwright's own
// timer, which `page.clock` does not hold still, not at animation frames, which a browser may hold
// back for a page it is not showing. On a timeout the error says what the page showed then: where
// the keyboard was, whether the page had the focus and was visible, the body's classes, the key
// waits, whether the reader was waiting, and the screen.
export async function PageUntil(page, predicate, arg, { timeout = 30000, what = 'a state of the page' } = {}) {
  try {
    await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
  } catch (error) {
    throw new Error(`waiting for ${what}: ${error.message}\n${await PageState(page)}`);
  }
}

async function PageState(page) {
  try {
    const state = await page.evaluate(() => ({
      focus: document.hasFocus(),
      visibility: document.visibilityState,
      keyboard: document.activeElement ? document.activeElement.id || document.activeElement.tagName : null,
      body: document.body.className,
      waits: document.getElementById('screen').dataset.waits,
      waiting: wake !== null,
    }));
    return `${JSON.stringify(state)}\n${(await PageCells(page)).text.join('\n')}`;
  } catch (error) {
    return `(the page's state could not be read: ${error.message})`;
  }
}

export async function AwaitWaits(page, count, timeout = 10000) {
  await PageUntil(page, (n) => Number(document.getElementById('screen').dataset.waits || 0) >= n, count,
      { timeout, what: `key wait ${count}` });
}

// The page's cells as its module handed them over, and the cursor from where the page's cursor
// bar stands on the screen.
export async function PageCells(page) {
  const shown = await page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const bar = document.getElementById('cursor').getBoundingClientRect();
    return {
      cells: Array.from(cells),
      glyphs,
      box: { x: screen.x, y: screen.y, width: screen.width, height: screen.height },
      bar: { left: bar.left - screen.x, bottom: bar.bottom - screen.y },
      ratio: devicePixelRatio,
    };
  });
  const rows = [];
  const colours = [];
  for (let row = 0; row < 25; ++row) {
    const line = shown.cells.slice(row * 80, row * 80 + 80);
    rows.push(line.map((cell) => (cell < 0 ? '?' : shown.glyphs[cell & 255])).join(''));
    colours.push(line.map((cell) => (cell < 0 ? '??' : ((cell >> 8) & 255).toString(16).padStart(2, '0'))).join(''));
  }
  const width = shown.box.width / 80;
  const height = shown.box.height / 25;
  const cursor = [Math.round(shown.bar.bottom / height), Math.round(shown.bar.left / width) + 1];
  return { text: rows, colours, cursor, width, height, box: shown.box, ratio: shown.ratio };
}

// The characters the page draws as shapes, which must be made of their two colours alone.
const SHAPES = new Set([...'─│┌┐└┘├┤┬┴┼═║╒╓╔╕╖╗╘╙╚╛╜╝╞╟╠╡╢╣╤╥╦╧╨╩╪╫╬█▀▄▌▐░▒▓']);
const BLANKS = new Set([' ', '\u00a0', '\u0000']);

// The device pixels inside a cell of the screen, a pixel in from its edges, in a screenshot.
export function CellPixels(shown, row, column) {
  const r = shown.ratio;
  const left = (shown.box.x + column * shown.width) * r;
  const top = (shown.box.y + row * shown.height) * r;
  return {
    x0: Math.ceil(left) + 1, x1: Math.floor(left + shown.width * r) - 2,
    y0: Math.ceil(top) + 1, y1: Math.floor(top + shown.height * r) - 2,
  };
}

// Checks a screenshot against the cells: a blank cell is its background colour alone, a line
// or block character its two colours alone (and its foreground is there), any other glyph its
// two colours and the blends between them that smooth its edges. Blinking cells may be in
// either phase. Returns what is wrong, '' if nothing.
export function CheckPixels(png, shown) {
  const out = [];
  for (let row = 0; row < 25 && out.length < 8; ++row) {
    const glyphsOfRow = [...shown.text[row]];
    for (let column = 0; column < 80 && out.length < 8; ++column) {
      const colour = parseInt(shown.colours[row].slice(2 * column, 2 * column + 2), 16);
      const fg = VGA[colour & 15];
      const bg = VGA[(colour >> 4) & 7];
      const glyph = glyphsOfRow[column];
      if (row + 1 === shown.cursor[0] && column + 1 === shown.cursor[1]) continue;  // under the cursor bar
      const { x0, x1, y0, y1 } = CellPixels(shown, row, column);
      const counts = new Map();
      for (let y = y0; y <= y1; ++y) {
        for (let x = x0; x <= x1; ++x) {
          const hex = png.hex(x, y);
          counts.set(hex, (counts.get(hex) || 0) + 1);
        }
      }
      const total = (x1 - x0 + 1) * (y1 - y0 + 1);
      const blinks = (colour & 128) !== 0;
      const seen = [...counts.keys()];
      let wrong = '';
      if (BLANKS.has(glyph) || fg === bg) {
        if (counts.get(bg) !== total) wrong = `blank, not all #${bg}`;
      } else if (SHAPES.has(glyph)) {
        if (seen.some((hex) => hex !== fg && hex !== bg)) wrong = `colours other than #${fg} on #${bg}`;
        else if (!blinks && !counts.has(fg)) wrong = `no #${fg}`;
        else if (glyph === '█' && !blinks && counts.get(fg) !== total) wrong = `not all #${fg}`;
      } else {
        const between = (hex) => [0, 2, 4].every((at) => {
          const [v, f, b] = [hex, fg, bg].map((h) => parseInt(h.slice(at, at + 2), 16));
          return v >= Math.min(f, b) - 8 && v <= Math.max(f, b) + 8;
        });
        const odd = seen.find((hex) => !between(hex));
        if (odd) wrong = `#${odd} is no blend of #${fg} on #${bg}`;
      }
      if (wrong) out.push(`row ${row + 1} column ${column + 1} "${glyph}" ${colour.toString(16)}: ${wrong} (${JSON.stringify(Object.fromEntries(counts))})`);
    }
  }
  return out.join('\n');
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
// Every screen's pixels are checked against its cells too, unless `pixels` is false.
export async function Walk(page, args, keys, onKey = (key) => page.keyboard.press(key.press), pixels = true) {
  const expected = Headless(args, keys);
  // A wait before every key, and one more where the keys ran out before the program ended.
  if (expected.waits.length !== keys.length + (expected.inputEnded ? 1 : 0)) {
    throw new Error(`headless run has ${expected.waits.length} key waits for ${keys.length} keys`);
  }
  for (let i = 0; i < expected.waits.length; ++i) {
    try {
      await AwaitWaits(page, i + 1);
    } catch (error) {
      throw new Error(`no key wait ${i + 1}` + (i > 0 ? ` after ${keys[i - 1].press}` : '') + `: ${error.message}`);
    }
    const shown = await PageCells(page);
    let difference = Difference(shown, expected.waits[i]);
    if (difference === '' && pixels) difference = CheckPixels(DecodePng(await page.screenshot()), shown);
    if (difference !== '') {
      throw new Error(`at key wait ${i + 1}` + (i > 0 ? ` (after ${keys[i - 1].press})` : '') +
          `:\n${difference}`);
    }
    if (i < keys.length) await onKey(keys[i], i, expected.waits[i]);
  }
  return expected;
}
