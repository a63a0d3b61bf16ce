// What the page says to the engine and how it reads the answers: a set-up
// from a FEN (and what of it the engine does not keep), thinking lines,
// result lines, and the time controls as xboard sends them.
import {Chess, validateFen} from 'chess.js';

// One thinking line: depth, score (centipawns, or 100000+N for a mate in N
// moves, from the side to move), time in centiseconds, nodes, and the moves
// of the line the engine expects, the best first (none where there is no
// legal move). `move` is the best move, or null.
const THINKING = /^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)((?:\s+\S+)*)\s*$/;
const COORDINATES = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

export function parseThinking(line) {
  const m = THINKING.exec(line);
  if (!m) return null;
  const words = m[5].trim().split(/\s+/).filter(Boolean);
  const end = words.findIndex((w) => !COORDINATES.test(w));
  const pv = end < 0 ? words : words.slice(0, end);
  // Words after the numbers that are no moves at all: not a thinking line.
  if (words.length && !pv.length) return null;
  return {depth: +m[1], score: +m[2], centiseconds: +m[3], nodes: +m[4], move: pv[0] ?? null, pv};
}

export const MATE = 100000;

// A score from the side to move, as a person reads it from White's side:
// "+0.35", "−1.20", "White mates in 3", "Black mates in 2".
export function formatScore(score, side = 'w') {
  const white = side === 'w' ? score : -score;
  if (Math.abs(white) >= MATE) return `${white > 0 ? 'White' : 'Black'} mates in ${Math.abs(white) - MATE}`;
  return (white > 0 ? '+' : white < 0 ? '−' : '') + (Math.abs(white) / 100).toFixed(2);
}

// The moves of a thinking line in standard notation, played from the
// position of `chess` (which is left as it was), up to the first one that is
// not legal there.
export function lineInSan(chess, pv) {
  const board = new Chess(chess.fen());
  const san = [];
  for (const move of pv) {
    try {
      san.push(board.move({from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] ?? promotionOf(board, move)}).san);
    } catch {
      break;
    }
  }
  return san;
}

// The engine writes no promotion letter for a queen.
function promotionOf(chess, move) {
  const piece = chess.get(move.slice(0, 2));
  return piece?.type === 'p' && /[18]$/.test(move.slice(2, 4)) ? 'q' : undefined;
}

// Moves in standard notation with their numbers, from the position of
// `chess`: "12. Nf3 Nc6 13. d4", "12… Nc6 13. d4".
export function numberedLine(chess, san) {
  let number = chess.moveNumber();
  let white = chess.turn() === 'w';
  const words = [];
  for (const [i, move] of san.entries()) {
    if (white) words.push(`${number}.`);
    else if (i === 0) words.push(`${number}…`);
    words.push(move);
    if (!white) number += 1;
    white = !white;
  }
  return words.join(' ');
}

// kestrel prints its iteration less one in the depth column, and "sd N" lets
// it run N + 2 iterations, the first two of which look at captures only. So
// the depth a person chose is the printed one less one, and rows below depth
// 1 say nothing a person can read. A decided score (a mate found) stops the
// deepening and prints 97 instead: its depth is that of the iteration after
// the last one printed. Returns null for a row not to show.
export const DECIDED_ROW = 97;

export function shownDepth(printed, previousPrinted = null) {
  if (printed === DECIDED_ROW) return Math.max(1, previousPrinted ?? 0);
  return printed >= 2 ? printed - 1 : null;
}

const RESULT = /^(1-0|0-1|1\/2-1\/2) \{(.*)\}\s*$/;

export function parseResult(line) {
  const m = RESULT.exec(line);
  return m ? {result: m[1], reason: m[2]} : null;
}

// An end the engine announced, in a person's words; `human` is the colour
// the person plays.
export function resultWords(reason, human) {
  if (reason === 'White mates' || reason === 'Black mates')
    return (reason[0] === 'W') === (human === 'w') ? 'Checkmate: you win' : 'Checkmate: kestrel wins';
  return {
    Stalemate: 'Stalemate: a draw',
    'Draw by repetition': 'Draw by repetition',
    'Draw by fifty move rule': 'Draw by the fifty-move rule',
  }[reason] ?? reason;
}

// The end of the game that the position itself makes by standard rules, or
// null: checkmate, stalemate, or too little material for either side to mate.
export function positionEnd(chess, human) {
  if (chess.isCheckmate()) {
    const winner = chess.turn() === 'w' ? 'b' : 'w';
    return {result: winner === 'w' ? '1-0' : '0-1', words: winner === human ? 'Checkmate: you win' : 'Checkmate: kestrel wins'};
  }
  if (chess.isStalemate()) return {result: '1/2-1/2', words: 'Stalemate: a draw'};
  if (chess.isInsufficientMaterial()) return {result: '1/2-1/2', words: 'Draw by insufficient material'};
  return null;
}

