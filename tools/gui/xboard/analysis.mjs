// Checks kestrel's analysis in xboard from xboard's debug log: the position
// xboard has told the engine is followed with chess.js through "new",
// "setboard", moves, "undo" and "remove", and while the engine analyses
// (from "analyze" to "exit"):
//  - every change of position (and "analyze" itself) is answered by thinking
//    lines whose move is legal in the new position (a position without a
//    legal move: one line without a move); measured from the change to the
//    first such line;
//  - lines of the position before (their move illegal in the new one) may
//    come after a change only before the first line of the new position:
//    they were on their way when the change was sent; counted, with how long
//    after the change they came;
//  - every "." gets one "stat01: TIME NODES DEPTH LEFT TOTAL", TOTAL the
//    number of legal moves in the position analysed and LEFT at most TOTAL;
//    measured from the "." to the stat01 line;
//  - kestrel writes no move, result, resignation or error line.
// Usage: node analysis.mjs OUT [HEADER]   (OUT holds debug.txt and steps.json;
// writes OUT/summary.txt; exit status 1 on a fault)
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../match/package.json', import.meta.url));
const { Chess } = require('chess.js');

const out = process.argv[2];
const header = process.argv[3] ?? '';
const LINE = /^(\d+) ([<>])(first|second) ?: ?(.*)$/;
const THINKING = /^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s*(\S*)/;
const STAT = /^stat01: (\d+) (\d+) (\d+) (\d+) (\d+)/;

const events = [];
for (const raw of fs.readFileSync(path.join(out, 'debug.txt'), 'utf8').split('\n')) {
  const m = LINE.exec(raw);
  if (m && m[3] === 'first') events.push({ t: Number(m[1]), dir: m[2], text: m[4].trim() });
}
const steps = fs.existsSync(path.join(out, 'steps.json')) ? JSON.parse(fs.readFileSync(path.join(out, 'steps.json'), 'utf8')) : [];

const faults = [];
const notes = new Map();
const note = (what) => notes.set(what, (notes.get(what) ?? 0) + 1);
const chess = new Chess();
const legal = () => new Set(chess.moves({ verbose: true }).map((m) => m.from + m.to));
// Iterations 1 and 2 (depth 0 and 1) rank the moves by their captures
// without testing their legality: their move may leave the king in check.
// chess.js's own generator gives those moves too (an internal of 1.4.0).
const pseudoLegal = () => new Set(chess._moves({ legal: false }).map((m) => algebraic(m.from) + algebraic(m.to)));
const algebraic = (i) => 'abcdefgh'[i & 15] + (8 - (i >> 4));
let analysing = false;
let change = null; // the position the engine should be analysing
const changes = [];
let pendingDots = [];
const dots = [];

const begin = (kind, e) => {
  change = { kind, t: e.t, fen: chess.fen(), legal: legal(), pseudo: pseudoLegal(), lines: [], fresh: 0, before: [], first: null, next: null };
  changes.push(change);
  if (changes.length > 1) changes[changes.length - 2].next = e.t;
};

