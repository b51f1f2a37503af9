// The page of the web edition: it draws the console's 80x25 cells in the VGA palette, passes
// the keyboard to the module, downloads saved files and says when the issue is closed. The
// module (quillwire.js) calls the qw* functions of Module below.
'use strict';

const COLUMNS = 80;
const ROWS = 25;
// The VGA's 70 Hz: the cursor turns every 8 frames, blinking text every 16.
const CURSOR_TURN_MS = 8000 / 70;
const BLINK_TURN_EVERY = 2;

const screenElement = document.getElementById('screen');
const cursorElement = document.getElementById('cursor');
const rowElements = [];
const shown = new Int32Array(COLUMNS * ROWS).fill(-1);  // glyph | colour << 8, as drawn
const cursor = { row: 1, column: 1, visible: true };
let glyphs = null;   // each code page 437 byte's character
let palette = null;  // each PC colour as "#rrggbb"
let cellWidth = 9;
let cellHeight = 16;
let waits = 0;       // key waits so far; a key wait is when the screen is complete
let wake = null;     // ends the module's key wait
let closed = false;

// Each row is runs of cells of one colour: a span of text each, its glyphs spaced a cell apart.
// Few runs lay out far faster than 2,000 cells of their own.
function BuildGrid() {
  for (let row = 0; row < ROWS; ++row) {
    const line = document.createElement('div');
    line.className = 'r';
    const run = document.createElement('span');
    run.className = 'f7 b0';
    run.textContent = ' '.repeat(COLUMNS);
    line.appendChild(run);
    screenElement.appendChild(line);
    rowElements.push(line);
  }
}

// The palette and glyphs come from the module, which has the console's tables.
function TakeTables() {
  glyphs = [];
  for (let byte = 0; byte < 256; ++byte) glyphs.push(String.fromCodePoint(Module._qw_glyph(byte)));
  palette = [];
  let rules = '';
  for (let colour = 0; colour < 16; ++colour) {
    const hex = '#' + Module._qw_colour(colour).toString(16).padStart(6, '0');
    palette.push(hex);
    rules += `.f${colour}{color:${hex}}`;
    if (colour < 8) rules += `.b${colour}{background:${hex}}`;
  }
  const style = document.createElement('style');
  style.textContent = rules;
  document.head.appendChild(style);
}

// Whole-pixel cells as large as the window holds, in the font's own proportions, centred.
function Fit() {
  const probe = document.createElement('canvas').getContext('2d');
  probe.font = '100px qwmono';
  const metrics = probe.measureText('\u2588');
  const lineHeight = (metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) / 100 || 1.164;
  const advance = metrics.width / 100 || 0.602;
  // The tallest cell whose width, in the font's proportions, still lets 80 columns fit.
  const widthOf = (height) => Math.floor((height / lineHeight) * advance);
  cellHeight = Math.max(8, Math.floor(innerHeight / ROWS));
  while (cellHeight > 8 && COLUMNS * widthOf(cellHeight) > innerWidth) --cellHeight;
  const fontSize = cellHeight / lineHeight;
  cellWidth = Math.max(4, widthOf(cellHeight));
  screenElement.style.fontSize = fontSize + 'px';
  screenElement.style.lineHeight = cellHeight + 'px';
  // The spacing that puts glyphs exactly a cell apart, from the advance as laid out at this size.
  const line = document.createElement('span');
  line.style.cssText = `font: ${fontSize}px qwmono; white-space: pre; position: absolute; visibility: hidden`;
  line.textContent = '\u2588'.repeat(COLUMNS);
  document.body.appendChild(line);
  const laidOut = line.getBoundingClientRect().width / COLUMNS || fontSize * advance;
  line.remove();
  screenElement.style.letterSpacing = cellWidth - laidOut + 'px';
  screenElement.style.width = COLUMNS * cellWidth + 'px';
  screenElement.style.height = ROWS * cellHeight + 'px';
  screenElement.style.left = Math.max(0, Math.floor((innerWidth - COLUMNS * cellWidth) / 2)) + 'px';
  screenElement.style.top = Math.max(0, Math.floor((innerHeight - ROWS * cellHeight) / 2)) + 'px';
  for (const line of rowElements) line.style.height = cellHeight + 'px';
  PlaceCursor();
}

