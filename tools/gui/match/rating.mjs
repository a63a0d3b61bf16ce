// kestrel's score and rating from the games of one or more match runs: per
// opponent the W-D-L, the Elo difference with its 95 % interval and, where
// the opponent's rating is given, kestrel's rating on that scale; for
// stockfish at several UCI_Elo levels (opponents named stockfish-ELO) also
// one rating from all its games together (maximum likelihood). --player
// NAME scores another player of the games instead of kestrel: kestrel-first
// for the first seat of kestrel against itself (run.sh --cores).
// Usage: node rating.mjs [--anchor NAME=ELO ...] [--player NAME] RUN_DIR...
import fs from 'node:fs';
import path from 'node:path';

const anchors = new Map();
const dirs = [];
let player = 'kestrel';
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--anchor') {
    const [name, elo] = args[++i].split('=');
    anchors.set(name, Number(elo));
  } else if (args[i] === '--player') {
    player = args[++i];
  } else dirs.push(args[i]);
}
if (!dirs.length) {
  console.error('usage: node rating.mjs [--anchor NAME=ELO ...] [--player NAME] RUN_DIR...');
  process.exit(2);
}

// Every game of every match folder: the opponent and kestrel's score.
const games = [];
for (const run of dirs) {
  for (const d of fs.readdirSync(run).sort()) {
    const file = path.join(run, d, 'game.pgn');
    if (!fs.existsSync(file)) continue;
    for (const text of fs.readFileSync(file, 'utf8').split(/\n(?=\[Event )/)) {
      const tag = (t) => new RegExp(`\\[${t} "([^"]*)"\\]`).exec(text)?.[1];
      const white = tag('White');
      const black = tag('Black');
      const result = tag('Result');
      if (!white || !black || !['1-0', '0-1', '1/2-1/2'].includes(result)) continue;
      const kestrelWhite = white === player;
      if (!kestrelWhite && black !== player) continue;
      const opponent = kestrelWhite ? black : white;
      const score = result === '1/2-1/2' ? 0.5 : (result === '1-0') === kestrelWhite ? 1 : 0;
      games.push({ opponent, score });
    }
  }
}

const elo = (p) => (p <= 0 ? -Infinity : p >= 1 ? Infinity : -400 * Math.log10(1 / p - 1));
const f = (x) => (x === Infinity ? '+inf' : x === -Infinity ? '-inf' : `${x >= 0 ? '+' : ''}${Math.round(x)}`);
const r = (x) => (Number.isFinite(x) ? String(Math.round(x)) : f(x));

// The score fraction's 95 % interval from the standard error of the
// per-game score, turned into Elo, as the match runner's summary gives it.
function difference(scores) {
  const n = scores.length;
  const p = scores.reduce((a, b) => a + b, 0) / n;
  const variance = scores.reduce((a, s) => a + (s - p) ** 2, 0) / n;
  const se = Math.sqrt(variance / n);
  return { n, p, d: elo(p), low: elo(p - 1.96 * se), high: elo(p + 1.96 * se) };
}

const byOpponent = new Map();
for (const g of games) {
  if (!byOpponent.has(g.opponent)) byOpponent.set(g.opponent, []);
  byOpponent.get(g.opponent).push(g.score);
}
const levelOf = (name) => (/^stockfish-(\d+)$/.exec(name) ? Number(RegExp.$1) : undefined);
const ratingOf = (name) => anchors.get(name) ?? levelOf(name);

console.log('opponent        games  W-D-L        score   Elo difference [95%]     opponent rating  kestrel [95%]');
for (const [opponent, scores] of [...byOpponent.entries()].sort()) {
  const w = scores.filter((s) => s === 1).length;
  const d = scores.filter((s) => s === 0.5).length;
  const l = scores.filter((s) => s === 0).length;
  const e = difference(scores);
  const a = ratingOf(opponent);
  const rating = a === undefined ? '' : `${r(a + e.d)} [${r(a + e.low)}, ${r(a + e.high)}]`;
  console.log(
    `${opponent.padEnd(15)} ${String(e.n).padEnd(6)} ${`${w}-${d}-${l}`.padEnd(12)} ${(100 * e.p).toFixed(1).padStart(5)} %  ` +
      `${`${f(e.d)} [${f(e.low)}, ${f(e.high)}]`.padEnd(24)} ${String(a ?? '-').padEnd(16)} ${rating}`,
  );
}

// One rating against all stockfish levels: the R that makes the expected
// scores 1 / (1 + 10^((level - R) / 400)) fit the games best; its interval
// from the spread of the games' scores around them (robust to draws).
const levelled = games.filter((g) => levelOf(g.opponent) !== undefined);
const total = levelled.reduce((a, g) => a + g.score, 0);
if (new Set(levelled.map((g) => g.opponent)).size > 1 && total > 0 && total < levelled.length) {
  const c = Math.log(10) / 400;
  let R = levelled.reduce((a, g) => a + levelOf(g.opponent), 0) / levelled.length;
  let info = 1;
  let spread = 0;
  for (let i = 0; i < 100; i++) {
    let u = 0;
    info = 0;
    spread = 0;
    for (const g of levelled) {
      const e = 1 / (1 + 10 ** ((levelOf(g.opponent) - R) / 400));
      u += c * (g.score - e);
      info += c * c * e * (1 - e);
      spread += c * c * (g.score - e) ** 2;
    }
    const step = u / info;
    R += Math.max(-200, Math.min(200, step));
    if (Math.abs(step) < 0.01) break;
  }
  const se = Math.sqrt(spread) / info;
  console.log(
    `\nstockfish levels together: ${levelled.length} games, kestrel ${Math.round(R)} [${Math.round(R - 1.96 * se)}, ${Math.round(R + 1.96 * se)}] on the UCI_Elo scale`,
  );
}
