// Random legal games against the real kestrel binary over pipes, in the
// xboard protocol and in UCI, with as many promotions of every kind as the
// opponent can make. The opponent plays random legal moves and promotes
// whenever it can, to a knight, bishop or rook at random and now and then to
// a queen; most games start from random positions with pawns one to three
// steps from promotion, the others after a random opening of both sides
// played to kestrel as the game's moves. kestrel plays at depth 2 (`sd 2`,
// `go depth 2`) with a generous clock, so every game replays the same from
// its number.
//
// Checked with chess.js: every move kestrel plays, its hints and ponder
// moves; every result line against the position (mate and stalemate must be
// announced and true, a repetition claimed must be one by the rules of chess,
// a fifty-move claim needs 100 half-moves); no `resign`, no `Illegal move` or
// `info string illegal move` for a legal move, no `bestmove 0000` while
// moves exist, no thinking line but of kestrel's own search (none after a
// move in force mode, a take-back or a hint), every line one of kestrel's
// own, an answer within a time limit. Take-backs (`remove`, or a UCI
// position list two plies shorter) come now and then, promotions among the
// moves taken back.
//
// Usage: node games.mjs [--games N] [--protocol xboard|uci|both] [--jobs N]
//          [--seed S] [--kestrel PATH] [--out DIR] [--max-plies N]
//          [--short] [--game K --protocol P [--verbose]]
//   --games N     games per protocol (default 1000)
//   --short       40 games per protocol on 4 jobs (CI), seconds
//   --game K      plays game K of that protocol alone (the same game as in
//                 a run with the same seed) and, with --verbose, prints
//                 every line to and from kestrel
// Writes DIR/summary.txt and DIR/summary.json, and DIR/fault-PROTO-K.txt,
// the lines of each faulty game, a reproducer. Exit status 1 on any fault.
import { spawn, fork } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const INITIAL = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const ANSWER_MS = 20000; // longer than any answer at depth 2 on a loaded machine

// ---- options -----------------------------------------------------------------
function options(argv) {
  const o = { games: 1000, protocol: 'both', jobs: 0, seed: 29, kestrel: '', out: '', maxPlies: 300, game: null, verbose: false, worker: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--games') o.games = Number(next());
    else if (a === '--protocol') o.protocol = next();
    else if (a === '--jobs') o.jobs = Number(next());
    else if (a === '--seed') o.seed = Number(next());
    else if (a === '--kestrel') o.kestrel = next();
    else if (a === '--out') o.out = next();
    else if (a === '--max-plies') o.maxPlies = Number(next());
    else if (a === '--short') Object.assign(o, { games: 40, jobs: o.jobs || 4, short: true });
    else if (a === '--game') o.game = Number(next());
    else if (a === '--verbose') o.verbose = true;
    else if (a === '--worker') o.worker = true;
    else {
      console.error(`unknown option ${a}; see the head of ${path.basename(fileURLToPath(import.meta.url))}`);
      process.exit(2);
    }
  }
  if (!['xboard', 'uci', 'both'].includes(o.protocol)) {
    console.error('--protocol: xboard, uci or both');
    process.exit(2);
  }
  return o;
}

// ---- seeded random numbers ---------------------------------------------------
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (n) => Math.floor(next() * n);
  next.pick = (list) => list[next.int(list.length)];
  return next;
}
const gameSeed = (seed, protocol, k) => (seed * 1000003 + (protocol === 'uci' ? 500009 : 0) + k * 7919) >>> 0;

// ---- positions -----------------------------------------------------------------
const sq = (f, r) => 'abcdefgh'[f] + (r + 1);
const other = (c) => (c === 'w' ? 'b' : 'w');

// The side not to move in check, or a position without a move: no start.
function playable(fen) {
  let c;
  try {
    c = new Chess(fen);
  } catch {
    return false;
  }
  if (c.isGameOver()) return false;
  const f = fen.split(' ');
  f[1] = other(f[1]);
  try {
    if (new Chess(f.join(' ')).inCheck()) return false;
  } catch {
    return false;
  }
  return true;
}

