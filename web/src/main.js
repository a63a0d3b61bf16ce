// The board page: a game against kestrel running in a Web Worker. chess.js
// keeps the page's copy of the game (legal targets, notation, PGN, and the
// endings standard chess has that kestrel does not see); the engine is told
// everything the way xboard tells it, and its answers decide its moves.
import {Chess} from 'chess.js';
import {Chessboard, COLOR, FEN, INPUT_EVENT_TYPE} from 'cm-chessboard/src/Chessboard.js';
import {EXTENSION_POINT} from 'cm-chessboard/src/model/Extension.js';
import {Accessibility} from 'cm-chessboard/src/extensions/accessibility/Accessibility.js';
import {Arrows, ARROW_TYPE} from 'cm-chessboard/src/extensions/arrows/Arrows.js';
import {MARKER_TYPE, Markers} from 'cm-chessboard/src/extensions/markers/Markers.js';
import {
  PROMOTION_DIALOG_RESULT_TYPE,
  PromotionDialog,
} from 'cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';

import {Analysis} from './analysis.js';
import {EngineLink} from './link.js';
import {
  claimableDraw,
  colourCommand,
  formatScore,
  LEVELS,
  lineInSan,
  MATE,
  numberedLine,
  parseResult,
  parseThinking,
  positionEnd,
  resultWords,
  setupFromFen,
  shownDepth,
  TIME_CONTROLS,
  timeControlCommands,
  UNTIMED_FULL_SECONDS,
} from './protocol.js';
import {enableSound, playSound} from './sound.js';

const $ = (id) => document.getElementById(id);
const NAME = {w: 'White', b: 'Black'};
const other = (c) => (c === 'w' ? 'b' : 'w');
const params = new URLSearchParams(location.search);
// The table: 2^20 entries (12 MiB) unless ?table=N asks for another size.
const TABLE = params.get('table') ?? '20';
// Where the game is kept between visits.
const STORE = 'kestrel-game';
const SOUND_STORE = 'kestrel-sound';
const ANALYSIS_STORE = 'kestrel-analysis';
const LOOK_STORE = 'kestrel-look';

const LAST_MOVE = {class: 'marker-last-move', slice: 'markerSquare'};
const CHECK = {class: 'marker-check', slice: 'markerCircleFilled'};
const PREMOVE = {class: 'marker-premove', slice: 'markerSquare'};
// The analysis's best move, and a hint: arrows of their own kinds.
const BEST_ARROW = {class: 'arrow-best'};
const HINT_ARROW = ARROW_TYPE.info;

let link = new EngineLink();
const board = new Chessboard($('board'), {
  position: FEN.start,
  assetsUrl: 'assets/',
  style: {cssClass: 'default', borderType: 'frame', pieces: {file: 'pieces/standard.svg'}, animationDuration: 200},
  extensions: [
    {class: Markers, props: {autoMarkers: MARKER_TYPE.frame}},
    {class: Arrows},
    {class: PromotionDialog},
  ],
});

// The keyboard's square cursor, and the board in words for a screen reader:
// a table of the squares, the pieces of each side, and a form that moves a
// piece from a square to a square, seen by no one else. Added once the game
// is ready, so that drawing them does not hold up the start.
function addBoardInWords() {
  board.addExtension(Accessibility, {
    keyboardMoveInput: true,
    movePieceForm: true,
    boardAsTable: true,
    piecesAsList: true,
    visuallyHidden: true,
    brailleNotationInAlt: false,
    language: 'en',
  });
  board.state.invokeExtensionPoints(EXTENSION_POINT.positionChanged);
  board.state.invokeExtensionPoints(EXTENSION_POINT.moveInputToggled, {enabled: board.isMoveInputEnabled()});
}

// The board's move input shows and hides the piece element on a square as
// the board's position has it; while the board still slides kestrel's piece,
// a move of the person's made meanwhile is drawn only after the slide, and
// its piece has no element on its new square yet. Nothing to show or hide
// there: the drawing that follows shows every piece.
{
  const view = board.view;
  const setVisibility = view.setPieceVisibility.bind(view);
  view.setPieceVisibility = (square, visible = true) => {
    if (!/^[a-h][1-8]$/.test(square) || view.piecesGroup.querySelector(`g[data-square='${square}']`)) setVisibility(square, visible);
  };
}

// The game as the page knows it.
const game = {
  chess: new Chess(),
  setup: null,  // for a game that began with a set-up position: its lines, FEN and the FEN as given
  human: 'w',
  choice: 'w',  // what the person chose: a colour, or either at random
  tc: TIME_CONTROLS[0],
  level: LEVELS.at(-1),
  over: null,  // {result, words, final}; final: decided by a person or a clock, not to be taken back
  humanMoved: false,  // the person's clock runs from their first move on
  clocks: {w: 0, b: 0},  // what was left when the side to move began its turn
  turnStart: performance.now(),
  notesShown: new Set(),
  animation: null,  // the board's animation of the last move
  premove: null,  // the person's move made ahead while kestrel thinks: {from, to, promotion}
  warned: false,  // the low-time warning of the person's clock has been given
};

// Answers that come back for an older state of the page are dropped: every
// new game, take-back and abandoned search counts one up.
let epoch = 0;
let searching = false;  // the engine is thinking about its move
let view = null;  // the ply shown while the person looks back through the game; null: the game as it stands

// ---- display ----

function statusText(state) {
  const turn = game.chess.turn();
  if (state === 'ready') {
    const first = game.tc.kind === 'clock' && !game.humanMoved ? ': your clock starts with your first move' : '';
    // kestrel's move named, for whoever does not see the board.
    const last = game.chess.history({verbose: true}).at(-1);
    const played = last && last.color !== game.human ? `kestrel played ${last.san}. ` : '';
    return `${played}Your move (${NAME[turn]})${first}`;
  }
  if (state === 'thinking' && game.premove) return 'kestrel is thinking… (your next move is ready: a click on the board takes it back)';
  return {thinking: 'kestrel is thinking…', over: 'Game over', busy: 'Waiting for the engine…'}[state];
}

