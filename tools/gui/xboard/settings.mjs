// kestrel in xboard 4.9.1 (headless, its own Xvfb screen): the table size
// xboard gives it, its Engine Settings dialog, and the thinking lines of a
// short game, all from xboard's debug log.
//   - For each hash size H of --hash: xboard with -defaultHashSize H sends
//     "memory N" (H plus its default 4 MB of endgame-table cache) to an
//     engine that announces memory=1; kestrel's resident memory (VmRSS of
//     /proc/PID/status) is read once the command has been answered.
//   - With the first size: a game of --moves moves in which the user (this
//     script, random legal moves typed on the board with xdotool) plays
//     White and kestrel Black with thinking shown (-showThinking true, so
//     xboard sends "post"), then Mode > Edit Game and --moves more plies typed
//     for both sides (xboard sends them in force mode); then Engine > Engine
//     #1 Settings, its picture (settings.png), and its Clear Hash button
//     pressed. Checked: after each move typed for the opponent, kestrel's
//     lines up to its move are one search (depths from 0 up, once); after a
//     move typed in Edit Game, no thinking line; the dialog makes xboard send
//     "option Clear Hash".
// Needs the packages xboard xvfb xdotool x11-apps imagemagick, and chess.js
// as tools/gui/match installs it (npm ci there).
// Usage: node settings.mjs KESTREL OUT [--hash 16,64,400] [--moves 8]
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../match/package.json', import.meta.url));
const { Chess } = require('chess.js');

const [kestrelArg, outArg, ...rest] = process.argv.slice(2);
if (!kestrelArg || !outArg) {
  console.error('usage: node settings.mjs KESTREL OUT [--hash 16,64,400] [--moves 8]');
  process.exit(2);
}
const arg = (name, fallback) => (rest.includes(name) ? rest[rest.indexOf(name) + 1] : fallback);
const hashes = arg('--hash', '16,64,400').split(',').map(Number);
const plies = Number(arg('--moves', 8));
const kestrel = path.resolve(kestrelArg);
const out = path.resolve(outArg);
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LINE = /^(\d+) ([<>])(first|second) ?: ?(.*)$/;
const THINKING = /^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s+\S+/;
const MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

function readLog(file) {
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .map((l) => LINE.exec(l))
    .filter(Boolean)
    .map((m) => ({ t: Number(m[1]), dir: m[2], seat: m[3], text: m[4].trim() }));
}
async function waitFor(file, test, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const hit = test(readLog(file));
    if (hit) return hit;
    await sleep(50);
  }
  return null;
}

// Thinking lines against the moves sent: a move followed by kestrel's move
// (kestrel on move) must get one run of depths from 0 up; one that kestrel
// only records (force mode) none.
function audit(events) {
  const res = { answered: 0, answeredRuns: [], forced: 0, forcedLines: 0, faults: [] };
  for (let i = 0; i < events.length; i++) {
    const e = events[i];
    if (e.dir !== '>' || !MOVE.test(e.text)) continue;
    const lines = [];
    let moved = false;
    for (let j = i + 1; j < events.length; j++) {
      const f = events[j];
      if (f.dir === '>') break;
      if (/^move /.test(f.text)) {
        moved = true;
        break;
      }
      if (THINKING.test(f.text)) lines.push(Number(THINKING.exec(f.text)[1]));
    }
    if (moved) {
      res.answered++;
      const starts = lines.filter((d, k) => k === 0 || d <= lines[k - 1]).length;
      res.answeredRuns.push(lines.length);
      if (starts !== 1 || lines[0] !== 0) res.faults.push(`after ${e.text} (kestrel on move): depths ${lines.join(' ')}`);
    } else {
      res.forced++;
      res.forcedLines += lines.length;
      if (lines.length) res.faults.push(`after ${e.text} (force mode): ${lines.length} thinking lines`);
    }
  }
  return res;
}

