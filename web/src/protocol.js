// What the page says to the engine and how it reads the answers: edit-mode
// set-up from a FEN (and what edit mode cannot express), thinking lines,
// result lines, and the time controls as xboard sends them.
import {Chess, validateFen} from 'chess.js';

// One thinking line: depth, score (centipawns, or 100000+N for a mate in N
// moves), time in centiseconds, nodes, best move.
const THINKING = /^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+([a-h][1-8][a-h][1-8])\s*$/;

export function parseThinking(line) {
  const m = THINKING.exec(line);
  if (!m) return null;
  return {depth: +m[1], score: +m[2], centiseconds: +m[3], nodes: +m[4], move: m[5]};
}

export const MATE = 100000;

// The score from the engine's side, as a person reads it: "+0.35", "-1.20",
// "mate in 3", "mated in 2".
export function formatScore(score) {
  if (score >= MATE) return `mate in ${score - MATE}`;
  if (score <= -MATE) return `mated in ${-score - MATE}`;
  return (score > 0 ? '+' : score < 0 ? '−' : '') + (Math.abs(score) / 100).toFixed(2);
}

const RESULT = /^(1-0|0-1|1\/2-1\/2) \{(.*)\}\s*$/;

export function parseResult(line) {
  const m = RESULT.exec(line);
  return m ? {result: m[1], reason: m[2]} : null;
}

// The time controls the page offers, and the commands xboard sends for each.
export const TIME_CONTROLS = [
  {id: 'g5+3', label: '5 min + 3 s a move', kind: 'clock', moves: 0, minutes: 5, increment: 3},
  {id: 'g3+2', label: '3 min + 2 s a move', kind: 'clock', moves: 0, minutes: 3, increment: 2},
  {id: 'g15', label: '15 min a game', kind: 'clock', moves: 0, minutes: 15, increment: 0},
  {id: '40/5', label: '40 moves in 5 min', kind: 'clock', moves: 40, minutes: 5, increment: 0},
  {id: 'g1', label: '1 min a game', kind: 'clock', moves: 0, minutes: 1, increment: 0},
  {id: 'st3', label: '3 s a move', kind: 'move', seconds: 3},
  {id: 'st10', label: '10 s a move', kind: 'move', seconds: 10},
  {id: 'sd4', label: 'depth 4', kind: 'depth', depth: 4},
  {id: 'sd8', label: 'depth 8', kind: 'depth', depth: 8},
];

// The commands that set a time control after "new".
export function timeControlCommands(tc) {
  if (tc.kind === 'clock') return [`level ${tc.moves} ${tc.minutes} ${tc.increment}`];
  if (tc.kind === 'move') return [`st ${tc.seconds}`];
  // A fixed depth with a generous clock, so that the depth ends every search.
  return ['st 600', `sd ${tc.depth}`];
}

const HOME = {
  K: {king: 'e1', rook: 'h1', colour: 'w'},
  Q: {king: 'e1', rook: 'a1', colour: 'w'},
  k: {king: 'e8', rook: 'h8', colour: 'b'},
  q: {king: 'e8', rook: 'a8', colour: 'b'},
};

// Edit mode takes every king and rook on their home squares as unmoved, so
// the castling rights follow from the placement alone.
export function castlingFromPlacement(chess) {
  let rights = '';
  for (const [flag, home] of Object.entries(HOME)) {
    const king = chess.get(home.king);
    const rook = chess.get(home.rook);
    if (king && king.type === 'k' && king.color === home.colour && rook && rook.type === 'r' && rook.color === home.colour)
      rights += flag;
  }
  return rights || '-';
}

const SIDE = {w: 'White', b: 'Black'};
const WING = {K: "White's O-O", Q: "White's O-O-O", k: "Black's O-O", q: "Black's O-O-O"};

// A FEN set up through edit mode: the position the engine will hold (as a FEN
// for chess.js), the protocol lines that place it, and notes on what of the
// FEN edit mode cannot express. Throws with a message for an invalid FEN.
export function setupFromFen(fen) {
  const text = fen.trim().replace(/\s+/g, ' ');
  const fields = text.split(' ');
  if (fields.length === 4) fields.push('0', '1');  // EPD-like, no clocks
  const check = validateFen(fields.join(' '));
  if (!check.ok) throw new Error(check.error);
  const given = new Chess(fields.join(' '));
  const [placement, side, castling, ep, halfmoves, fullmoves] = fields;
  const notes = [];

  const derived = castlingFromPlacement(given);
  for (const flag of 'KQkq') {
    const has = castling.includes(flag);
    const gets = derived.includes(flag);
    if (has && !gets)
      notes.push(`${WING[flag]} is given in the FEN, but the king or rook is not on its home square: no castling there.`);
    if (!has && gets)
      notes.push(
        `${WING[flag]}: edit mode counts a king and rook on their home squares as unmoved, so kestrel may castle ` +
          `there, although the FEN gives no such right.`,
      );
  }
  if (ep !== '-') {
    const capture = given.moves({verbose: true}).some((m) => m.flags.includes('e'));
    notes.push(
      capture
        ? `Edit mode cannot set an e.p. square: the capture e.p. on ${ep} will not be possible.`
        : `The e.p. square ${ep} is dropped: edit mode cannot set one (no capture e.p. was possible anyway).`,
    );
  }
  if (+halfmoves > 0) notes.push('The fifty-move count starts again from zero: edit mode does not carry it.');

  const engineFen = [placement, side, derived, '-', '0', fullmoves].join(' ');
  const held = new Chess(engineFen);
  const pieces = {w: [], b: []};
  for (const row of held.board())
    for (const cell of row) if (cell) pieces[cell.color].push(cell.type.toUpperCase() + cell.square);
  const lines = ['new', 'force', 'edit', '#', ...pieces.w, 'c', ...pieces.b, '.'];
  return {fen: engineFen, side, lines, notes, sideName: SIDE[side]};
}

// The command that gives the side to move to the person: "white" is "White to
// move, the engine plays Black", and "black" the reverse.
export function colourCommand(sideToMove) {
  return sideToMove === 'w' ? 'white' : 'black';
}
