// Pondering figures of a match run (run.sh --ponder): per series (control
// and opponent) the score of the pondering kestrel with its Elo and 95 %
// interval, and how often its guess was the reply. With post on, a
// pondering kestrel names its guess in a "Hint: MOVE" line after its move;
// the guess is a hit when the next move xboard sends it is that move.
// Counted from xboard's debug log; the results from the saved PGN, whose
// White and Black tags name the seats. Faults are check.mjs's (its
// summary.txt, which it writes first).
// Usage: node ponder.mjs RUN_DIR   (writes RUN_DIR/ponder.txt)
import fs from 'node:fs';
import path from 'node:path';

const runDir = process.argv[2];
if (!runDir) {
  console.error('usage: node ponder.mjs RUN_DIR');
  process.exit(2);
}

const MOVE = /^(?:usermove )?([a-h][1-8][a-h][1-8][qrbn]?)$/;
// Lines after which no reply to the guess comes in this game.
const ENDS_GAME = /^(new|result|force|setboard|edit|undo|remove|quit)\b/;

// Elo from the score fraction, its 95 % interval from the standard error
// of the per-game score (as check.mjs and match tools report it).
function elo(w, d, l) {
  const n = w + d + l;
  if (!n) return { text: '-' };
  const p = (w + d / 2) / n;
  const variance = (w * (1 - p) ** 2 + d * (0.5 - p) ** 2 + l * p ** 2) / n;
  const se = Math.sqrt(variance / n);
  const e = (x) => (x <= 0 ? -Infinity : x >= 1 ? Infinity : -400 * Math.log10(1 / x - 1));
  const f = (x) => (x === Infinity ? '+inf' : x === -Infinity ? '-inf' : `${x >= 0 ? '+' : ''}${Math.round(x)}`);
  return { text: `${f(e(p))} [${f(e(p - 1.96 * se))}, ${f(e(p + 1.96 * se))}]`, score: p };
}

// Wilson's 95 % interval of a proportion, in per cent.
function wilson(k, n) {
  if (!n) return '-';
  const z = 1.96;
  const p = k / n;
  const centre = (p + (z * z) / (2 * n)) / (1 + (z * z) / n);
  const half = (z * Math.sqrt((p * (1 - p)) / n + (z * z) / (4 * n * n))) / (1 + (z * z) / n);
  return `${(100 * p).toFixed(1)} % [${(100 * (centre - half)).toFixed(1)}, ${(100 * (centre + half)).toFixed(1)}]`;
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
}

// xboard's log: "T >seat: text" sent, "T <seat: text" received, and its own
// "New game (N)" line at the start of each game of a match.
function readLog(file) {
  const events = [];
  let game = 1;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^(\d+) ([<>])(first|second) ?: ?(.*)$/.exec(line);
    if (m) events.push({ t: Number(m[1]), dir: m[2], seat: m[3], text: m[4].trim(), game });
    const g = /^New game \((\d+)\)/.exec(line);
    if (g) game = Number(g[1]);
  }
  return events;
}

function splitPgn(file) {
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, 'utf8')
    .split(/(?=^\[Event )/m)
    .filter((p) => p.trim())
    .map((text) => ({
      round: Number(/\[Round "(\d+)"\]/.exec(text)?.[1]),
      white: /\[White "([^"]*)"\]/.exec(text)?.[1],
      black: /\[Black "([^"]*)"\]/.exec(text)?.[1],
      result: /\[Result "([^"]*)"\]/.exec(text)?.[1],
    }));
}

