// Replays every game of a match run with chess.js, from what kestrel was told
// and what it answered (xboard's debug log) and from the saved PGN, and
// reports every fault: an illegal move by kestrel, a result line that the
// final position does not bear out, an ending announced too late or not at
// all, a crash, a hang, a loss on time. Endings that come from kestrel's own
// rules, where they differ from standard chess, are counted apart.
// Usage: node check.mjs RUN_DIR   (exit status 1 when any fault was found)
import fs from 'node:fs';
import path from 'node:path';
import { Chess } from 'chess.js';

const INITIAL = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const runDir = process.argv[2];
if (!runDir) {
  console.error('usage: node check.mjs RUN_DIR');
  process.exit(2);
}

// ---- kestrel's own counting of repetitions --------------------------------
// Its snapshot holds each piece with a flag for "has moved since it was
// placed" and marks the square skipped by a double step or the square a
// castled rook landed on; the position before the first move is not kept.
class KestrelRecord {
  constructor() {
    this.reset();
  }
  reset() {
    this.cells = new Map(); // square -> {p: 'wK', moved: bool}
    for (const [i, row] of INITIAL.split(' ')[0].split('/').entries()) {
      let file = 0;
      for (const ch of row) {
        if (/\d/.test(ch)) file += Number(ch);
        else this.cells.set(sq(file++, 8 - i), { p: colourOf(ch) + ch.toUpperCase(), moved: false });
      }
    }
    this.snapshots = [];
    this.history = [];
    this.fifty = 0;
  }
  // Placement by the edit commands: kings, rooks and pawns keep their rights
  // only on their home squares; queens, bishops and knights count as unmoved.
  edit(commands) {
    let colour = 'w';
    for (const c of commands) {
      if (c.startsWith('#')) this.cells.clear();
      else if (c.startsWith('c')) colour = colour === 'w' ? 'b' : 'w';
      else {
        const m = /^([KQRBNP])([a-h])([1-8])/.exec(c);
        if (!m) continue;
        const s = m[2] + m[3];
        const home = {
          K: colour === 'w' ? ['e1'] : ['e8'],
          R: colour === 'w' ? ['a1', 'h1'] : ['a8', 'h8'],
          P: [m[2] + (colour === 'w' ? '2' : '7')],
        }[m[1]];
        this.cells.set(s, { p: colour + m[1], moved: home ? !home.includes(s) : false });
      }
    }
  }
  placement() {
    const rows = [];
    for (let r = 8; r >= 1; r--) {
      let row = '';
      let empty = 0;
      for (let f = 0; f < 8; f++) {
        const c = this.cells.get(sq(f, r));
        if (!c) {
          empty++;
          continue;
        }
        if (empty) row += empty;
        empty = 0;
        row += c.p[0] === 'w' ? c.p[1] : c.p[1].toLowerCase();
      }
      rows.push(row + (empty || ''));
    }
    return rows.join('/');
  }
  // Plays a move that chess.js accepted (its verbose form) and records it.
  play(mv) {
    this.history.push({ cells: new Map(this.cells), fifty: this.fifty });
    const piece = this.cells.get(mv.from);
    this.cells.delete(mv.from);
    let mark = null;
    if (mv.flags.includes('e')) this.cells.delete(mv.to[0] + mv.from[1]);
    const promoted = mv.promotion ? piece.p[0] + mv.promotion.toUpperCase() : piece.p;
    this.cells.set(mv.to, { p: promoted, moved: true });
    if (mv.flags.includes('k') || mv.flags.includes('q')) {
      const rank = mv.from[1];
      const [corner, landing] = mv.flags.includes('k') ? ['h', 'f'] : ['a', 'd'];
      this.cells.delete(corner + rank);
      this.cells.set(landing + rank, { p: piece.p[0] + 'R', moved: false });
      mark = landing + rank;
    }
    if (mv.flags.includes('b')) mark = mv.from[0] + (Number(mv.from[1]) + Number(mv.to[1])) / 2;
    this.fifty = mv.piece === 'p' || mv.captured ? 0 : this.fifty + 1;
    const snap = [...this.cells.entries()]
      .sort()
      .map(([s, c]) => `${s}${c.p}${c.moved ? '*' : ''}${s === mark ? '!' : ''}`)
      .join(' ') + (mark && !this.cells.has(mark) ? ` ${mark}!` : '');
    this.snapshots.push(snap);
  }
  // Takes back the newest move (kestrel replays the game, the same thing).
  undo() {
    const last = this.history.pop();
    if (!last) return;
    this.snapshots.pop();
    this.fifty = last.fifty;
    this.cells = last.cells;
  }
  // Third occurrence within the last 100 moves, the same side to move.
  repeated() {
    const n = this.snapshots.length;
    const now = this.snapshots[n - 1];
    let equal = 0;
    for (let d = 2; d <= 100 && n - 1 - d >= 0; d += 2) if (this.snapshots[n - 1 - d] === now) equal++;
    return equal >= 2;
  }
}

