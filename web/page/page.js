// The page of the web edition. It draws the console's 80x25 cells on a canvas at device pixels
// (box-drawing and block characters as shapes, so that they join at any zoom), passes keys,
// taps, swipes and the save dialog's text field to the module as keys, downloads saved files,
// tells a screen reader what changed, and says in words when the issue cannot be opened. The
// module (quillwire.js, loaded from here) calls the qw* functions of Module below.
'use strict';

const COLUMNS = 80;
const ROWS = 25;
// The VGA's 70 Hz: the cursor turns every 8 frames, blinking text every 16.
const CURSOR_TURN_MS = 8000 / 70;
// The room the key bar takes beside the screen: two columns of buttons.
const BESIDE = 116;
const BLINK_TURN_EVERY = 2;
// The one-line command that serves the site's folder, for a page opened as a file.
const SERVE_COMMAND = 'python3 -m http.server';

const body = document.body;
const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const cursorElement = document.getElementById('cursor');
const nameField = document.getElementById('name');
const words = document.getElementById('words');
const bar = document.getElementById('bar');
const turnHint = document.getElementById('turn');
const drawing = canvas.getContext('2d', { alpha: false });

const cells = new Int32Array(COLUMNS * ROWS).fill(-1);  // glyph | colour << 8, from the module
const cursor = { row: 1, column: 1 };
let glyphs = null;   // each code page 437 byte's character
let palette = null;  // each PC colour as "#rrggbb"
let cp437 = null;    // the characters that have a code page 437 byte
let waits = 0;       // key waits so far; a key wait is when the screen is complete
let wake = null;     // ends the module's key wait
let stopped = false;
let blinkOff = false;
const size = { width: 640, height: 400, left: 0, top: 0, ratio: 1, cellWidth: 8, cellHeight: 16 };
const font = { size: 16, ascent: 12, ready: false, advance: 0.602, lineHeight: 1.164 };

// ---- Drawing ----------------------------------------------------------------------------

// Where cell edges fall on the canvas, in its device pixels: cells may be fractional CSS pixels
// (a phone), but every edge is a whole device pixel, so neighbouring cells leave no gap.
function ColumnEdge(column) {
  return Math.round((column * canvas.width) / COLUMNS);
}
function RowEdge(row) {
  return Math.round((row * canvas.height) / ROWS);
}

// The line-drawing characters: how many lines (0, 1 or 2) leave the cell up, down, left, right.
const BOX_ARMS = {
  '─': '0011', '│': '1100', '┌': '0101', '┐': '0110', '└': '1001', '┘': '1010', '├': '1101',
  '┤': '1110', '┬': '0111', '┴': '1011', '┼': '1111', '═': '0022', '║': '2200', '╒': '0102',
  '╓': '0201', '╔': '0202', '╕': '0120', '╖': '0210', '╗': '0220', '╘': '1002', '╙': '2001',
  '╚': '2002', '╛': '1020', '╜': '2010', '╝': '2020', '╞': '1102', '╟': '2201', '╠': '2202',
  '╡': '1120', '╢': '2210', '╣': '2220', '╤': '0122', '╥': '0211', '╦': '0222', '╧': '1022',
  '╨': '2011', '╩': '2022', '╪': '1122', '╫': '2211', '╬': '2222',
};
// The block characters as parts of the cell: left, top, right, bottom in halves.
const BLOCKS = { '█': [0, 0, 2, 2], '▀': [0, 0, 2, 1], '▄': [0, 1, 2, 2], '▌': [0, 0, 1, 2], '▐': [1, 0, 2, 2] };
// The shades as the share of lit dots in each 2x2 square of device pixels.
const SHADES = { '░': [1, 0, 0, 0], '▒': [1, 0, 0, 1], '▓': [1, 1, 1, 0] };
const shadePatterns = new Map();

function Rect(left, top, right, bottom) {
  if (right > left && bottom > top) drawing.fillRect(left, top, right - left, bottom - top);
}

