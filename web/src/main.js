// The board page: a game against kestrel running in a Web Worker. chess.js
// keeps the page's copy of the game (legal targets, notation, PGN); the
// engine is told everything the way xboard tells it, and its answers decide
// its moves and the result.
import {Chess} from 'chess.js';
import {Chessboard, COLOR, FEN, INPUT_EVENT_TYPE} from 'cm-chessboard/src/Chessboard.js';
import {Arrows, ARROW_TYPE} from 'cm-chessboard/src/extensions/arrows/Arrows.js';
import {MARKER_TYPE, Markers} from 'cm-chessboard/src/extensions/markers/Markers.js';
import {
  PROMOTION_DIALOG_RESULT_TYPE,
  PromotionDialog,
} from 'cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';

import {EngineLink} from './link.js';
import {
  colourCommand,
  formatScore,
  parseResult,
  parseThinking,
  setupFromFen,
  TIME_CONTROLS,
  timeControlCommands,
} from './protocol.js';

const $ = (id) => document.getElementById(id);
const NAME = {w: 'White', b: 'Black'};
const other = (c) => (c === 'w' ? 'b' : 'w');
const params = new URLSearchParams(location.search);
// The table: 2^20 entries (12 MiB) unless ?table=N asks for another size.
const TABLE = params.get('table') ?? '20';

const link = new EngineLink();
const board = new Chessboard($('board'), {
  position: FEN.start,
  assetsUrl: 'assets/',
  style: {cssClass: 'default', borderType: 'frame', pieces: {file: 'pieces/standard.svg'}, animationDuration: 250},
  extensions: [{class: Markers, props: {autoMarkers: MARKER_TYPE.frame}}, {class: Arrows}, {class: PromotionDialog}],
});

// The game as the page knows it.
const game = {
  chess: new Chess(),
  setup: null,  // the set-up position's lines and FEN, for a game that began with one
  human: 'w',
  tc: TIME_CONTROLS[0],
  over: null,  // {result, reason}
  busy: false,  // a line is with the engine
  clocks: {w: 0, b: 0},
  turnStart: performance.now(),
  moveStart: performance.now(),
  notesShown: new Set(),
  animation: null,  // the board's animation of the engine's last move
};

// ---- display ----

function setState(state) {
  document.body.dataset.state = state;
  const turn = game.chess.turn();
  $('status').textContent = {
    ready: `Your move (${NAME[turn]})`,
    thinking: 'kestrel is thinking…',
    over: 'Game over',
    busy: 'Waiting for the engine…',
  }[state];
  const idle = state === 'ready' || state === 'over';
  const plies = game.chess.history().length;
  $('undo').disabled = !idle || plies < 1;
  $('remove').disabled = !idle || plies < 2;
  $('hint').disabled = state !== 'ready';
  $('new').disabled = !idle;
  $('setup-button').disabled = !idle;
  if (state === 'ready') board.enableMoveInput(onInput, game.human === 'w' ? COLOR.white : COLOR.black);
  else board.disableMoveInput();
  updateClocks();
}

// A note under the board; `rule` marks where kestrel's rules differ from
// standard chess.
function note(text, rule = false) {
  const li = document.createElement('li');
  li.textContent = text;
  if (rule) li.className = 'rule';
  $('notes').append(li);
}

function noteOnce(key, text, rule = true) {
  if (game.notesShown.has(key)) return;
  game.notesShown.add(key);
  note(text, rule);
}

function clearNotes() {
  $('notes').replaceChildren();
}

function showResult() {
  const r = $('result');
  r.hidden = !game.over;
  if (game.over) {
    r.textContent = `${game.over.result}  ${game.over.reason}`;
    r.dataset.result = game.over.result;
  }
}

function showMoves() {
  const history = game.chess.history();
  const first = game.setup ? new Chess(game.setup.fen) : new Chess();
  let number = first.moveNumber();
  const items = [];
  let i = 0;
  if (first.turn() === 'b' && history.length) {
    items.push([number++, '…', history[i++]]);
  }
  for (; i < history.length; i += 2) items.push([number++, history[i], history[i + 1] ?? '']);
  $('moves').replaceChildren(
    ...items.map(([n, w, b]) => {
      const li = document.createElement('li');
      li.value = n;
      const a = document.createElement('span');
      a.textContent = w;
      const c = document.createElement('span');
      c.textContent = b;
      li.append(a, c);
      return li;
    }),
  );
  $('moves').scrollTop = $('moves').scrollHeight;
}