function sq(file, rank) {
  return 'abcdefgh'[file] + rank;
}
function colourOf(ch) {
  return ch === ch.toUpperCase() ? 'w' : 'b';
}

// ---- xboard's debug log ----------------------------------------------------
// Lines look like "1234 >first : text" (sent) and "1234 <second: text"
// (received); a multi-line send continues on lines without that prefix.
function readLog(file) {
  const events = [];
  const re = /^(\d+) ([<>])(first|second) ?: ?(.*)$/;
  let last = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = re.exec(line);
    if (m) {
      last = { t: Number(m[1]), dir: m[2], seat: m[3], text: m[4] };
      events.push(last);
    } else if (last && last.dir === '>' && /^(protover \d|random)$/.test(line)) {
      events.push({ ...last, text: line });
    } else last = null;
  }
  return events;
}

// ---- kestrel's clock, as it computes its budget ---------------------------
class Clock {
  constructor() {
    Object.assign(this, { controlMoves: 0, controlTime: 10000, increment: 0, timeLeft: 0, movesLeft: 0 });
  }
  command(text, moveCount, whiteToMove) {
    let m;
    if ((m = /^level (-?\d+) (-?\d+) (-?\d+)/.exec(text)) || (m = /^level (-?\d+) (-?\d+):(-?\d+) (-?\d+)/.exec(text))) {
      const [moves, minutes] = [Number(m[1]), Number(m[2])];
      const seconds = m.length === 5 ? Number(m[3]) : 0;
      this.controlMoves = moves;
      this.movesLeft = moves;
      this.controlTime = minutes * 60000 + seconds * 1000;
      this.timeLeft = this.controlTime;
      this.increment = Number(m[m.length - 1]) * 1000;
    } else if ((m = /^st (-?\d+)/.exec(text))) {
      this.controlTime = Number(m[1]) * 1000;
      Object.assign(this, { controlMoves: 1, movesLeft: 1, increment: 0, timeLeft: this.controlTime });
    } else if ((m = /^time (-?\d+)/.exec(text))) this.timeLeft = Number(m[1]) * 10;
    else if (/^new\b/.test(text)) Object.assign(this, { timeLeft: this.controlTime, movesLeft: this.controlMoves });
    else if (/^go\b/.test(text)) {
      this.movesLeft = -Math.floor((moveCount + (whiteToMove ? 1 : 0)) / 2);
      if (this.controlMoves > 0) while (this.movesLeft < 1) this.movesLeft += this.controlMoves;
    }
  }
  budget() {
    const m = this.movesLeft >= 1 ? this.movesLeft : 40;
    return Math.trunc(((this.timeLeft + (m - 1) * this.increment) * 0.6) / (m + 4));
  }
  charge(elapsed) {
    this.timeLeft += this.increment - elapsed;
    if (--this.movesLeft === 0) {
      this.movesLeft = this.controlMoves;
      this.timeLeft = this.controlMoves === 1 ? this.controlTime : this.timeLeft + this.controlTime;
    }
  }
}

// ---- one kestrel seat of one game -----------------------------------------
const KNOWN = {
  castling: 'kestrel refused a legal castling',
  knightPromotion: "kestrel resigned after the opponent's knight promotion",
  minorPromotion: 'opponent under-promoted to rook or bishop (kestrel holds a queen)',
  repetition: 'draw by repetition as kestrel counts it, not threefold in standard chess',
  takeBackAfterEdit: 'take-back in a set-up game, which kestrel replays from the initial position',
};