// A line-drawing character in the cell (x, y, w, h): double lines are drawn as one thick line
// with the gap between them cut out again, single lines after, so every join meets exactly.
function DrawBox(arms, x, y, w, h) {
  const [up, down, left, right] = [...arms].map(Number);
  const tx = Math.max(1, Math.round(w / 9));
  const ty = Math.max(1, Math.round(h / 16));
  const dx = Math.max(tx, Math.round(w / 6));
  const dy = Math.max(ty, Math.round(h / 8));
  const sx = x + Math.floor((w - tx) / 2);
  const sy = y + Math.floor((h - ty) / 2);
  const vd = up === 2 || down === 2;
  const hd = left === 2 || right === 2;
  const fill = drawing.fillStyle;
  // Double arms: thick, then the gap in the background colour.
  if (right === 2) Rect(vd ? sx - dx : sx, sy - dy, x + w, sy + dy + ty);
  if (left === 2) Rect(x, sy - dy, vd ? sx + dx + tx : sx + tx, sy + dy + ty);
  if (down === 2) Rect(sx - dx, hd ? sy - dy : sy, sx + dx + tx, y + h);
  if (up === 2) Rect(sx - dx, y, sx + dx + tx, hd ? sy + dy + ty : sy + ty);
  drawing.fillStyle = background;
  if (right === 2) Rect(vd ? sx - dx + tx : sx, sy - dy + ty, x + w, sy + dy);
  if (left === 2) Rect(x, sy - dy + ty, vd ? sx + dx : sx + tx, sy + dy);
  if (down === 2) Rect(sx - dx + tx, hd ? sy - dy + ty : sy, sx + dx, y + h);
  if (up === 2) Rect(sx - dx + tx, y, sx + dx, hd ? sy + dy : sy + ty);
  drawing.fillStyle = fill;
  // Single arms reach the centre, or across a double line to its far side at a corner, or to
  // its near side where the double line goes on.
  const reach = (opposite, sideA, sideB, centre, near, far) => {
    if (opposite !== 0) return centre;
    if (sideA === 2 && sideB === 2) return near;
    if (sideA === 2 || sideB === 2) return far;
    return centre;
  };
  if (right === 1) Rect(reach(left, up, down, sx, sx + dx, sx - dx), sy, x + w, sy + ty);
  if (left === 1) Rect(x, sy, reach(right, up, down, sx + tx, sx - dx + tx, sx + dx + tx), sy + ty);
  if (down === 1) Rect(sx, reach(up, left, right, sy, sy + dy, sy - dy), sx + tx, y + h);
  if (up === 1) Rect(sx, y, sx + tx, reach(down, left, right, sy + ty, sy - dy + ty, sy + dy + ty));
}

let background = '#000';

function ShadePattern(character, colour) {
  const key = character + colour;
  if (!shadePatterns.has(key)) {
    const tile = document.createElement('canvas');
    tile.width = 2;
    tile.height = 2;
    const paint = tile.getContext('2d');
    paint.fillStyle = colour;
    SHADES[character].forEach((lit, i) => lit && paint.fillRect(i % 2, i >> 1, 1, 1));
    shadePatterns.set(key, drawing.createPattern(tile, 'repeat'));
  }
  return shadePatterns.get(key);
}

// A glyph from the font, centred in its cell and kept inside it.
function DrawGlyph(character, x, y, w, h) {
  drawing.save();
  drawing.beginPath();
  drawing.rect(x, y, w, h);
  drawing.clip();
  drawing.fillText(character, x + w / 2, y + Math.round((h - font.size * font.lineHeight) / 2) + font.ascent);
  drawing.restore();
}

function DrawCell(index) {
  const row = Math.floor(index / COLUMNS);
  const column = index % COLUMNS;
  const x = ColumnEdge(column);
  const y = RowEdge(row);
  const w = ColumnEdge(column + 1) - x;
  const h = RowEdge(row + 1) - y;
  const value = cells[index] < 0 ? 0x0720 : cells[index];
  const colour = value >> 8;
  background = palette ? palette[(colour >> 4) & 7] : '#000';
  drawing.fillStyle = background;
  drawing.fillRect(x, y, w, h);
  const character = glyphs ? glyphs[value & 255] : ' ';
  if ((colour & 128 && blinkOff) || character === ' ' || character === '\u00a0') return;
  const foreground = palette ? palette[colour & 15] : '#aaa';
  drawing.fillStyle = foreground;
  if (BOX_ARMS[character]) {
    DrawBox(BOX_ARMS[character], x, y, w, h);
  } else if (BLOCKS[character]) {
    const [left, top, right, bottom] = BLOCKS[character];
    const half = (edge, from, length) => from + (edge === 1 ? Math.round(length / 2) : edge * length / 2);
    Rect(half(left, x, w), half(top, y, h), half(right, x, w), half(bottom, y, h));
  } else if (SHADES[character]) {
    drawing.fillStyle = ShadePattern(character, foreground);
    drawing.fillRect(x, y, w, h);
  } else {
    DrawGlyph(character, x, y, w, h);
  }
}