// A draw by standard rules that the person may claim and kestrel does not see
// (it counts repetitions its own way, and a set-up position starts its fifty-
// move count again): 'repetition', 'fifty' or null.
export function claimableDraw(chess) {
  if (chess.isThreefoldRepetition()) return 'repetition';
  if (chess.isDrawByFiftyMoves()) return 'fifty';
  return null;
}

// The time controls the page offers, and the commands xboard sends for each.
// "move": kestrel has so many seconds for every move and the person no clock;
// "none": no clock at all, the strength level alone limits kestrel.
export const TIME_CONTROLS = [
  {id: 'g5+3', label: '5 min + 3 s a move', kind: 'clock', moves: 0, minutes: 5, increment: 3},
  {id: 'g3+2', label: '3 min + 2 s a move', kind: 'clock', moves: 0, minutes: 3, increment: 2},
  {id: 'g15', label: '15 min a game', kind: 'clock', moves: 0, minutes: 15, increment: 0},
  {id: '40/5', label: '40 moves in 5 min', kind: 'clock', moves: 40, minutes: 5, increment: 0},
  {id: 'g1', label: '1 min a game', kind: 'clock', moves: 0, minutes: 1, increment: 0},
  {id: 'st3', label: 'kestrel 3 s a move, you untimed', kind: 'move', seconds: 3},
  {id: 'st10', label: 'kestrel 10 s a move, you untimed', kind: 'move', seconds: 10},
  {id: 'none', label: 'no clock', kind: 'none'},
];

// Strength levels: the engine's own, each named by its rating (xboard's
// options "Limit Strength" and "Elo"), weakest first; null is full strength.
export const LEVELS = [
  {id: 'beginner', label: '600 (beginner)', elo: 600},
  {id: 'novice', label: '900 (novice)', elo: 900},
  {id: 'casual', label: '1200 (casual player)', elo: 1200},
  {id: 'club', label: '1500 (club player)', elo: 1500},
  {id: 'strong', label: '1700 (strong club player)', elo: 1700},
  {id: 'full', label: '1850 (full strength)', elo: null},
];

// Without a clock kestrel at full strength still needs a bound; a level's
// own depth and nodes bound its searches.
export const UNTIMED_FULL_SECONDS = 10;

// "sd N" lets the search run N + 2 iterations; 95 gives back the engine's own
// limit of 97, which "new" does not restore.
const NO_DEPTH_LIMIT = 95;

// The commands that set a strength level and a time control after "new".
export function timeControlCommands(tc, level = LEVELS.at(-1)) {
  const strength =
    level.elo === null ? ['option Limit Strength=0'] : ['option Limit Strength=1', `option Elo=${level.elo}`];
  const depth = `sd ${NO_DEPTH_LIMIT}`;
  if (tc.kind === 'clock') return [...strength, `level ${tc.moves} ${tc.minutes} ${tc.increment}`, depth];
  if (tc.kind === 'move') return [...strength, `st ${tc.seconds}`, depth];
  // No clock: a generous time per move, so that the level ends every search.
  return [...strength, level.elo === null ? `st ${UNTIMED_FULL_SECONDS}` : 'st 600', depth];
}

const HOME = {
  K: {king: 'e1', rook: 'h1', colour: 'w'},
  Q: {king: 'e1', rook: 'a1', colour: 'w'},
  k: {king: 'e8', rook: 'h8', colour: 'b'},
  q: {king: 'e8', rook: 'a8', colour: 'b'},
};

// The castling rights of `given` that the engine keeps: a right needs its
// king and rook on their home squares, as by standard rules.
export function castlingKept(chess, given) {
  let rights = '';
  for (const [flag, home] of Object.entries(HOME)) {
    const king = chess.get(home.king);
    const rook = chess.get(home.rook);
    const placed = king?.type === 'k' && king.color === home.colour && rook?.type === 'r' && rook.color === home.colour;
    if (given.includes(flag) && placed) rights += flag;
  }
  return rights || '-';
}

const SIDE = {w: 'White', b: 'Black'};
const WING = {K: "White's O-O", Q: "White's O-O-O", k: "Black's O-O", q: "Black's O-O-O"};
const PIECE_NAMES = {p: 'pawns', n: 'knights', b: 'bishops', r: 'rooks', q: 'queens', k: 'kings'};