function followSeat(events, seat, meta, verdict) {
  const chess = new Chess();
  const record = new KestrelRecord();
  const clock = new Clock();
  const sent = [];
  let lastSent = null;
  let editing = null;
  let desynced = false;
  let turnStart = null;
  let budget = 0;
  let allowance = Infinity;
  let ended = null; // result line or resignation seen
  let protoverAt = null;
  let pendingKnight = null;
  let resultSent = false;
  let engineSide = null; // the colour kestrel plays, as its driver keeps it
  const fault = (what) => verdict.faults.push(`${seat}: ${what}`);
  const known = (what) => verdict.known.add(what);

  const playOn = (from, to, promotion, who) => {
    let mv;
    try {
      mv = chess.move({ from, to, promotion });
    } catch {
      return null;
    }
    record.play(mv);
    clock.moves = (clock.moves ?? 0) + 1;
    verdict.views[seat] = chess.history();
    return mv;
  };

  for (const e of events) {
    if (e.seat !== seat) continue;
    if (e.dir === '>') {
      const text = e.text.trim();
      lastSent = e;
      if (text.startsWith('result')) resultSent = true;
      if (text === 'xboard') protoverAt = e.t;
      else if (protoverAt !== null && text !== 'protover 2') {
        verdict.featureWait = Math.max(verdict.featureWait ?? 0, e.t - protoverAt);
        protoverAt = null;
      }
      if (editing) {
        if (text.startsWith('.')) {
          record.edit(editing);
          const fenPlacement = (meta.fen || INITIAL).split(' ')[0];
          if (record.placement() !== fenPlacement)
            fault(`edit commands set up ${record.placement()}, the game starts from ${fenPlacement}`);
          chess.load(meta.fen);
          verdict.editUsed = true;
          editing = null;
        } else editing.push(text);
        continue;
      }
      if (text === 'edit') {
        editing = [];
        continue;
      }
      if (/^new\b/.test(text)) {
        chess.reset();
        record.reset();
        resultSent = false;
        engineSide = 'b';
        clock.moves = 0;
        ended = null;
      }
      if ((text === 'undo' || text === 'remove') && verdict.editUsed && !desynced) {
        known(KNOWN.takeBackAfterEdit);
        desynced = true;
      }
      if (text === 'undo' || text === 'remove') {
        for (let i = text === 'undo' ? 1 : 2; i > 0 && chess.undo(); i--) {
          record.undo();
          clock.moves--;
        }
        verdict.views[seat] = chess.history();
        continue;
      }
      if (text === 'force') engineSide = null;
      if (text === 'white') engineSide = 'b';
      if (text === 'black') engineSide = 'w';
      if (/^(level|st|time|new|go)\b/.test(text)) clock.command(text, clock.moves ?? 0, chess.turn() === 'w');
      let m;
      if ((m = /^time (\d+)/.exec(text)) && !meta.control.startsWith('st')) allowance = Number(m[1]) * 10;
      if ((m = /^st (\d+)/.exec(text))) allowance = Number(m[1]) * 1000;
      if ((m = /^(?:usermove )?([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text))) {
        const mv = playOn(m[1], m[2], m[3] || undefined, 'gui');
        if (!mv) {
          if (!desynced) fault(`the GUI sent ${text}, illegal in ${chess.fen()}`);
          desynced = true;
          continue;
        }
        if (mv.promotion === 'n') pendingKnight = mv.to;
        if (mv.promotion === 'r' || mv.promotion === 'b') {
          known(KNOWN.minorPromotion);
          desynced = true;
        }
        sent.push({ mv, e });
        if (engineSide === chess.turn()) turnStart = e.t;
      } else if (/^go\b/.test(text)) {
        engineSide = chess.turn();
        turnStart = e.t;
      }
      continue;
    }
    // A line from kestrel.
    const text = e.text.trim();
    let m;
    if ((m = /^move ([a-h][1-8])([a-h][1-8])$/.exec(text))) {
      const think = turnStart === null ? 0 : e.t - turnStart;
      budget = clock.budget();
      if (resultSent) verdict.extraMove = true;
      if (turnStart !== null) verdict.thinks.push({ think, budget, allowance });
      clock.charge(think);
      const piece = chess.get(m[1]);
      const promotes = piece && piece.type === 'p' && /[18]$/.test(m[2]);
      const mv = playOn(m[1], m[2], promotes ? 'q' : undefined, 'kestrel');
      if (!mv) {
        if (desynced) verdict.notes.push(`${seat}: move ${m[1]}${m[2]} after the boards diverged`);
        else fault(`illegal move ${m[1]}${m[2]} in ${chess.fen()}`);
        desynced = true;
        continue;
      }
      if (pendingKnight && mv.to !== pendingKnight) fault(`played on after an uncaptured knight promotion`);
      pendingKnight = null;
      turnStart = null;
    } else if (text.startsWith('Illegal move')) {
      const last = sent[sent.length - 1];
      if (!last || last.e !== lastSent) {
        fault(`"${text}" with no move just sent`);
        continue;
      }
      chess.undo();
      record.snapshots.pop();
      sent.pop();
      if (last.mv.flags.includes('k') || last.mv.flags.includes('q')) known(KNOWN.castling);
      else fault(`answered "${text}" to the legal move ${last.mv.san}`);
    } else if ((m = /^(1-0|0-1|1\/2-1\/2) \{(.*)\}$/.exec(text))) {
      ended = text;
      checkClaim(m[2], chess, record, fault, known, desynced, verdict, seat);
    } else if (text === 'resign') {
      ended = text;
      if (pendingKnight) known(KNOWN.knightPromotion);
      else if (desynced) verdict.notes.push(`${seat}: resigned after the boards diverged`);
      else if (chess.isStalemate()) fault(`resigned in a stalemate (${chess.fen()})`);
      else fault(`resigned with legal moves in ${chess.fen()}`);
      verdict.kestrelResigned = true;
    }
  }
  // A turn still running when the game ended (the flag fell before the move
  // came) counts with the time it had taken by then.
  if (turnStart !== null && !ended) {
    const end = events.filter((e) => e.seat === seat).pop();
    if (end && end.t > turnStart) verdict.thinks.push({ think: end.t - turnStart, budget: clock.budget(), allowance, unfinished: true });
  }
  // An ending by rule on the board kestrel last saw must have been announced.
  if (!ended && !desynced) {
    const due = chess.isCheckmate()
      ? 'mate'
      : chess.isStalemate()
        ? 'stalemate'
        : record.snapshots.length && record.repeated()
          ? 'repetition'
          : record.fifty >= 100
            ? 'fifty-move rule'
            : null;
    if (due) fault(`did not announce the ${due} in ${chess.fen()}`);
  }
}

function checkClaim(reason, chess, record, fault, known, desynced, verdict, seat) {
  if (desynced) {
    verdict.notes.push(`${seat}: claimed "${reason}" after the boards diverged`);
    return;
  }
  const fen = chess.fen();
  const ok = {
    'White mates': () => chess.isCheckmate() && chess.turn() === 'b',
    'Black mates': () => chess.isCheckmate() && chess.turn() === 'w',
    Stalemate: () => chess.isStalemate(),
    'Draw by repetition': () => record.repeated(),
    'Draw by fifty move rule': () => record.fifty >= 100,
  }[reason];
  if (!ok) return fault(`unknown result line "${reason}"`);
  if (!ok()) return fault(`claimed "${reason}" in ${fen}`);
  if (reason === 'Draw by repetition' && !chess.isThreefoldRepetition()) known(KNOWN.repetition);
  // An earlier ending must not have been missed: mate beats the other claims.
  if (reason !== 'White mates' && reason !== 'Black mates' && chess.isCheckmate()) fault(`claimed "${reason}" in a mate`);
}

// ---- the saved game --------------------------------------------------------
function readPgn(file, verdict) {
  const text = fs.readFileSync(file, 'utf8');
  const result = /\[Result "([^"]*)"\]/.exec(text)?.[1] ?? '*';
  const body = text.replace(/^\[.*\]\s*$/gm, '');
  const comments = [...body.matchAll(/\{([^}]*)\}/g)].map((c) => c[1].trim());
  const termination = comments.length ? comments[comments.length - 1] : '';
  const chess = new Chess();
  try {
    // xboard writes comments back to back, which chess.js does not read.
    chess.loadPgn(text.replace(/\{[^}]*\}/g, ' '));
  } catch (err) {
    verdict.faults.push(`the PGN does not replay: ${err.message.split('\n')[0]}`);
    return { result, termination, chess: null };
  }
  return { result, termination, chess };
}