function formatClock(ms) {
  // Tenths in the last 20 seconds, whole seconds before; a clock shows the
  // time begun, so 4:59.2 reads 5:00.
  if (ms < 20000) return `0:${(Math.max(0, Math.ceil(ms / 100)) / 10).toFixed(1).padStart(4, '0')}`;
  const t = Math.ceil(ms / 1000);
  return `${Math.floor(t / 60)}:${String(t % 60).padStart(2, '0')}`;
}

// What is left on a side's clock now, with its running turn counted.
function clockNow(colour) {
  const running = !game.over && game.chess.turn() === colour;
  return game.clocks[colour] - (running ? performance.now() - game.turnStart : 0);
}

function updateClocks() {
  const bottom = board.getOrientation() === COLOR.white ? 'w' : 'b';
  for (const [id, colour] of [['clock-bottom', bottom], ['clock-top', other(bottom)]]) {
    const el = $(id);
    const who = colour === game.human ? 'You' : 'kestrel';
    el.querySelector('.name').textContent = `${who} (${NAME[colour]})`;
    const running = !game.over && game.chess.turn() === colour;
    let text;
    if (game.tc.kind === 'clock') {
      const left = clockNow(colour);
      text = formatClock(left);
      el.classList.toggle('low', left < 20000);
    } else {
      // Without a game clock: the time of the move being thought about.
      const limit = game.tc.kind === 'move' ? `${game.tc.seconds} s a move` : `depth ${game.tc.depth}`;
      text = running ? `${((performance.now() - game.moveStart) / 1000).toFixed(1)} s · ${limit}` : limit;
      el.classList.remove('low');
    }
    el.querySelector('.time').textContent = text;
    el.classList.toggle('running', running);
    el.dataset.colour = colour;
  }
  if (game.tc.kind === 'clock' && !game.over && game.chess.turn() === game.human && clockNow(game.human) <= 0) {
    const winner = other(game.human);
    endGame({result: winner === 'w' ? '1-0' : '0-1', reason: `{${NAME[game.human]} forfeits on time}`});
  }
}

// ---- the thinking table ----

let searchPosition = null;  // the position the engine is searching, as chess.js

function startThinkingTable(position) {
  searchPosition = position;
  $('thinking').tBodies[0].replaceChildren();
}

function sanIn(position, coordinates) {
  const from = coordinates.slice(0, 2);
  const to = coordinates.slice(2, 4);
  const move = position.moves({verbose: true}).find((m) => m.from === from && m.to === to);
  return move ? move.san : null;
}

// Adds a thinking line of the engine's own search. The search that checks a
// typed move prints lines too; their moves are the typing side's, not legal
// in the position the engine searches, and are left out.
function addThinking(line) {
  if (!searchPosition) return;
  const t = parseThinking(line);
  if (!t) return;
  const san = sanIn(searchPosition, t.move);
  if (!san) return;
  const row = document.createElement('tr');
  for (const cell of [t.depth, formatScore(t.score), (t.centiseconds / 100).toFixed(2), t.nodes.toLocaleString('en'), san]) {
    const td = document.createElement('td');
    td.textContent = cell;
    row.append(td);
  }
  $('thinking').tBodies[0].append(row);
}

// ---- the game ----

function charge(colour) {
  const now = performance.now();
  if (game.tc.kind === 'clock') {
    game.clocks[colour] -= now - game.turnStart;
    game.clocks[colour] += game.tc.increment * 1000;
    // With moves per period, each side's clock gets the next period as it
    // completes the period's moves.
    const moved = game.chess.history({verbose: true}).filter((m) => m.color === colour).length;
    if (game.tc.moves > 0 && moved % game.tc.moves === 0) game.clocks[colour] += game.tc.minutes * 60000;
  }
  game.turnStart = now;
  game.moveStart = now;
}

function endGame(over) {
  game.over = over;
  game.chess.setHeader('Result', over.result);
  showResult();
  setState('over');
}

function resetClocks() {
  const t = game.tc.kind === 'clock' ? game.tc.minutes * 60000 : 0;
  game.clocks = {w: t, b: t};
  game.turnStart = game.moveStart = performance.now();
}