function DrawAll() {
  drawing.font = `${font.size}px qwmono, monospace`;
  drawing.textAlign = 'center';
  drawing.textBaseline = 'alphabetic';
  for (let i = 0; i < COLUMNS * ROWS; ++i) DrawCell(i);
}

// The PC's underline cursor, in the colour of the text under it.
function PlaceCursor() {
  const row = cursor.row - 1;
  const column = cursor.column - 1;
  const ratio = size.ratio;
  const top = RowEdge(row);
  const height = RowEdge(row + 1) - top;
  const thickness = Math.max(1, Math.round(height / 8));
  cursorElement.style.left = ColumnEdge(column) / ratio + 'px';
  cursorElement.style.top = (top + height - thickness) / ratio + 'px';
  cursorElement.style.width = (ColumnEdge(column + 1) - ColumnEdge(column)) / ratio + 'px';
  cursorElement.style.height = thickness / ratio + 'px';
  const value = cells[row * COLUMNS + column];
  cursorElement.style.background = palette ? palette[value < 0 ? 7 : (value >> 8) & 15] : '#aaa';
}

// ---- Layout -----------------------------------------------------------------------------

// The font's proportions, measured once it has loaded: a cell is one advance wide and one
// line high, as in a terminal.
function MeasureFont() {
  const probe = document.createElement('canvas').getContext('2d');
  probe.font = '100px qwmono';
  const metrics = probe.measureText('\u2588');
  if (metrics.fontBoundingBoxAscent > 0) {
    font.lineHeight = (metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) / 100;
    font.ascentShare = metrics.fontBoundingBoxAscent / 100;
  }
  if (metrics.width > 0) font.advance = metrics.width / 100;
}

// The room the reader has: the visual viewport as it is unzoomed, so that pinch zoom magnifies
// the screen instead of shrinking it, and a phone's keyboard or rotation lays it out again.
function Room() {
  const view = window.visualViewport;
  if (view) return { width: view.width * view.scale, height: view.height * view.scale };
  return { width: document.documentElement.clientWidth, height: innerHeight };
}

// The screen as large as the room holds in the font's proportions, centred; on a touch screen
// the key bar goes beside it or under it, wherever the screen is larger.
function Fit() {
  const room = Room();
  const aspect = (COLUMNS * font.advance) / (ROWS * font.lineHeight);
  const touch = body.classList.contains('touch');
  const barWidth = touch ? bar.offsetWidth || 70 : 0;
  const barHeight = touch ? 2 * 46 + 8 : 0;
  const scaleFor = (width, height) => Math.max(1, Math.min(width, height * aspect));
  const under = scaleFor(room.width, room.height - barHeight);
  const beside = scaleFor(room.width - BESIDE, room.height);
  const besides = touch && beside > under;
  body.classList.toggle('beside', besides);
  const portrait = room.height > room.width;
  body.classList.toggle('portrait', portrait);
  const ratio = window.devicePixelRatio || 1;
  // Whole device pixels for the canvas, and its place on a whole device pixel: a step of CSS
  // pixels that is whole device pixels too (4 at a ratio of 1.25, 2 at 1.5).
  const step = Step(ratio);
  const width = Math.max(step, Math.floor((besides ? beside : under) / step) * step);
  const height = Math.max(step, Math.round(width / aspect / step) * step);
  const snap = (value) => Math.max(0, Math.round(value / step) * step);
  const left = snap(((besides ? room.width - BESIDE : room.width) - width) / 2);
  const top = snap(((besides || !touch ? room.height : room.height - barHeight) - height) / (touch && !besides ? 4 : 2));
  Object.assign(size, { width, height, left, top, ratio });
  stage.style.width = width + 'px';
  stage.style.height = height + 'px';
  stage.style.left = size.left + 'px';
  stage.style.top = size.top + 'px';
  stage.style.margin = '0';
  stage.style.aspectRatio = 'auto';
  if (!exactSize) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  size.cellWidth = width / COLUMNS;
  size.cellHeight = height / ROWS;
  font.size = canvas.height / ROWS / font.lineHeight;
  font.ascent = font.size * (font.ascentShare || 0.928 / 1.164);
  PlaceBar(besides, touch);
  DrawAll();
  PlaceCursor();
  PlaceNameField();
}