// How the game ended, from the PGN's last comment and the final position.
function classify(pgn, verdict, meta) {
  const t = pgn.termination;
  const kw = meta.kestrelColour === 'w' ? 'White' : 'Black';
  const self = meta.opponent === 'kestrel';
  if (/on time|flag fell/i.test(t)) {
    const loser = /White wins|Black's flag/i.test(t) ? 'Black' : 'White';
    if (self || loser === kw) {
      verdict.faults.push(`kestrel lost on time: ${t}`);
      return 'kestrel lost on time';
    }
    return 'opponent lost on time';
  }
  if (/exited|crashed|died|terminated/i.test(t)) {
    verdict.faults.push(`engine ended during the game: ${t}`);
    return 'engine ended';
  }
  if (/invalid move|illegal move "/i.test(t)) {
    if (self || !/Forfeit/.test(t)) verdict.faults.push(`illegal move: ${t}`);
    const loser = /White wins/.test(t) ? 'Black' : /Black wins/.test(t) ? 'White' : '';
    if (loser === kw) verdict.faults.push(`kestrel forfeited for an illegal move: ${t}`);
    return 'forfeit for an illegal move';
  }
  if (/illegal/i.test(t)) return 'illegal-move claim';
  if (/checkmate|mates/i.test(t)) return 'mate';
  if (/stalemate/i.test(t)) return 'stalemate';
  if (/repetition/i.test(t)) return 'repetition';
  if (/fifty|50/i.test(t)) return 'fifty-move rule';
  if (/insufficient|material|bare king/i.test(t)) return 'insufficient material';
  if (/resign/i.test(t)) return 'resignation';
  if (/adjudicat/i.test(t)) return 'adjudicated';
  if (/draw/i.test(t)) return 'draw';
  return t || 'unfinished';
}

