// Makes the start positions of the long match series (openings.fen): random
// openings of a few plies from the initial position, kept when they are
// balanced and when kestrel, which is told the position through "edit",
// sees the same position as the other engine: no capture, no e.p. square,
// and castling rights that follow from the placement (edit gives a king and
// rook on their home squares the right). Balance is judged by Debian's
// stockfish at a fixed depth. Seeded, so the same call makes the same file.
// Usage: node openings.mjs COUNT [PLIES] [SEED] > openings.fen
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { Chess } from 'chess.js';

const count = Number(process.argv[2] ?? 250);
const plies = Number(process.argv[3] ?? 8);
let seed = Number(process.argv[4] ?? 22) >>> 0;
const DEPTH = 12;
const MAX_CP = 60; // centipawns from the side to move's view

// mulberry32
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

const engine = spawn('/usr/games/stockfish', [], { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: engine.stdout });
const waiting = [];
lines.on('line', (line) => {
  if (waiting.length && waiting[0].test(line)) waiting.shift().done(line);
  else if (waiting.length && waiting[0].collect) waiting[0].collect(line);
});
const send = (s) => engine.stdin.write(s + '\n');
const until = (re, collect) => new Promise((done) => waiting.push({ test: (l) => re.test(l), done, collect }));

async function evaluate(fen) {
  let score = null;
  send(`position fen ${fen}`);
  send(`go depth ${DEPTH}`);
  await until(/^bestmove/, (line) => {
    const m = / score (cp|mate) (-?\d+)/.exec(line);
    if (m) score = m[1] === 'cp' ? Number(m[2]) : 100000 * Math.sign(Number(m[2]));
  });
  return score;
}

// The castling rights that kestrel's edit mode gives this placement.
function placementRights(chess) {
  const at = (s) => chess.get(s);
  const is = (s, type, color) => at(s)?.type === type && at(s)?.color === color;
  let rights = '';
  if (is('e1', 'k', 'w')) rights += (is('h1', 'r', 'w') ? 'K' : '') + (is('a1', 'r', 'w') ? 'Q' : '');
  if (is('e8', 'k', 'b')) rights += (is('h8', 'r', 'b') ? 'k' : '') + (is('a8', 'r', 'b') ? 'q' : '');
  return rights || '-';
}

send('uci');
await until(/^uciok/);
send('setoption name Threads value 1');
send('isready');
await until(/^readyok/);

const seen = new Set();
let tried = 0;
while (seen.size < count && tried < 100 * count) {
  tried++;
  const chess = new Chess();
  let ok = true;
  for (let i = 0; i < plies && ok; i++) {
    const moves = chess.moves({ verbose: true }).filter((m) => !m.captured && !m.promotion);
    if (!moves.length) ok = false;
    else chess.move(moves[Math.floor(random() * moves.length)]);
  }
  if (!ok || chess.isGameOver() || chess.inCheck()) continue;
  const last = chess.history({ verbose: true }).pop();
  if (last.piece === 'p' && Math.abs(Number(last.to[1]) - Number(last.from[1])) === 2) continue;
  const fields = chess.fen().split(' ');
  if (fields[2] !== placementRights(chess)) continue;
  const key = fields.slice(0, 2).join(' ');
  if (seen.has(key)) continue;
  const cp = await evaluate(chess.fen());
  if (cp === null || Math.abs(cp) > MAX_CP) continue;
  seen.add(key);
  process.stdout.write(`${fields[0]} ${fields[1]} ${fields[2]} - 0 ${fields[5]}\n`);
}
send('quit');