// The smallest whole number of CSS pixels that is a whole number of device pixels.
function Step(ratio) {
  for (let step = 1; step <= 64; ++step) {
    if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-6) return step;
  }
  return 1;
}

// Where the browser says how many device pixels the canvas covers (Chromium), the canvas has
// exactly those: a canvas a fraction of a pixel off is resampled, and its lines blur.
let exactSize = false;
function FollowDevicePixels() {
  if (typeof ResizeObserver !== 'function') return;
  const observer = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].devicePixelContentBoxSize;
    if (!box || !box[0]) return;
    // An emulated ratio (a test's) may not reach this box: then the ratio's size stands.
    if (Math.abs(box[0].inlineSize - size.width * size.ratio) > 1.5) return;
    exactSize = true;
    if (canvas.width === box[0].inlineSize && canvas.height === box[0].blockSize) return;
    canvas.width = box[0].inlineSize;
    canvas.height = box[0].blockSize;
    font.size = canvas.height / ROWS / font.lineHeight;
    font.ascent = font.size * (font.ascentShare || 0.928 / 1.164);
    DrawAll();
    PlaceCursor();
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch (error) {
    // Not known to this browser: the canvas keeps the size worked out from the ratio.
  }
}

function PlaceBar(besides, touch) {
  if (!touch) return;
  if (besides) {
    bar.style.left = size.left + size.width + 8 + 'px';
    bar.style.top = '0px';
    bar.style.width = BESIDE - 12 + 'px';
    bar.style.height = Room().height + 'px';
    turnHint.style.display = 'none';
  } else {
    bar.style.left = '0px';
    bar.style.width = Room().width + 'px';
    bar.style.height = '';
    bar.style.top = size.top + size.height + 10 + 'px';
    turnHint.style.display = '';
    turnHint.style.left = '0px';
    turnHint.style.width = Room().width + 'px';
    turnHint.style.top = size.top + size.height + 10 + bar.offsetHeight + 16 + 'px';
  }
}

// ---- The module's screen and keys -------------------------------------------------------

// The palette and glyphs come from the module, which has the console's tables.
function TakeTables() {
  glyphs = [];
  cp437 = new Set();
  for (let byte = 0; byte < 256; ++byte) {
    const character = String.fromCodePoint(Module._qw_glyph(byte));
    glyphs.push(character);
    if (byte >= 32) cp437.add(character);
  }
  palette = [];
  for (let colour = 0; colour < 16; ++colour) {
    palette.push('#' + Module._qw_colour(colour).toString(16).padStart(6, '0'));
  }
}

// The module's screen: 2,000 cells of a glyph byte and a colour byte, and the cursor.
function Draw(address, row, column) {
  if (glyphs === null) TakeTables();
  const heap = Module.HEAPU8;
  drawing.font = `${font.size}px qwmono, monospace`;
  drawing.textAlign = 'center';
  drawing.textBaseline = 'alphabetic';
  for (let i = 0; i < COLUMNS * ROWS; ++i) {
    const both = heap[address + 2 * i] | (heap[address + 2 * i + 1] << 8);
    if (cells[i] !== both) {
      cells[i] = both;
      DrawCell(i);
    }
  }
  cursor.row = Math.min(Math.max(row, 1), ROWS);
  cursor.column = Math.min(Math.max(column, 1), COLUMNS);
  PlaceCursor();
  body.classList.add('drawn');
}

function WaitForKey() {
  return new Promise((resolve) => {
    wake = resolve;
    AtKeyWait();
    canvas.dataset.waits = String(++waits);
  });
}

function Modifiers(event) {
  return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) |
      (event.metaKey ? 8 : 0);
}

const encoder = new TextEncoder();