async function session(h, index, full) {
  const dir = path.join(out, `hash-${h}`);
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  const debug = path.join(dir, 'debug.txt');
  const display = `:${120 + index + (process.pid % 40) * 4}`;
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1100x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(1000);
  const xboard = spawn(
    '/usr/games/xboard',
    ['-fcp', kestrel, '-debug', '-nameOfDebugFile', debug, '-saveSettingsOnExit', 'false', '-animateMoving', 'false', '-flashCount', '0',
      '-defaultHashSize', String(h), '-showThinking', 'true', '-ponderNextMove', 'false'],
    { env, cwd: home, stdio: ['ignore', fs.openSync(path.join(dir, 'xboard.out'), 'w'), 'inherit'] },
  );
  const xdotool = (...a) => {
    try {
      return execFileSync('xdotool', a, { env, stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
    } catch {
      return '';
    }
  };
  const shot = (file, crop) =>
    execFileSync('sh', ['-c', `xwd -root -silent -display ${display} | convert xwd:- ${crop ? `-crop ${crop}` : ''} -colors 64 "PNG8:${file}"`], { env });
  const result = { hash: h };
  try {
    let board = '';
    for (let i = 0; i < 100 && !board; i++) {
      await sleep(200);
      board = xdotool('search', '--onlyvisible', '--name', '^xboard: ').split('\n')[0];
    }
    if (!board) throw new Error('no xboard window');
    const memory = await waitFor(debug, (ev) => ev.find((e) => e.dir === '>' && /^memory \d+/.test(e.text)), 10000);
    result.memory = memory ? memory.text : 'none sent';
    await waitFor(debug, (ev) => ev.some((e) => e.dir === '<' && /^pong/.test(e.text) && (!memory || e.t >= memory.t)), 10000);
    await sleep(1000);
    const pid = execFileSync('pgrep', ['-P', String(xboard.pid)]).toString().trim().split('\n')[0];
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    result.vmRss = /VmRSS:\s+(\d+) kB/.exec(status)[1] / 1024;
    result.vmSize = /VmSize:\s+(\d+) kB/.exec(status)[1] / 1024;
    if (!full) return result;

    // The game: the user's random legal moves as White, kestrel's replies.
    const chess = new Chess();
    const focus = () => xdotool('windowfocus', '--sync', board);
    const type = async (word) => {
      focus();
      xdotool('type', '--delay', '40', word);
      await sleep(200);
      xdotool('key', 'Return');
    };
    const kestrelMoves = () => readLog(debug).filter((e) => e.dir === '<' && /^move /.test(e.text));
    const pick = () => {
      const moves = chess.moves({ verbose: true }).filter((m) => !m.promotion);
      return moves[Math.floor(Math.random() * moves.length)];
    };
    for (let n = 0; n < plies && !chess.isGameOver(); n++) {
      const had = kestrelMoves().length;
      const mv = pick();
      await type(mv.from + mv.to);
      chess.move(mv);
      const reply = await waitFor(debug, (ev) => {
        const m = ev.filter((e) => e.dir === '<' && /^move /.test(e.text));
        return m.length > had ? m[had] : null;
      }, 30000);
      if (!reply) throw new Error(`no reply to ${mv.from + mv.to}`);
      const w = reply.text.slice(5);
      chess.move({ from: w.slice(0, 2), to: w.slice(2, 4), promotion: w[4] ?? (/[18]$/.test(w.slice(2, 4)) && chess.get(w.slice(0, 2))?.type === 'p' ? 'q' : undefined) });
      await sleep(300);
    }
    // Edit Game (Ctrl+E): the moves of both sides go to kestrel in force mode.
    focus();
    xdotool('key', '--clearmodifiers', 'ctrl+e');
    await sleep(800);
    for (let n = 0; n < plies && !chess.isGameOver(); n++) {
      const mv = pick();
      const before = readLog(debug).filter((e) => e.dir === '>' && e.text === mv.from + mv.to).length;
      await type(mv.from + mv.to);
      chess.move(mv);
      if (!(await waitFor(debug, (ev) => ev.filter((e) => e.dir === '>' && e.text === mv.from + mv.to).length > before || null, 5000)))
        throw new Error(`the move ${mv.from + mv.to} typed in Edit Game did not reach kestrel`);
      await sleep(300);
    }
    await sleep(1000);
    // Engine > Engine #1 Settings, from the keyboard: F10 opens the menu bar
    // at File; Engine is the sixth menu, the settings its fourth item.
    focus();
    xdotool('key', 'F10');
    await sleep(300);
    for (let i = 0; i < 5; i++) xdotool('key', 'Right'), await sleep(100);
    for (let i = 0; i < 4; i++) xdotool('key', 'Down'), await sleep(100);
    xdotool('key', 'Return');
    let dialog = '';
    for (let i = 0; i < 30 && !dialog; i++) {
      await sleep(200);
      dialog = xdotool('search', '--onlyvisible', '--name', '^Engine Settings$').split('\n')[0];
    }
    // No window manager: the dialog opens at the screen's corner; moved
    // beside the board for the picture. (An engine without options gets
    // none.)
    if (dialog) xdotool('windowmove', dialog, '440', '20');
    await sleep(500);
    shot(path.join(dir, 'settings.png'), '660x500+0+0');
    const cleared = readLog(debug).filter((e) => e.dir === '>' && e.text === 'option Clear Hash').length;
    if (dialog) xdotool('mousemove', '--window', dialog, '100', '15', 'click', '1');
    result.clearHashSent = !!dialog && !!(await waitFor(debug, (ev) => ev.filter((e) => e.dir === '>' && e.text === 'option Clear Hash').length > cleared || null, 5000));
    result.features = readLog(debug).find((e) => e.dir === '<' && /^feature /.test(e.text))?.text;
    result.audit = audit(readLog(debug));
    result.game = chess.pgn({ maxWidth: 0 }).replace(/\[[^\]]*\]\s*/g, '');
    return result;
  } finally {
    if (xboard.exitCode === null) xboard.kill('SIGTERM');
    await sleep(500);
    xvfb.kill('SIGTERM');
  }
}

const results = [];
for (const [i, h] of hashes.entries()) results.push(await session(h, i, i === 0));
const lines = [];
for (const r of results)
  lines.push(`-defaultHashSize ${r.hash}: xboard sent "${r.memory}"; kestrel's VmRSS ${r.vmRss.toFixed(1)} MiB, VmSize ${r.vmSize.toFixed(1)} MiB`);
const first = results[0];
const a = first.audit;
lines.push(`feature line: ${first.features}`);
lines.push(`game: ${first.game}`);
lines.push(`moves typed for the opponent with kestrel on move: ${a.answered}, thinking lines before each reply: ${a.answeredRuns.join(' ')}`);
lines.push(`moves typed in Edit Game (force mode): ${a.forced}, thinking lines after them: ${a.forcedLines}`);
lines.push(`Engine #1 Settings' Clear Hash button sent "option Clear Hash": ${first.clearHashSent ? 'yes' : 'no'}`);
const faults = [...a.faults, ...(first.clearHashSent ? [] : ['no "option Clear Hash" from the dialog'])];
lines.push(faults.length ? faults.map((f) => `FAULT ${f}`).join('\n') : 'no fault');
fs.writeFileSync(path.join(out, 'summary.txt'), lines.join('\n') + '\n');
console.log(lines.join('\n'));
process.exit(faults.length ? 1 : 0);