// The PC's underline cursor, in the colour of the text under it.
function PlaceCursor() {
  const thickness = Math.max(1, Math.round(cellHeight / 8));
  const index = (cursor.row - 1) * COLUMNS + (cursor.column - 1);
  const colour = shown[index] < 0 ? 7 : (shown[index] >> 8) & 15;
  cursorElement.style.left = (cursor.column - 1) * cellWidth + 'px';
  cursorElement.style.top = cursor.row * cellHeight - thickness + 'px';
  cursorElement.style.width = cellWidth + 'px';
  cursorElement.style.height = thickness + 'px';
  cursorElement.style.background = palette ? palette[colour] : '#aaa';
}

function ColourClass(colour) {
  return `f${colour & 15} b${(colour >> 4) & 7}` + (colour & 128 ? ' k' : '');
}

// One row again from the cells as drawn: a span for each run of one colour.
function DrawRow(row) {
  const runs = [];
  let start = row * COLUMNS;
  const end = start + COLUMNS;
  while (start < end) {
    const colour = shown[start] >> 8;
    let text = '';
    let at = start;
    for (; at < end && shown[at] >> 8 === colour; ++at) text += glyphs[shown[at] & 255];
    const run = document.createElement('span');
    run.className = ColourClass(colour);
    run.textContent = text;
    runs.push(run);
    start = at;
  }
  rowElements[row].replaceChildren(...runs);
}

// The module's screen: 2,000 cells of a glyph byte and a colour byte, and the cursor.
function Draw(address, row, column) {
  if (glyphs === null) TakeTables();
  const heap = Module.HEAPU8;
  for (let line = 0; line < ROWS; ++line) {
    let changed = false;
    for (let i = line * COLUMNS; i < (line + 1) * COLUMNS; ++i) {
      const both = heap[address + 2 * i] | (heap[address + 2 * i + 1] << 8);
      if (shown[i] !== both) {
        shown[i] = both;
        changed = true;
      }
    }
    if (changed) DrawRow(line);
  }
  cursor.row = Math.min(Math.max(row, 1), ROWS);
  cursor.column = Math.min(Math.max(column, 1), COLUMNS);
  PlaceCursor();
}

function WaitForKey() {
  return new Promise((resolve) => {
    wake = resolve;
    screenElement.dataset.waits = String(++waits);
  });
}

function Modifiers(event) {
  return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) |
      (event.metaKey ? 8 : 0);
}

const encoder = new TextEncoder();

// A key the module takes is the page's alone: F1 is no browser help, PgDn no scrolling.
function KeyDown(event) {
  if (closed || glyphs === null || event.isComposing) return;
  const name = encoder.encode(event.key).subarray(0, 63);
  const address = Module._qw_key_name();
  Module.HEAPU8.set(name, address);
  Module.HEAPU8[address + name.length] = 0;
  if (Module._qw_key(Modifiers(event)) === 0) return;
  event.preventDefault();
  if (wake !== null) {
    const resume = wake;
    wake = null;
    resume();
  }
}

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

function Download(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function Closed(status) {
  closed = true;
  document.body.dataset.status = String(status);
  document.body.classList.add('closed');
  document.getElementById('again').focus();
}

// The query string is the argument list: "index.html?/0" is "quillwire /0".
function Arguments() {
  const query = location.search.slice(1);
  if (query === '') return [];
  return query.split('&').map((part) => decodeURIComponent(part.replace(/\+/g, ' ')));
}

var Module = {
  arguments: Arguments(),
  qwDraw: Draw,
  qwWaitForKey: WaitForKey,
  qwBeep: Beep,
  qwClosed: Closed,
  qwDownload: Download,
  onAbort: () => Closed(1),
};

BuildGrid();
document.getElementById('again').addEventListener('click', () => location.reload());
addEventListener('keydown', KeyDown);
addEventListener('resize', Fit);
document.fonts.load('16px qwmono').then(Fit, Fit);
Fit();
screenElement.focus();
let turns = 0;
setInterval(() => {
  ++turns;
  cursorElement.style.visibility = turns % 2 ? 'hidden' : 'visible';
  if (turns % BLINK_TURN_EVERY === 0) screenElement.classList.toggle('off');
}, CURSOR_TURN_MS);