// The board takes the person's moves while it is their turn and, as moves
// made ahead, while kestrel thinks. `keepInput`: the board is in the middle
// of a move of its own, which turning its input off would break.
function setState(state, keepInput = false) {
  document.body.dataset.state = state;
  $('status').textContent = statusText(state);
  const playing = state === 'ready' || state === 'thinking';
  const idle = playing || state === 'over';
  $('undo').disabled = !idle || !canTakeBack();
  $('resign').disabled = !playing;
  $('move-now').disabled = state !== 'thinking';
  $('draw').disabled = !playing;
  $('hint').disabled = state !== 'ready' || view !== null;
  $('new').disabled = !idle;
  $('setup-button').disabled = !idle;
  const claim = playing ? claimableDraw(game.chess) : null;
  $('claim').hidden = !claim;
  $('claim').textContent = claim === 'fifty' ? 'Claim a draw (fifty-move rule)' : 'Claim a draw (threefold repetition)';
  if (claim)
    noteOnce(
      claim,
      claim === 'fifty'
        ? 'Fifty moves by each side without a capture or a pawn move: by standard rules you may claim a draw.'
        : 'This position has come up three times: by standard rules you may claim a draw. kestrel counts ' +
            'repetitions its own way (it tells moved pieces from unmoved ones) and may not see it.',
    );
  if (state !== 'thinking') dropPremove();
  const takesMoves = playing && view === null;
  if (!keepInput && !takesMoves) board.disableMoveInput();
  if (!keepInput && takesMoves && !board.isMoveInputEnabled())
    board.enableMoveInput(onInput, game.human === 'w' ? COLOR.white : COLOR.black);
  updateClocks();
}

// A note beside the board; `rule` marks where kestrel's rules differ from
// standard chess. Returns its element.
function note(text, rule = false) {
  const li = document.createElement('li');
  li.textContent = text;
  if (rule) li.className = 'rule';
  $('notes').append(li);
  return li;
}

function noteOnce(key, text, rule = true) {
  if (game.notesShown.has(key)) return;
  game.notesShown.add(key);
  note(text, rule);
}

function clearNotes() {
  $('notes').replaceChildren();
  game.notesShown.clear();
}

// A hint holds for one position: the next move takes its note and arrow away.
function dropHint() {
  $('notes').querySelector('li.hint')?.remove();
  board.removeArrows(HINT_ARROW);
  delete document.body.dataset.hint;
}

// The result, with a rematch and the same game with the colours swapped.
function showResult() {
  const r = $('result');
  r.hidden = !game.over;
  $('after-game').hidden = !game.over;
  r.replaceChildren();
  if (game.over) {
    const small = document.createElement('small');
    small.textContent = game.over.result;
    r.replaceChildren(game.over.words, small);
  }
}

// The moves as buttons: each shows the position after it. The list is a
// live region: only the moves added are read out, so the list grows by
// them and is built anew only when it no longer begins with what it shows.
function showMoves() {
  const history = game.chess.history();
  const list = $('moves');
  const shown = [...list.querySelectorAll('button')].map((b) => b.textContent);
  const keep = shown.length <= history.length && shown.every((san, i) => san === history[i]);
  if (!keep) list.replaceChildren();
  const first = startPosition();
  const blackFirst = first.turn() === 'b';
  for (let ply = keep ? shown.length : 0; ply < history.length; ++ply) {
    const white = (ply % 2 === 0) !== blackFirst;
    let li = list.lastElementChild;
    if (white || !li || ply === 0) {
      li = document.createElement('li');
      li.value = first.moveNumber() + Math.floor((ply + (blackFirst ? 1 : 0)) / 2);
      if (!white) li.append(Object.assign(document.createElement('span'), {textContent: '…', className: 'gap'}));
      list.append(li);
    }
    const b = document.createElement('button');
    b.textContent = history[ply];
    b.dataset.ply = ply + 1;
    b.setAttribute('aria-label', `${(white ? 'w' : 'b') === game.human ? 'you' : 'kestrel'}: ${history[ply]}`);
    li.append(b);
  }
  showReviewState();
  list.scrollTop = list.scrollHeight;
}

function startPosition() {
  return new Chess(game.setup ? game.setup.fen : FEN.start);
}

// The last move and a king in check, for the position shown.
function markPosition(chess, last) {
  board.removeMarkers(LAST_MOVE);
  board.removeMarkers(CHECK);
  if (last) {
    board.addMarker(LAST_MOVE, last.from);
    board.addMarker(LAST_MOVE, last.to);
  }
  if (chess.isCheck()) {
    const king = chess.findPiece({type: 'k', color: chess.turn()})[0];
    if (king) board.addMarker(CHECK, king);
  }
  followAnalysis();
}

function markLive() {
  markPosition(game.chess, game.chess.history({verbose: true}).at(-1));
}

// ---- looking back through the game ----

function showPly(ply) {
  const history = game.chess.history({verbose: true});
  if (ply === null || ply >= history.length) {
    if (view === null) return;
    view = null;
    board.setPosition(game.chess.fen(), true);
    markLive();
  } else {
    view = Math.max(0, ply);
    const fen = fenAt(view);
    board.setPosition(fen, true);
    markPosition(new Chess(fen), history[view - 1]);
  }
  board.removeArrows(HINT_ARROW);
  showReviewState();
  setState(document.body.dataset.state);
}

// The position after `ply` half-moves of the game.
function fenAt(ply) {
  return ply === 0 ? startPosition().fen() : game.chess.history({verbose: true})[ply - 1].after;
}

function showReviewState() {
  const plies = game.chess.history().length;
  const shown = view ?? plies;
  for (const b of $('moves').querySelectorAll('button')) b.classList.toggle('current', +b.dataset.ply === shown);
  $('review').hidden = view === null;
  if (view !== null) {
    const b = $('moves').querySelector(`button[data-ply="${view}"]`);
    $('review-text').textContent = view === 0 ? 'The position before the first move.' : `The position after ${b?.textContent}.`;
  }
  $('first').disabled = $('back').disabled = shown === 0;
  $('forward').disabled = $('last').disabled = view === null;
}

function step(delta) {
  const plies = game.chess.history().length;
  showPly((view ?? plies) + delta);
}

// ---- clocks ----