function clockLines() {
  if (game.tc.kind !== 'clock') return [];
  const engine = other(game.human);
  return [`time ${Math.max(1, Math.round(clockNow(engine) / 10))}`, `otim ${Math.max(1, Math.round(clockNow(game.human) / 10))}`];
}

function coordinates(move) {
  return move.from + move.to + (move.promotion ? move.promotion : '');
}

// The engine's answer after it was given the move (or "go"): its thinking,
// its move, the result, a resignation.
function readAnswer(text) {
  let resigned = false;
  let underPromotion = false;
  for (const line of text.split('\n')) {
    if (parseThinking(line)) {
      // Shown as they came, by addThinking.
    } else if (line.startsWith('move ')) {
      playEngineMove(line.slice(5).trim());
    } else if (parseResult(line)) {
      const r = parseResult(line);
      endGame({result: r.result, reason: `{${r.reason}}`});
    } else if (line === 'tellics I hate under-promotions!') {
      underPromotion = true;
    } else if (line === 'resign') {
      resigned = true;
    }
  }
  if (resigned) {
    const winner = game.human;
    if (underPromotion)
      note(
        'kestrel resigns: after a promotion to a knight its board holds a queen on that square, and it does not ' +
          'play on with a board that differs from the real one unless it can capture the piece at once.',
        true,
      );
    endGame({result: winner === 'w' ? '1-0' : '0-1', reason: `{${NAME[other(winner)]} resigns}`});
  }
}

function playEngineMove(text) {
  const from = text.slice(0, 2);
  const to = text.slice(2, 4);
  const piece = game.chess.get(from);
  // The engine writes no promotion letter: it always promotes to a queen.
  const promotion = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1') ? 'q' : undefined;
  let move;
  try {
    move = game.chess.move({from, to, promotion});
  } catch {
    note(`kestrel played ${text}, which is not a legal move here; the game stops.`);
    endGame({result: '*', reason: '{the engine played an illegal move}'});
    return;
  }
  if (game.tc.kind === 'clock' && clockNow(move.color) <= 0) {
    const winner = other(move.color);
    endGame({result: winner === 'w' ? '1-0' : '0-1', reason: `{${NAME[move.color]} forfeits on time}`});
  }
  charge(move.color);
  // The person moves once the engine's move has been shown.
  game.animation = board.setPosition(game.chess.fen(), true);
  board.removeArrows();
  board.removeMarkers(MARKER_TYPE.square);
  board.addMarker(MARKER_TYPE.square, move.from);
  board.addMarker(MARKER_TYPE.square, move.to);
  document.body.dataset.lastEngineMove = text;
  showMoves();
  checkStandardEndings();
}

// Endings that standard chess has and kestrel counts its own way or not at all.
function checkStandardEndings() {
  const c = game.chess;
  if (game.over) return;
  if (c.isInsufficientMaterial())
    noteOnce('material', 'By standard rules this is a draw: neither side has the material to mate. kestrel plays on.');
  else if (c.isThreefoldRepetition())
    noteOnce(
      'repetition',
      'By standard rules this position has come up three times. kestrel counts repetitions by its own rules ' +
        '(it also tells pieces that have moved from those that have not) and may claim it later, or not at all.',
    );
}

// Sends the lines that give the engine the move and reads what it does.
async function engineTurn(lines) {
  game.busy = true;
  startThinkingTable(new Chess(game.chess.fen()));
  setState('thinking');
  const answer = await link.sendAll(lines, addThinking);
  readAnswer(answer);
  await game.animation;
  game.busy = false;
  if (!game.over) setState('ready');
}