// Every key, typed, tapped or entered in the text field, takes this one way: its browser name
// goes to the module's key decoder, which queues its PC bytes in the keyboard. How many bytes it
// queued; 0 means the key is not the reader's.
function PressKey(name, modifiers = 0) {
  if (stopped || glyphs === null) return 0;
  const bytes = encoder.encode(name).subarray(0, 63);
  const address = Module._qw_key_name();
  Module.HEAPU8.set(bytes, address);
  Module.HEAPU8[address + bytes.length] = 0;
  const queued = Module._qw_key(modifiers);
  if (queued !== 0 && wake !== null) {
    const resume = wake;
    wake = null;
    resume();
  }
  return queued;
}

// A key the module takes is the page's alone: F1 is no browser help, PgDn no scrolling. Keys
// on the key bar's buttons are theirs, and in the save dialog the text field takes the
// characters (and a paste, and an input method's text) itself.
function KeyDown(event) {
  if (event.isComposing || event.key === 'Process' || event.key === 'Unidentified') return;
  if (event.target instanceof HTMLButtonElement) return;
  if (event.target === nameField && FieldTakes(event)) return;
  if (PressKey(event.key, Modifiers(event)) !== 0) event.preventDefault();
}

// ---- Touch --------------------------------------------------------------------------------

// The highlighted choices on the screen: "<X>" whose letter stands out in another colour than
// its brackets (Page One), or whose brackets and letter stand out from the label after them (the
// section menus), with that label up to the next blank pair, box line or choice. Found again at
// every key wait; "<D>Pgdown" in the plain colours of the page prompt is no choice.
let choices = [];
function FindChoices() {
  const found = [];
  const character = (row, column) => (glyphs ? glyphs[cells[row * COLUMNS + column] & 255] : ' ');
  const foreground = (row, column) => (cells[row * COLUMNS + column] >> 8) & 15;
  for (let row = 0; row < ROWS; ++row) {
    for (let column = 0; column + 2 < COLUMNS; ++column) {
      if (character(row, column) !== '<') continue;
      let end = column + 1;
      while (end < COLUMNS && end - column <= 4 && /[A-Za-z0-9]/.test(character(row, end))) ++end;
      if (end === column + 1 || end >= COLUMNS || character(row, end) !== '>') continue;
      let label = end + 1;
      while (label < COLUMNS - 1 && character(row, label) === ' ') ++label;
      const letterStandsOut = foreground(row, column + 1) !== foreground(row, column);
      const choiceStandsOut = label < COLUMNS && character(row, label) !== ' ' && foreground(row, end) !== foreground(row, label);
      if (!letterStandsOut && !choiceStandsOut) continue;
      const word = Array.from({ length: end - column - 1 }, (_, i) => character(row, column + 1 + i)).join('');
      let last = end;
      while (last + 1 < COLUMNS && character(row, last + 1) !== '<' && !BOX_ARMS[character(row, last + 1)] &&
          !(character(row, last + 1) === ' ' && character(row, last + 2) === ' ')) ++last;
      const key = word.length === 1 ? word.toLowerCase() : word === 'ESC' ? 'Escape' : null;
      if (key !== null) found.push({ row, first: column, last, key });
      column = end;
    }
  }
  return found;
}

// The save dialog is open while its grey box inside a red frame holds the cursor and its
// question.
function DialogOpen() {
  const row = cursor.row - 1;
  const column = cursor.column - 1;
  const colour = (r, c) => (cells[r * COLUMNS + c] >> 8) & 0x7f;
  if ((colour(row, column) >> 4) !== 7) return false;
  let left = column;
  while (left > 0 && (colour(row, left) >> 4) === 7) --left;
  if ((colour(row, left) >> 4) !== 4) return false;
  const text = [];
  for (let r = Math.max(0, row - 4); r < row; ++r) {
    for (let c = left; c < Math.min(COLUMNS, left + 44); ++c) text.push(glyphs[cells[r * COLUMNS + c] & 255]);
  }
  return /Save this article as/.test(text.join(''));
}

const touch = { id: null, x: 0, y: 0, time: 0, pointers: 0 };

function PointerDown(event) {
  if (event.pointerType === 'touch') UseTouch();
  ++touch.pointers;
  // A click that takes the keyboard back from the browser's downloads list presses nothing.
  if (!event.isPrimary || event.button > 0 || body.classList.contains('away')) return;
  Object.assign(touch, { id: event.pointerId, x: event.clientX, y: event.clientY, time: event.timeStamp, multi: touch.pointers > 1 });
}