function formatClock(ms) {
  // Tenths in the last 20 seconds, whole seconds before; a clock shows the
  // time begun, so 4:59.2 reads 5:00.
  if (ms < 20000) return `0:${(Math.max(0, Math.ceil(ms / 100)) / 10).toFixed(1).padStart(4, '0')}`;
  const t = Math.ceil(ms / 1000);
  return `${Math.floor(t / 60)}:${String(t % 60).padStart(2, '0')}`;
}

// The person's clock waits for their first move, as on a chess site: the time
// to sit down and look at the board is not counted.
function running(colour) {
  return !game.over && game.chess.turn() === colour && (colour !== game.human || game.humanMoved);
}

function spent(colour) {
  return running(colour) ? performance.now() - game.turnStart : 0;
}

// What is left on a side's clock now, with its running turn counted.
function clockNow(colour) {
  return game.clocks[colour] - spent(colour);
}

function updateClocks() {
  const bottom = board.getOrientation() === COLOR.white ? 'w' : 'b';
  for (const [id, colour] of [['clock-bottom', bottom], ['clock-top', other(bottom)]]) {
    const el = $(id);
    const who = colour === game.human ? 'You' : 'kestrel';
    el.querySelector('.name').textContent = `${who} (${NAME[colour]})`;
    const on = running(colour);
    let text;
    if (game.tc.kind === 'clock') {
      const left = clockNow(colour);
      text = formatClock(left);
      el.classList.toggle('low', left < 20000);
    } else {
      // Without a game clock: the time of the move being thought about.
      const seconds = game.tc.kind === 'move' ? game.tc.seconds : game.level.elo === null ? UNTIMED_FULL_SECONDS : null;
      const limit = colour === game.human ? 'no clock' : seconds ? `${seconds} s a move` : `level ${game.level.elo}`;
      text = on ? `${((performance.now() - game.turnStart) / 1000).toFixed(1)} s · ${limit}` : limit;
      el.classList.remove('low');
    }
    el.querySelector('.time').textContent = text;
    el.classList.toggle('running', on);
    el.dataset.colour = colour;
  }
  $('eval-bar').classList.toggle('flipped', bottom === 'b');
  lowTimeWarning();
  if (game.tc.kind === 'clock' && running(game.human) && clockNow(game.human) <= 0)
    endGame({result: game.human === 'w' ? '0-1' : '1-0', words: 'You lost on time', final: true});
}

// Once a game, when the person's running clock falls below LOW_TIME: the
// clock pulses, a screen reader hears it, and a sound plays if sounds are on.
const LOW_TIME = 10000;
function lowTimeWarning() {
  const left = clockNow(game.human);
  const low = game.tc.kind === 'clock' && !game.over && left < LOW_TIME;
  for (const el of document.querySelectorAll('.clock')) el.classList.toggle('warning', low && el.dataset.colour === game.human);
  if (!low || game.warned || !running(game.human)) return;
  game.warned = true;
  $('announce').textContent = `${Math.ceil(left / 1000)} seconds left on your clock`;
  playSound('low');
}

// After a move by `colour` that took `time` ms of its clock.
function charge(colour, time) {
  if (game.tc.kind === 'clock') {
    game.clocks[colour] -= time;
    game.clocks[colour] += game.tc.increment * 1000;
    // With moves per period, each side's clock gets the next period as it
    // completes the period's moves.
    const moved = game.chess.history({verbose: true}).filter((m) => m.color === colour).length;
    if (game.tc.moves > 0 && moved % game.tc.moves === 0) game.clocks[colour] += game.tc.minutes * 60000;
  }
  game.turnStart = performance.now();
}

// Stops the running clock where it stands, for an interruption of the game.
function pauseClock() {
  const turn = game.chess.turn();
  game.clocks[turn] = Math.max(0, clockNow(turn));
  game.turnStart = performance.now();
}

function resetClocks() {
  const t = game.tc.kind === 'clock' ? game.tc.minutes * 60000 : 0;
  game.clocks = {w: t, b: t};
  game.turnStart = performance.now();
}

function clockLines() {
  if (game.tc.kind !== 'clock') return [];
  const engine = other(game.human);
  return [`time ${Math.max(1, Math.round(clockNow(engine) / 10))}`, `otim ${Math.max(1, Math.round(clockNow(game.human) / 10))}`];
}

// ---- the thinking table ----

let searchPosition = null;  // the position the engine is searching, as chess.js
let lastPrinted = null;  // the depth column of the last line shown
// The move of the engine's last thinking line: the best move of its last
// completed iteration, which is the move "?" plays.
let bestSoFar = null;
let moveNowWanted = false;  // Move now came before the first line

function startThinkingTable(position) {
  searchPosition = position;
  lastPrinted = null;
  bestSoFar = null;
  moveNowWanted = false;
  $('thinking').tBodies[0].replaceChildren();
}

function sanIn(position, coordinates) {
  if (!coordinates) return null;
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
  bestSoFar = t.move;
  if (moveNowWanted) moveNow();
  const depth = shownDepth(t.depth, lastPrinted);
  lastPrinted = t.depth;
  if (depth === null) return;
  const row = document.createElement('tr');
  const score = formatScore(t.score, searchPosition.turn());
  for (const cell of [depth, score, (t.centiseconds / 100).toFixed(2), t.nodes.toLocaleString('en'), san]) {
    const td = document.createElement('td');
    td.textContent = cell;
    row.append(td);
  }
  $('thinking').tBodies[0].append(row);
}

// ---- the engine ----

// How many threads kestrel's own searches use: more than one where the page
// has shared memory.
function showThreads() {
  window.kestrelPage.threads = link.threads;
  $('threads').textContent = link.threads > 1 ? `(${link.threads} threads)` : '';
}

// A fresh worker in place of one that is busy with a search, where the page
// cannot reach the search (no shared memory): the worker can be ended, and
// the next lines set the new engine up with the whole game again. Its lines
// wait in the worker until the engine has loaded.
async function restartEngine() {
  link.terminate();
  link = new EngineLink();
  const started = link.start(TABLE);
  try {
    await link.loaded;
    await started;
    showThreads();
  } catch (error) {
    $('status').textContent = `The engine could not be started again: ${error.message}`;
    document.body.dataset.state = 'failed';
    throw error;
  }
}