// Kings anywhere apart, the opponent's pawns one to three steps from
// promotion (mostly one), a few of kestrel's near promotion too and some
// pieces of both; a promotion square is sometimes taken, so that promotions
// capture.
function randomPosition(rnd, opponent) {
  for (;;) {
    const board = new Map();
    const free = (s) => !board.has(s);
    const place = (piece, ranks) => {
      for (let tries = 0; tries < 50; tries++) {
        const s = sq(rnd.int(8), rnd.pick(ranks));
        if (free(s)) return board.set(s, piece);
      }
    };
    const wk = sq(rnd.int(8), rnd.int(8));
    board.set(wk, 'K');
    for (;;) {
      const bk = sq(rnd.int(8), rnd.int(8));
      const df = Math.abs(bk.charCodeAt(0) - wk.charCodeAt(0));
      const dr = Math.abs(Number(bk[1]) - Number(wk[1]));
      if (df > 1 || dr > 1) {
        board.set(bk, 'k');
        break;
      }
    }
    // Ranks as 0..7; near[c] lists a colour's ranks one to three steps from
    // its last one, the nearest three times as often.
    const near = { w: [6, 6, 6, 6, 6, 6, 5, 5, 4], b: [1, 1, 1, 1, 1, 1, 2, 2, 3] };
    const pawn = (c) => (c === 'w' ? 'P' : 'p');
    const piece = (c, p) => (c === 'w' ? p.toUpperCase() : p);
    const kestrel = other(opponent);
    for (let n = 1 + rnd.int(4); n > 0; n--) place(pawn(opponent), near[opponent]);
    for (let n = rnd.int(3); n > 0; n--) place(pawn(kestrel), near[kestrel]);
    for (const c of ['w', 'b'])
      for (let n = rnd.int(3); n > 0; n--) place(pawn(c), [1, 2, 3, 4, 5, 6]);
    // A third of the time kestrel has no piece but its king, so that the
    // opponent's promoted pieces stay on the board and games run long.
    const bare = rnd() < 0.33;
    for (const c of ['w', 'b'])
      for (let n = c === kestrel && bare ? 0 : rnd.int(4); n > 0; n--) place(piece(c, rnd.pick(['q', 'r', 'r', 'b', 'b', 'n', 'n'])), [0, 1, 2, 3, 4, 5, 6, 7]);
    // Something to capture on the opponent's promotion rank, now and then.
    if (rnd() < 0.4) place(piece(kestrel, rnd.pick(['r', 'b', 'n', 'q'])), [opponent === 'w' ? 7 : 0]);
    const rows = [];
    for (let r = 7; r >= 0; r--) {
      let row = '';
      let empty = 0;
      for (let f = 0; f < 8; f++) {
        const p = board.get(sq(f, r));
        if (!p) empty++;
        else {
          row += (empty || '') + p;
          empty = 0;
        }
      }
      rows.push(row + (empty || ''));
    }
    const fen = `${rows.join('/')} ${rnd() < 0.5 ? 'w' : 'b'} - - 0 ${1 + rnd.int(60)}`;
    if (playable(fen)) return fen;
  }
}

// ---- the opponent ------------------------------------------------------------
// A random legal move; a promotion whenever there is one (to a knight,
// bishop or rook, a queen one time in eight). In the random opening both
// sides play this way.
function opponentMove(chess, rnd) {
  const moves = chess.moves({ verbose: true });
  const promotions = moves.filter((m) => m.promotion);
  if (promotions.length && rnd() < 0.95) {
    const piece = rnd() < 0.125 ? 'q' : rnd.pick(['n', 'b', 'r']);
    const choice = rnd.pick(promotions.filter((m) => m.promotion === piece));
    return choice;
  }
  // Pawns forward more often than at random, so that they come to promote.
  const pawns = moves.filter((m) => m.piece === 'p' && !m.captured);
  if (pawns.length && rnd() < 0.3) return rnd.pick(pawns);
  return rnd.pick(moves);
}
const word = (m) => m.from + m.to + (m.promotion ?? '');

// The position as the rules of chess compare them for repetitions: pieces,
// side to move, castling rights and an e.p. capture that can be played.
function positionKey(chess) {
  const [placement, turn, castling] = chess.fen().split(' ');
  const ep = chess.moves({ verbose: true }).find((m) => m.flags.includes('e'));
  return `${placement} ${turn} ${castling} ${ep ? ep.to : '-'}`;
}