for (const e of events) {
  const text = e.text;
  if (e.dir === '>') {
    let m;
    let moved = false;
    if (text === 'analyze') {
      analysing = true;
      begin('analyze', e);
      continue;
    }
    if (text === 'exit') {
      analysing = false;
      if (change) change.next = e.t;
      change = null;
      pendingDots = [];
      continue;
    }
    if (text === '.') {
      if (analysing) pendingDots.push({ t: e.t, legal: change ? change.legal.size : null, fen: change?.fen });
      continue;
    }
    if (/^new\b/.test(text)) {
      chess.reset();
      moved = 'new';
    } else if (text.startsWith('setboard ')) {
      try {
        chess.load(text.slice(9).trim());
      } catch {
        faults.push(`${e.t}: xboard set up a position chess.js refuses: ${text}`);
      }
      moved = 'setboard';
    } else if (text === 'undo' || text === 'remove') {
      for (let i = text === 'undo' ? 1 : 2; i > 0; i--) chess.undo();
      moved = text;
    } else if (text === 'edit') {
      faults.push(`${e.t}: xboard used "edit", which this check does not follow`);
    } else if ((m = /^(?:usermove )?([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text))) {
      try {
        chess.move({ from: m[1], to: m[2], promotion: m[3] || undefined });
      } catch {
        faults.push(`${e.t}: xboard sent ${text}, illegal in ${chess.fen()}`);
      }
      moved = 'move';
    }
    if (moved && analysing) begin(moved, e);
    continue;
  }
  // What kestrel wrote.
  if (!analysing) continue;
  let m;
  if ((m = STAT.exec(text))) {
    const dot = pendingDots.shift();
    if (!dot) {
      faults.push(`${e.t}: "${text}" with no "." waiting`);
      continue;
    }
    const [, , , , left, total] = m.map(Number);
    dots.push({ latency: e.t - dot.t, ok: total === dot.legal && left <= total });
    if (total !== dot.legal) faults.push(`${e.t}: "${text}": ${dot.legal} legal moves in ${dot.fen}`);
    if (left > total) faults.push(`${e.t}: "${text}": more moves left than in all`);
    continue;
  }
  if (change) change.lines.push({ t: e.t, text, m: THINKING.exec(text) });
  else note(`a line during analysis before any position: "${text}"`);
}

// The analysis of a position is the last run of thinking lines after its
// change that begins at depth 0 and rises to depth 2 or more (or the one
// line of a position without a move): the engine starts each position's
// search afresh, and the checks of typed and replayed moves stop at depth 1.
// What it wrote before that run was on its way when xboard sent the change
// (the position before, or the lines a take-back's replay writes in force
// mode). Every line of that run must be of the position analysed:
// its move legal there (at depth 0 and 1 legal or leaving the king in check:
// those iterations do not test it).
const movesOf = (c, line) => {
  const [, depth, , , , move] = line.m;
  if (!move) return c.legal.size === 0;
  return c.legal.has(move) || (Number(depth) <= 1 && c.pseudo.has(move));
};
changes.forEach((c, i) => {
  const prev = i > 0 ? changes[i - 1] : null;
  // Runs: a depth-0 line and the lines after it while the depth rises.
  let start = -1;
  let runStart = -1;
  let reached = null;
  c.lines.forEach((line, j) => {
    if (!line.m) return;
    const d = Number(line.m[1]);
    if (!line.m[5]) start = j;
    else if (d === 0) [runStart, reached] = [j, 0];
    else if (reached !== null && d > reached) reached = d;
    else reached = null;
    if (reached !== null && reached >= 2) start = runStart;
  });
  c.before = start < 0 ? c.lines : c.lines.slice(0, start);
  // Lines of depth 2 or more come from the analysis only: of the position before.
  c.staleBefore = c.before.filter((l) => l.m && Number(l.m[1]) >= 2 && prev && movesOf(prev, l)).map((l) => l.t - c.t);
  if (start < 0) return;
  c.first = c.lines[start].t;
  let depth = -1;
  for (const line of c.lines.slice(start)) {
    if (line.m) {
      const d = Number(line.m[1]);
      if (d <= depth) faults.push(`${line.t}: "${line.text}" out of order in the analysis of ${c.fen}`);
      else if (!movesOf(c, line)) faults.push(`${line.t}: "${line.text}" is not of the position analysed, ${c.fen}`);
      else {
        c.fresh++;
        if (line.m[5] && !c.legal.has(line.m[5])) note('depth 0 or 1 lines whose move leaves the king in check');
      }
      depth = d;
    } else if (/^(move |resign|1-0|0-1|1\/2-1\/2|Error|Illegal)/.test(line.text)) {
      faults.push(`${line.t}: "${line.text}" during analysis`);
    } else if (line.text.startsWith('tellics ')) note(`"${line.text}" during analysis`);
    else if (line.text) note(`other line during analysis: "${line.text}"`);
  }
  for (const line of c.before) if (!line.m && line.text) note(`line on its way at a change: "${line.text}"`);
});

// A change needs its own lines unless the next one came at once (xboard
// sent several moves in one go).
for (const c of changes) {
  if (c.first !== null) continue;
  const gap = c.next === null ? Infinity : c.next - c.t;
  if (gap > 100) faults.push(`${c.t}: no analysis of ${c.fen} (${c.kind}) in the ${gap === Infinity ? 'rest of the log' : `${gap} ms before the next change`}`);
  else note(`a change not answered before the next one ${gap} ms later`);
}
for (const d of pendingDots) faults.push(`${d.t}: "." never answered`);

const rank = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(Math.round(p * s.length * 1e9) / 1e9) - 1))];
};
const spread = (values) =>
  values.length
    ? `n ${values.length}: p50 ${rank(values, 0.5)}, p90 ${rank(values, 0.9)}, p99 ${rank(values, 0.99)}, max ${Math.max(...values)} ms`
    : 'none';