function PointerUp(event) {
  touch.pointers = Math.max(0, touch.pointers - 1);
  if (event.pointerId !== touch.id) return;
  touch.id = null;
  if (touch.multi || (window.visualViewport && visualViewport.scale > 1.05)) return;  // a pinch, or a zoomed page's pan
  const dx = event.clientX - touch.x;
  const dy = event.clientY - touch.y;
  if (Math.abs(dx) > 40 && Math.abs(dx) > 2 * Math.abs(dy) && event.timeStamp - touch.time < 1000) {
    PressKey(dx < 0 ? 'PageDown' : 'PageUp');  // a swipe turns the page as a keyboard's keys do
  } else if (Math.hypot(dx, dy) < 12) {
    Tap(event.clientX, event.clientY);
  }
}

// A tap on a choice presses its letter; a tap in the save dialog brings up the text field (and
// a phone's keyboard); any other tap presses a blank, the key that a wait for any key takes and
// no menu or page uses.
function Tap(clientX, clientY) {
  const box = canvas.getBoundingClientRect();
  const column = Math.floor(((clientX - box.left) / box.width) * COLUMNS);
  const row = Math.floor(((clientY - box.top) / box.height) * ROWS);
  if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return;
  if (body.classList.contains('saving')) {
    nameField.focus();
    return;
  }
  const choice = choices.find((c) => c.row === row && column >= c.first && column <= c.last);
  PressKey(choice ? choice.key : ' ');
}

function UseTouch() {
  if (body.classList.contains('touch')) return;
  body.classList.add('touch', 'hint');
  Fit();
}

// A key of the bar is pressed as a key is, when the finger or the mouse button goes down (the
// focus stays where it was); a button pressed from the keyboard (Tab to it, then Enter) clicks.
function BarPress(event) {
  const button = event.target.closest('button');
  if (!button || (event.type === 'click' && event.detail !== 0)) return;
  if (event.type === 'pointerdown') {
    if (!event.isPrimary || event.button > 0) return;
    event.preventDefault();
  }
  PressKey(button.dataset.key);
}

// ---- The save dialog's text field ----------------------------------------------------------

// The field always holds one blank, so that a phone's backspace has something to delete.
const FIELD_REST = ' ';

function PlaceNameField() {
  const row = cursor.row - 1;
  nameField.style.left = (cursor.column - 1) * size.cellWidth + 'px';
  nameField.style.top = row * size.cellHeight + 'px';
  nameField.style.width = Math.max(1, (55 - cursor.column) * size.cellWidth) + 'px';
  nameField.style.height = size.cellHeight + 'px';
}

// Keys the field takes itself: characters, a paste (Ctrl+V, Shift+Insert), an input method.
// Enter, ESC, Backspace and the function keys still go to the dialog as keys.
function FieldTakes(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) return true;
  if (event.key === 'Insert' && event.shiftKey) return true;
  return [...event.key].length === 1;
}

// What the field gained or lost since it held its blank, as the keys that type it: a
// Backspace for each character gone, then each new character that has a code page 437 form
// (the others cannot be in a name, as in the terminal build).
function FieldInput(event) {
  if (event.isComposing) return;
  const value = nameField.value;
  const kept = value.startsWith(FIELD_REST) ? FIELD_REST.length : 0;
  if (kept === 0) PressKey('Backspace');
  for (const character of value.slice(kept)) {
    if (character === '\n' || character === '\r') {
      PressKey('Enter');
    } else if (cp437 && cp437.has(character)) {
      PressKey(character);
    }
  }
  nameField.value = FIELD_REST;
}

function FollowDialog() {
  const open = DialogOpen();
  const was = body.classList.contains('saving');
  body.classList.toggle('saving', open);
  if (open) {
    PlaceNameField();
    if (!was) {
      nameField.value = FIELD_REST;
      nameField.focus({ preventScroll: true });
    }
  } else if (was && document.activeElement === nameField) {
    canvas.focus({ preventScroll: true });
  }
}

// ---- Screen readers -------------------------------------------------------------------------