async function humanMove(move) {
  let played;
  try {
    played = game.chess.move(move);
  } catch {
    board.setPosition(game.chess.fen(), true);
    game.busy = false;
    setState('ready');
    return;
  }
  board.removeArrows();
  board.setPosition(game.chess.fen(), true);
  showMoves();
  if (played.promotion === 'n')
    note(
      'You promoted to a knight. kestrel keeps a queen on that square on its own board; unless its answer ' +
        'captures the piece, it resigns.',
      true,
    );
  const clocks = {...game.clocks};
  const turnStart = game.turnStart;
  charge(played.color);
  const lines = [...clockLines(), coordinates(played)];
  game.busy = true;
  startThinkingTable(new Chess(game.chess.fen()));
  setState('thinking');
  const answer = await link.sendAll(lines, addThinking);
  const refused = answer.split('\n').find((l) => l.startsWith('Illegal move:'));
  if (refused) {
    game.chess.undo();
    game.clocks = clocks;
    game.turnStart = turnStart;
    board.setPosition(game.chess.fen(), true);
    showMoves();
    if (played.flags.includes('k') || played.flags.includes('q'))
      note(
        `kestrel refuses ${played.san}: in its rules a castling is illegal when any reply of the opponent, a ` +
          "pawn's straight step included, reaches the king's start square, the square it passes or the square " +
          'it lands on. Standard chess allows this one.',
        true,
      );
    else note(`kestrel refuses ${played.san} (${refused.trim()}).`);
    game.busy = false;
    setState('ready');
    return;
  }
  readAnswer(answer);
  await game.animation;
  game.busy = false;
  if (!game.over) setState('ready');
}

// cm-chessboard's move input: legal targets from chess.js; an illegal drop
// snaps back.
function onInput(event) {
  const c = game.chess;
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
      const moves = c.moves({square: event.squareFrom, verbose: true});
      board.removeLegalMovesMarkers();
      board.addLegalMovesMarkers(moves);
      return moves.length > 0;
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
      board.removeLegalMovesMarkers();
      const moves = c.moves({square: event.squareFrom, verbose: true}).filter((m) => m.to === event.squareTo);
      if (!moves.length) return false;
      // Busy from here on: the move goes to the engine once the board is done.
      game.busy = true;
      document.body.dataset.state = 'busy';
      if (moves[0].promotion) {
        board.showPromotionDialog(event.squareTo, c.turn() === 'w' ? COLOR.white : COLOR.black, (result) => {
          if (result.type !== PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
            board.setPosition(c.fen(), true);
            game.busy = false;
            setState('ready');
            return;
          }
          let piece = result.piece.charAt(1);
          if (piece === 'r' || piece === 'b') {
            note(
              `kestrel promotes only to a queen: a promotion to a ${piece === 'r' ? 'rook' : 'bishop'} would be ` +
                'a queen on its board, so the page plays the queen.',
              true,
            );
            piece = 'q';
          }
          humanMove({from: event.squareFrom, to: event.squareTo, promotion: piece});
        });
        return true;
      }
      // Let the board finish its own drop or animation first.
      setTimeout(() => humanMove({from: event.squareFrom, to: event.squareTo}));
      return true;
    }
    case INPUT_EVENT_TYPE.moveInputCanceled:
      board.removeLegalMovesMarkers();
      return undefined;
    default:
      return undefined;
  }
}

function clearBoardMarks() {
  board.removeArrows();
  board.removeMarkers();
}

function chosenColour() {
  const v = $('colour').value;
  return v === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : v;
}

function chosenTimeControl() {
  return TIME_CONTROLS.find((t) => t.id === $('time-control').value) ?? TIME_CONTROLS[0];
}

// The lines that begin a game: a new game (or the set-up position) with its
// time control and thinking output on.
function startLines() {
  const tc = timeControlCommands(game.tc);
  if (!game.setup) return ['new', 'post', ...tc];
  const [newLine, force, ...edit] = game.setup.lines;
  return [newLine, force, 'post', ...tc, ...edit];
}

async function begin() {
  game.over = null;
  game.notesShown.clear();
  showResult();
  clearBoardMarks();
  resetClocks();
  board.setOrientation(game.human === 'w' ? COLOR.white : COLOR.black);
  board.setPosition(game.chess.fen(), true);
  showMoves();
  startThinkingTable(null);
  game.busy = true;
  setState('busy');
  const turn = game.chess.turn();
  // "new" gives the engine Black; after a set-up, the colour command gives
  // the side to move to the person, and "go" to the engine.
  const lines = startLines();
  if (game.setup) lines.push(colourCommand(turn));
  await link.sendAll(lines);
  game.busy = false;
  if (turn !== game.human) await engineTurn([...clockLines(), 'go']);
  else setState('ready');
}

async function newGame() {
  clearNotes();
  game.human = chosenColour();
  game.tc = chosenTimeControl();
  game.setup = null;
  game.chess = new Chess();
  await begin();
}

