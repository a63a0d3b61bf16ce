// kestrel in GNOME Chess (Debian's gnome-chess 43.1), headless under Xvfb:
// kestrel is added as a CECP engine in a scratch home's
// ~/.config/gnome-chess/engines.conf and plays White against a human side,
// Black, whose moves this script makes by clicking the board with xdotool:
// random legal moves (no promotion of its own: those open a dialog). Every
// line between GNOME Chess and kestrel is logged with its time by tap.mjs,
// the engine command engines.conf names. GNOME Chess sends no clock and no
// "new" (xboard, random, the level's option, force, moves, go), so kestrel
// plays on the clock of a fresh engine, 10 seconds for the game.
// Checked: every move kestrel writes is legal (chess.js), every click move
// reaches kestrel, the game ends by the rules; reported: kestrel's think time
// per move (from GNOME Chess writing the human's move to kestrel's answer).
// Needs the packages gnome-chess xvfb xdotool x11-apps imagemagick dbus and
// nodejs npm (chess.js, installed by npm ci in tools/gui/match).
// Usage: node play.mjs KESTREL OUT [--level easy|normal|hard] [--plies N]
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

// chess.js as tools/gui/match installs it (npm ci there).
const require = createRequire(new URL('../match/package.json', import.meta.url));
const { Chess } = require('chess.js');

const here = path.dirname(fileURLToPath(import.meta.url));
const [kestrelArg, outArg, ...rest] = process.argv.slice(2);
if (!kestrelArg || !outArg) {
  console.error('usage: node play.mjs KESTREL OUT [--level easy|normal|hard] [--plies N]');
  process.exit(2);
}
const arg = (name, fallback) => (rest.includes(name) ? rest[rest.indexOf(name) + 1] : fallback);
const level = arg('--level', 'normal');
const maxPlies = Number(arg('--plies', 400));
const kestrel = path.resolve(kestrelArg);
const out = path.resolve(outArg);
const home = path.join(out, 'home');
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(path.join(home, '.config/gnome-chess'), { recursive: true });
fs.mkdirSync(path.join(home, '.config/glib-2.0/settings'), { recursive: true });
const engineLog = path.join(out, 'engine.log');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The engine as GNOME Chess starts it: tap.mjs between them.
const wrapper = path.join(home, 'kestrel');
fs.writeFileSync(wrapper, `#!/bin/sh\nexec "${process.execPath}" "${path.join(here, 'tap.mjs')}" "${engineLog}" "${kestrel}"\n`, { mode: 0o755 });
// As Debian's engines.conf lists the other CECP engines.
fs.writeFileSync(
  path.join(home, '.config/gnome-chess/engines.conf'),
  `[kestrel]\nprotocol=cecp\nbinary=${wrapper}\noption-easy-0=easy\noption-normal-0=easy\noption-hard-0=hard\n`,
);
// The new-game settings: kestrel as the opponent, the human plays Black
// (kestrel White), no clock.
fs.writeFileSync(
  path.join(home, '.config/glib-2.0/settings/keyfile'),
  `[org/gnome/Chess]\nopponent='kestrel'\nplay-as='black'\ndifficulty='${level}'\nshow-move-hints=false\nduration=0\n`,
);

const display = `:${90 + (process.pid % 100)}`;
const env = { ...process.env, HOME: home, DISPLAY: display, GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: path.join(home, '.config'), NO_AT_BRIDGE: '1' };
const started = [];
const start = (cmd, args, log) => {
  const p = spawn(cmd, args, { env, stdio: ['ignore', fs.openSync(path.join(out, log), 'w'), 'inherit'] });
  started.push(p);
  return p;
};
const stopAll = () => {
  for (const p of started.reverse()) if (p.exitCode === null) p.kill('SIGTERM');
};
process.on('exit', stopAll);

const xdotool = (...a) => execFileSync('xdotool', a, { env }).toString().trim();
const shot = (name) => execFileSync('sh', ['-c', `xwd -root -silent -display ${display} | convert xwd:- "${path.join(out, name)}"`], { env });

// The log tap.mjs writes: "TIME > line" to kestrel, "TIME < line" from it.
function readLog() {
  if (!fs.existsSync(engineLog)) return [];
  return fs
    .readFileSync(engineLog, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((l) => {
      const m = /^(\d+) ([<>]) ?(.*)$/.exec(l);
      return m ? { t: Number(m[1]), dir: m[2], text: m[3] } : null;
    })
    .filter(Boolean);
}
async function waitFor(test, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const lines = readLog();
    const hit = test(lines);
    if (hit) return hit;
    await sleep(50);
  }
  return null;
}

// The board's squares on the screen, from the window's geometry: GNOME
// Chess draws a square board centred in the area above its move bar, with
// Black at the bottom when the human plays Black.
function squareCentre(square, geometry) {
  const { x, y, size } = geometry;
  const file = 'abcdefgh'.indexOf(square[0]);
  const rank = Number(square[1]) - 1;
  const cell = size / 8;
  return [Math.round(x + (7 - file + 0.5) * cell), Math.round(y + (rank + 0.5) * cell)];
}