// The screen's words, row by row: the line-drawing, block and shade characters are left out.
// While a pop-up is open (a key wait whose change since the screen before it is one box of
// cells, not a new screen) its text alone.
let lastScreen = null;
let popUp = null;  // the pop-up's rectangle and the cells it covered

function Words(screen, area = { top: 0, bottom: ROWS - 1, left: 0, right: COLUMNS - 1 }) {
  const lines = [];
  for (let row = area.top; row <= area.bottom; ++row) {
    let line = '';
    for (let column = area.left; column <= area.right; ++column) {
      const character = glyphs[screen[row * COLUMNS + column] & 255];
      line += BOX_ARMS[character] || BLOCKS[character] || SHADES[character] || character === '\u00a0' ? ' ' : character;
    }
    line = line.replace(/\s+/g, ' ').trim();
    if (line !== '') lines.push(line);
  }
  return lines.join('\n');
}

function ChangedArea(before, after) {
  const area = { top: ROWS, bottom: -1, left: COLUMNS, right: -1 };
  for (let i = 0; i < COLUMNS * ROWS; ++i) {
    if (before[i] === after[i]) continue;
    const row = Math.floor(i / COLUMNS);
    const column = i % COLUMNS;
    area.top = Math.min(area.top, row);
    area.bottom = Math.max(area.bottom, row);
    area.left = Math.min(area.left, column);
    area.right = Math.max(area.right, column);
  }
  return area.bottom < 0 ? null : area;
}

function Inside(area, outer) {
  return area.top >= outer.top && area.bottom <= outer.bottom && area.left >= outer.left && area.right <= outer.right;
}

function Announce() {
  const screen = cells.slice();
  const area = lastScreen ? ChangedArea(lastScreen, screen) : null;
  if (popUp && area && Inside(area, popUp.area)) {
    // Typing in a dialog changes its box again; the box gone shows what it covered.
    const restored = popUp.under.every((value, i) => value === screen[i]);
    if (restored) popUp = null;
  } else if (area && lastScreen && (area.bottom - area.top + 1) * (area.right - area.left + 1) < COLUMNS * ROWS * 0.6) {
    popUp = { area, under: lastScreen };
  } else if (area) {
    popUp = null;
  }
  lastScreen = screen;
  if (!area) return;
  const text = popUp ? Words(screen, popUp.area) : Words(screen);
  words.textContent = text;
}

function AtKeyWait() {
  choices = FindChoices();
  FollowDialog();
  Announce();
}

// ---- Files, sound, the end --------------------------------------------------------------------

let audio = null;
function Beep() {
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    tone.type = 'square';
    tone.frequency.value = 880;
    const gain = audio.createGain();
    gain.gain.value = 0.05;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
  } catch (error) {
    // No sound on this page: the beep is only a courtesy.
  }
}

// A saved file, downloaded under its name. A browser may show its downloads with the keyboard
// in its panel (Firefox does): the keys come back to the screen as soon as the page has them.
function Download(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  const started = performance.now();
  let watching = true;
  const away = () => {
    if (watching && performance.now() - started < 3000 && !document.hasFocus()) body.classList.add('away');
  };
  // The keys go to the screen, unless a key that came first has opened the save dialog again:
  // its text field keeps them then. A browser may run a key before a timer set ahead of it.
  const toScreen = () => {
    if (!body.classList.contains('saving')) canvas.focus({ preventScroll: true });
  };
  const back = () => {
    watching = false;
    body.classList.remove('away');
    removeEventListener('blur', away);
    toScreen();
  };
  setTimeout(() => {
    toScreen();
    away();
  }, 0);
  setTimeout(away, 1000);
  addEventListener('blur', away);
  addEventListener('focus', back, { once: true });
  addEventListener('pointerdown', back, { once: true });
}

function Stop(why, what, serve, again) {
  stopped = true;
  document.getElementById('why').textContent = why;
  document.getElementById('what').textContent = what;
  document.getElementById('serve').textContent = serve;
  const button = document.getElementById('again');
  button.hidden = !again;
  stoppedAt = performance.now();
  body.classList.add('stopped');
  if (again) button.focus();
}

// The tap on I that ends the program must not also open it again: a touch screen's click comes
// after the finger is lifted, where the page's button now stands. A click counts when its press
// came after the page stopped, or from the keyboard.
let stoppedAt = 0;
let pressedAt = -1;
function OpenAgain(event) {
  if (event.detail !== 0 && pressedAt < stoppedAt) return;
  location.reload();
}

