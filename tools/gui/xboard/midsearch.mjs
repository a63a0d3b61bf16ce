// For a run of tools/gui/xboard/midsearch.sh (matches of several games in one
// xboard, kestrel pondering): what each kestrel was doing when xboard ended a
// game, and what it wrote after that, from each match's debug.txt:
//  - searching its own move (xboard had sent it "go" or the opponent's move,
//    and no move had come back), pondering (its "Hint:" line after its own
//    move, and nothing since from the opponent), just moved (xboard ended the
//    game on kestrel's move, before its ponder search showed), had written
//    its own result line or resignation, or waiting;
//  - from xboard's "result" to kestrel's "pong" (xboard sends "result",
//    "force" and "ping" at a game's end);
//  - every "move" it wrote after the "result": one written before it read
//    the "result" is on its way (xboard ignores it); one written after the
//    "pong", or one in the next game before xboard asked for a move there, is
//    a stale move: a fault.
// Usage: node midsearch.mjs RUN_DIR   (exit status 1 on a fault)
import fs from 'node:fs';
import path from 'node:path';

const runDir = process.argv[2];
const LINE = /^(\d+) ([<>])(first|second) ?: ?(.*)$/;
const MOVE = /^(?:usermove )?[a-h][1-8][a-h][1-8][qrbn]?$/;

const rank = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(Math.round(p * s.length * 1e9) / 1e9) - 1))];
};
const spread = (v) => (v.length ? `n ${v.length}: p50 ${rank(v, 0.5)}, p90 ${rank(v, 0.9)}, p99 ${rank(v, 0.99)}, max ${Math.max(...v)} ms` : 'none');

const ends = [];
const faults = [];
let inFlight = 0;
for (const name of fs.readdirSync(runDir).sort()) {
  const dir = path.join(runDir, name);
  const metaFile = path.join(dir, 'meta.json');
  if (!fs.existsSync(metaFile)) continue;
  const meta = JSON.parse(fs.readFileSync(metaFile, 'utf8'));
  const seats = meta.opponent === 'kestrel' ? ['first', 'second'] : [meta.kestrelSeat];
  const state = Object.fromEntries(seats.map((s) => [s, { searching: false, pondering: false, ended: null, asked: true }]));
  let game = 1;
  let t = 0;
  for (const raw of fs.readFileSync(path.join(dir, 'debug.txt'), 'utf8').split('\n')) {
    const m = LINE.exec(raw);
    if (!m) {
      const end = /^GameEnds\((\d+), ([^(][^\n]*?), \d+\)$/.exec(raw);
      if (end) {
        for (const seat of seats) {
          const s = state[seat];
          if (s.ended) continue;
          const doing = s.searching
            ? 'own search'
            : s.pondering
              ? 'pondering'
              : t - (s.claimed ?? -1e9) <= 5
                ? 'its result line'
                : t - (s.moved ?? -1e9) <= 5
                  ? 'just moved'
                  : 'waiting';
          s.ended = { match: name, game, seat, reason: end[2], t, doing };
          ends.push(s.ended);
        }
      }
      continue;
    }
    t = Number(m[1]);
    const [seat, text] = [m[3], m[4].trim()];
    const s = state[seat];
    if (!s) continue;
    if (m[2] === '>') {
      if (/^new\b/.test(text)) {
        if (s.ended) game++;
        Object.assign(s, { searching: false, pondering: false, ended: null, asked: false, result: null, claimed: null, moved: null });
      } else if (text.startsWith('result')) {
        if (s.ended && s.ended.result === undefined) s.ended.result = t;
        s.result = t;
      } else if (text === 'go' || MOVE.test(text)) {
        // A move sent to a kestrel that plays the other side starts its search.
        if (!s.ended) {
          s.searching = true;
          s.pondering = false;
          s.asked = true;
        }
      } else if (text === 'force') {
        s.searching = false;
        s.pondering = false;
      } else if (/^ping /.test(text) && s.ended && s.ended.ping === undefined) {
        s.ended.ping = { n: text.split(' ')[1], t };
      }
      continue;
    }
    if (text.startsWith('move ')) {
      if (s.ended && s.ended.pong === undefined) {
        inFlight++;
        s.ended.inFlight = (s.ended.inFlight ?? 0) + 1;
      } else if (s.ended) {
        faults.push(`${name} game ${game} ${seat}: "${text}" at ${t}, after the game had ended and the pong came`);
      } else if (!s.asked || !s.searching) {
        faults.push(`${name} game ${game} ${seat}: "${text}" at ${t}, no move asked for`);
      }
      s.searching = false;
      s.moved = t;
    } else if (/^(1-0|0-1|1\/2-1\/2) \{/.test(text) || text === 'resign') {
      if (!s.ended) {
        s.searching = false;
        s.pondering = false;
        s.claimed = t;
      }
    } else if (text.startsWith('Hint:')) {
      if (!s.ended) s.pondering = true;
    } else if (/^pong /.test(text) && s.ended && s.ended.ping && text.split(' ')[1] === s.ended.ping.n) {
      s.ended.pong = t;
    }
  }
}

const lines = [];
lines.push(`Game ends seen by a kestrel: ${ends.length} (${[...new Set(ends.map((e) => `${e.match}#${e.game}`))].length} games).`);
for (const doing of ['own search', 'pondering', 'just moved', 'its result line', 'waiting']) {
  const es = ends.filter((e) => e.doing === doing);
  const withPong = es.filter((e) => e.pong !== undefined && e.result !== undefined);
  lines.push(`  ${doing}: ${es.length}; "result" to "pong": ${spread(withPong.map((e) => e.pong - e.result))}`);
  const reasons = {};
  for (const e of es) reasons[e.reason] = (reasons[e.reason] ?? 0) + 1;
  if (es.length) lines.push(`      endings: ${Object.entries(reasons).map(([k, n]) => `${k} ${n}`).join('; ')}`);
}
const noPong = ends.filter((e) => e.result !== undefined && e.pong === undefined);
for (const e of noPong) faults.push(`${e.match} game ${e.game} ${e.seat}: no pong after the game's end`);
lines.push(`Moves kestrel had on their way at a game's end (written before it read "result"): ${inFlight}.`);
lines.push(`Faults (stale moves, missing pongs): ${faults.length}.`);
for (const f of faults) lines.push(`    ${f}`);
const report = lines.join('\n') + '\n';
fs.writeFileSync(path.join(runDir, 'midsearch.txt'), report);
process.stdout.write(report);
process.exit(faults.length ? 1 : 0);
