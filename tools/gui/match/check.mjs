// Replays every game of a match run with chess.js, from what kestrel was told
// and what it answered (xboard's debug log) and from the saved PGN, and
// reports every fault: an illegal move by kestrel, a result line that the
// final position does not bear out, an ending announced too late or not at
// all, a crash, a hang, a loss on time, an engine restarted inside a match.
// Endings that come from kestrel's own rules, where they differ from
// standard chess, are counted apart. A folder may hold a match of several
// games played by the same engine processes; its log is split into games.
// Writes summary.txt (per game, per opponent and control, per control) and
// measurements.txt (the GUI's delay and the time of the first iterations).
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
  // Placement by "setboard": as edit mode places the pieces, then the
  // castling field: a rook keeps its right only with that right and the
  // king on its start square, and a king without any right counts as moved.
  setUp(fen) {
    const [rows, , rights = '-', , fifty = '0'] = fen.trim().split(/\s+/);
    const commands = [[], []];
    rows.split('/').forEach((row, i) => {
      let file = 0;
      for (const ch of row) {
        if (/\d/.test(ch)) file += Number(ch);
        else commands[colourOf(ch) === 'w' ? 0 : 1].push(`${ch.toUpperCase()}${sq(file++, 8 - i)}`);
      }
    });
    this.reset();
    this.edit(['#', ...commands[0], 'c', ...commands[1]]);
    const wings = [['K', 'e1', 'h1', 'w'], ['Q', 'e1', 'a1', 'w'], ['k', 'e8', 'h8', 'b'], ['q', 'e8', 'a8', 'b']];
    const kingKeeps = { w: false, b: false };
    for (const [right, king, rook, colour] of wings) {
      const kept = rights.includes(right) && this.cells.get(king)?.p === `${colour}K` && this.cells.get(rook)?.p === `${colour}R`;
      if (kept) kingKeeps[colour] = true;
      else if (this.cells.get(rook)?.p === `${colour}R`) this.cells.get(rook).moved = true;
    }
    for (const [, king, , colour] of wings)
      if (!kingKeeps[colour] && this.cells.get(king)?.p === `${colour}K`) this.cells.get(king).moved = true;
    this.fifty = Number(fifty) || 0;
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
// xboard's own lines mark an engine started ("StartChildProcess"), a game
// begun ("New game (N)") and a game ended ("GameEnds(...)", those with a
// reason; the ones with "(null)" reset the board).
function readLog(file) {
  const events = [];
  const re = /^(\d+) ([<>])(first|second) ?: ?(.*)$/;
  let last = null;
  let t = 0;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = re.exec(line);
    let x;
    if (m) {
      t = Number(m[1]);
      last = { t, dir: m[2], seat: m[3], text: m[4] };
      events.push(last);
      continue;
    }
    if (last && last.dir === '>' && /^(protover \d|random)$/.test(line)) {
      events.push({ ...last, text: line });
      continue;
    }
    last = null;
    if (line.startsWith('StartChildProcess')) events.push({ t, dir: '!', mark: 'start', text: line });
    else if ((x = /^New game \((\d+)\)/.exec(line))) events.push({ t, dir: '!', mark: 'game', n: Number(x[1]) });
    else if ((x = /^GameEnds\((\d+), ([^,(][^\n]*?), \d+\)$/.exec(line)))
      events.push({ t, dir: '!', mark: 'end', text: x[2], result: { 26: '1-0', 27: '0-1', 28: '1/2-1/2' }[x[1]] ?? '*' });
  }
  return events;
}

// ---- kestrel's clock, as it computes its budget and hard limit ------------
// The hard limit as the engine sets it at the start of its turn, right after
// the budget: a reserve for the GUI and the pipe, and the first iterations
// of the moves still due before the next control, stay on the clock.
const FLAG_RESERVE_MS = 100;
const FIRST_ITERATIONS_MS = 10;

class Clock {
  constructor() {
    Object.assign(this, { controlMoves: 0, controlTime: 10000, increment: 0, timeLeft: 0, movesLeft: 0 });
  }
  command(text, moveCount, whiteToMove) {
    let m;
    // Read as the engine's scanf reads it: "level 0 0:10 0.1" has the
    // increment 0 (whole seconds only).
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
  hardLimit() {
    const m = this.movesLeft >= 1 ? this.movesLeft : 40;
    const cap = this.timeLeft - FLAG_RESERVE_MS - (m - 1) * Math.max(FIRST_ITERATIONS_MS - this.increment, 0);
    const share = Math.trunc((3 * (this.timeLeft + (m - 1) * this.increment)) / (m + 2));
    return Math.max(Math.min(share, cap), 1);
  }
  charge(elapsed) {
    this.timeLeft += this.increment - elapsed;
    if (--this.movesLeft === 0) {
      this.movesLeft = this.controlMoves;
      this.timeLeft = this.controlMoves === 1 ? this.controlTime : this.timeLeft + this.controlTime;
    }
  }
}

// A thinking line: depth (iterations less one), score, time, nodes, move.
const THINKING = /^\s*(-?\d+)\s+(-?\d+|M-?\d+)\s+(-?\d+)\s+(\d+)\s+[a-h][1-8][a-h][1-8]\s*$/;

// ---- one kestrel seat of one match -----------------------------------------
const KNOWN = {
  castling: 'kestrel refused a legal castling',
  repetition: 'draw by repetition as kestrel counts it, not threefold in standard chess',
};

// Follows one kestrel process through every game of its match. A game
// starts, for this seat, with the first "new" after xboard logged the end of
// the game before. xboard logs what it sends when it sends it: what kestrel
// writes before it has read that "new" still belongs to the old game (a move
// it was thinking on, the result line for the opponent's last move, lines of
// a search that "result" or "force" abandons). It has read it when it
// answers a command sent after it: "random", which it does not know, or a
// "ping".
function followSeat(events, seat, verdicts, timeUnit) {
  const clock = new Clock();
  const chess = new Chess();
  // The increment as xboard adds it (kestrel reads whole seconds only).
  const realIncrement = Number(/-inc ([\d.]+)/.exec(verdicts[0].meta.xboardControl)?.[1] ?? 0) * 1000;
  const record = new KestrelRecord();
  let g = 0;
  let verdict = verdicts[0];
  let meta = verdict.meta;
  let sent = [];
  let lastSent = null;
  let editing = null;
  let desynced = false;
  let turnStart = null;
  let posts = [];
  let ended = null; // result line or resignation seen
  let protoverAt = null;
  let resultSent = false;
  let engineSide = null; // the colour kestrel plays, as its driver keeps it
  let moves = 0;
  let allowance = Infinity;
  let gameOver = false; // xboard has logged the end of the current game
  let deferred = null;
  // A pondering kestrel's guess ("Hint: MOVE" after its move), and whether
  // the turn under way began with that move (hit), another (miss) or none.
  let hint = null;
  let guess = 'none';
  const seen = new Set([0]); // games in which this seat was told "new"
  const fault = (what) => verdict.faults.push(`${seat}: ${what}`);
  const known = (what) => verdict.known.add(what);

  const playOn = (from, to, promotion) => {
    let mv;
    try {
      mv = chess.move({ from, to, promotion });
    } catch {
      return null;
    }
    record.play(mv);
    moves++;
    return mv;
  };

  const nextGame = () => {
    verdict.views[seat] = chess.history();
    gameEnd = null;
    g++;
    // A game the log has not begun (the match was stopped) is left out.
    verdict = verdicts[g] ?? { meta, faults: [], known: new Set(), notes: [], thinks: [], views: {}, controlSent: new Set() };
    meta = verdict.meta;
    seen.add(g);
    Object.assign(verdict.views, { [seat]: [] });
    sent = [];
    editing = null;
    desynced = false;
    turnStart = null;
    ended = null;
    allowance = Infinity;
    hint = null;
    guess = 'none';
  };

  const fromGui = (e) => {
    const text = e.text.trim();
    lastSent = e;
    if (/^new\b/.test(text) && gameOver) {
      closeGame();
      unfinished();
      gameOver = false;
      nextGame();
    }
    if (text.startsWith('result')) resultSent = true;
    if (text === 'xboard' && g === 0) protoverAt = e.t;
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
        if (meta.fen) chess.load(meta.fen);
        verdict.editUsed = true;
        editing = null;
      } else editing.push(text);
      return;
    }
    if (text === 'edit') {
      editing = [];
      return;
    }
    if (text.startsWith('setboard ')) {
      const fen = text.slice('setboard '.length).trim();
      try {
        chess.load(fen);
      } catch {
        fault(`the GUI set up a position chess.js refuses: ${fen}`);
        desynced = true;
        return;
      }
      record.setUp(fen);
      const fenPlacement = (meta.fen || INITIAL).split(' ')[0];
      if (fen.split(' ')[0] !== fenPlacement) fault(`setboard set up ${fen}, the game starts from ${fenPlacement}`);
      verdict.setboardUsed = true;
      // kestrel starts a fresh engine's game there: its clock as after "new".
      clock.command('new', 0, chess.turn() === 'w');
      engineSide = null;
      moves = 0;
      ended = null;
      turnStart = null;
      return;
    }
    if (/^new\b/.test(text)) {
      chess.reset();
      record.reset();
      resultSent = false;
      engineSide = 'b';
      moves = 0;
      ended = null;
      turnStart = null;
    }
    if (text === 'undo' || text === 'remove') {
      for (let i = text === 'undo' ? 1 : 2; i > 0 && chess.undo(); i--) {
        record.undo();
        moves--;
      }
      verdict.views[seat] = chess.history();
      return;
    }
    if (text === 'force') engineSide = null;
    if (text === 'white') engineSide = 'b';
    if (text === 'black') engineSide = 'w';
    if (/^(level|st|time|new|go)\b/.test(text)) clock.command(text, moves, chess.turn() === 'w');
    let m;
    if ((m = /^time (-?\d+)/.exec(text)) && !meta.control.startsWith('st')) {
      // What xboard charged for kestrel's last move: its clock before that
      // move, plus the increment, less its clock now (none across a control).
      const t = verdict.thinks[verdict.thinks.length - 1];
      const charged = t && t.charged === undefined && t.sentTime !== undefined ? t.sentTime + realIncrement - Number(m[1]) * 10 : NaN;
      if (charged >= 0 && charged <= t.think + 1000) t.charged = charged;
      allowance = Number(m[1]) * 10;
    }
    if ((m = /^st (\d+)/.exec(text))) allowance = Number(m[1]) * 1000;
    if (/^(level|st) /.test(text)) verdict.controlSent.add(text);
    if ((m = /^(?:usermove )?([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text))) {
      const mv = playOn(m[1], m[2], m[3] || undefined);
      if (!mv) {
        if (!desynced) fault(`the GUI sent ${text}, illegal in ${chess.fen()}`);
        desynced = true;
        return;
      }
      sent.push({ mv, e });
      guess = hint === null ? 'none' : hint === `${m[1]}${m[2]}${m[3]}` ? 'hit' : 'miss';
      hint = null;
      if (engineSide === chess.turn()) {
        turnStart = e.t;
        posts = [];
      }
    } else if (/^go\b/.test(text)) {
      guess = 'none';
      engineSide = chess.turn();
      turnStart = e.t;
      posts = [];
    }
  };

  // The engine's own search prints its lines last before the move, depth
  // rising; lines before them come from checking the opponent's move.
  // The check of a typed move may print the time since an earlier search's
  // start, more than has passed since the move was sent: such lines are not
  // the engine's own search.
  const ownSearch = () => {
    const fresh = posts.filter((p) => p.time <= p.t - turnStart + 10);
    let i = fresh.length - 1;
    while (i > 0 && fresh[i - 1].depth < fresh[i].depth && fresh[i - 1].time <= fresh[i].time) i--;
    return fresh.slice(Math.max(i, 0));
  };

  const fromKestrel = (e) => {
    const text = e.text.trim();
    let m;
    if ((m = /^Hint: ([a-h][1-8][a-h][1-8][qrbn]?)/.exec(text))) {
      hint = m[1];
      return;
    }
    if ((m = THINKING.exec(text))) {
      if (turnStart !== null) posts.push({ t: e.t, depth: Number(m[1]), time: Number(m[3]) * (timeUnit === 'cs' ? 10 : 1) });
      return;
    }
    if ((m = /^move ([a-h][1-8])([a-h][1-8])$/.exec(text))) {
      const think = turnStart === null ? 0 : e.t - turnStart;
      if (resultSent) {
        verdict.extraMove = true;
        verdict.notes.push(`${seat}: a move came after the game had ended`);
      }
      if (turnStart !== null) {
        const own = ownSearch();
        const third = own.find((p) => p.depth === 2);
        const last = own[own.length - 1];
        verdict.thinks.push({
          seat,
          guess,
          think,
          budget: clock.budget(),
          hard: clock.hardLimit(),
          allowance,
          timeLeft: clock.timeLeft,
          movesLeft: clock.movesLeft,
          ply: moves,
          firstIterations: third ? third.time : undefined,
          delay: last ? last.t - turnStart - last.time : undefined,
          ownElapsed: last ? last.time : undefined,
          sentTime: Number.isFinite(allowance) && !meta.control.startsWith('st') ? allowance : undefined,
          tail: last ? e.t - last.t : undefined,
        });
        clock.charge(think);
      }
      const piece = chess.get(m[1]);
      const promotes = piece && piece.type === 'p' && /[18]$/.test(m[2]);
      const mv = playOn(m[1], m[2], promotes ? 'q' : undefined);
      turnStart = null;
      if (!mv) {
        if (desynced) verdict.notes.push(`${seat}: move ${m[1]}${m[2]} after the boards diverged`);
        else fault(`illegal move ${m[1]}${m[2]} in ${chess.fen()}`);
        desynced = true;
        return;
      }
    } else if (text.startsWith('Illegal move')) {
      const last = sent[sent.length - 1];
      if (!last || last.e !== lastSent) {
        fault(`"${text}" with no move just sent`);
        return;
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
      turnStart = null;
      if (desynced) verdict.notes.push(`${seat}: resigned after the boards diverged`);
      else if (chess.isStalemate()) fault(`resigned in a stalemate (${chess.fen()})`);
      else fault(`resigned with legal moves in ${chess.fen()}`);
      verdict.kestrelResigned = true;
    }
  };

  // An ending by rule on the board kestrel last saw must have been announced.
  const closeGame = () => {
    if (ended || desynced) return;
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
  };
  // A turn that no move ended (the flag fell, the match was stopped) counts
  // with the time it had taken when the game ended.
  const unfinished = () => {
    if (turnStart !== null && !ended && gameEnd && gameEnd.t > turnStart)
      verdict.thinks.push({ think: gameEnd.t - turnStart, budget: clock.budget(), hard: clock.hardLimit(), allowance, unfinished: true });
    turnStart = null;
  };

  let gameEnd = null;
  const mark = (e) => {
    if (e.mark === 'end' && !gameOver) {
      gameOver = true;
      gameEnd = e;
    }
    if (e.mark === 'game' && e.n !== g + 1 && !(g === 0 && e.n === 1))
      fault(`the log's game ${e.n} began while this seat was in game ${g + 1}`);
  };
  // kestrel has read the held lines up to the one it answered; what came
  // after them goes through the same test again.
  const flush = (upTo, now) => {
    const queue = deferred;
    deferred = null;
    queue.forEach((q, i) => {
      if (i > upTo) handle(q);
      else if (q.dir === '!') mark(q);
      else fromGui({ ...q, t: Math.max(q.t, now) });
    });
  };
  // xboard's own lines and what it sent, in the order kestrel met them.
  const handle = (e) => {
    if (e.dir === '!' && !deferred) mark(e);
    else if (deferred) deferred.push(e);
    else if (gameOver && /^new\b/.test(e.text.trim())) deferred = [e];
    else fromGui(e);
  };
  for (const e of events) {
    if (e.dir === '!' || e.seat !== seat) {
      if (e.dir === '!') handle(e);
      continue;
    }
    if (e.dir === '>') {
      handle(e);
      continue;
    }
    const text = e.text.trim();
    let m;
    const answered = (m = /^Error \(unknown command\): (\S+)/.exec(text))
      ? (q) => q.dir === '>' && q.text.trim().split(' ')[0] === m[1]
      : (m = /^pong (\d+)/.exec(text))
        ? (q) => q.dir === '>' && q.text.trim() === `ping ${m[1]}`
        : null;
    if (deferred && answered && deferred.some(answered)) {
      flush(deferred.findLastIndex(answered), e.t);
      continue;
    }
    fromKestrel(e);
  }
  if (deferred) flush(deferred.length, 0);
  closeGame();
  if (!gameOver) gameEnd = events.filter((e) => e.seat === seat).pop() ?? null;
  unfinished();
  verdict.views[seat] = chess.history();
  return seen;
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


// ---- a kestrel seat behind polyglot (UCI) ----------------------------------
// polyglot logs every line between it and kestrel: each search is a
// "position", a "go" and kestrel's one "bestmove", with "ponderhit" or
// "stop" between them for a ponder search. Checked: every line kestrel
// writes has a UCI form (no xboard line), every go ends in exactly one
// bestmove (but one cut short by "quit"), every bestmove and ponder move is
// legal in the position it answers (0000 only where there is no legal move),
// the GUI plays the bestmove it gets, the position of every search is one of
// the match's games, and the think time against the budget and hard limit
// that the go's clock gives.
const UCI_LINES = [
  /^$/,
  /^id (name|author) \S/,
  /^option name \S/,
  /^(uciok|readyok)$/,
  /^info string \S/,
  /^info depth [1-9]\d* seldepth \d+( multipv [1-9]\d*)? score (cp|mate) -?\d+ time \d+ nodes \d+ nps \d+ hashfull \d+( pv [a-h][1-8][a-h][1-8][qrbn]?( [a-h][1-8][a-h][1-8][qrbn]?)*)?$/,
  /^info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber [1-9]\d*$/,
  /^info depth 0 score (mate 0|cp 0)$/,
  /^bestmove ([a-h][1-8][a-h][1-8]q?|0000)( ponder [a-h][1-8][a-h][1-8]q?)?$/,
];

function readPolyglotLog(file) {
  const events = [];
  if (!fs.existsSync(file)) return events;
  const re = /^(\d+\.\d+) (Adapter->Engine|Engine->Adapter): (.*)$/;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = re.exec(line);
    // polyglot logs a closed pipe as the line EOF.
    if (m && m[3] !== 'EOF') events.push({ t: Math.round(Number(m[1]) * 1000), dir: m[2] === 'Engine->Adapter' ? '<' : '>', text: m[3] });
  }
  return events;
}

// "position startpos|fen FEN [moves ...]" as a start FEN and moves.
function uciPosition(text) {
  const w = text.trim().split(/\s+/);
  const at = w.indexOf('moves');
  const fen = w[1] === 'fen' ? w.slice(2, at < 0 ? w.length : at).join(' ') : INITIAL;
  return { fen, moves: at < 0 ? [] : w.slice(at + 1) };
}

const uciMove = (mv) => mv.from + mv.to + (mv.promotion ?? '');
function playUci(chess, text) {
  try {
    return chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
  } catch {
    return null;
  }
}
const sameStart = (a, b) => a.split(' ').slice(0, 4).join(' ') === b.split(' ').slice(0, 4).join(' ');

function followUciSeat(dir, seat, verdicts, pgns) {
  const events = readPolyglotLog(path.join(dir, `polyglot-${seat}.log`));
  const matchFault = (what) => verdicts[verdicts.length - 1].faults.push(`${seat}: ${what}`);
  if (!events.length) return matchFault('no polyglot log of the UCI session');
  // The games as saved: their start and their moves in UCI form.
  const games = verdicts.map((v, i) => {
    const text = pgns.get(i + 1);
    const pgn = text ? readPgn(text, { faults: [] }) : null;
    const moves = pgn?.chess ? pgn.chess.history({ verbose: true }).map(uciMove) : [];
    return { fen: v.meta.fen || INITIAL, moves, last: null };
  });
  // polyglot sends the next go right after "stop", without waiting for the
  // stopped search's bestmove: kestrel answers them in order, and each
  // bestmove answers the oldest go still open. "stop" and "ponderhit" are
  // read by the search of the last go.
  // A search after "ucinewgame" belongs to a later game than the one before
  // (a match plays each set-up position twice, so the moves alone may fit
  // both).
  const searches = [];
  const open = [];
  let position = null;
  let quit = false;
  let newGame = false;
  for (const e of events) {
    const newest = open[open.length - 1];
    if (e.dir === '>') {
      const word = e.text.trim().split(/\s+/)[0];
      if (word === 'position') position = e.text;
      else if (word === 'ucinewgame') newGame = true;
      else if (word === 'go') {
        const search = { position, go: e.text.trim(), t: e.t, ponder: /\bponder\b/.test(e.text), hit: null, stopped: false, depths: [], lines: [], notes: [], newGame };
        newGame = false;
        searches.push(search);
        open.push(search);
      } else if (word === 'ponderhit' && newest) newest.hit = e.t;
      else if (word === 'stop' && newest) newest.stopped = true;
      else if (word === 'quit') quit = true;
      continue;
    }
    const text = e.text;
    if (!UCI_LINES.some((r) => r.test(text))) matchFault(`kestrel wrote "${text}", which is no UCI line of its`);
    if (text.startsWith('bestmove ')) {
      const search = open.shift();
      if (!search) matchFault(`"${text}" answers no go`);
      else Object.assign(search, { best: text.split(' ')[1], ponderMove: text.split(' ')[3], bestAt: e.t });
    } else if (open.length) {
      const m = /^info depth (\d+)/.exec(text);
      if (m) open[0].depths.push(Number(m[1]));
      const pv = / pv (.*)$/.exec(text);
      if (m && pv) open[0].lines.push(pv[1].split(' '));
      if (text.startsWith('info string')) open[0].notes.push(text.slice(12));
    }
  }
  // Only "quit" may cut the last search short.
  for (const s of open.slice(0, quit ? -1 : undefined)) matchFault(`"${s.go}" got no bestmove`);

  let g = -1;
  for (const s of searches) {
    if (s.newGame || g < 0) g++;
    if (!s.position) {
      matchFault(`"${s.go}" with no position`);
      continue;
    }
    const pos = uciPosition(s.position);
    // A ponder search's position ends with the move it guesses.
    const known = s.ponder ? pos.moves.slice(0, -1) : pos.moves;
    const fits = (game) => sameStart(game.fen, pos.fen) && known.every((m, j) => game.moves[j] === m);
    while (g < games.length && !fits(games[g])) g++;
    if (g >= games.length) {
      matchFault(`a search of a position that is no later game's: ${s.position}`);
      g = games.length - 1;
      continue;
    }
    const verdict = verdicts[g];
    const fault = (what) => verdict.faults.push(`${seat}: ${what}`);
    const chess = new Chess(pos.fen);
    const bad = pos.moves.find((m) => !playUci(chess, m));
    if (bad) {
      fault(`the GUI's position has the illegal move ${bad}: ${s.position}`);
      continue;
    }
    for (const note of s.notes) {
      if (/^illegal move: /.test(note)) {
        const refused = note.slice(15);
        const mv = new Chess(pos.fen);
        pos.moves.slice(0, pos.moves.indexOf(refused)).forEach((m) => playUci(mv, m));
        const played = playUci(mv, refused);
        if (played && (played.flags.includes('k') || played.flags.includes('q'))) verdict.known.add(KNOWN.castling);
        else fault(`kestrel refused the legal move ${refused}`);
      } else if (!/is no legal move of the game/.test(note)) verdict.notes.push(`${seat}: info string ${note}`);
    }
    // Every move of every line is legal from the searched position.
    for (const line of s.lines) {
      const replay = new Chess(chess.fen());
      const wrong = line.find((m) => !playUci(replay, m));
      if (wrong) fault(`the line ${line.join(' ')} has the illegal move ${wrong} in ${chess.fen()}`);
    }
    if (!s.best) continue;
    if (s.depths.some((d, j) => j > 0 && d < s.depths[j - 1])) fault(`info depths out of order in "${s.go}": ${s.depths.join(' ')}`);
    if (s.best === '0000') {
      if (chess.moves().length) fault(`bestmove 0000 with legal moves in ${chess.fen()}`);
      continue;
    }
    const after = new Chess(chess.fen());
    if (!playUci(after, s.best)) {
      fault(`illegal bestmove ${s.best} in ${chess.fen()}`);
      continue;
    }
    if (s.ponderMove && !playUci(new Chess(after.fen()), s.ponderMove))
      fault(`illegal ponder move ${s.ponderMove} after ${s.best} in ${chess.fen()}`);
    const game = games[g];
    const answered = !s.ponder || (s.hit !== null && !s.stopped);
    if (answered) {
      const next = game.moves[pos.moves.length];
      if (next !== undefined && next !== s.best) fault(`the GUI played ${next} for kestrel's bestmove ${s.best}`);
      game.last = { moves: pos.moves, best: s.best, chess };
      // The go's clock as kestrel spends it.
      const w = s.go.split(/\s+/);
      const arg = (k) => (w.includes(k) ? Number(w[w.indexOf(k) + 1]) : undefined);
      const white = chess.turn() === 'w';
      const clock = new Clock();
      const time = arg(white ? 'wtime' : 'btime');
      let budget = Infinity;
      let hard = Infinity;
      if (time !== undefined) {
        Object.assign(clock, { timeLeft: time, increment: arg(white ? 'winc' : 'binc') ?? 0, movesLeft: arg('movestogo') ?? 0 });
        budget = clock.budget();
        hard = clock.hardLimit();
      }
      if (arg('movetime') !== undefined) {
        Object.assign(clock, { timeLeft: arg('movetime'), increment: 0, movesLeft: 1 });
        budget = Math.min(budget, clock.budget());
        hard = Math.min(hard, clock.hardLimit());
      }
      if (Number.isFinite(budget))
        verdict.thinks.push({ think: s.bestAt - (s.hit ?? s.t), budget, hard, allowance: time ?? Infinity, ply: pos.moves.length, pondered: s.ponder });
    }
    verdict.uciSearches = (verdict.uciSearches ?? 0) + 1;
    if (s.ponder) verdict.uciPonders = (verdict.uciPonders ?? 0) + 1;
  }
  // What kestrel last saw of each game, its bestmove included: the saved
  // game goes on from there by the opponent's last move at most.
  games.forEach((game, i) => {
    const verdict = verdicts[i];
    if (!game.last) return;
    const view = [...game.last.moves];
    if (game.moves[view.length] === game.last.best) view.push(game.last.best);
    const replay = new Chess(game.fen);
    verdict.views[seat] = view.filter((m) => playUci(replay, m)).length ? replay.history() : [];
    if (game.moves.length - view.length > 1)
      verdict.faults.push(`${seat}: kestrel's last search saw ${game.last.moves.length} moves, the PGN has ${game.moves.length}`);
  });
}

// ---- the saved games ---------------------------------------------------------
// xboard appends every game of a match to the one PGN file; its Round tag
// is the game's number in the match. A game without moves is not saved.
function splitPgn(file) {
  const games = new Map();
  if (!fs.existsSync(file)) return games;
  const parts = fs
    .readFileSync(file, 'utf8')
    .split(/(?=^\[Event )/m)
    .filter((p) => p.trim());
  parts.forEach((text, i) => games.set(Number(/\[Round "(\d+)"\]/.exec(text)?.[1] ?? i + 1), text));
  return games;
}

function readPgn(text, verdict) {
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

// Both seats run kestrel: against itself, or against another build of it.
const bothKestrel = (meta) => meta.opponent === 'kestrel' || meta.opponent === 'kestrel-base';

function classify(pgn, verdict, meta) {
  const t = pgn.termination;
  const kw = meta.kestrelColour === 'w' ? 'White' : 'Black';
  const self = bothKestrel(meta);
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
    const loser = /White wins/.test(t) || pgn.result === '1-0' ? 'Black' : /Black wins/.test(t) || pgn.result === '0-1' ? 'White' : '';
    if (loser === kw) verdict.faults.push(`kestrel forfeited for an illegal move: ${t}`);
    return 'forfeit for an illegal move';
  }
  if (/illegal/i.test(t)) return 'illegal-move claim';
  if (/checkmate|mates/i.test(t)) return 'mate';
  if (/stalemate/i.test(t)) return 'stalemate';
  if (/repetition/i.test(t)) return 'repetition';
  if (/fifty|50.move/i.test(t)) return 'fifty-move rule';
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

// Cuts a match's log before the first "new" that follows each game's end,
// so that game N's lines are in debug-N.txt.
function splitLog(text) {
  const lines = text.split('\n');
  const cuts = [0];
  let ended = false;
  for (let i = 0; i < lines.length; i++) {
    if (/^GameEnds\(\d+, [^(]/.test(lines[i])) ended = true;
    else if (ended && /^\d+ >(first|second) ?: new\b/.test(lines[i])) {
      cuts.push(i);
      ended = false;
    }
  }
  return cuts.map((c, k) => lines.slice(c, cuts[k + 1] ?? lines.length).join('\n'));
}

function checkMatch(dir, timeUnit) {
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'meta.json'), 'utf8'));
  const games = meta.games ?? [{ kestrelColour: meta.kestrelColour, position: meta.position, fen: meta.fen }];
  const base = path.basename(dir);
  const verdicts = games.map((g, i) => ({
    dir,
    label: games.length > 1 ? `${base}#${i + 1}` : base,
    meta: { ...meta, ...g },
    faults: [],
    known: new Set(),
    notes: [],
    thinks: [],
    views: {},
    controlSent: new Set(),
  }));
  const logFile = path.join(dir, 'debug.txt');
  const events = fs.existsSync(logFile) ? readLog(logFile) : [];
  // Games that xboard began; the rest of a stopped match is left out.
  const played = Math.max(1, ...events.filter((e) => e.mark === 'game').map((e) => e.n));
  const last = verdicts[Math.min(played, verdicts.length) - 1];
  const status = fs.existsSync(path.join(dir, 'xboard.status'))
    ? Number(fs.readFileSync(path.join(dir, 'xboard.status'), 'utf8'))
    : null;
  const over = fs.existsSync(path.join(dir, 'match-over'));
  if (status === null) last.faults.push('xboard did not finish (runner stopped)');
  else if (!over && status === 124) last.faults.push('the match hit its time limit (hang?)');
  else if (!over) last.faults.push(`xboard ended with status ${status} before the match was over`);
  if (played < games.length) last.faults.push(`the match stopped after ${played} of ${games.length} games`);
  const kept = verdicts.slice(0, played);

  // The same two engine processes play every game of a match.
  let game = 0;
  let starts = 0;
  for (const e of events) {
    if (e.mark === 'game') game = e.n - 1;
    if (e.mark === 'start' && ++starts > 2) verdicts[Math.min(game, played - 1)].faults.push(`an engine was started again: ${e.text}`);
  }
  const seats = bothKestrel(meta) ? ['first', 'second'] : [meta.kestrelSeat];
  const uci = meta.kestrelProtocol === 'uci';
  const pgns = splitPgn(path.join(dir, 'game.pgn'));
  for (const seat of seats) {
    if (uci) {
      followUciSeat(dir, seat, kept, pgns);
      checkExit(dir, seat, last);
      continue;
    }
    const seen = followSeat(events, seat, kept, timeUnit);
    for (let i = 1; i < kept.length; i++)
      if (!seen.has(i)) kept[i].faults.push(`${seat}: kestrel was not told "new" for this game in the same process`);
    checkExit(dir, seat, last);
  }

  const ends = [];
  game = 0;
  for (const e of events) {
    if (e.mark === 'game') game = e.n - 1;
    if (e.mark === 'end' && ends[game] === undefined) ends[game] = e;
  }
  kept.forEach((verdict, i) => {
    const text = pgns.get(i + 1);
    const vmeta = verdict.meta;
    if (!text) {
      // xboard saves no game without moves; its log still says how it ended.
      const why = ends[i]?.text ?? '';
      const pgn = { result: ends[i]?.result ?? '*', termination: why, chess: null };
      verdict.result = pgn.result;
      verdict.ending = why ? `${classify(pgn, verdict, vmeta)} before any move` : 'no game';
      verdict.lostOnTime = /on time/.test(verdict.ending) ? verdict.ending.replace(' before any move', '') : null;
      if (!why) verdict.faults.push('no PGN saved and no ending in the log');
      return;
    }
    const pgn = readPgn(text, verdict);
    verdict.result = pgn.result;
    verdict.ending = classify(pgn, verdict, vmeta);
    verdict.lostOnTime = /on time/.test(verdict.ending) ? verdict.ending : null;
    checkResult(pgn, verdict.ending, verdict);
    for (const seat of uci ? [] : seats) {
      // kestrel's view of the game must be the game the GUI saved.
      const view = verdict.views[seat] ?? [];
      const saved = pgn.chess ? pgn.chess.history() : [];
      const prefix = view.every((san, j) => j >= saved.length || saved[j] === san);
      const missing = saved.length - view.length;
      // A move that came after the flag fell is not in the PGN, and the
      // opponent's move is not passed on after a resignation or a time loss.
      const late = verdict.ending === 'kestrel lost on time' || verdict.extraMove ? -1 : 0;
      // xboard adjudicates on a move before passing it on.
      const cut = verdict.kestrelResigned || verdict.ending === 'opponent lost on time' ? Infinity : verdict.ending === 'adjudicated' ? 1 : 0;
      if (!prefix || missing < late || missing > cut)
        verdict.faults.push(`${seat}: kestrel saw ${view.length} moves, the PGN has ${saved.length}`);
    }
    if (verdict.ending === 'illegal-move claim' && verdict.known.size === 0)
      verdict.faults.push(`illegal-move ending without a known cause: ${pgn.termination}`);
  });
  if (!fs.existsSync(path.join(dir, 'screenshot.png'))) last.notes.push('no screenshot');

  // Each game of a match also gets its own PGN and log.
  if (games.length > 1) {
    for (const [n, text] of pgns) fs.writeFileSync(path.join(dir, `game-${n}.pgn`), text);
    if (fs.existsSync(logFile))
      splitLog(fs.readFileSync(logFile, 'utf8')).forEach((text, i) => fs.writeFileSync(path.join(dir, `debug-${i + 1}.txt`), text));
  }
  return kept;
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

// Nearest-rank percentile of a sorted list.
function rank(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(p * sorted.length) - 1))];
}
function spread(values, digits = 2) {
  const s = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return 'none';
  const f = (x) => x.toFixed(digits);
  return `median ${f(rank(s, 0.5))} p90 ${f(rank(s, 0.9))} p99 ${f(rank(s, 0.99))} max ${f(s[s.length - 1])}`;
}

// Elo from the score fraction, its 95 % interval from the standard error
// of the per-game score (as match tools report it).
function elo(w, d, l) {
  const n = w + d + l;
  if (!n) return '-';
  const p = (w + d / 2) / n;
  const variance = (w * (1 - p) ** 2 + d * (0.5 - p) ** 2 + l * p ** 2) / n;
  const se = Math.sqrt(variance / n);
  const e = (x) => (x <= 0 ? -Infinity : x >= 1 ? Infinity : -400 * Math.log10(1 / x - 1));
  const f = (x) => (x === Infinity ? '+inf' : x === -Infinity ? '-inf' : `${x >= 0 ? '+' : ''}${Math.round(x)}`);
  return `${f(e(p))} [${f(e(p - 1.96 * se))}, ${f(e(p + 1.96 * se))}]`;
}

function forfeits(vs) {
  const k = vs.filter((v) => v.lostOnTime === 'kestrel lost on time').length;
  const o = vs.filter((v) => v.lostOnTime === 'opponent lost on time').length;
  return `${k}/${o}`;
}

const engineFile = path.join(runDir, 'engine.json');
const engine = fs.existsSync(engineFile) ? JSON.parse(fs.readFileSync(engineFile, 'utf8')) : {};
const timeUnit = engine.thinkingTime === 'cs' ? 'cs' : 'ms';
const dirs = fs
  .readdirSync(runDir)
  .map((d) => path.join(runDir, d))
  .filter((d) => fs.existsSync(path.join(d, 'meta.json')))
  .sort();
const matches = dirs.map((d) => checkMatch(d, timeUnit));
const verdicts = matches.flat();
const lines = [];
const out = (s = '') => lines.push(s);

out(`Engine: ${engine.commit ?? 'commit unknown'}; thinking-line time in ${timeUnit === 'cs' ? 'centiseconds' : 'milliseconds'}.`);
out(`Hard limit as checked: max(min(3 (T + (m-1) inc) / (m+2), T - ${FLAG_RESERVE_MS} - (m-1) max(${FIRST_ITERATIONS_MS} - inc, 0)), 1).`);
out();
out('Per game:');
for (const v of verdicts) {
  const worst = (key) =>
    v.thinks.reduce((a, b) => (b.think / Math.max(b[key], 1) > a.think / Math.max(a[key], 1) ? b : a), { think: 0, budget: 1, hard: 1 });
  const tb = worst('budget');
  const th = worst('hard');
  out(
    `${pad(v.label, 40)} ${pad(v.result ?? '-', 8)} ${pad(v.ending, 24)} plies ${pad((v.views[v.meta.kestrelSeat] ?? []).length, 4)} ` +
      `worst think ${tb.think} ms / budget ${tb.budget} ms; ${th.think} ms / hard limit ${th.hard} ms`,
  );
  for (const f of v.faults) out(`    FAULT ${f}`);
  for (const k of v.known) out(`    known difference: ${k}`);
  for (const n of v.notes) out(`    note: ${n}`);
}

out();
out('Per time control and opponent (kestrel\'s score W-D-L; against itself: of the seat the folder names; forfeits = losses on time kestrel/opponent):');
const groups = new Map();
for (const v of verdicts) {
  const key = `${v.meta.control}|${v.meta.opponent}`;
  if (!groups.has(key)) groups.set(key, []);
  groups.get(key).push(v);
}
out(
  `${pad('control', 14)} ${pad('opponent', 15)} ${pad('games', 6)} ${pad('W-D-L', 9)} ${pad('Elo [95%]', 20)} ${pad('forfeits', 9)} ${pad('faults', 7)} ${pad('longest think / budget / hard', 30)} endings`,
);
const order = (key) => {
  const [control, opp] = key.split('|');
  const c = ['classic', 'inc', 'st', 'classic-fast', 'inc-fast', 'st-fast', 'blitz'].indexOf(control);
  return `${c < 0 ? 9 : c}${control}|${opp}`;
};
for (const [key, vs] of [...groups.entries()].sort((a, b) => (order(a[0]) < order(b[0]) ? -1 : 1))) {
  const [control, opp] = key.split('|');
  let wdl;
  let rating;
  if (opp === 'kestrel') {
    const first = vs.map((v) => (v.result === '1/2-1/2' ? 'D' : v.result === (v.meta.kestrelColour === 'w' ? '1-0' : '0-1') ? 'W' : v.result === '*' ? '?' : 'L'));
    wdl = `${first.filter((x) => x === 'W').length}-${first.filter((x) => x === 'D').length}-${first.filter((x) => x === 'L').length}`;
    rating = '(self)';
  } else {
    const s = vs.map(score);
    const [w, d, l] = ['W', 'D', 'L'].map((x) => s.filter((y) => y === x).length);
    wdl = `${w}-${d}-${l}`;
    rating = elo(w, d, l);
  }
  const thinks = vs.flatMap((v) => v.thinks);
  const longest = thinks.reduce((a, b) => (b.think > a.think ? b : a), { think: 0, budget: 0, hard: 0 });
  const endings = {};
  for (const v of vs) endings[v.ending] = (endings[v.ending] ?? 0) + 1;
  out(
    `${pad(control, 14)} ${pad(opp, 15)} ${pad(vs.length, 6)} ${pad(wdl, 9)} ${pad(rating, 20)} ${pad(forfeits(vs), 9)} ${pad(
      vs.reduce((n, v) => n + v.faults.length, 0),
      7,
    )} ${pad(`${longest.think} / ${longest.budget} / ${longest.hard} ms`, 30)} ${Object.entries(endings)
      .map(([k, n]) => `${k} ${n}`)
      .join(', ')}`,
  );
}

const controls = [...new Set(verdicts.map((v) => v.meta.control))].sort((a, b) => (order(`${a}|`) < order(`${b}|`) ? -1 : 1));
out();
out('Per time control, all kestrel moves (think: from the GUI sending the move or "go" to kestrel\'s move, as xboard logs it;');
out('the stop fired: think reached the hard limit; over the clock: think beyond what xboard had left on kestrel\'s clock):');
for (const control of controls) {
  const vs = verdicts.filter((v) => v.meta.control === control);
  const ts = vs.flatMap((v) => v.thinks);
  const fired = ts.filter((t) => t.think >= t.hard);
  const overBudget = ts.filter((t) => t.think > t.budget);
  const flagged = ts.filter((t) => t.think > t.allowance);
  const maxOver = (key) => ts.reduce((a, b) => (b.think - b[key] > a.think - a[key] ? b : a), { think: 0, [key]: 0 });
  const most = (key) => {
    const t = maxOver(key);
    return t.think > t[key] ? `most over ${t.think - t[key]} ms (${t.think} of ${t[key]})` : 'none over';
  };
  const sent = [...new Set(vs.flatMap((v) => [...v.controlSent]))].join(', ');
  out(`${control} (xboard ${vs[0].meta.xboardControl}; sent ${sent || '-'}): ${vs.length} games, ${ts.length} moves, forfeits kestrel/opponent ${forfeits(vs)}`);
  out(`    think/budget      ${spread(ts.map((t) => t.think / Math.max(t.budget, 1)))}; over budget ${overBudget.length}; ${most('budget')}`);
  out(`    think/hard limit  ${spread(ts.map((t) => t.think / Math.max(t.hard, 1)))}; ${most('hard')}`);
  out(`    stop fired ${fired.length} (${((100 * fired.length) / Math.max(ts.length, 1)).toFixed(2)}% of moves); over the clock ${flagged.length}${flagged.length ? ` (by ${flagged.map((t) => t.think - t.allowance).sort((a, b) => a - b).join(', ')} ms)` : ''}`);
  const pondered = ts.filter((t) => t.pondered);
  if (pondered.length)
    out(`    pondered moves (think from ponderhit) ${pondered.length}: stop fired ${pondered.filter((t) => t.think >= t.hard).length}; the others ${ts.length - pondered.length}: stop fired ${fired.length - pondered.filter((t) => t.think >= t.hard).length}`);
  // kestrel against itself with one side pondering: each side apart.
  const oneSide = vs.filter((v) => v.meta.ponder === 'first' || v.meta.ponder === 'second');
  for (const [side, mine] of [['pondering', true], ['not pondering', false]]) {
    if (!oneSide.length) break;
    const ps = oneSide.flatMap((v) => v.thinks.filter((t) => (t.seat === v.meta.ponder) === mine));
    const stopped = ps.filter((t) => t.think >= t.hard).length;
    out(`    kestrel ${side}: ${ps.length} moves, think/budget ${spread(ps.map((t) => t.think / Math.max(t.budget, 1)))}; stop fired ${stopped} (${((100 * stopped) / Math.max(ps.length, 1)).toFixed(2)}%)`);
    if (!mine) continue;
    for (const kind of ['hit', 'miss', 'none']) {
      const ks = ps.filter((t) => t.guess === kind);
      const fired = ks.filter((t) => t.think >= t.hard).length;
      out(`        after ${{ hit: 'a hit', miss: 'a miss', none: 'no guess' }[kind]}: ${ks.length} moves, think/budget ${spread(ks.map((t) => t.think / Math.max(t.budget, 1)))}; stop fired ${fired} (${((100 * fired) / Math.max(ks.length, 1)).toFixed(2)}%)`);
    }
  }
}

const waits = verdicts.map((v) => v.featureWait).filter((w) => w !== undefined);
out();
out(`Start-up (xboard's "protover 2" to its next command) for kestrel: max ${Math.max(...waits, 0)} ms over ${waits.length} processes.`);
out(`Matches: ${matches.length}, of which ${matches.filter((m) => m.length > 1).length} of several games (${matches.filter((m) => m.length > 1).reduce((n, m) => n + m.length, 0)} games) with the same engine processes.`);
out(`Games set up through "edit": ${verdicts.filter((v) => v.editUsed).length}; through "setboard": ${verdicts.filter((v) => v.setboardUsed).length}.`);
const uciSearches = verdicts.reduce((n, v) => n + (v.uciSearches ?? 0), 0);
if (uciSearches)
  out(`UCI searches checked (kestrel through polyglot): ${uciSearches}, of which ${verdicts.reduce((n, v) => n + (v.uciPonders ?? 0), 0)} pondered.`);
const known = {};
for (const v of verdicts) for (const k of v.known) known[k] = (known[k] ?? 0) + 1;
out(`Known differences from standard chess: ${Object.entries(known).map(([k, n]) => `${k}: ${n}`).join('; ') || 'none met'}.`);
const faults = verdicts.reduce((n, v) => n + v.faults.length, 0);
out(`Games: ${verdicts.length}; faults: ${faults}.`);
// A run taken up again later has a gap between its parts: the run time is
// the time during which at least one of its matches was playing.
function playingMinutes() {
  const mtime = (f) => (fs.existsSync(f) ? fs.statSync(f).mtimeMs : null);
  const spans = dirs
    .map((d) => [mtime(path.join(d, 'load-start')), mtime(path.join(d, 'match-over')) ?? mtime(path.join(d, 'load-end'))])
    .filter(([a, b]) => a !== null && b !== null && b >= a)
    .sort((x, y) => x[0] - y[0]);
  let total = 0;
  let [from, to] = [null, null];
  for (const [a, b] of spans) {
    if (to === null || a > to) {
      if (to !== null) total += to - from;
      [from, to] = [a, b];
    } else to = Math.max(to, b);
  }
  if (to !== null) total += to - from;
  return total / 60000;
}
if (dirs.length) out(`Run time: ${playingMinutes().toFixed(1)} min.`);

// ---- measurements ----------------------------------------------------------
// delay: what xboard's clock adds to kestrel's own: from the GUI writing the
// move (or "go") to kestrel's search starting, and from kestrel writing its
// last thinking line to xboard reading it (the opponent's move is checked in
// that time too). first iterations: kestrel's own time for root iterations
// 1 to 3, the time column of its depth-2 line.
const m = [];
const histogram = (values, edges) => {
  const counts = edges.map(() => 0);
  let above = 0;
  for (const x of values) {
    const i = edges.findIndex((e) => x <= e);
    if (i < 0) above++;
    else counts[i]++;
  }
  return edges.map((e, i) => `<=${e}: ${counts[i]}`).join(', ') + `, more: ${above}`;
};
const edges = [-20, -10, -1, 0, 1, 2, 5, 10, 20, 50, 100, 200, 500];
const measure = (name, pick, ts) => {
  const values = ts.map(pick).filter((x) => x !== undefined);
  m.push(`  ${pad(name, 14)} n ${pad(values.length, 6)} ${spread(values, 0)} ms; mean ${(values.reduce((a, b) => a + b, 0) / Math.max(values.length, 1)).toFixed(1)}`);
  m.push(`  ${pad('', 14)} histogram (ms) ${histogram(values, edges)}`);
};
m.push(`Run ${path.basename(path.resolve(runDir))}: engine ${engine.commit ?? 'unknown'}, thinking time in ${timeUnit}; ${verdicts.length} games, ${verdicts.reduce((n, v) => n + v.thinks.length, 0)} kestrel moves.`);
m.push('');
m.push('(a) GUI and pipe delay: xboard\'s log time of kestrel\'s last thinking line minus the time it sent the move or "go",');
m.push('    minus kestrel\'s own elapsed time printed on that line.');
const all = verdicts.flatMap((v) => v.thinks);
measure('all controls', (t) => t.delay, all);
for (const control of controls) measure(control, (t) => t.delay, verdicts.filter((v) => v.meta.control === control).flatMap((v) => v.thinks));
m.push('    after that line, until xboard has kestrel\'s move (the final pass of the search, or the iteration that the hard');
m.push('    limit stopped, and the move\'s line):');
measure('all controls', (t) => t.tail, all);
m.push('    what xboard\'s clock charged for the move (from its "time" before and after, 10 ms steps; clock controls only)');
m.push('    minus kestrel\'s own elapsed time on its last thinking line (a stopped iteration\'s time included):');
measure('all controls', (t) => (t.charged === undefined || t.ownElapsed === undefined ? undefined : t.charged - t.ownElapsed), all);
for (const control of controls.filter((c) => !c.startsWith('st')))
  measure(control, (t) => (t.charged === undefined || t.ownElapsed === undefined ? undefined : t.charged - t.ownElapsed), verdicts.filter((v) => v.meta.control === control).flatMap((v) => v.thinks));
m.push('    the same charge minus the think time as xboard\'s log shows it:');
measure('all controls', (t) => (t.charged === undefined ? undefined : t.charged - t.think), all);
m.push('');
m.push('(b) Root iterations 1 to 3: the time column of the depth-2 thinking line of kestrel\'s own search.');
measure('all controls', (t) => t.firstIterations, all);
for (const control of controls) measure(control, (t) => t.firstIterations, verdicts.filter((v) => v.meta.control === control).flatMap((v) => v.thinks));
fs.writeFileSync(path.join(runDir, 'measurements.txt'), m.join('\n') + '\n');

const report = lines.join('\n') + '\n';
fs.writeFileSync(path.join(runDir, 'summary.txt'), report);
process.stdout.write(report);
process.exit(faults || verdicts.length === 0 ? 1 : 0);