function Closed(status) {
  body.dataset.status = String(status);
  Stop('The issue is closed.', '', '', true);
}

function Failed(reason) {
  if (stopped) return;
  Stop('Quillwire Magazine could not be opened: its program did not load.',
      `The browser said: ${reason}. Load the page again; if that fails too, the site may be incomplete.`, '', true);
}

// The query string is the argument list: "index.html?/0" is "quillwire /0". A part that is no
// valid percent-encoding is taken as it stands.
function Arguments() {
  const query = location.search.slice(1);
  if (query === '') return [];
  return query.split('&').map((part) => {
    const text = part.replace(/\+/g, ' ');
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return text;
    }
  });
}

var Module = {
  arguments: Arguments(),
  qwDraw: Draw,
  qwWaitForKey: WaitForKey,
  qwBeep: Beep,
  qwClosed: Closed,
  qwDownload: Download,
  onAbort: (reason) => Failed(String(reason || 'the program stopped')),
};

// ---- Start ----------------------------------------------------------------------------------

function FolderOfPage() {
  const path = decodeURIComponent(location.pathname);
  return path.slice(0, path.lastIndexOf('/') + 1) || '/';
}

// The module needs WebAssembly, and a page opened as a file may not fetch it (Chromium forbids
// it; Firefox allows it): found out before anything is loaded, and said in words.
async function CanRun() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    Stop('Quillwire Magazine is a WebAssembly program, and this browser runs no WebAssembly here.',
        'Turn WebAssembly on (it may be switched off in the browser\'s settings or by a policy), ' +
        'or open the magazine in a browser that has it, and load the page again.', '', false);
    return false;
  }
  if (location.protocol !== 'file:') return true;
  try {
    const response = await fetch('quillwire.wasm');
    if (response.ok) return true;
  } catch (error) {
    // Not allowed: said below.
  }
  Stop('This browser does not let a page opened as a file load the magazine\'s program.',
      `Serve the folder instead: run this command in ${FolderOfPage()} and open http://localhost:8000/`,
      SERVE_COMMAND, false);
  return false;
}

async function Start() {
  addEventListener('keydown', KeyDown);
  const relayout = () => {
    if (!stopped) Fit();
  };
  addEventListener('resize', relayout);
  if (window.visualViewport) visualViewport.addEventListener('resize', relayout);
  stage.addEventListener('pointerdown', PointerDown);
  stage.addEventListener('pointerup', PointerUp);
  stage.addEventListener('pointercancel', (event) => {
    touch.pointers = Math.max(0, touch.pointers - 1);
    if (event.pointerId === touch.id) touch.id = null;
  });
  bar.addEventListener('pointerdown', BarPress);
  bar.addEventListener('click', BarPress);
  nameField.addEventListener('input', FieldInput);
  nameField.addEventListener('compositionend', FieldInput);
  document.getElementById('again').addEventListener('click', OpenAgain);
  addEventListener('pointerdown', () => { pressedAt = performance.now(); }, true);
  if (matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0) body.classList.add('touch', 'hint');
  // Told once: the first key or tap after it has been seen takes the hint away.
  addEventListener('pointerup', () => setTimeout(() => body.classList.remove('hint'), 4000), { once: true });
  FollowDevicePixels();
  Fit();
  canvas.focus({ preventScroll: true });
  if (!(await CanRun())) return;
  document.fonts.load('16px qwmono').then(() => {
    MeasureFont();
    font.ready = true;
    Fit();
  }, () => Fit());
  const script = document.createElement('script');
  script.src = 'quillwire.js';
  script.onerror = () => Failed('quillwire.js could not be loaded');
  body.appendChild(script);
  let turns = 0;
  setInterval(() => {
    ++turns;
    cursorElement.classList.toggle('off', turns % 2 === 1);
    if (turns % BLINK_TURN_EVERY !== 0 || stopped) return;
    blinkOff = !blinkOff;
    canvas.dataset.blink = blinkOff ? 'off' : 'on';
    for (let i = 0; i < COLUMNS * ROWS; ++i) if (cells[i] >= 0 && cells[i] & 0x8000) DrawCell(i);
  }, CURSOR_TURN_MS);
}

Start();