// ---- kestrel as a child process --------------------------------------------------
class Engine {
  constructor(file, log) {
    this.file = file;
    this.log = log;
    this.queue = [];
    this.waiter = null;
    this.exited = null;
    this.proc = spawn(file, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.on('exit', (code, signal) => {
      this.exited = signal ?? code;
      this.wake();
    });
    this.proc.stdin.on('error', () => {});
    readline.createInterface({ input: this.proc.stdout }).on('line', (line) => {
      this.log.push(`< ${line}`);
      this.queue.push(line);
      this.wake();
    });
    this.proc.stderr.on('data', (d) => this.log.push(`stderr: ${String(d).trimEnd()}`));
  }
  wake() {
    const w = this.waiter;
    this.waiter = null;
    if (w) w();
  }
  send(...lines) {
    for (const l of lines) this.log.push(`> ${l}`);
    if (this.exited === null) this.proc.stdin.write(lines.map((l) => l + '\n').join(''));
  }
  // The lines up to and including the first one that `end` accepts, or
  // null after the time limit or the end of the process.
  async until(end, ms = ANSWER_MS) {
    const got = [];
    const deadline = Date.now() + ms;
    for (;;) {
      while (this.queue.length) {
        const line = this.queue.shift();
        got.push(line);
        if (end(line)) return got;
      }
      if (this.exited !== null) return Object.assign(got, { failed: `kestrel ended (${this.exited})` });
      const left = deadline - Date.now();
      if (left <= 0) return Object.assign(got, { failed: `no answer within ${ms / 1000} s` });
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiter = () => {
          clearTimeout(t);
          resolve();
        };
      });
    }
  }
  stop() {
    if (this.exited === null) {
      this.send('quit');
      this.proc.stdin.end();
      setTimeout(() => this.exited === null && this.proc.kill('SIGKILL'), 2000).unref();
    }
  }
}

// ---- counts ----------------------------------------------------------------------
function newCounts() {
  return {
    games: 0,
    plies: 0,
    kestrelMoves: 0,
    opponentMoves: 0,
    promotions: { n: 0, b: 0, r: 0, q: 0 },
    openingPromotions: { n: 0, b: 0, r: 0, q: 0 },
    kestrelPromotions: 0,
    capturePromotions: 0,
    takebacks: 0,
    takebacksOverPromotion: 0,
    hints: 0,
    hintsAfterUnderPromotion: 0,
    hintsMissing: 0,
    ponderMoves: 0,
    results: {},
    standardRepetitionsNotClaimed: 0,
    lastLineNotMove: 0,
    starts: { position: 0, opening: 0 },
    faults: 0,
  };
}
function addCounts(a, b) {
  for (const [k, v] of Object.entries(b)) {
    if (typeof v === 'number') a[k] = (a[k] ?? 0) + v;
    else {
      a[k] = a[k] ?? {};
      for (const [kk, vv] of Object.entries(v)) a[k][kk] = (a[k][kk] ?? 0) + vv;
    }
  }
}
const tally = (map, key) => (map[key] = (map[key] ?? 0) + 1);

// The thinking lines of a search at depth 2: depths 0, 1, 2, 3 in order, or
// fewer and a line of depth 97 when a mate is found; nothing else.
const THINKING = /^\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s+([a-h][1-8][a-h][1-8][qrbn]?)\s*$/;
const RESULT = /^(1-0|0-1|1\/2-1\/2) \{(.*)\}$/;