// The PGN's result against chess.js on the final position, for rule endings.
function checkResult(pgn, ending, verdict) {
  const c = pgn.chess;
  if (!c) return;
  const bad = (what) => verdict.faults.push(`result ${pgn.result} ${what} (${c.fen()})`);
  if (ending === 'mate' && !(c.isCheckmate() && pgn.result === (c.turn() === 'w' ? '0-1' : '1-0')))
    bad('but the final position is not that mate');
  if (ending === 'stalemate' && !(c.isStalemate() && pgn.result === '1/2-1/2')) bad('for a stalemate');
  if (ending === 'insufficient material' && !(c.isInsufficientMaterial() && pgn.result === '1/2-1/2'))
    bad('for insufficient material');
  if (ending === 'fifty-move rule' && !(Number(c.fen().split(' ')[4]) >= 100 && pgn.result === '1/2-1/2'))
    bad('for the fifty-move rule');
  if (pgn.result === '*') verdict.faults.push('the game has no result');
  if ((ending === 'draw' || ending === 'repetition') && !c.isDraw())
    verdict.notes.push(`drawn by a claim that chess.js does not bear out in ${c.fen()}`);
}

function checkExit(dir, seat, verdict) {
  const file = path.join(dir, `kestrel-${seat}.exit`);
  if (!fs.existsSync(file)) return verdict.faults.push(`${seat}: kestrel left no exit record`);
  const lines = fs.readFileSync(file, 'utf8').trim().split('\n');
  const exit = lines.filter((l) => l.startsWith('exit ')).pop();
  const status = exit ? Number(exit.split(' ')[1]) : NaN;
  // xboard ends its engines with "quit" and then SIGTERM.
  if (status !== 0 && status !== 143) verdict.faults.push(`${seat}: kestrel ended with status ${status}`);
}