// Per pondering seat: its moves, its guesses and what came of them, and its
// think times (from the move or "go" sent to it to its move) after a hit,
// after a miss and with no guess before.
// A guess as coordinates: kestrel writes them so; phalanx writes its Hint
// lines as "Nb1-c3", "e4xd5", "O-O" (castling is the king's move of the
// side whose move it guesses: white is the colour of the pondering engine's
// opponent when `opponentWhite` says so).
function coordinates(hint, opponentWhite) {
  const castle = { 'O-O': 'g', 'O-O-O': 'c' }[hint.replace(/[+#]$/, '')];
  if (castle) return `e${opponentWhite ? 1 : 8}${castle}${opponentWhite ? 1 : 8}`;
  const m = /^[KQRBN]?([a-h][1-8])[-x]?([a-h][1-8])=?([QRBNqrbn])?/.exec(hint);
  return m ? `${m[1]}${m[2]}${(m[3] ?? '').toLowerCase()}` : hint.toLowerCase();
}

function followSeat(events, seat, opponentWhite = () => true) {
  const s = { moves: 0, hints: 0, hits: 0, misses: 0, cut: 0, afterHit: [], afterMiss: [], unguessed: [] };
  let hint = null;
  let turn = null; // [time, 'hit' | 'miss' | 'none'] of the turn under way
  let game = 0;
  for (const e of events) {
    if (e.seat !== seat) continue;
    if (e.game !== game) {
      if (hint) s.cut++;
      hint = null;
      turn = null;
      game = e.game;
    }
    let m;
    if (e.dir === '<') {
      if ((m = /^Hint: (\S+)/.exec(e.text))) {
        hint = coordinates(m[1], opponentWhite(e.game));
        s.hints++;
      } else if (/^move \S+/.test(e.text)) {
        s.moves++;
        if (turn) ({ hit: s.afterHit, miss: s.afterMiss, none: s.unguessed })[turn[1]].push(e.t - turn[0]);
        turn = null;
      }
    } else if ((m = MOVE.exec(e.text))) {
      if (hint) {
        const hit = m[1] === hint || m[1] === hint.replace(/q$/, '');
        if (hit) s.hits++;
        else s.misses++;
        turn = [e.t, hit ? 'hit' : 'miss'];
      } else turn = [e.t, 'none'];
      hint = null;
    } else if (e.text === 'go') turn = [e.t, 'none'];
    else if (ENDS_GAME.test(e.text)) {
      if (hint) s.cut++;
      hint = null;
      turn = null;
    }
  }
  if (hint) s.cut++;
  return s;
}

// The other kestrel's think times, against which the pondering one's are
// compared (kestrel against itself only).
function thinkTimes(events, seat) {
  const times = [];
  let turn = null;
  for (const e of events) {
    if (e.seat !== seat) continue;
    if (e.dir === '>' && (MOVE.test(e.text) || e.text === 'go')) turn = e.t;
    else if (e.dir === '>' && ENDS_GAME.test(e.text)) turn = null;
    else if (e.dir === '<' && /^move \S+/.test(e.text) && turn !== null) {
      times.push(e.t - turn);
      turn = null;
    }
  }
  return times;
}

// check.mjs's faults and losses on time per game, by its label "DIR#N".
function checkerVerdicts() {
  const file = path.join(runDir, 'summary.txt');
  const verdicts = new Map();
  if (!fs.existsSync(file)) return null;
  let current = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^(\S+#\d+|\d{3}-\S+)\s+(\S+)\s+(.+?)\s+plies /.exec(line);
    if (m) {
      current = { ending: m[3], faults: 0 };
      verdicts.set(m[1], current);
    } else if (current && /^\s+FAULT /.test(line)) current.faults++;
    else if (!/^\s/.test(line)) current = null;
  }
  return verdicts;
}

const checked = checkerVerdicts();
const series = new Map();
for (const name of fs.readdirSync(runDir).sort()) {
  const dir = path.join(runDir, name);
  const metaFile = path.join(dir, 'meta.json');
  if (!fs.existsSync(metaFile)) continue;
  const meta = JSON.parse(fs.readFileSync(metaFile, 'utf8'));
  if (!meta.ponder || meta.ponder === 'off') continue;
  const self = meta.opponent === 'kestrel';
  // The pondering kestrel's seat, and the name xboard gives it in the PGN.
  const seat = self ? meta.ponder : meta.kestrelSeat;
  const player = self ? `kestrel-${seat}` : 'kestrel';
  const key = `${meta.control}|${self ? 'kestrel not pondering' : `${meta.opponent}, pondering`}`;
  if (!series.has(key)) series.set(key, { games: [], seats: [], others: [], opponents: [], loads: [], matches: 0, control: meta.xboardControl });
  const entry = series.get(key);
  entry.matches++;
  const logFile = path.join(dir, 'debug.txt');
  const events = fs.existsSync(logFile) ? readLog(logFile) : [];
  entry.seats.push(followSeat(events, seat));
  // phalanx ponders too against kestrel: its guesses of kestrel's moves.
  if (!self) {
    const other = seat === 'first' ? 'second' : 'first';
    entry.opponents.push(followSeat(events, other, (g) => meta.games[g - 1]?.kestrelColour === 'w'));
  }
  for (const file of ['load-start', 'load-end']) {
    const f = path.join(dir, file);
    if (fs.existsSync(f)) entry.loads.push(Number(fs.readFileSync(f, 'utf8').split(' ')[0]));
  }
  if (self) entry.others.push(thinkTimes(events, seat === 'first' ? 'second' : 'first'));
  for (const g of splitPgn(path.join(dir, 'game.pgn'))) {
    const white = g.white === player;
    const score = g.result === '1/2-1/2' ? 'D' : g.result === (white ? '1-0' : '0-1') ? 'W' : g.result === (white ? '0-1' : '1-0') ? 'L' : '?';
    const verdict = checked?.get(meta.games.length > 1 ? `${name}#${g.round}` : name);
    entry.games.push({ score, white, verdict });
  }
}

const lines = [];
const out = (s = '') => lines.push(s);
out(`Pondering in ${path.basename(path.resolve(runDir))}: the pondering kestrel's score (W-D-L), its Elo with the 95 % interval,`);
out('and its guesses: a Hint line after its move, a hit when the next move it was sent was that move');
out('(hit rate with the 95 % Wilson interval; "cut": the game ended before a reply). Think times in ms, medians,');
out("from the move sent to the kestrel to its move, as xboard's log has them.");
out();
const rows = [];
for (const [key, e] of [...series.entries()].sort()) {
  const [control, against] = key.split('|');
  const count = (x) => e.games.filter((g) => g.score === x).length;
  const [w, d, l] = ['W', 'D', 'L'].map(count);
  const rating = elo(w, d, l);
  const sum = (f) => e.seats.reduce((n, s) => n + f(s), 0);
  const [hits, misses, hints, moves, cut] = [sum((s) => s.hits), sum((s) => s.misses), sum((s) => s.hints), sum((s) => s.moves), sum((s) => s.cut)];
  const faults = checked ? e.games.reduce((n, g) => n + (g.verdict?.faults ?? 0), 0) : '?';
  const timeLosses = checked ? e.games.filter((g) => /kestrel lost on time/.test(g.verdict?.ending ?? '')).length : '?';
  const opponentTimeLosses = checked ? e.games.filter((g) => /opponent lost on time/.test(g.verdict?.ending ?? '')).length : '?';
  const pooled = (f) => e.seats.flatMap(f);
  rows.push({ control, against, games: e.games.length, wdl: `${w}-${d}-${l}`, score: rating.score, elo: rating.text, hit: wilson(hits, hits + misses), faults, timeLosses });
  out(`${control} (xboard ${e.control}) against ${against}: ${e.games.length} games in ${e.matches} matches`);
  out(`  pondering kestrel: ${w}-${d}-${l}, score ${(100 * (rating.score ?? NaN)).toFixed(1)} %, Elo ${rating.text}; ` +
      `as White ${e.games.filter((g) => g.white && g.score === 'W').length}-${e.games.filter((g) => g.white && g.score === 'D').length}-${e.games.filter((g) => g.white && g.score === 'L').length}` +
      `${e.games.some((g) => g.score === '?') ? `; no result: ${count('?')}` : ''}`);
  out(`  guesses: ${hints} Hint lines after ${moves} moves; ${hits} hits, ${misses} misses, ${cut} cut; hit rate ${wilson(hits, hits + misses)}`);
  out(`  think: after a hit ${median(pooled((s) => s.afterHit))} (${pooled((s) => s.afterHit).length} moves), after a miss ${median(pooled((s) => s.afterMiss))} ` +
      `(${pooled((s) => s.afterMiss).length}), no guess ${median(pooled((s) => s.unguessed))} (${pooled((s) => s.unguessed).length})` +
      (e.others.length ? `; the kestrel not pondering ${median(e.others.flat())} (${e.others.flat().length} moves)` : ''));
  if (e.opponents.length) {
    const osum = (f) => e.opponents.reduce((n, s) => n + f(s), 0);
    const [oh, om] = [osum((s) => s.hits), osum((s) => s.misses)];
    out(`  ${against.split(',')[0]}'s guesses of kestrel's moves: ${osum((s) => s.hints)} Hint lines after ${osum((s) => s.moves)} moves; ${oh} hits, ${om} misses; hit rate ${wilson(oh, oh + om)}`);
  }
  const loads = [...e.loads].sort((a, b) => a - b);
  if (loads.length) out(`  load average (1 min) at the matches' starts and ends: median ${median(loads)}, from ${loads[0]} to ${loads[loads.length - 1]}`);
  out(`  checker: ${faults} faults, ${timeLosses} losses on time by kestrel, ${opponentTimeLosses} by the opponent`);
  out();
}
out('| control | against | games | W-D-L | Elo [95 %] | hit rate [95 %] | faults | kestrel lost on time |');
out('|---|---|---|---|---|---|---|---|');
for (const r of rows) out(`| ${r.control} | ${r.against} | ${r.games} | ${r.wdl} | ${r.elo} | ${r.hit} | ${r.faults} | ${r.timeLosses} |`);
const report = lines.join('\n') + '\n';
fs.writeFileSync(path.join(runDir, 'ponder.txt'), report);
process.stdout.write(report);
process.exit(series.size && (!checked || rows.every((r) => r.faults === 0)) ? 0 : 1);