// ---- one game ------------------------------------------------------------------
// Plays game k of a protocol on the engine given (started and past its
// handshake) and returns { counts, fault }.
async function playGame(engine, protocol, k, opts) {
  const rnd = generator(gameSeed(opts.seed, protocol, k));
  const counts = newCounts();
  counts.games = 1;
  const log = engine.log;
  log.length = 0;
  let fault = null;
  const fail = (what) => {
    if (!fault) fault = what;
  };
  // A fault that leaves the game going on: a hint that does not come.
  let lesser = null;
  const chess = new Chess();
  const opponent = rnd() < 0.5 ? 'w' : 'b';
  const fromPosition = rnd() < 0.6;
  let start = INITIAL;
  const opening = [];
  if (fromPosition) {
    start = randomPosition(rnd, opponent);
    chess.load(start);
    counts.starts.position++;
  } else {
    // A random opening of both sides, promotions among them, that leaves a
    // game going on.
    counts.starts.opening++;
    const plies = 10 + rnd.int(110);
    for (let i = 0; i < plies; i++) {
      const m = opponentMove(chess, rnd);
      chess.move(m);
      opening.push(m);
      if (chess.isGameOver() || chess.isThreefoldRepetition()) {
        chess.undo();
        opening.pop();
        break;
      }
    }
    for (const m of opening) if (m.promotion) counts.openingPromotions[m.promotion]++;
  }
  const kestrel = other(opponent);
  const keys = new Map(); // position key -> times seen in this game
  const count = (key) => keys.set(key, (keys.get(key) ?? 0) + 1);
  const seen = () => count(positionKey(chess));
  {
    // The game's positions so far, for the repetition count.
    const replay = new Chess(start);
    count(positionKey(replay));
    for (const m of opening) {
      replay.move(m);
      count(positionKey(replay));
    }
  }
  // The moves since the start, as UCI's position command lists them.
  const moves = opening.map(word);
  let ping = 0;
  let ended = null;
  let lastOpponent = null; // the opponent's last move

  const play = (m) => {
    const mv = chess.move(m);
    moves.push(word(mv));
    counts.plies++;
    seen();
    return mv;
  };
  const takeBack = () => {
    for (let i = 0; i < 2; i++) {
      const key = positionKey(chess);
      keys.set(key, keys.get(key) - 1);
      const mv = chess.undo();
      moves.pop();
      if (mv.promotion && mv.color === opponent) counts.takebacksOverPromotion++;
    }
    counts.takebacks++;
  };
  const standardEnd = () =>
    chess.isCheckmate() ? 'mate' : chess.isStalemate() ? 'stalemate' : chess.isInsufficientMaterial() ? 'insufficient material' : null;

  // Lines kestrel may write in the xboard protocol at each turn.
  const xboardLine = (l) => l === '' || THINKING.test(l) || RESULT.test(l) || /^move \S+$/.test(l) || /^pong \d+$/.test(l) || l === 'tellics kibitz promotion' || /^Hint: \S+$/.test(l);
  // A move sent in force mode, a take-back or a hint: no thinking line.
  const quiet = (lines, what) => {
    for (const l of lines) {
      if (THINKING.test(l)) return fail(`a thinking line after ${what}: "${l}"`);
      if (l === 'resign') return fail(`resign after ${what}`);
      if (/^Illegal move/.test(l)) return fail(`"${l}" after ${what}`);
      if (!xboardLine(l) && !/^feature /.test(l)) return fail(`an unexpected line after ${what}: "${l}"`);
    }
  };
  const syncXboard = async (...lines) => {
    ping++;
    engine.send(...lines, `ping ${ping}`);
    const got = await engine.until((l) => l === `pong ${ping}`);
    if (got.failed) fail(`${got.failed} after "${lines.join(' | ')}"`);
    return got;
  };

  // The result line kestrel wrote, against the position.
  const judge = (line) => {
    const [, score, reason] = RESULT.exec(line);
    const mated = chess.isCheckmate();
    const right = {
      'White mates': mated && chess.turn() === 'b' && score === '1-0',
      'Black mates': mated && chess.turn() === 'w' && score === '0-1',
      Stalemate: chess.isStalemate() && score === '1/2-1/2',
      'Draw by repetition': !mated && keys.get(positionKey(chess)) >= 3 && score === '1/2-1/2',
      'Draw by fifty move rule': !mated && Number(chess.fen().split(' ')[4]) >= 100 && score === '1/2-1/2',
    }[reason];
    if (right === undefined) return fail(`unknown result line "${line}"`);
    if (!right) return fail(`false result line "${line}" in ${chess.fen()} (seen ${keys.get(positionKey(chess))} times)`);
    ended = reason === 'White mates' || reason === 'Black mates' ? `mate by ${reason === `${kestrel === 'w' ? 'White' : 'Black'} mates` ? 'kestrel' : 'the opponent'}` : reason.toLowerCase();
  };
  // After a move by either side: an ending kestrel must have announced.
  const due = () => {
    if (ended) return;
    if (chess.isCheckmate()) return fail(`the mate in ${chess.fen()} was not announced`);
    if (chess.isStalemate()) return fail(`the stalemate in ${chess.fen()} was not announced`);
    if (Number(chess.fen().split(' ')[4]) >= 100) return fail(`the fifty-move rule in ${chess.fen()} was not claimed`);
  };

  // kestrel's answer to the opponent's move or to "go": its search's lines,
  // its move, a result line.
  const xboardTurn = (lines, what) => {
    let run = [];
    let played = null;
    for (const l of lines) {
      let m;
      if (/^pong /.test(l) || l === '' || l === 'tellics kibitz promotion') continue;
      if (l === 'resign') return fail(`resign after ${what} in ${chess.fen()}`);
      if (/^Illegal move/.test(l)) return fail(`"${l}" for the legal ${what} in ${chess.fen()}`);
      if ((m = THINKING.exec(l))) {
        if (played) return fail(`a thinking line after kestrel's move: "${l}"`);
        run.push({ depth: Number(m[1]), score: Number(m[2]), move: m[5] });
        continue;
      }
      if ((m = /^move ([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(l))) {
        if (played) return fail(`two moves after ${what}`);
        if (ended) return fail(`a move after the result line: "${l}"`);
        const piece = chess.get(m[1]);
        const promotes = piece && piece.type === 'p' && /[18]$/.test(m[2]);
        let mv;
        try {
          mv = chess.move({ from: m[1], to: m[2], promotion: promotes ? m[3] || 'q' : undefined });
        } catch {
          return fail(`illegal move "${l}" in ${chess.fen()}`);
        }
        chess.undo();
        if (promotes && m[3] && m[3] !== 'q') return fail(`kestrel promoted to ${m[3]}`);
        if (run.length === 0) return fail(`a move without thinking lines after ${what}`);
        // A mate found ends the search with a line of the deepest depth.
        const mateLine = run.length > 1 && Math.abs(run[run.length - 1].score) >= 99000 && run[run.length - 1].depth === 97;
        const depths = run.slice(0, mateLine ? -1 : undefined).map((r) => r.depth).join(' ');
        if (!depths || !'0 1 2 3'.startsWith(depths)) return fail(`thinking lines of depths ${depths} before the move (one search of depths 0 to 3 expected)`);
        if (run[run.length - 1].move !== m[1] + m[2] + (m[3] ?? '')) counts.lastLineNotMove++;
        play(mv);
        counts.kestrelMoves++;
        if (mv.promotion) counts.kestrelPromotions++;
        played = mv;
        continue;
      }
      if (RESULT.test(l)) {
        if (ended) return fail(`a second result line "${l}"`);
        judge(l);
        continue;
      }
      return fail(`an unexpected line "${l}" after ${what}`);
    }
    if (!played && !ended && !chess.isCheckmate() && !chess.isStalemate()) fail(`neither a move nor a result after ${what} in ${chess.fen()}`);
    due();
  };

  const uciTurn = async (what) => {
    const base = fromPosition ? `position fen ${start}` : 'position startpos';
    const go = rnd() < 0.5 ? 'go depth 2' : 'go wtime 600000 btime 600000 winc 1000 binc 1000 depth 2';
    engine.send(moves.length ? `${base} moves ${moves.join(' ')}` : base, go);
    const lines = await engine.until((l) => /^bestmove /.test(l));
    if (lines.failed) return fail(`${lines.failed} after ${what}`);
    let depths = [];
    for (const l of lines) {
      let m;
      if ((m = /^info string (.*)$/.exec(l))) {
        if (/illegal/.test(m[1])) return fail(`"${l}" for the legal ${what}`);
        return fail(`an info string after ${what}: "${l}"`);
      }
      if ((m = /^info depth (\d+) seldepth \d+ (?:multipv \d+ )?score (cp|mate) (-?\d+) time \d+ nodes \d+ nps \d+ hashfull \d+(?: pv ((?:[a-h][1-8][a-h][1-8]q? ?)+))?$/.exec(l))) {
        // Every move of the line is legal where it stands.
        const line = new Chess(chess.fen());
        for (const move of (m[4] ?? '').trim().split(' ').filter(Boolean)) {
          try {
            line.move({from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4]});
          } catch {
            return fail(`the line's move ${move} is not legal in ${line.fen()}: "${l}"`);
          }
        }
        depths.push(Number(m[1]));
        continue;
      }
      if (/^info depth 0 score (mate 0|cp 0)$/.test(l)) {
        depths.push(0);
        continue;
      }
      if ((m = /^bestmove (\S+)(?: ponder (\S+))?$/.exec(l))) {
        const [, best, ponder] = m;
        const over = chess.isCheckmate() || chess.isStalemate();
        if (best === '0000') {
          if (!over) return fail(`bestmove 0000 with legal moves in ${chess.fen()}`);
          const want = chess.isCheckmate() ? 'info depth 0 score mate 0' : 'info depth 0 score cp 0';
          if (!lines.includes(want)) return fail(`no "${want}" before bestmove 0000 in ${chess.fen()}`);
          return;
        }
        if (over) return fail(`bestmove ${best} in ${chess.fen()}, which has no legal move`);
        let mv;
        try {
          mv = chess.move({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
        } catch {
          return fail(`illegal bestmove ${best} in ${chess.fen()}`);
        }
        if (mv.promotion && best[4] !== 'q') return fail(`bestmove ${best}: a promotion without its q`);
        if (ponder) {
          counts.ponderMoves++;
          const after = new Chess(chess.fen());
          try {
            after.move({ from: ponder.slice(0, 2), to: ponder.slice(2, 4), promotion: ponder[4] });
          } catch {
            chess.undo();
            return fail(`illegal ponder move ${ponder} after ${best} in ${chess.fen()}`);
          }
        }
        chess.undo();
        if (!depths.length || depths.some((d, i) => d !== i + 1)) return fail(`info depths ${depths.join(' ')} before bestmove ${best} (1 and 2 expected)`);
        play(mv);
        counts.kestrelMoves++;
        if (mv.promotion) counts.kestrelPromotions++;
        return;
      }
      return fail(`an unexpected line "${l}" after ${what}`);
    }
  };

  // The game's start.
  if (protocol === 'xboard') {
    const setup = ['new'];
    if (fromPosition) setup.push(`setboard ${start}`);
    else setup.push('force', ...moves);
    setup.push('level 0 30 0', 'sd 2', 'post');
    const got = await syncXboard(...setup);
    quiet(got, fromPosition ? 'setboard' : 'the opening played in force mode');
  } else {
    if (rnd() < 0.8) engine.send('ucinewgame');
    engine.send('isready');
    const got = await engine.until((l) => l === 'readyok');
    if (got.failed) fail(`${got.failed} after isready`);
  }
  // Who moves first: kestrel with "go", or the opponent's move.
  let first = true;
  let sinceUnder = 0;
  while (!fault && !ended) {
    const over = standardEnd();
    if (over) {
      // In UCI a position without a move still gets its search: depth 0 and
      // bestmove 0000.
      if (protocol === 'uci' && over !== 'insufficient material' && chess.turn() === kestrel) await uciTurn('a position without a legal move');
      ended = over === 'mate' ? `mate by ${chess.turn() === kestrel ? 'the opponent' : 'kestrel'}` : over;
      break;
    }
    if (protocol === 'uci' && keys.get(positionKey(chess)) >= 3) {
      ended = 'repetition (the interface)';
      break;
    }
    if (protocol === 'uci' && Number(chess.fen().split(' ')[4]) >= 100) {
      ended = 'fifty-move rule (the interface)';
      break;
    }
    if (counts.plies >= opts.maxPlies) {
      ended = 'move limit';
      break;
    }
    if (protocol === 'xboard' && keys.get(positionKey(chess)) >= 3 && !counts.noted) {
      counts.standardRepetitionsNotClaimed++;
      counts.noted = true;
    }
    if (chess.turn() === kestrel) {
      // Only at the start: after that kestrel answers the opponent's moves.
      if (protocol === 'xboard') xboardTurn(await syncXboard('go'), '"go"');
      else await uciTurn('the game so far');
      first = false;
      continue;
    }
    // The opponent's turn: a hint now and then (always after an
    // under-promotion), a take-back now and then, then its move.
    if (protocol === 'xboard' && !first && (sinceUnder > 0 || rnd() < 0.2)) {
      const got = await syncXboard('hint');
      quiet(got, '"hint"');
      const h = got.map((l) => /^Hint: (\S+)$/.exec(l)).find(Boolean);
      if (h) {
        counts.hints++;
        if (sinceUnder > 0) counts.hintsAfterUnderPromotion++;
        const mv = chess.moves({ verbose: true }).find((m) => word(m) === h[1] || (m.promotion === 'q' && m.from + m.to === h[1]));
        if (!mv) fail(`the hint ${h[1]} is no legal move in ${chess.fen()}`);
      } else if (!fault) {
        counts.hintsMissing++;
        lesser = lesser ?? `no hint in ${chess.fen()}`;
      }
      if (fault) break;
    }
    sinceUnder = Math.max(sinceUnder - 1, 0);
    // A take-back now and then, and often right after a promotion.
    const promotedLast = lastOpponent?.promotion && moves[moves.length - 2] === word(lastOpponent);
    if (!first && moves.length - opening.length >= 2 && rnd() < (promotedLast ? 0.3 : 0.04)) {
      takeBack();
      if (protocol === 'xboard') quiet(await syncXboard('remove'), '"remove"');
      if (fault) break;
      continue;
    }
    const mv = play(opponentMove(chess, rnd));
    counts.opponentMoves++;
    lastOpponent = mv;
    if (mv.promotion) {
      counts.promotions[mv.promotion]++;
      if (mv.captured) counts.capturePromotions++;
      if (mv.promotion !== 'q') sinceUnder = 2;
    }
    const what = `move ${word(mv)}`;
    if (chess.turn() === kestrel && first && protocol === 'xboard') {
      // kestrel plays neither side yet: the move is recorded, then "go".
      quiet(await syncXboard(word(mv)), `${what} in force mode`);
      if (fault) break;
      if (standardEnd()) continue;
      xboardTurn(await syncXboard('go'), `${what} and "go"`);
    } else if (protocol === 'xboard') xboardTurn(await syncXboard(word(mv)), what);
    else if (!standardEnd() && !(keys.get(positionKey(chess)) >= 3) && Number(chess.fen().split(' ')[4]) < 100) await uciTurn(what);
    first = false;
  }
  delete counts.noted;
  if (!fault && protocol === 'xboard') {
    // The game's end as a GUI tells it; kestrel plays no more.
    const got = await syncXboard(`result ${ended?.startsWith('mate') ? (chess.turn() === 'w' ? '0-1' : '1-0') : '1/2-1/2'} {${ended}}`);
    quiet(got, '"result"');
  }
  if (fault) ended = 'fault';
  fault = fault ?? lesser;
  if (fault) counts.faults = 1;
  tally(counts.results, ended ?? 'fault');
  return { counts, fault, lastOpponent: lastOpponent && word(lastOpponent), start, opening: opening.map(word) };
}

// ---- a worker: one kestrel process for its share of the games ------------------
async function startEngine(file, protocol, log) {
  const engine = new Engine(file, log);
  if (protocol === 'xboard') {
    engine.send('xboard', 'protover 2');
    const got = await engine.until((l) => /^feature .*done=1/.test(l));
    if (got.failed) throw new Error(`no feature line: ${got.failed}`);
  } else {
    engine.send('uci');
    const got = await engine.until((l) => l === 'uciok');
    if (got.failed) throw new Error(`no uciok: ${got.failed}`);
  }
  return engine;
}

async function runGames(list, opts, report) {
  const total = newCounts();
  const faults = [];
  const engines = {};
  const log = [];
  for (const { protocol, k } of list) {
    // A fresh process every 50 games and after a fault; the games between
    // are played as a GUI plays them, one "new" after another.
    if (!engines[protocol] || engines[protocol].exited !== null || engines[protocol].games >= 50) {
      engines[protocol]?.stop();
      engines[protocol] = await startEngine(opts.kestrel, protocol, log);
      engines[protocol].games = 0;
    }
    const engine = engines[protocol];
    engine.games++;
    const result = await playGame(engine, protocol, k, opts);
    addCounts((total[protocol] = total[protocol] ?? newCounts()), result.counts);
    if (result.fault) {
      const handshake = protocol === 'xboard' ? ['> xboard', '> protover 2'] : ['> uci'];
      faults.push({ protocol, k, fault: result.fault, start: result.start, lines: [...handshake, ...log] });
      engine.stop();
      engines[protocol] = null;
    }
    if (opts.verbose) console.log(log.join('\n'));
    report?.({ protocol, k, fault: result.fault });
  }
  for (const e of Object.values(engines)) e?.stop();
  return { counts: total, faults };
}

// ---- the whole run ---------------------------------------------------------------
function summarise(counts, faults, opts, seconds) {
  const out = [];
  const proto = (p) => counts[p];
  out.push(`kestrel: ${opts.kestrel}${opts.commit ? ` (${opts.commit})` : ''}`);
  out.push(`seed ${opts.seed}, ${opts.games} games per protocol, at most ${opts.maxPlies} plies a game, ${opts.jobs} jobs, ${seconds.toFixed(0)} s`);
  for (const p of ['xboard', 'uci']) {
    const c = proto(p);
    if (!c) continue;
    out.push('');
    out.push(`${p}: ${c.games} games (${c.starts.position} from random positions, ${c.starts.opening} after a random opening), ${c.plies} plies played, ${c.kestrelMoves} moves of kestrel checked, ${c.opponentMoves} of the opponent`);
    out.push(`  opponent's promotions: knight ${c.promotions.n}, bishop ${c.promotions.b}, rook ${c.promotions.r}, queen ${c.promotions.q} (${c.capturePromotions} of them captures); in the random openings: knight ${c.openingPromotions.n}, bishop ${c.openingPromotions.b}, rook ${c.openingPromotions.r}, queen ${c.openingPromotions.q}`);
    out.push(`  kestrel's promotions (to a queen): ${c.kestrelPromotions}`);
    out.push(`  take-backs: ${c.takebacks} (${c.takebacksOverPromotion} of them over the opponent's promotion)`);
    if (p === 'xboard') out.push(`  hints checked: ${c.hints} (${c.hintsAfterUnderPromotion} right after an under-promotion), hints that did not come: ${c.hintsMissing}; games where a standard threefold repetition came and kestrel went on: ${c.standardRepetitionsNotClaimed}`);
    else out.push(`  ponder moves checked: ${c.ponderMoves}`);
    out.push(`  last thinking line's move not the move played: ${c.lastLineNotMove}`);
    out.push(`  endings: ${Object.entries(c.results).sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v}`).join(', ')}`);
    out.push(`  faults: ${c.faults}`);
  }
  out.push('');
  for (const f of faults) out.push(`FAULT ${f.protocol} game ${f.k}: ${f.fault}  (fault-${f.protocol}-${f.k}.txt; again: --protocol ${f.protocol} --game ${f.k} --seed ${opts.seed} --verbose)`);
  out.push(faults.length ? `${faults.length} faulty games` : 'no fault');
  return out.join('\n');
}

async function main() {
  const opts = options(process.argv.slice(2));
  opts.kestrel = path.resolve(opts.kestrel || path.join(root, 'build/x64/kestrel'));
  if (!fs.existsSync(opts.kestrel)) {
    console.error(`no kestrel at ${opts.kestrel} (build it, or give --kestrel PATH)`);
    process.exit(2);
  }
  const protocols = opts.protocol === 'both' ? ['xboard', 'uci'] : [opts.protocol];
  if (opts.worker) {
    // A worker gets its games from the parent and sends back the counts.
    process.on('message', async (list) => {
      const result = await runGames(list, opts, (r) => process.send({ progress: r }));
      process.send({ done: result });
      process.disconnect();
    });
    return;
  }
  if (opts.game !== null) {
    const { counts, faults } = await runGames([{ protocol: protocols[0], k: opts.game }], opts);
    console.log(summarise(counts, faults, { ...opts, games: 1, jobs: 1 }, 0));
    process.exit(faults.length ? 1 : 0);
  }
  opts.jobs = opts.jobs || Math.max(1, (await import('node:os')).cpus().length - 1);
  opts.out = path.resolve(opts.out || path.join(root, 'out/random', new Date().toISOString().replace(/[-:]/g, '').replace(/\..*/, '')));
  fs.mkdirSync(opts.out, { recursive: true });
  try {
    const { execFileSync } = await import('node:child_process');
    const top = execFileSync('git', ['-C', path.dirname(opts.kestrel), 'rev-parse', '--show-toplevel'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
    opts.commit = execFileSync('git', ['-C', top, 'log', '-1', '--format=%h %s'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim().slice(0, 72);
  } catch {
    opts.commit = '';
  }
  // Games dealt out in turn, so each worker plays both protocols.
  const all = [];
  for (let k = 0; k < opts.games; k++) for (const protocol of protocols) all.push({ protocol, k });
  const shares = Array.from({ length: opts.jobs }, () => []);
  all.forEach((g, i) => shares[i % opts.jobs].push(g));
  const began = Date.now();
  let done = 0;
  let lastReport = Date.now();
  const results = await Promise.all(
    shares
      .filter((s) => s.length)
      .map(
        (share) =>
          new Promise((resolve, reject) => {
            const child = fork(fileURLToPath(import.meta.url), [...process.argv.slice(2), '--worker', '--kestrel', opts.kestrel]);
            let result = null;
            child.on('message', (m) => {
              if (m.progress) {
                done++;
                if (m.progress.fault) console.log(`fault in ${m.progress.protocol} game ${m.progress.k}`);
                if (Date.now() - lastReport > 10000) {
                  console.log(`${done} of ${all.length} games, ${((Date.now() - began) / 1000).toFixed(0)} s`);
                  lastReport = Date.now();
                }
              }
              if (m.done) result = m.done;
            });
            child.on('exit', (code) => (result ? resolve(result) : reject(new Error(`a worker ended with status ${code}`))));
            child.send(share);
          }),
      ),
  );
  const counts = {};
  const faults = [];
  for (const r of results) {
    for (const [p, c] of Object.entries(r.counts)) addCounts((counts[p] = counts[p] ?? newCounts()), c);
    faults.push(...r.faults);
  }
  faults.sort((a, b) => a.protocol.localeCompare(b.protocol) || a.k - b.k);
  for (const f of faults)
    fs.writeFileSync(path.join(opts.out, `fault-${f.protocol}-${f.k}.txt`), `# ${f.fault}\n# start: ${f.start}\n${f.lines.join('\n')}\n`);
  const text = summarise(counts, faults, opts, (Date.now() - began) / 1000);
  fs.writeFileSync(path.join(opts.out, 'summary.txt'), text + '\n');
  fs.writeFileSync(path.join(opts.out, 'summary.json'), JSON.stringify({ counts, faults: faults.map(({ lines, ...f }) => f) }, null, 1) + '\n');
  console.log(text);
  console.log(`summary and faulty games: ${opts.out}`);
  process.exit(faults.length ? 1 : 0);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