function checkGame(dir) {
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'meta.json'), 'utf8'));
  const verdict = { dir, meta, faults: [], known: new Set(), notes: [], thinks: [], views: {} };
  const status = fs.existsSync(path.join(dir, 'xboard.status'))
    ? Number(fs.readFileSync(path.join(dir, 'xboard.status'), 'utf8'))
    : null;
  const over = fs.existsSync(path.join(dir, 'match-over'));
  if (status === null) verdict.faults.push('xboard did not finish (runner stopped)');
  else if (!over && status === 124) verdict.faults.push('the game hit its time limit (hang?)');
  else if (!over) verdict.faults.push(`xboard ended with status ${status} before the match was over`);
  const events = readLog(path.join(dir, 'debug.txt'));
  const seats = meta.opponent === 'kestrel' ? ['first', 'second'] : [meta.kestrelSeat];
  if (!fs.existsSync(path.join(dir, 'game.pgn'))) {
    // xboard saves no game without moves; its log still says how it ended.
    const log = fs.readFileSync(path.join(dir, 'debug.txt'), 'utf8');
    const why = /^GameEnds\(\d+, ([^,(][^\n]*?), \d+\)$/m.exec(log)?.[1] ?? '';
    const pgn = { result: '*', termination: why, chess: null };
    verdict.result = /White wins/.test(why) ? '1-0' : /Black wins/.test(why) ? '0-1' : '*';
    verdict.ending = why ? `${classify(pgn, verdict, meta)} before any move` : 'no game';
    if (!why) verdict.faults.push('no PGN saved and no ending in the log');
    for (const seat of seats) {
      followSeat(events, seat, meta, verdict);
      checkExit(dir, seat, verdict);
    }
    return verdict;
  }
  const pgn = readPgn(path.join(dir, 'game.pgn'), verdict);
  verdict.result = pgn.result;
  verdict.ending = classify(pgn, verdict, meta);
  checkResult(pgn, verdict.ending, verdict);
  for (const seat of seats) {
    followSeat(events, seat, meta, verdict);
    checkExit(dir, seat, verdict);
    // kestrel's view of the game must be the game the GUI saved.
    const view = verdict.views[seat] ?? [];
    const saved = pgn.chess ? pgn.chess.history() : [];
    const prefix = view.every((san, i) => i >= saved.length || saved[i] === san);
    const missing = saved.length - view.length;
    // A move that came after the flag fell is not in the PGN, and the
    // opponent's move is not passed on after a resignation or a time loss.
    const late = verdict.ending === 'kestrel lost on time' || verdict.extraMove ? -1 : 0;
    const cut = verdict.kestrelResigned || verdict.ending === 'opponent lost on time';
    if (!prefix || missing < late || (missing > 0 && !cut))
      if (!verdict.known.has(KNOWN.minorPromotion))
        verdict.faults.push(`${seat}: kestrel saw ${view.length} moves, the PGN has ${saved.length}`);
  }
  if (verdict.ending === 'illegal-move claim' && verdict.known.size === 0)
    verdict.faults.push(`illegal-move ending without a known cause: ${pgn.termination}`);
  if (!fs.existsSync(path.join(dir, 'screenshot.png'))) verdict.notes.push('no screenshot');
  return verdict;
}

// ---- summary ---------------------------------------------------------------
function score(v) {
  if (v.meta.opponent === 'kestrel') return 'self';
  const w = v.meta.kestrelColour === 'w';
  if (v.result === '1-0') return w ? 'W' : 'L';
  if (v.result === '0-1') return w ? 'L' : 'W';
  if (v.result === '1/2-1/2') return 'D';
  return '?';
}

function pad(s, n) {
  return String(s).padEnd(n);
}

const dirs = fs
  .readdirSync(runDir)
  .map((d) => path.join(runDir, d))
  .filter((d) => fs.existsSync(path.join(d, 'meta.json')))
  .sort();
const verdicts = dirs.map(checkGame);
const lines = [];
const out = (s = '') => lines.push(s);

out('Per game:');
for (const v of verdicts) {
  const top = v.thinks.reduce((a, b) => (b.think / Math.max(b.budget, 1) > a.think / Math.max(a.budget, 1) ? b : a), {
    think: 0,
    budget: 1,
  });
  out(
    `${pad(path.basename(v.dir), 34)} ${pad(v.result ?? '-', 8)} ${pad(v.ending, 24)} plies ${pad(
      (v.views[v.meta.kestrelSeat] ?? []).length,
      4,
    )} worst think ${top.think} ms / budget ${top.budget} ms`,
  );
  for (const f of v.faults) out(`    FAULT ${f}`);
  for (const k of v.known) out(`    known difference: ${k}`);
  for (const n of v.notes) out(`    note: ${n}`);
}

