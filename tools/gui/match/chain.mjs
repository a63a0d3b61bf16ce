// The strength levels' ratings from an anchor series and a chain of links
// (levels.sh's folders): the anchor is a level against stockfish at one
// UCI_Elo, which rates it on stockfish's scale; each link is a level (the
// kestrel of the series, rated already) against the next one down (its
// kestrel-base), which it rates in turn. Per series: W-D-L, score, the Elo
// difference with its 95 % interval (the per-game scores' standard error,
// as rating.mjs gives it); per level: its rating, whose interval adds up
// the variances of the series it hangs from (each difference's standard
// error through the slope of the Elo curve at the score).
// Usage: node chain.mjs ANCHOR_DIR [LINK_DIR...]
import fs from 'node:fs';
import path from 'node:path';

const dirs = process.argv.slice(2);
if (!dirs.length) {
  console.error('usage: node chain.mjs ANCHOR_DIR [LINK_DIR...]');
  process.exit(2);
}

// kestrel's scores in a folder's games, and its opponent's name.
function series(dir) {
  const scores = [];
  let opponent = '';
  for (const d of fs.readdirSync(dir).sort()) {
    const file = path.join(dir, d, 'game.pgn');
    if (!fs.existsSync(file)) continue;
    for (const text of fs.readFileSync(file, 'utf8').split(/(?=\[Event )/)) {
      const tag = (t) => new RegExp(`\\[${t} "([^"]*)"\\]`).exec(text)?.[1];
      const [white, black, result] = [tag('White'), tag('Black'), tag('Result')];
      if (!['1-0', '0-1', '1/2-1/2'].includes(result)) continue;
      if (white !== 'kestrel' && black !== 'kestrel') continue;
      opponent = white === 'kestrel' ? black : white;
      scores.push(result === '1/2-1/2' ? 0.5 : (result === '1-0') === (white === 'kestrel') ? 1 : 0);
    }
  }
  const engine = JSON.parse(fs.readFileSync(path.join(dir, 'engine.json'), 'utf8'));
  return { scores, opponent, level: path.basename(engine.path), base: path.basename(engine.base || '') };
}

const elo = (p) => (p <= 0 ? -Infinity : p >= 1 ? Infinity : -400 * Math.log10(1 / p - 1));
const sign = (x) => (x === Infinity ? '+inf' : x === -Infinity ? '-inf' : `${x >= 0 ? '+' : '−'}${Math.abs(Math.round(x))}`);

function difference(scores) {
  const n = scores.length;
  const p = scores.reduce((a, b) => a + b, 0) / n;
  const se = Math.sqrt(scores.reduce((a, s) => a + (s - p) ** 2, 0) / n / n);
  const w = scores.filter((s) => s === 1).length;
  const l = scores.filter((s) => s === 0).length;
  // The Elo difference's standard error: dElo/dp = 400 / (ln 10 p (1 - p)).
  const seElo = (400 / Math.log(10)) * (se / (p * (1 - p)));
  return { n, p, wdl: `${w}-${n - w - l}-${l}`, d: elo(p), low: elo(p - 1.96 * se), high: elo(p + 1.96 * se), seElo };
}

console.log('level (kestrel)  opponent         games  W-D-L      score    Elo difference [95 %]  level rating [95 %]');
let rating = 0;
let variance = 0;
dirs.forEach((dir, i) => {
  const s = series(dir);
  const e = difference(s.scores);
  let name = s.level;
  let opponent = s.opponent;
  if (i === 0) {
    const anchor = Number(/(\d+)$/.exec(s.opponent)?.[1]);
    rating = anchor + e.d;
    variance = e.seElo ** 2;
  } else {
    // The link rates its base: the kestrel above minus the difference.
    name = s.base;
    opponent = `${s.level}`;
    rating -= e.d;
    variance += e.seElo ** 2;
  }
  const half = 1.96 * Math.sqrt(variance);
  console.log(
    `${name.padEnd(16)} ${opponent.padEnd(16)} ${String(e.n).padEnd(6)} ${e.wdl.padEnd(10)} ${(100 * e.p).toFixed(1).padStart(5)} %  ` +
      `${`${sign(i === 0 ? e.d : -e.d)} [${sign(i === 0 ? e.low : -e.high)}, ${sign(i === 0 ? e.high : -e.low)}]`.padEnd(22)} ` +
      `${Math.round(rating)} [${Math.round(rating - half)}, ${Math.round(rating + half)}]`,
  );
});