// Ends kestrel's think, if it is thinking, for something the person asked:
// "force" abandons the search without a move.
async function abandonSearch() {
  if (!searching) return;
  ++epoch;
  searching = false;
  pauseClock();
  setState('busy');
  if (link.shared) await link.interrupt(['force']);
  else await restartEngine();
}

// kestrel plays the best move of its last completed iteration at once: "?"
// reaches the search through shared memory, and its move comes as the
// answer to the line it was thinking about. Without shared memory the page
// plays that move itself, the last thinking line's, and sets up a new
// worker with the game.
async function moveNow() {
  if (!searching) return;
  $('move-now').disabled = true;
  if (link.shared) {
    link.interrupt(['?']);
    return;
  }
  moveNowWanted = bestSoFar === null;
  if (moveNowWanted) return;
  const id = ++epoch;
  searching = false;
  link.terminate();
  // A move made ahead waits for the new engine, and is played then.
  const ahead = game.premove;
  readAnswer(`move ${bestSoFar}\n`);
  setState(game.over ? 'over' : 'busy');
  await restartEngine();
  if (id !== epoch) return;
  const lines = syncLines();
  if (!game.over) lines.push(colourCommand(game.chess.turn()));
  await link.sendAll(lines);
  if (id !== epoch) return;
  game.premove = ahead;
  afterAnswer(id);
}

// Everything the engine needs to hold the game as it stands, in force mode:
// the time control and level, the set-up position, the moves.
function syncLines() {
  return ['new', 'force', 'post', ...timeControlCommands(game.tc, game.level), ...gameLines()];
}

// The set-up position, if any, and the first `plies` moves (all by default).
function gameLines(plies = undefined) {
  const edit = game.setup ? game.setup.lines.slice(2) : [];
  return [...edit, ...game.chess.history({verbose: true}).slice(0, plies).map((m) => m.lan)];
}

// ---- the game ----

function endGame(over) {
  if (game.over) return;
  pauseClock();
  game.over = over;
  game.chess.setHeader('Result', over.result);
  showResult();
  setState('over');
  playSound('end');
  save();
}

// The engine's answer after it was given the move (or "go"): its move, the
// result it announces, a resignation.
function readAnswer(text) {
  let announced = null;
  let resigned = false;
  let moved = false;
  for (const line of text.split('\n')) {
    if (line.startsWith('move ')) {
      playEngineMove(line.slice(5).trim());
      moved = true;
    } else if (parseResult(line)) {
      announced = parseResult(line);
    } else if (line === 'resign') {
      resigned = true;
    }
  }
  if (game.over) return;
  if (resigned) {
    endGame({result: game.human === 'w' ? '1-0' : '0-1', words: 'kestrel resigns: you win'});
  } else if (announced) {
    endGame({result: announced.result, words: resultWords(announced.reason, game.human)});
  } else if (positionEnd(game.chess, game.human)) {
    endGame(positionEnd(game.chess, game.human));
  } else if (!moved) {
    note('kestrel gave no move; the game stops.');
    endGame({result: '*', words: 'The game stopped: kestrel gave no move'});
  }
}

function playEngineMove(text) {
  const engine = other(game.human);
  const time = spent(engine);
  if (game.tc.kind === 'clock' && clockNow(engine) <= 0) {
    endGame({result: game.human === 'w' ? '1-0' : '0-1', words: 'kestrel lost on time', final: true});
    return;
  }
  const from = text.slice(0, 2);
  const to = text.slice(2, 4);
  const piece = game.chess.get(from);
  // A promotion without a letter is to a queen.
  const promotion = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1') ? text[4] ?? 'q' : undefined;
  let move;
  try {
    move = game.chess.move({from, to, promotion});
  } catch {
    note(`kestrel played ${text}, which is not a legal move here; the game stops.`);
    endGame({result: '*', words: 'The game stopped: kestrel played an illegal move'});
    return;
  }
  charge(move.color, time);
  showMove(move);
  document.body.dataset.lastEngineMove = text;
}

// A move just played, on the board and in the list, with its sound;
// `slide`: the board slides the piece there.
function showMove(move, slide = true) {
  view = null;
  game.animation = board.setPosition(game.chess.fen(), slide);
  dropHint();
  markLive();
  showMoves();
  playSound(game.chess.isCheck() ? 'check' : move.captured ? 'capture' : 'move');
}

// Sends the lines that give the engine the move and reads what it does.
async function engineTurn(lines) {
  const id = epoch;
  searching = true;
  startThinkingTable(new Chess(game.chess.fen()));
  setState('thinking');
  const answer = await link.sendAll(lines, addThinking);
  if (id !== epoch) return;
  searching = false;
  readAnswer(answer);
  afterAnswer(id);
}

// kestrel has moved: the board takes the person's move at once, while
// kestrel's piece still slides, and a move made ahead is played now.
function afterAnswer(id) {
  if (id !== epoch) return;
  const ahead = game.premove;
  if (!game.over) setState('ready');
  save();
  if (ahead && !game.over) playPremove(ahead);
}

async function humanMove(move) {
  const id = epoch;
  const time = spent(game.human);
  let played;
  try {
    played = game.chess.move(move);
  } catch {
    board.setPosition(game.chess.fen(), true);
    setState('ready');
    return;
  }
  const before = {clocks: {...game.clocks}, turnStart: game.turnStart, humanMoved: game.humanMoved};
  charge(played.color, time);
  game.humanMoved = true;
  showMove(played, false);
  save();
  // A move that ends the game by standard rules goes to the engine in force
  // mode: the engine holds it, and does not think about an answer.
  const end = positionEnd(game.chess, game.human);
  let answer;
  if (end) {
    setState('busy');
    answer = await link.sendAll(['force', played.lan]);
  } else {
    searching = true;
    startThinkingTable(new Chess(game.chess.fen()));
    setState('thinking');
    answer = await link.sendAll([...clockLines(), played.lan], addThinking);
  }
  if (id !== epoch) return;
  searching = false;
  const refused = answer.split('\n').find((l) => l.startsWith('Illegal move:'));
  if (refused) {
    game.chess.undo();
    Object.assign(game, before);
    board.setPosition(game.chess.fen(), true);
    markLive();
    showMoves();
    if (played.flags.includes('k') || played.flags.includes('q'))
      note(
        `kestrel refuses ${played.san}: in its rules a castling is illegal when any reply of the opponent, a ` +
          "pawn's straight step included, reaches the king's start square, the square it passes or the square " +
          'it lands on. Standard chess allows this one.',
        true,
      );
    else note(`kestrel refuses ${played.san} (${refused.trim()}).`);
    setState('ready');
    return;
  }
  if (end) endGame(end);
  else readAnswer(answer);
  afterAnswer(id);
}