// Why a placement cannot come from a game of chess, or null: the counts of
// kings, pawns and pieces, pawns on the first or last rank, and more queens,
// rooks, bishops or knights than the missing pawns could have promoted to.
function placementProblem(placement) {
  const count = {w: {p: 0, n: 0, b: 0, r: 0, q: 0, k: 0}, b: {p: 0, n: 0, b: 0, r: 0, q: 0, k: 0}};
  const rows = placement.split('/');
  for (const [row, text] of rows.entries()) {
    let file = 0;
    for (const ch of text) {
      if (/\d/.test(ch)) {
        file += +ch;
        continue;
      }
      const colour = ch === ch.toUpperCase() ? 'w' : 'b';
      count[colour][ch.toLowerCase()] += 1;
      if (ch.toLowerCase() === 'p' && (row === 0 || row === 7))
        return `a pawn stands on ${'abcdefgh'[file]}${8 - row}; pawns never stand on the first or the last rank`;
      file += 1;
    }
  }
  for (const c of ['w', 'b']) {
    const n = count[c];
    const who = SIDE[c];
    if (n.k !== 1) return `${who} has ${n.k === 0 ? 'no king' : `${n.k} kings`}; each side has exactly one`;
    if (n.p > 8) return `${who} has ${n.p} pawns; a side has at most 8`;
    const all = Object.values(n).reduce((a, b) => a + b, 0);
    if (all > 16) return `${who} has ${all} pieces and pawns; a side has at most 16`;
    const promoted = Math.max(0, n.q - 1) + Math.max(0, n.r - 2) + Math.max(0, n.b - 2) + Math.max(0, n.n - 2);
    if (promoted > 8 - n.p) {
      const extra = Object.entries({q: 1, r: 2, b: 2, n: 2})
        .filter(([t, usual]) => n[t] > usual)
        .map(([t]) => `${n[t]} ${PIECE_NAMES[t]}`)
        .join(', ');
      return `${who} has ${extra} with ${n.p} pawns; every piece beyond the first set comes from a promoted pawn`;
    }
  }
  return null;
}

// The king of the side not to move in check: the side to move could take it.
function capturableKing(chess) {
  const mover = chess.turn();
  const other = mover === 'w' ? 'b' : 'w';
  for (const row of chess.board())
    for (const cell of row)
      if (cell && cell.type === 'k' && cell.color === other && chess.isAttacked(cell.square, mover))
        return `${SIDE[other]} is in check with ${SIDE[mover]} to move, but no move may leave its own king in check`;
  return null;
}

// The error for a FEN that reads well but whose position no game can reach.
function notAPosition(problem) {
  const error = new Error(problem);
  error.notAPosition = true;
  return error;
}

// The e.p. square as the engine keeps it: only behind a pawn of the side
// that has just moved, on an empty square.
function epKept(chess, side, ep) {
  if (ep === '-') return '-';
  const mover = side === 'w' ? 'b' : 'w';
  const pawn = chess.get(ep[0] + (side === 'w' ? '5' : '4'));
  const rank = side === 'w' ? '6' : '3';
  return ep[1] === rank && !chess.get(ep) && pawn?.type === 'p' && pawn.color === mover ? ep : '-';
}

// A FEN set up through "setboard": the position the engine will hold (as a
// FEN for chess.js), the protocol lines that place it, and notes on what of
// the FEN the engine does not keep (a castling right without its king and
// rook at home, an e.p. square no pawn has just passed). Throws with a
// message for a FEN that cannot be read, and for a position that cannot
// arise in a game with `notAPosition` set.
export function setupFromFen(fen) {
  const text = fen.trim().replace(/\s+/g, ' ');
  const fields = text.split(' ');
  if (fields.length === 4) fields.push('0', '1');  // EPD-like, no clocks
  const check = validateFen(fields.join(' '));
  // chess.js refuses a wrong number of kings and pawns on the edge ranks
  // too; those, and the rest of what no game can reach, are told in the
  // same words below.
  if (!check.ok && !/king|edge rows/.test(check.error)) throw new Error(check.error);
  const problem = placementProblem(fields[0]);
  if (problem) throw notAPosition(problem);
  if (!check.ok) throw new Error(check.error);
  const given = new Chess(fields.join(' '));
  const capturable = capturableKing(given);
  if (capturable) throw notAPosition(capturable);
  const [placement, side, castling, ep, halfmoves, fullmoves] = fields;
  const notes = [];

  const kept = castlingKept(given, castling);
  for (const flag of 'KQkq')
    if (castling.includes(flag) && !kept.includes(flag))
      notes.push(`${WING[flag]} is given in the FEN, but the king or rook is not on its home square: no castling there.`);
  const epSquare = epKept(given, side, ep);
  if (ep !== epSquare)
    notes.push(`The e.p. square ${ep} is dropped: no pawn has just passed it.`);

  const engineFen = [placement, side, kept, epSquare, halfmoves, fullmoves].join(' ');
  return {fen: engineFen, side, lines: ['new', 'force', `setboard ${engineFen}`], notes, sideName: SIDE[side]};
}

// The command that gives the side to move to the person: "white" is "White to
// move, the engine plays Black", and "black" the reverse.
export function colourCommand(sideToMove) {
  return sideToMove === 'w' ? 'white' : 'black';
}