async function main() {
  start('Xvfb', [display, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], 'xvfb.log');
  await sleep(1000);
  start('dbus-run-session', ['/usr/games/gnome-chess'], 'gnome-chess.log');
  let window = null;
  for (let i = 0; i < 100 && !window; i++) {
    await sleep(200);
    try {
      window = xdotool('search', '--onlyvisible', '--class', 'gnome-chess').split('\n')[0];
    } catch {
      window = null;
    }
  }
  if (!window) throw new Error('no GNOME Chess window');
  xdotool('windowmove', window, '0', '0');
  xdotool('windowsize', window, '700', '550');
  await sleep(1500);
  // Found on a screenshot of this window at 700 x 550: the board's 8 x 8
  // squares span 384 pixels from (158, 82).
  const geometry = { x: 158, y: 82, size: 384 };
  const chess = new Chess();
  const thinks = [];
  const faults = [];
  const seenMoves = () => readLog().filter((e) => e.dir === '<' && /^move /.test(e.text));
  let plies = 0;
  let shotTaken = false;
  while (!chess.isGameOver() && plies < maxPlies) {
    // kestrel's move: the next "move" line.
    const want = chess.history().length / 2 + 1;
    const got = await waitFor((lines) => {
      const moves = lines.filter((e) => e.dir === '<' && /^move /.test(e.text));
      return moves.length >= want ? moves[want - 1] : null;
    }, 60000);
    if (!got) {
      faults.push(`no move from kestrel at ply ${chess.history().length + 1}`);
      break;
    }
    const word = got.text.slice(5).trim();
    let mv;
    try {
      mv = chess.move({ from: word.slice(0, 2), to: word.slice(2, 4), promotion: word.length > 4 ? word[4] : /[18]$/.test(word.slice(2, 4)) && chess.get(word.slice(0, 2))?.type === 'p' ? 'q' : undefined });
    } catch {
      faults.push(`illegal move ${word} in ${chess.fen()}`);
      break;
    }
    // Its think time: from the last line GNOME Chess wrote before the move.
    const lines = readLog();
    const at = lines.indexOf(lines.find((e) => e.t === got.t && e.text === got.text));
    const before = lines.slice(0, at).reverse().find((e) => e.dir === '>');
    thinks.push({ ply: chess.history().length, move: mv.san, ms: got.t - before.t, after: before.text });
    plies++;
    if (chess.isGameOver()) break;
    // The human's move: random, legal, no promotion.
    await sleep(700); // the animation of kestrel's move
    const choices = chess.moves({ verbose: true }).filter((m) => !m.promotion);
    if (!choices.length) break;
    const human = choices[Math.floor(Math.random() * choices.length)];
    const sent = human.from + human.to;
    const count = (l) => l.filter((e) => e.dir === '>' && e.text === sent).length;
    const already = count(readLog());
    let reached = null;
    for (let attempt = 0; attempt < 3 && !reached; attempt++) {
      for (const s of [human.from, human.to]) {
        const [x, y] = squareCentre(s, geometry);
        xdotool('mousemove', '--window', window, String(x), String(y), 'click', '1');
        await sleep(250);
      }
      reached = await waitFor((l) => (count(l) > already ? true : null), 3000);
    }
    if (!reached) {
      faults.push(`the click move ${sent} did not reach kestrel`);
      shot('no-move.png');
      break;
    }
    chess.move(human);
    plies++;
    if (!shotTaken && plies >= 30) {
      shot('middle.png');
      shotTaken = true;
    }
  }
  await sleep(1500);
  shot('final.png');
  const ms = thinks.map((t) => t.ms).sort((a, b) => a - b);
  const q = (p) => ms[Math.min(ms.length - 1, Math.floor(p * ms.length))];
  const ending = chess.isCheckmate() ? `mate, ${chess.turn() === 'w' ? 'Black' : 'White'} wins` : chess.isStalemate() ? 'stalemate' : chess.isDraw() ? 'draw' : `stopped after ${plies} plies`;
  const sentToKestrel = readLog().filter((e) => e.dir === '>').map((e) => e.text);
  const report = [
    `GNOME Chess ${execFileSync('dpkg-query', ['-W', '-f', '${Version}', 'gnome-chess']).toString()}, level ${level}`,
    `game: ${chess.history().length} plies, ${ending}`,
    `kestrel's moves: ${thinks.length}; think time (GNOME Chess's last line to kestrel's move): min ${ms[0]} ms, median ${q(0.5)}, p90 ${q(0.9)}, max ${ms[ms.length - 1]}; ${ms.filter((m) => m <= 8).length} moves of 8 ms or less`,
    `GNOME Chess sent kestrel: ${[...new Set(sentToKestrel.filter((t) => !/^[a-h][1-8][a-h][1-8]/.test(t)))].join(', ')}`,
    `kestrel wrote: ${[...new Set(readLog().filter((e) => e.dir === '<' && !/^move /.test(e.text)).map((e) => e.text || '(empty line)'))].join(', ')}`,
    `PGN: ${chess.pgn()}`,
    faults.length ? faults.map((f) => `FAULT ${f}`).join('\n') : 'no fault',
  ].join('\n');
  fs.writeFileSync(path.join(out, 'thinks.json'), JSON.stringify(thinks, null, 1));
  fs.writeFileSync(path.join(out, 'report.txt'), report + '\n');
  console.log(report);
  stopAll();
  process.exit(faults.length ? 1 : 0);
}

main().catch((err) => {
  console.error(err);
  stopAll();
  process.exit(1);
});