// ---- moves made ahead ----

// Where the person's piece on `square` may go as a move made ahead: its
// moves as if it were their turn now, and a pawn's diagonal steps, which
// kestrel's move may turn into captures.
function premoveTargets(square) {
  const piece = game.chess.get(square);
  if (!piece || piece.color !== game.human) return [];
  const fields = game.chess.fen().split(' ');
  fields[1] = game.human;
  fields[3] = '-';
  const targets = new Set();
  try {
    for (const m of new Chess(fields.join(' ')).moves({square, verbose: true})) targets.add(m.to);
  } catch {
    // no position chess.js takes: only the pawn's steps below
  }
  if (piece.type === 'p') {
    const rank = +square[1] + (game.human === 'w' ? 1 : -1);
    for (const df of [-1, 1]) {
      const file = String.fromCharCode(square.charCodeAt(0) + df);
      if (file >= 'a' && file <= 'h' && rank >= 1 && rank <= 8) targets.add(file + rank);
    }
  }
  return [...targets];
}

function setPremove(from, to) {
  const piece = game.chess.get(from);
  // A pawn that reaches the last rank ahead of time becomes a queen.
  const promotion = piece?.type === 'p' && /[18]$/.test(to) ? 'q' : undefined;
  game.premove = {from, to, promotion};
  board.removeMarkers(PREMOVE);
  board.addMarker(PREMOVE, from);
  board.addMarker(PREMOVE, to);
  document.body.dataset.premove = from + to;
  $('status').textContent = statusText('thinking');
}

function dropPremove() {
  if (!game.premove) return;
  game.premove = null;
  board.removeMarkers(PREMOVE);
  delete document.body.dataset.premove;
  if (document.body.dataset.state === 'thinking') $('status').textContent = statusText('thinking');
}

// The keyboard's input keeps a piece picked up when the board refuses its
// move, so that another square may be tried; a move made ahead is taken,
// and the piece is put down.
function keyboardPutDown() {
  const keys = board.getExtension(Accessibility)?.components.find((c) => 'focusedFile' in c);
  if (keys?.fromSquare) {
    keys.fromSquare = null;
    keys.redrawFocusIndicator();
  }
}

// Plays the move made ahead if it is legal now; if not, it is dropped.
function playPremove({from, to, promotion}) {
  const legal = game.chess.moves({verbose: true}).find((m) => m.from === from && m.to === to && (!m.promotion || m.promotion === promotion));
  if (legal) humanMove({from, to, promotion: legal.promotion});
}

// cm-chessboard's move input, by mouse, touch or keyboard: legal targets from
// chess.js; an illegal drop snaps back. While kestrel thinks, a move is made
// ahead: shown on its two squares, and played when kestrel has moved.
function onInput(event) {
  const c = game.chess;
  const ahead = document.body.dataset.state === 'thinking';
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
      board.removeLegalMovesMarkers();
      if (ahead) {
        const targets = premoveTargets(event.squareFrom);
        board.addLegalMovesMarkers(targets.map((to) => ({to})));
        return targets.length > 0;
      }
      if (document.body.dataset.state !== 'ready') return false;
      const moves = c.moves({square: event.squareFrom, verbose: true});
      board.addLegalMovesMarkers(moves);
      return moves.length > 0;
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
      board.removeLegalMovesMarkers();
      if (ahead) {
        if (premoveTargets(event.squareFrom).includes(event.squareTo)) {
          setPremove(event.squareFrom, event.squareTo);
          keyboardPutDown();
        }
        return false;
      }
      if (document.body.dataset.state !== 'ready') return false;
      const moves = c.moves({square: event.squareFrom, verbose: true}).filter((m) => m.to === event.squareTo);
      if (!moves.length) return false;
      const {squareFrom: from, squareTo: to} = event;
      // The person's piece goes to its square at once; only kestrel's slide.
      // The board finishes a move of its own only after any slide under way,
      // and what a click elsewhere meanwhile does to a clicked move is not
      // safe, so a clicked move is refused to the board and the page plays
      // it. A piece dragged the board puts down where it was dropped, and a
      // move by the keyboard or the board's form it finishes itself.
      const clicked = board.view.visualMoveInput.moveInputState !== 'waitForInputStart' &&
        !document.querySelector('.cm-chessboard-draggable-piece');
      event.animate = false;
      // Busy from here on: the move goes to the engine.
      setState('busy', true);
      if (moves[0].promotion) {
        $('status').textContent = 'Choose the piece to promote to';
        queueMicrotask(() => {
          if (clicked) board.movePiece(from, to);
          board.showPromotionDialog(to, c.turn() === 'w' ? COLOR.white : COLOR.black, (result) => {
            if (result.type !== PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
              board.setPosition(c.fen(), true);
              setState('ready');
              return;
            }
            humanMove({from, to, promotion: result.piece.charAt(1)});
          });
        });
        return !clicked;
      }
      queueMicrotask(() => humanMove({from, to}));
      return !clicked;
    }
    case INPUT_EVENT_TYPE.moveInputCanceled:
      board.removeLegalMovesMarkers();
      return undefined;
    default:
      return undefined;
  }
}

function chosenColour() {
  game.choice = $('colour').value;
  return game.choice === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : game.choice;
}

function chosen(list, id) {
  return list.find((t) => t.id === $(id).value) ?? list.at(-1);
}