async function setUp() {
  let setup;
  try {
    setup = setupFromFen($('fen').value);
  } catch (error) {
    clearNotes();
    note(`This FEN cannot be set up: ${error.message}`);
    return;
  }
  clearNotes();
  for (const n of setup.notes) note(n, true);
  game.human = chosenColour();
  game.tc = chosenTimeControl();
  game.setup = setup;
  game.chess = new Chess(setup.fen);
  await begin();
}

// Take-back. The engine's undo replays the game from the initial position,
// so a game that began with a set-up position is set up again instead.
async function takeBack(plies) {
  const history = game.chess.history({verbose: true});
  if (history.length < plies) return;
  const kept = history.slice(0, history.length - plies);
  game.chess = game.setup ? new Chess(game.setup.fen) : new Chess();
  for (const m of kept) game.chess.move(m);
  const turn = game.chess.turn();
  if (turn !== game.human) {
    game.human = turn;
    note(`You now play ${NAME[turn]}, the side to move.`);
    board.setOrientation(turn === 'w' ? COLOR.white : COLOR.black);
  }
  game.over = null;
  showResult();
  clearBoardMarks();
  board.setPosition(game.chess.fen(), true);
  showMoves();
  startThinkingTable(null);
  game.busy = true;
  setState('busy');
  const lines = game.setup
    ? [...startLines(), ...kept.map(coordinates), colourCommand(turn)]
    : ['force', plies === 1 ? 'undo' : 'remove', colourCommand(turn)];
  await link.sendAll(lines);
  game.busy = false;
  game.turnStart = game.moveStart = performance.now();
  setState('ready');
}

async function hint() {
  game.busy = true;
  setState('busy');
  const answer = await link.send('hint');
  game.busy = false;
  const line = answer.split('\n').find((l) => l.startsWith('Hint: '));
  board.removeArrows();
  if (line) {
    const move = line.slice(6).trim();
    const san = sanIn(game.chess, move);
    board.addArrow(ARROW_TYPE.info, move.slice(0, 2), move.slice(2, 4));
    note(`Hint: ${san ?? move}`);
    document.body.dataset.hint = move;
  } else {
    note('kestrel has no hint here.');
  }
  setState('ready');
}

function downloadPgn() {
  const c = game.chess;
  c.setHeader('Event', 'kestrel in the browser');
  c.setHeader('Site', location.host || 'local');
  c.setHeader('Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.'));
  c.setHeader('White', game.human === 'w' ? 'You' : 'kestrel');
  c.setHeader('Black', game.human === 'b' ? 'You' : 'kestrel');
  c.setHeader('Result', game.over?.result ?? '*');
  const tc = game.tc;
  c.setHeader('TimeControl', tc.kind === 'clock' ? (tc.moves ? `${tc.moves}/${tc.minutes * 60}` : `${tc.minutes * 60}+${tc.increment}`) : tc.kind === 'move' ? `1/${tc.seconds}` : '-');
  const blob = new Blob([c.pgn() + '\n'], {type: 'application/x-chess-pgn'});
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'kestrel-game.pgn';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// ---- start-up ----

for (const tc of TIME_CONTROLS) $('time-control').append(new Option(tc.label, tc.id));
$('new').onclick = newGame;
$('setup-button').onclick = setUp;
$('undo').onclick = () => takeBack(1);
$('remove').onclick = () => takeBack(2);
$('hint').onclick = hint;
$('flip').onclick = () => {
  board.setOrientation(board.getOrientation() === COLOR.white ? COLOR.black : COLOR.white, true);
  updateClocks();
};
$('pgn').onclick = downloadPgn;
$('show-thinking').onchange = (e) => $('thinking-box').classList.toggle('hidden', !e.target.checked);
setInterval(updateClocks, 100);

// For the browser tests and for a look from the console.
window.kestrelPage = {game, link, fen: () => game.chess.fen()};

try {
  await link.loaded;
  await link.start(TABLE);
  await newGame();
  // From the start of navigation to a board ready to play.
  window.kestrelPage.readyMs = performance.now();
} catch (error) {
  $('status').textContent = `The engine could not be loaded: ${error.message}`;
  document.body.dataset.state = 'failed';
}