const lines = [];
if (header) lines.push(header);
const kinds = {};
for (const c of changes) kinds[c.kind] = (kinds[c.kind] ?? 0) + 1;
lines.push(`Steps driven: ${steps.length} (${Object.entries(steps.reduce((a, s) => ({ ...a, [s.step]: (a[s.step] ?? 0) + 1 }), {}))
  .map(([k, n]) => `${k} ${n}`)
  .join(', ')}).`);
const quiet = steps.filter((s) => s.sent === null).map((s) => s.step);
if (quiet.length) lines.push(`Steps after which xboard sent kestrel nothing: ${quiet.join(', ')}.`);
lines.push(`Position changes during analysis: ${changes.length} (${Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(', ')}).`);
const answered = changes.filter((c) => c.first !== null);
lines.push(`Answered by analysis of the new position: ${answered.length}; change to its first line: ${spread(answered.map((c) => c.first - c.t))}.`);
for (const kind of Object.keys(kinds)) {
  const cs = answered.filter((c) => c.kind === kind);
  lines.push(`    after ${kind}: ${spread(cs.map((c) => c.first - c.t))}`);
}
const before = changes.filter((c) => c.before.length);
lines.push(`Lines written before the analysis of the new position began, after ${before.length} changes: ` +
  `${before.reduce((n, c) => n + c.before.length, 0)}; the last of them came ${spread(before.map((c) => c.before[c.before.length - 1].t - c.t))} after the change.`);
const stale = changes.flatMap((c) => c.staleBefore ?? []);
lines.push(`    of them the analysis of the position before (depth 2 or more): ${stale.length}, after ${changes.filter((c) => c.staleBefore?.length).length} changes; ` +
  `they came ${spread(stale)} after it.`);
for (const c of before.filter((c) => c.before.length > 50))
  lines.push(`    ${c.before.length} lines after the ${c.kind} at ${c.t} (${c.fen}), for ${c.first === null ? '?' : c.first - c.t} ms`);
lines.push(`Thinking lines of the position analysed: ${changes.reduce((n, c) => n + c.fresh, 0)}.`);
lines.push(`"." sent during analysis: ${dots.length + pendingDots.length}; stat01 answers: ${dots.length}, ` +
  `${dots.filter((d) => d.ok).length} of them with the moves of the position analysed; "." to stat01: ${spread(dots.map((d) => d.latency))}.`);
for (const [what, n] of notes) lines.push(`Note: ${what}: ${n}.`);
lines.push(`Faults: ${faults.length}.`);
for (const f of faults.slice(0, 40)) lines.push(`    ${f}`);
const report = lines.join('\n') + '\n';
fs.writeFileSync(path.join(out, 'summary.txt'), report);
process.stdout.write(report);
process.exit(faults.length ? 1 : 0);