// Sets up the engine for the game as it stands and lets whoever is to move
// play: the person, or the engine at once. A position that is already over
// is announced and the engine is not asked to move. `keepClocks`: a game
// taken back or brought back from an earlier visit.
async function begin({keepClocks = false} = {}) {
  const id = ++epoch;
  searching = false;
  view = null;
  if (keepClocks) game.turnStart = performance.now();
  else resetClocks();
  game.humanMoved = game.chess.history({verbose: true}).some((m) => m.color === game.human);
  game.warned = false;
  resetConfirm();
  showResult();
  board.removeArrows();
  board.removeMarkers();
  board.setOrientation(game.human === 'w' ? COLOR.white : COLOR.black);
  const fen = game.chess.fen();
  game.animation = board.getPosition() === fen.split(' ')[0] ? null : board.setPosition(fen, true);
  markLive();
  showMoves();
  startThinkingTable(null);
  setState('busy');
  const end = game.over ? null : positionEnd(game.chess, game.human);
  if (end) endGame(end);
  const turn = game.chess.turn();
  const lines = syncLines();
  // "white" gives White's move to the person and Black to the engine, and
  // "black" the reverse; the engine's own move begins with "go".
  if (!game.over && turn === game.human) lines.push(colourCommand(turn));
  // The board takes a move once it shows the position.
  await Promise.all([link.sendAll(lines), game.animation]);
  if (id !== epoch) return;
  if (game.over) setState('over');
  else if (turn !== game.human) await engineTurn([...clockLines(), 'go']);
  else setState('ready');
  save();
}

// A game in progress that a new game would end: the person has moved in it.
function inProgress() {
  return !game.over && game.humanMoved;
}

// A second click within a few seconds does what the first asked: a slip of
// the mouse should not end a game. True when this click is that second one.
const CONFIRM_TEXT = {resign: 'Click again to resign', new: 'Click again: this game ends', 'setup-button': 'Click again: this game ends'};
let confirmTimer = null;
function confirmed(button) {
  if (button.dataset.confirm) {
    resetConfirm();
    return true;
  }
  resetConfirm();
  button.dataset.confirm = button.textContent;
  button.textContent = CONFIRM_TEXT[button.id];
  confirmTimer = setTimeout(resetConfirm, 4000);
  return false;
}

function resetConfirm() {
  clearTimeout(confirmTimer);
  for (const button of document.querySelectorAll('button[data-confirm]')) {
    button.textContent = button.dataset.confirm;
    delete button.dataset.confirm;
  }
}

// A game with the choices of `settings` (the person's colour, the time
// control, the level, the set-up if any), after the one on the board.
async function startGame({human, tc, level, setup}) {
  await abandonSearch();
  clearNotes();
  for (const n of setup?.notes ?? []) note(n, true);
  Object.assign(game, {human, tc, level, setup, over: null});
  game.chess = startPosition();
  await begin();
}

function chosenSettings() {
  return {human: chosenColour(), tc: chosen(TIME_CONTROLS, 'time-control'), level: chosen(LEVELS, 'level')};
}

async function newGame() {
  if (inProgress() && !confirmed($('new'))) return;
  await startGame({...chosenSettings(), setup: null});
}

async function setUp() {
  const given = $('fen').value;
  let setup;
  try {
    setup = setupFromFen(given);
  } catch (error) {
    note(
      error.notAPosition
        ? `This position cannot be set up: ${error.message}.`
        : `This FEN cannot be read (${error.message}).`,
    );
    return;
  }
  if (inProgress() && !confirmed($('setup-button'))) return;
  await startGame({...chosenSettings(), setup: {...setup, given}});
}

// After a game: the same again from its start, with the person's colour or
// the other one.
async function rematch(swap) {
  const human = swap ? other(game.human) : game.human;
  game.choice = human;
  $('colour').value = human;
  $('time-control').value = game.tc.id;
  $('level').value = game.level.id;
  await startGame({human, tc: game.tc, level: game.level, setup: game.setup});
}

// How many half-moves give back the person's last move: theirs and kestrel's
// reply, or theirs alone when kestrel has not answered it (it is thinking,
// or the move ended the game). 0: nothing of theirs to take back.
function pliesToTakeBack() {
  const history = game.chess.history({verbose: true});
  const last = history.findLastIndex((m) => m.color === game.human);
  return last < 0 ? 0 : history.length - last;
}

function canTakeBack() {
  return pliesToTakeBack() > 0 && !game.over?.final;
}

// The person's last move taken back, with kestrel's reply to it; the person
// keeps their colour and plays on from there. Time spent stays spent.
async function takeBack() {
  if (!canTakeBack()) return;
  await abandonSearch();
  pauseClock();
  const history = game.chess.history({verbose: true});
  const gone = history.slice(history.length - pliesToTakeBack());
  game.chess = startPosition();
  for (const m of history.slice(0, history.length - gone.length)) game.chess.move(m);
  game.over = null;
  const [mine, reply] = gone;
  note(
    reply
      ? `Took back your move ${mine.san} and kestrel's reply ${reply.san}: your move again.`
      : `Took back your move ${mine.san}: your move again.`,
  );
  await begin({keepClocks: true});
}

async function resign() {
  if (!confirmed($('resign'))) return;
  await abandonSearch();
  endGame({result: game.human === 'w' ? '0-1' : '1-0', words: 'You resigned', final: true});
}

async function claimDraw() {
  const claim = claimableDraw(game.chess);
  if (!claim || game.over) return;
  await abandonSearch();
  const words = claim === 'fifty' ? 'Draw by the fifty-move rule, claimed by you' : 'Draw by repetition, claimed by you';
  endGame({result: '1/2-1/2', words, final: true});
}

function offerDraw() {
  note('kestrel takes no draw offers: it plays on. A draw by repetition or by the fifty-move rule you can claim here when it is due.');
}