out();
out('Per opponent and time control (kestrel\'s score W-D-L; "self" games count both sides):');
const groups = new Map();
for (const v of verdicts) {
  const key = `${v.meta.opponent}|${v.meta.control}`;
  if (!groups.has(key)) groups.set(key, []);
  groups.get(key).push(v);
}
out(`${pad('opponent', 10)} ${pad('control', 14)} ${pad('games', 6)} ${pad('W-D-L', 8)} ${pad('faults', 7)} ${pad('longest think / budget', 24)} endings`);
for (const [key, vs] of [...groups.entries()].sort()) {
  const [opp, control] = key.split('|');
  const s = vs.map(score);
  const wdl = opp === 'kestrel' ? `${vs.filter((v) => v.result === '1-0').length}-${vs.filter((v) => v.result === '1/2-1/2').length}-${vs.filter((v) => v.result === '0-1').length} (w-d-b)` : `${s.filter((x) => x === 'W').length}-${s.filter((x) => x === 'D').length}-${s.filter((x) => x === 'L').length}`;
  const thinks = vs.flatMap((v) => v.thinks);
  const longest = thinks.reduce((a, b) => (b.think > a.think ? b : a), { think: 0, budget: 0 });
  const endings = {};
  for (const v of vs) endings[v.ending] = (endings[v.ending] ?? 0) + 1;
  out(
    `${pad(opp, 10)} ${pad(control, 14)} ${pad(vs.length, 6)} ${pad(wdl, 8)} ${pad(vs.reduce((n, v) => n + v.faults.length, 0), 7)} ${pad(`${longest.think} / ${longest.budget} ms`, 24)} ${Object.entries(endings)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
  );
}

out();
out('Thinking time against budget and clock, per time control (all kestrel moves):');
const byControl = new Map();
for (const v of verdicts) {
  if (!byControl.has(v.meta.control)) byControl.set(v.meta.control, []);
  byControl.get(v.meta.control).push(...v.thinks);
}
for (const [control, ts] of [...byControl.entries()].sort()) {
  const over = ts.filter((t) => t.think > t.budget);
  const ratios = ts.map((t) => t.think / Math.max(t.budget, 1)).sort((a, b) => a - b);
  const q = (p) => (ratios.length ? ratios[Math.min(ratios.length - 1, Math.floor(p * ratios.length))].toFixed(2) : '-');
  const flagged = ts.filter((t) => t.think > t.allowance);
  const worst = ts.reduce((a, b) => (b.think - b.budget > a.think - a.budget ? b : a), { think: 0, budget: 0 });
  const tightest = ts.reduce((a, b) => (b.think / b.allowance > a.think / a.allowance ? b : a), { think: 0, allowance: Infinity });
  out(
    `${pad(control, 14)} moves ${pad(ts.length, 5)} over budget ${pad(`${over.length} (${((100 * over.length) / Math.max(ts.length, 1)).toFixed(1)}%)`, 13)} think/budget median ${q(0.5)} p90 ${q(0.9)} p99 ${q(0.99)} max ${q(1)}; worst overrun ${worst.think - worst.budget} ms (${worst.think} of ${worst.budget}); over the clock ${flagged.length}; closest to the clock ${tightest.think} of ${tightest.allowance} ms`,
  );
}

out();
out('Losses on time per time control (kestrel games; overshoot = think minus what was left on its clock):');
for (const control of [...byControl.keys()].sort()) {
  const vs = verdicts.filter((v) => v.meta.control === control);
  const lost = vs.filter((v) => v.ending === 'kestrel lost on time');
  const over = vs.flatMap((v) => v.thinks.filter((t) => t.think > t.allowance).map((t) => t.think - t.allowance));
  out(
    `${pad(control, 14)} ${lost.length} of ${vs.length} games; overshoot ${over.length ? over.sort((a, b) => a - b).map((x) => `${x}`).join(', ') + ' ms' : 'none'}`,
  );
}

const waits = verdicts.map((v) => v.featureWait).filter((w) => w !== undefined);
out();
out(`Start-up (xboard's "protover 2" to its next command) for kestrel: max ${Math.max(...waits, 0)} ms over ${waits.length} games.`);
out(`Games set up through "edit": ${verdicts.filter((v) => v.editUsed).length}.`);
const known = {};
for (const v of verdicts) for (const k of v.known) known[k] = (known[k] ?? 0) + 1;
out(`Known differences from standard chess: ${Object.entries(known).map(([k, n]) => `${k}: ${n}`).join('; ') || 'none met'}.`);
const faults = verdicts.reduce((n, v) => n + v.faults.length, 0);
out(`Games: ${verdicts.length}; faults: ${faults}.`);

const report = lines.join('\n') + '\n';
fs.writeFileSync(path.join(runDir, 'summary.txt'), report);
process.stdout.write(report);
process.exit(faults || verdicts.length === 0 ? 1 : 0);