async function hint() {
  const id = epoch;
  setState('busy');
  const answer = await link.send('hint');
  if (id !== epoch) return;
  const line = answer.split('\n').find((l) => l.startsWith('Hint: '));
  dropHint();
  if (line) {
    const move = line.slice(6).trim();
    const san = sanIn(game.chess, move);
    board.addArrow(HINT_ARROW, move.slice(0, 2), move.slice(2, 4));
    note(`Hint: ${san ?? move}`).classList.add('hint');
    document.body.dataset.hint = move;
  } else {
    note('kestrel has no hint here.').classList.add('hint');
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
  if (game.over) {
    // The tag takes PGN's own words; the page's words go with the last move.
    const how = game.over.result === '*' ? 'unterminated' : / on time$/.test(game.over.words) ? 'time forfeit' : 'normal';
    c.setHeader('Termination', how);
    if (c.history().length) c.setComment(game.over.words);
  }
  const tc = game.tc;
  c.setHeader('TimeControl', tc.kind === 'clock' ? (tc.moves ? `${tc.moves}/${tc.minutes * 60}` : `${tc.minutes * 60}+${tc.increment}`) : tc.kind === 'move' ? `1/${tc.seconds}` : '-');
  const blob = new Blob([c.pgn() + '\n'], {type: 'application/x-chess-pgn'});
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'kestrel-game.pgn';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// ---- the analysis view ----

// A second engine analyses the position the board shows (a step back through
// the game as well as the game itself); the game's engine is not disturbed.
const analysis = new Analysis(TABLE, showAnalysis);
let analysisOn = false;
let analysed = null;  // the position the view is about: {key, over, lastPrinted}

// The first iterations swing between two scores and change their minds about
// the best move (an even depth ends on the other side's move); the view
// shows the analysis from this depth on, or a mate found sooner.
const ANALYSIS_FROM_DEPTH = 5;

// Placement, side to move, castling and e.p.: what the analysis depends on.
const positionKey = (fen) => fen.split(' ').slice(0, 4).join(' ');

// The analysis of the position the board shows, the game or a step back.
function followAnalysis() {
  if (!analysisOn) return;
  const ply = view ?? game.chess.history().length;
  const chess = view === null ? game.chess : new Chess(fenAt(view));
  const key = positionKey(chess.fen());
  if (analysed?.key === key) return;
  analysed = {key, fen: chess.fen(), over: chess.isCheckmate() || chess.isStalemate(), lastPrinted: null};
  if (chess.isCheckmate()) showEval(chess.turn() === 'w' ? 0 : 1, [`Checkmate: ${NAME[other(chess.turn())]} wins`]);
  else if (chess.isStalemate()) showEval(0.5, ['Stalemate: a draw']);
  else showEval(null, ['kestrel is analysing…']);
  analysis.show(key, ['new', 'force', ...gameLines(ply)]);
}

// `share`: White's part of the bar, null to leave it; `parts`: the line;
// `best`: the best move's squares for the arrow, or none.
function showEval(share, parts, details = {}, best = null) {
  const line = $('eval-line');
  line.replaceChildren(...parts);
  // The whole line where the screen cuts it short.
  line.title = line.textContent;
  Object.assign(line.dataset, {key: analysed?.key ?? '', depth: '', move: '', pv: '', ...details});
  if (share !== null) {
    $('eval-bar').firstElementChild.style.height = `${(share * 100).toFixed(1)}%`;
    $('eval-bar').dataset.share = share.toFixed(3);
  }
  board.removeArrows(BEST_ARROW);
  if (best) board.addArrow(BEST_ARROW, best.slice(0, 2), best.slice(2, 4));
}

// A thinking line of the analysis: the score from White's side, in pawns
// or as a mate, the depth as the thinking table shows it, and the line of
// moves kestrel expects, as far as its moves are legal, with an arrow for
// the first.
function showAnalysis(t, key) {
  if (!analysed || analysed.key !== key || analysed.over) return;
  const depth = shownDepth(t.depth, analysed.lastPrinted);
  analysed.lastPrinted = t.depth;
  const position = new Chess(analysed.fen);
  const white = position.turn() === 'w' ? t.score : -t.score;
  const decided = Math.abs(white) >= MATE;
  if (depth === null || (depth < ANALYSIS_FROM_DEPTH && !decided)) return;
  const san = lineInSan(position, t.pv);
  if (!san.length) return;
  const share = decided ? (white > 0 ? 1 : 0) : Math.min(0.97, Math.max(0.03, 1 / (1 + Math.exp(-white / 250))));
  const score = document.createElement('b');
  score.textContent = formatScore(white);
  const moves = document.createElement('span');
  moves.className = 'pv';
  moves.textContent = numberedLine(position, san);
  showEval(share, [score, ` · depth ${depth} · `, moves], {depth, move: t.move, pv: t.pv.slice(0, san.length).join(' ')}, t.move);
}

function switchAnalysis(on) {
  analysisOn = on;
  document.body.classList.toggle('analysing', on);
  $('eval-bar').hidden = $('eval-line').hidden = !on;
  analysed = null;
  if (on) followAnalysis();
  else {
    analysis.stop();
    board.removeArrows(BEST_ARROW);
  }
  try {
    localStorage.setItem(ANALYSIS_STORE, on ? 'on' : 'off');
  } catch {
    // not kept
  }
}

// ---- the page's look ----

// The board's colours, as cm-chessboard names them.
const BOARD_COLOURS = ['default', 'green', 'blue', 'chess-club', 'chessboard-js', 'black-and-white'];

// The theme follows the system's (prefers-color-scheme) unless the person
// chose one.
function applyLook() {
  const theme = $('theme').value;
  if (theme === 'system') delete document.documentElement.dataset.theme;
  else document.documentElement.dataset.theme = theme;
  const colours = $('board-colours').value;
  const svg = $('board').querySelector('svg.cm-chessboard');
  svg?.classList.remove(...BOARD_COLOURS);
  svg?.classList.add(colours);
  board.props.style.cssClass = colours;
}

// ---- the game kept between visits ----

// Nothing is kept until the game of the last visit is back on the board: a
// page left while it loads must not replace that game with an empty one.
let keeping = false;

function save() {
  if (!keeping) return;
  try {
    const notes = [...$('notes').children].map((li) => [li.textContent, li.classList.contains('rule')]);
    localStorage.setItem(
      STORE,
      JSON.stringify({
        human: game.human,
        choice: game.choice,
        tc: game.tc.id,
        level: game.level.id,
        setup: game.setup?.given ?? null,
        moves: game.chess.history({verbose: true}).map((m) => m.lan),
        clocks: {w: clockNow('w'), b: clockNow('b')},
        over: game.over,
        notes,
        shown: [...game.notesShown],
      }),
    );
  } catch {
    // No storage (private window, quota): the game is simply not kept.
  }
}

// The game of the last visit, with the clocks as they stood when the page
// was left; false when there is none to bring back.
function restore() {
  let saved;
  try {
    saved = JSON.parse(localStorage.getItem(STORE));
    if (!saved) return false;
    game.setup = saved.setup === null ? null : {...setupFromFen(saved.setup), given: saved.setup};
    game.chess = startPosition();
    for (const lan of saved.moves)
      game.chess.move({from: lan.slice(0, 2), to: lan.slice(2, 4), promotion: lan[4]});
  } catch {
    game.setup = null;
    game.chess = new Chess();
    return false;
  }
  game.human = saved.human === 'b' ? 'b' : 'w';
  game.choice = ['w', 'b', 'random'].includes(saved.choice) ? saved.choice : game.human;
  game.tc = TIME_CONTROLS.find((t) => t.id === saved.tc) ?? TIME_CONTROLS[0];
  game.level = LEVELS.find((l) => l.id === saved.level) ?? LEVELS.at(-1);
  game.over = saved.over ?? null;
  if (game.over) game.chess.setHeader('Result', game.over.result);
  game.clocks = {w: +saved.clocks.w || 0, b: +saved.clocks.b || 0};
  $('colour').value = game.choice;
  $('time-control').value = game.tc.id;
  $('level').value = game.level.id;
  if (game.setup) $('fen').value = saved.setup;
  clearNotes();
  for (const [text, rule] of saved.notes ?? []) note(text, rule);
  for (const key of saved.shown ?? []) game.notesShown.add(key);
  return true;
}

// ---- start-up ----

for (const tc of TIME_CONTROLS) $('time-control').append(new Option(tc.label, tc.id));
for (const level of LEVELS) $('level').append(new Option(level.label, level.id));
$('level').value = LEVELS.at(-1).id;
$('new').onclick = newGame;
$('setup-button').onclick = setUp;
$('undo').onclick = takeBack;
$('resign').onclick = resign;
$('move-now').onclick = moveNow;
$('analysis-switch').onchange = (e) => switchAnalysis(e.target.checked);
$('draw').onclick = offerDraw;
$('claim').onclick = claimDraw;
$('hint').onclick = hint;
$('flip').onclick = () => {
  board.setOrientation(board.getOrientation() === COLOR.white ? COLOR.black : COLOR.white, true);
  updateClocks();
};
$('pgn').onclick = downloadPgn;
$('rematch').onclick = () => rematch(false);
$('swap').onclick = () => rematch(true);
$('theme').onchange = $('board-colours').onchange = () => {
  applyLook();
  try {
    localStorage.setItem(LOOK_STORE, JSON.stringify({theme: $('theme').value, board: $('board-colours').value}));
  } catch {
    // not kept
  }
};
// A click on the board takes back a move made ahead, and starts nothing else.
// The mouse events a browser makes up after a tap belong to the tap, which
// may itself have made the move ahead.
let lastTouch = -Infinity;
for (const type of ['mousedown', 'touchstart', 'contextmenu'])
  $('board').addEventListener(
    type,
    (e) => {
      if (type === 'touchstart') lastTouch = performance.now();
      else if (performance.now() - lastTouch < 1000) return;
      if (!game.premove) return;
      dropPremove();
      e.stopPropagation();
      e.preventDefault();
    },
    {capture: true},
  );
$('show-thinking').onchange = (e) => $('thinking-box').classList.toggle('hidden', !e.target.checked);
$('sound').onchange = (e) => {
  enableSound(e.target.checked);
  try {
    localStorage.setItem(SOUND_STORE, e.target.checked ? 'on' : 'off');
  } catch {
    // not kept
  }
};
$('moves').onclick = (e) => {
  const ply = e.target.dataset?.ply;
  if (ply) showPly(+ply);
};
$('first').onclick = () => showPly(0);
$('back').onclick = () => step(-1);
$('forward').onclick = () => step(1);
$('last').onclick = $('live').onclick = () => showPly(null);
// The arrow keys step through the game, except in a field or a list, and on
// the board while it takes a move: there they move its square cursor.
document.addEventListener(
  'keydown',
  (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.target.closest?.('input, select, textarea')) return;
    if (board.isPromotionDialogShown()) return;
    if (e.key === 'Escape') dropPremove();
    const takesMoves = ['ready', 'thinking'].includes(document.body.dataset.state) && view === null;
    if (takesMoves && e.target.closest?.('#board')) return;
    const plies = game.chess.history().length;
    const go = {ArrowLeft: () => step(-1), ArrowRight: () => step(1), Home: () => showPly(0), End: () => showPly(plies)}[e.key];
    if (!go) return;
    e.preventDefault();
    e.stopPropagation();
    go();
  },
  true,
);
addEventListener('pagehide', save);
document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && save());
setInterval(updateClocks, 100);

// For the browser tests and for a look from the console.
window.kestrelPage = {game, analysis, get link() { return link; }, fen: () => game.chess.fen()};

try {
  const look = JSON.parse(localStorage.getItem(LOOK_STORE) ?? '{}');
  if (BOARD_COLOURS.includes(look.board)) $('board-colours').value = look.board;
  if (['system', 'light', 'dark'].includes(look.theme)) $('theme').value = look.theme;
} catch {
  // no storage
}
applyLook();

try {
  if (localStorage.getItem(SOUND_STORE) === 'on') {
    $('sound').checked = true;
    enableSound(true);
  }
} catch {
  // no storage
}

try {
  await link.loaded;
  await link.start(TABLE);
  showThreads();
  keeping = true;
  if (restore()) {
    if (game.over) noteOnce('restored', 'The game of your last visit, as it ended; "New game" starts another.', false);
    else noteOnce('restored', 'The game of your last visit goes on; "New game" starts another.', false);
    await begin({keepClocks: true});
  } else {
    await newGame();
  }
  // From the start of navigation to a board ready to play.
  window.kestrelPage.readyMs = performance.now();
  addBoardInWords();
  // The analysis of the last visit, once the game is ready: its engine loads
  // after the game's.
  try {
    if (localStorage.getItem(ANALYSIS_STORE) === 'on') {
      $('analysis-switch').checked = true;
      switchAnalysis(true);
    }
  } catch {
    // no storage
  }
} catch (error) {
  $('status').textContent = `The engine could not be loaded: ${error.message}`;
  document.body.dataset.state = 'failed';
}
