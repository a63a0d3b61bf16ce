// The page in headless Chromium, played as a person plays it: clicks and
// drags on the board's squares, the buttons, the FEN field. Every move the
// engine makes is checked with a chess.js game of the test's own, and the
// board's pieces are compared with that game after every move.
// Run: node --test web/tests/ (after tools/web.sh)
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {Chess} from 'chess.js';

import {LEVELS, numberedLine} from '../src/protocol.js';
import {center, clickSquare, launch, serve, shots, site, watchMoveNow} from './harness.mjs';

let server;
let isolatedServer;
let browser;

before(async () => {
  mkdirSync(shots, {recursive: true});
  server = await serve();
  isolatedServer = await serve(undefined, {isolated: true});
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await isolatedServer?.close();
});

// The page served as python3 -m http.server serves it (no shared memory: the
// page ends a worker to stop its search), and with the headers of
// cross-origin isolation (the page's lines reach the running search).
const MODES = [
  {name: 'served plainly', isolated: false},
  {name: 'cross-origin isolated', isolated: true},
];

// A desk with a mouse, and a phone held upright, tapped.
const DEVICES = [
  {name: 'desk, mouse', viewport: {width: 1200, height: 860}, touch: false},
  {name: 'phone, touch', viewport: {width: 390, height: 844}, touch: true},
];

// A fresh page with the engine loaded and the board ready for White.
// `init` runs in the page before its own scripts (a spy on WebAudio);
// `clock`: the page's time is Playwright's, to be moved on at will;
// `isolated`: served with the headers that give it shared memory;
// `colorScheme`: the system's light or dark; `site`: another server;
// `touch`: a touch screen, tapped instead of clicked.
async function open({query = '', viewport = {width: 1200, height: 860}, init = null, clock = false, isolated = false, colorScheme = 'light', site = null, touch = false} = {}) {
  const page = await browser.newPage({viewport, colorScheme, hasTouch: touch});
  page.touch = touch;
  site ??= isolated ? isolatedServer : server;
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The board's warnings too ("no piece on", "invalid square").
  page.on('console', (m) => ['warning', 'error'].includes(m.type()) && errors.push(`${m.type()}: ${m.text()}`));
  page.errors = errors;
  // Everything the page loads comes from its own server.
  page.foreign = [];
  page.on('request', (r) => {
    if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(site.url)) page.foreign.push(r.url());
  });
  if (init) await page.addInitScript(init);
  if (clock) await page.clock.install();
  await page.goto(site.url + query);
  await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
  assert.equal(await page.evaluate(() => window.kestrelPage.link.shared), isolated, 'shared memory as served');
  // Helper threads only with shared memory: as many as the cores, up to 4.
  const threads = await page.evaluate(() => Math.min(navigator.hardwareConcurrency || 1, 4));
  assert.equal(await page.evaluate(() => window.kestrelPage.threads), isolated ? threads : 1, 'threads as served');
  return page;
}

// Closes a page that has thrown no error.
async function finish(page) {
  assert.deepEqual(page.errors, [], 'no errors in the page');
  await page.close();
}

async function drag(page, from, to) {
  const a = await center(page, from);
  const b = await center(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, {steps: 4});
  await page.mouse.move(b.x, b.y, {steps: 4});
  await page.mouse.up();
}

// Waits until the engine has answered and the page is idle again.
async function settle(page) {
  await page.waitForFunction(() => ['ready', 'over'].includes(document.body.dataset.state), null, {timeout: 60000});
}

// The pieces the board shows, as "wp@e2" words, sorted.
async function boardPieces(page) {
  return page.$$eval('#board g[data-piece][data-square]', (gs) =>
    gs.map((g) => `${g.dataset.piece}@${g.dataset.square}`).sort(),
  );
}

function expectedPieces(chess) {
  const words = [];
  for (const row of chess.board()) for (const c of row) if (c) words.push(`${c.color}${c.type}@${c.square}`);
  return words.sort();
}

// The board catches up after its animation.
async function expectBoard(page, chess) {
  const want = expectedPieces(chess);
  let got;
  for (let i = 0; i < 40; ++i) {
    got = await boardPieces(page);
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await page.waitForTimeout(50);
  }
  assert.deepEqual(got, want, 'the board shows the game');
}

async function state(page) {
  return page.evaluate(() => document.body.dataset.state);
}

async function notes(page) {
  return page.$$eval('#notes li', (lis) => lis.map((li) => li.textContent));
}

async function history(page) {
  return page.evaluate(() => window.kestrelPage.game.chess.history());
}

// The lines the page has sent to the engine (since its worker last started).
async function sent(page) {
  return page.evaluate(() => window.kestrelPage.link.log.filter((l) => l.startsWith('> ')).map((l) => l.slice(2)));
}

async function result(page) {
  return page.textContent('#result');
}

// The arrows of the given class, as their squares ("e2e4").
async function arrows(page, cls) {
  return page.$$eval(`#board g.arrow.${cls}`, (gs) => gs.map((g) => g.dataset.arrow));
}

// The squares that carry a marker of the given class.
async function marked(page, cls) {
  return page.$$eval(`#board g[data-square]:has(> use.${cls})`, (gs) => gs.map((g) => g.dataset.square).sort());
}

async function chooseGame(page, {colour = 'w', level = 'casual', tc = 'none'} = {}) {
  await page.selectOption('#colour', colour);
  await page.selectOption('#level', level);
  await page.selectOption('#time-control', tc);
}

// A fresh page with a new game of the given colour, level and time control.
async function newGame(options, openOptions) {
  const page = await open(openOptions);
  await chooseGame(page, options);
  await page.click('#new');
  await settle(page);
  return page;
}

// A fresh page with the position of `fen` set up.
async function setUpGame(fen, options = {}) {
  const page = await open();
  await chooseGame(page, options);
  await page.fill('#fen', fen);
  await page.click('#setup-button');
  await settle(page);
  return page;
}

// The game as the PGN button gives it.
async function downloadPgn(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#pgn')]);
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks).toString();
}

// The analysis line as it stands: its text, the position it is about
// (placement, side, castling, e.p.), the depth and the best move.
async function analysisLine(page) {
  return page.evaluate(() => {
    const p = document.getElementById('eval-line');
    const arrows = [...document.querySelectorAll('#board g.arrow.arrow-best')].map((g) => g.dataset.arrow);
    return {text: p.textContent, ...p.dataset, arrows};
  });
}

const positionKey = (chess) => chess.fen().split(' ').slice(0, 4).join(' ');

// Waits for an analysis line of the position of `chess` at `depth` or
// deeper, and checks that its line of moves is legal there, the best first,
// and shown in standard notation; and the arrow of the best move.
async function analysisOf(page, chess, depth = 1) {
  const key = positionKey(chess);
  await page.waitForFunction(
    ([key, depth]) => {
      const d = document.getElementById('eval-line').dataset;
      return d.key === key && +d.depth >= depth;
    },
    [key, depth],
    {timeout: 20000, polling: 10},
  );
  const line = await analysisLine(page);
  const pv = line.pv.split(' ');
  assert.equal(pv[0], line.move);
  const board = new Chess(chess.fen());
  const san = pv.map((m) => play(board, m).san);
  const [score, shown, moves] = line.text.split(' · ');
  assert.match(score, /^([+−]\d+\.\d\d|0\.00|(White|Black) mates in \d+)$/);
  assert.equal(shown, `depth ${line.depth}`);
  assert.equal(moves, numberedLine(chess, san));
  assert.deepEqual(line.arrows, [line.move.slice(0, 4)], 'the arrow of the best move');
  return line;
}

// The user's move by two clicks, and the engine's answer.
async function clickMove(page, coordinates) {
  await clickSquare(page, coordinates.slice(0, 2));
  await clickSquare(page, coordinates.slice(2, 4));
  await settle(page);
}

// The user's move by two clicks, while the engine then thinks.
async function clickMoveAndWait(page, coordinates) {
  await clickSquare(page, coordinates.slice(0, 2));
  await clickSquare(page, coordinates.slice(2, 4));
  await page.waitForSelector('body[data-state=thinking]');
}

// A coordinate move in the test's own game; throws if chess.js finds it illegal.
function play(chess, coordinates) {
  const from = coordinates.slice(0, 2);
  const to = coordinates.slice(2, 4);
  const piece = chess.get(from);
  const promotion = piece?.type === 'p' && /[18]$/.test(to) ? coordinates[4] ?? 'q' : undefined;
  return chess.move({from, to, promotion});
}

// A small deterministic generator, so that the person's moves are the same
// on every run (the engine's, at a level, vary with its game's seed).
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The person's reply as two clicks and the engine's answer, both checked
// against the test's own game.
async function playAndCheck(page, chess, coordinates) {
  play(chess, coordinates);
  await clickMove(page, coordinates);
  const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
  assert.ok(play(chess, engine), `the engine's move ${engine} is legal`);
  assert.deepEqual(await history(page), chess.history());
  await expectBoard(page, chess);
}

describe('the page', () => {
  it('offers the strength levels by their ratings, weakest first, full strength last', async () => {
    const page = await newGame({colour: 'w', level: 'casual'});
    const labels = await page.$$eval('#level option', (os) => os.map((o) => o.textContent));
    assert.deepEqual(labels, LEVELS.map((l) => l.label));
    assert.match(labels[0], /^600 /);
    assert.equal(labels.at(-1), '1850 (full strength)');
    await finish(page);
  });

  it('plays a whole game by clicks to its end, every move checked', async () => {
    const page = await newGame({colour: 'w', level: 'club', tc: 'none'});
    await page.screenshot({path: join(shots, 'start.png')});
    const chess = new Chess();
    const next = random(7);
    let plies = 0;
    while ((await state(page)) === 'ready') {
      assert.ok(plies < 400, 'the game ends');
      // Prefer captures and checks, so the game ends soon.
      const moves = chess.moves({verbose: true});
      const sharp = moves.filter((m) => m.captured || m.san.includes('+'));
      const pool = sharp.length && next() < 0.6 ? sharp : moves;
      const move = pool[Math.floor(next() * pool.length)];
      await clickSquare(page, move.from);
      await clickSquare(page, move.to);
      if (move.promotion) await page.click('.promotion-dialog-button-group[data-piece="wq"]');
      chess.move({from: move.from, to: move.to, promotion: move.promotion ? 'q' : undefined});
      await settle(page);
      const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
      const shown = (await history(page)).length;
      if (shown > chess.history().length) {
        assert.ok(play(chess, engine), `the engine's move ${engine} is legal`);
      }
      assert.equal(shown, chess.history().length, 'the page and the test agree on the moves');
      await expectBoard(page, chess);
      plies = chess.history().length;
      if (plies === 20 || plies === 21) await page.screenshot({path: join(shots, 'middle.png')});
    }
    assert.equal(await state(page), 'over');
    const text = await result(page);
    if (chess.isCheckmate()) assert.match(text, chess.turn() === 'w' ? /^Checkmate: kestrel wins0-1/ : /^Checkmate: you win1-0/);
    else if (chess.isInsufficientMaterial()) assert.match(text, /^Draw by insufficient material1\/2-1\/2/);
    else if (chess.isStalemate()) assert.match(text, /^Stalemate: a draw/);
    else assert.match(text, /^(kestrel resigns: you win|Draw by repetition|Draw by the fifty-move rule)/);
    const moveList = await page.$$eval('#moves li button', (s) => s.map((x) => x.textContent));
    assert.deepEqual(moveList, chess.history(), 'the move list in standard notation');
    await page.screenshot({path: join(shots, 'end.png')});
    assert.deepEqual(page.foreign, [], 'nothing from elsewhere');
    await finish(page);
  });

  it('snaps an illegal drop back, and plays a legal drag', async () => {
    const page = await newGame();
    await drag(page, 'e2', 'e5');
    await page.waitForTimeout(400);
    await expectBoard(page, new Chess());
    assert.equal(await state(page), 'ready');
    assert.deepEqual(await history(page), []);
    await drag(page, 'g1', 'f3');
    await settle(page);
    const moves = await history(page);
    assert.equal(moves[0], 'Nf3');
    assert.equal(moves.length, 2);
    await finish(page);
  });

  it('shows the legal targets of a piece', async () => {
    const page = await open();
    for (const [square, targets] of [
      ['g1', ['f3', 'h3']],
      ['e2', ['e3', 'e4']],
      ['d1', []],
    ]) {
      await clickSquare(page, square);
      assert.deepEqual(await marked(page, 'marker-dot'), targets, square);
      await clickSquare(page, square);  // put the piece down again
    }
    await finish(page);
  });

  it('moves a piece with the keyboard', async () => {
    const page = await newGame();
    await page.focus('#board svg');
    // The square cursor starts on a1.
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowUp', 'Enter', 'ArrowUp', 'ArrowUp', 'Enter'])
      await page.keyboard.press(key);
    await settle(page);
    assert.equal((await history(page))[0], 'e4');
    assert.equal((await history(page)).length, 2);
    await finish(page);
  });

  it("takes back the person's own move with kestrel's reply; the person keeps the colour", async () => {
    const page = await newGame({colour: 'w'});
    assert.equal(await page.isDisabled('#undo'), true, 'nothing of yours to take back yet');
    const chess = new Chess();
    await playAndCheck(page, chess, 'e2e4');
    const afterOne = chess.history();
    await playAndCheck(page, chess, 'd2d4');
    await page.click('#undo');
    await settle(page);
    assert.deepEqual(await history(page), afterOne);
    await expectBoard(page, new Chess(chess.history({verbose: true})[1].after));
    assert.match((await notes(page)).at(-1), /^Took back your move d4 and kestrel's reply .+: your move again\.$/);
    assert.equal(await state(page), 'ready');
    assert.equal(await page.textContent('#clock-bottom .name'), 'You (White)');
    await page.click('#undo');
    await settle(page);
    assert.deepEqual(await history(page), []);
    assert.equal(await page.isDisabled('#undo'), true);
    // The engine holds the game the page shows: it answers a new move.
    await playAndCheck(page, new Chess(), 'g1f3');
    await finish(page);
  });

  it('takes back as Black too, never handing over the engine\'s colour', async () => {
    const page = await newGame({colour: 'b'});
    const chess = new Chess();
    play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove));
    assert.equal(await page.isDisabled('#undo'), true, "only kestrel's move so far");
    const reply = chess.moves({verbose: true}).find((m) => m.san === 'Nf6') ?? chess.moves({verbose: true})[0];
    await playAndCheck(page, chess, reply.lan);
    await page.click('#undo');
    await settle(page);
    assert.deepEqual(await history(page), chess.history().slice(0, 1));
    assert.equal(await state(page), 'ready');
    assert.equal(await page.textContent('#clock-bottom .name'), 'You (Black)');
    const a1 = await center(page, 'a1');
    const a8 = await center(page, 'a8');
    assert.ok(a1.y < a8.y, 'Black still at the bottom');
    const again = new Chess();
    play(again, chess.history({verbose: true})[0].lan);
    await playAndCheck(page, again, reply.lan);
    await finish(page);
  });

  it('gives a hint that is a legal move, and shows the thinking lines at the depths chosen', async () => {
    const page = await newGame({colour: 'w', level: 'club'});
    await page.click('#hint');
    await settle(page);
    const hint = await page.evaluate(() => document.body.dataset.hint);
    const chess = new Chess();
    assert.ok(play(chess, hint), `hint ${hint} is legal`);
    assert.ok((await notes(page)).some((n) => n.startsWith('Hint: ' + chess.history()[0])));
    chess.undo();
    await clickMove(page, 'e2e4');
    const rows = await page.$$eval('#thinking tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    // The club player's level (1500) searches to depth 5: one row for each
    // depth from 1 to 5.
    assert.deepEqual(rows.map((r) => +r[0]), [1, 2, 3, 4, 5], JSON.stringify(rows));
    chess.move('e4');
    // A level plays one of its best moves, not always the best line's.
    const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
    assert.ok(play(new Chess(chess.fen()), engine), `the move played, ${engine}, is legal`);
    assert.ok(new Chess(chess.fen()).move(rows.at(-1)[4]), "the last line's best move is legal");
    // Hidden, and shown again.
    await page.click('#show-thinking');
    assert.equal(await page.isVisible('#thinking'), false);
    await page.click('#show-thinking');
    assert.equal(await page.isVisible('#thinking'), true);
    await finish(page);
  });

  it('shows a mate kestrel has found as "White mates in 1", not as depth 97', async () => {
    const page = await setUpGame('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', {colour: 'b', level: 'club'});
    const rows = await page.$$eval('#thinking tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.ok(rows.length >= 1);
    // kestrel plays White here: the score is from White's side, as everywhere on the page.
    assert.deepEqual(rows.at(-1).slice(0, 2), [String(rows.length), 'White mates in 1'], JSON.stringify(rows));
    assert.ok(rows.every((r) => +r[0] >= 1 && +r[0] <= 5), JSON.stringify(rows));
    assert.equal(rows.at(-1)[4], 'Ra8#');
    assert.match(await result(page), /^Checkmate: kestrel wins/);
    await finish(page);
  });

  it('fills the thinking table while the engine thinks', async () => {
    const page = await newGame({colour: 'w', level: 'full', tc: 'st10'});
    await clickSquare(page, 'e2');
    await clickSquare(page, 'e4');
    // Rows come in while the engine is still on its move.
    await page.waitForFunction(
      () => document.body.dataset.state === 'thinking' && document.querySelectorAll('#thinking tbody tr').length >= 3,
      null,
      {timeout: 20000, polling: 10},
    );
    await settle(page);
    await finish(page);
  });

  it('starts a new game as Black: the engine opens, the board turns', async () => {
    const page = await newGame({colour: 'b', level: 'casual', tc: 'st3'});
    const chess = new Chess();
    const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
    assert.ok(play(chess, engine));
    await expectBoard(page, chess);
    const a1 = await center(page, 'a1');
    const a8 = await center(page, 'a8');
    assert.ok(a1.y < a8.y, 'Black at the bottom');
    await page.click('#flip');
    await page.waitForTimeout(600);
    const b1 = await center(page, 'a1');
    const b8 = await center(page, 'a8');
    assert.ok(b1.y > b8.y, 'flipped: White at the bottom');
    assert.equal(await page.textContent('#clock-bottom .name'), 'kestrel (White)');
    await finish(page);
  });

  it('sets up a position from a FEN, shows a mate in words and takes the mating move back', async () => {
    const page = await setUpGame('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
    await expectBoard(page, new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'));
    await clickMove(page, 'a1a8');
    assert.equal(await state(page), 'over');
    assert.match(await result(page), /^Checkmate: you win1-0$/);
    // Taken back, the set-up position comes back (the engine's own undo would
    // replay from the initial position).
    await page.click('#undo');
    await settle(page);
    assert.equal(await state(page), 'ready');
    assert.match((await notes(page)).at(-1), /^Took back your move Ra8#: your move again\.$/);
    await expectBoard(page, new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'));
    await clickMove(page, 'a1a8');
    assert.match(await result(page), /^Checkmate: you win/);
    await finish(page);
  });

  it('tells what of a FEN the engine does not keep, and refuses a broken FEN', async () => {
    const page = await open();
    const cases = [
      {fen: '4k3/8/8/8/8/8/8/4K3 w K - 0 1', note: /White's O-O is given in the FEN, but the king or rook is not on its home square/},
      {fen: '4k3/8/8/8/8/8/4P3/4K3 w - e6 0 1', note: /e\.p\. square e6 is dropped/},
      {fen: 'not a fen', note: /This FEN cannot be read/},
    ];
    for (const c of cases) {
      await page.fill('#fen', c.fen);
      await page.click('#setup-button');
      await settle(page);
      const all = (await notes(page)).join('\n');
      assert.match(all, c.note, c.fen);
    }
    await finish(page);
  });

  it('refuses set-ups that are not positions of a game, and the game goes on', async () => {
    const page = await newGame();
    await clickMove(page, 'e2e4');
    const before = await history(page);
    const cases = [
      ['4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', /Black is in check with White to move/],
      ['4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1', /Black has 9 pawns; a side has at most 8/],
      ['QQQQQQQQ/PPPPPPPP/8/8/8/8/8/k3K3 w - - 0 1', /White has 17 pieces and pawns; a side has at most 16/],
      ['4k2P/8/8/8/8/8/8/4K3 w - - 0 1', /a pawn stands on h8/],
      ['4k3/8/8/8/8/8/8/p3K3 w - - 0 1', /a pawn stands on a1/],
      ['4k3/8/8/8/8/8/8/8 w - - 0 1', /White has no king/],
      ['4k2k/8/8/8/8/8/8/4K3 w - - 0 1', /Black has 2 kings/],
      ['4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1', /White has 2 queens with 8 pawns/],
    ];
    for (const [fen, why] of cases) {
      await page.fill('#fen', fen);
      await page.click('#setup-button');
      const last = (await notes(page)).at(-1);
      assert.match(last, /^This position cannot be set up: /, fen);
      assert.match(last, why, fen);
      assert.equal(await state(page), 'ready');
      assert.deepEqual(await history(page), before, 'the game as it was');
    }
    await finish(page);
  });

  // Positions that are over as they stand: the result at once, no search.
  for (const [fen, colour, words, resultTag] of [
    ['6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1', 'w', 'Checkmate: kestrel wins', '0-1'],
    ['6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1', 'b', 'Checkmate: you win', '0-1'],
    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 'w', 'Stalemate: a draw', '1/2-1/2'],
    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 'b', 'Stalemate: a draw', '1/2-1/2'],
    ['8/8/4k3/8/8/8/8/4K3 w - - 0 1', 'w', 'Draw by insufficient material', '1/2-1/2'],
    ['8/8/4k3/8/8/2B5/8/4K3 b - - 0 1', 'w', 'Draw by insufficient material', '1/2-1/2'],
  ]) {
    it(`announces a set-up that is over: ${words}, playing ${colour}`, async () => {
      const page = await setUpGame(fen, {colour});
      assert.equal(await state(page), 'over');
      assert.equal(await result(page), words + resultTag);
      assert.equal(await page.isDisabled('#undo'), true);
      const all = await sent(page);
      const lines = all.slice(all.lastIndexOf('new'));
      assert.ok(lines.includes(`setboard ${new Chess(fen).fen()}`), 'the engine holds the position');
      assert.ok(!lines.includes('go') && !lines.includes('white') && !lines.includes('black'), 'and is not asked to move');
      assert.deepEqual(await history(page), []);
      await finish(page);
    });
  }

  it('ends a game as a draw by insufficient material when the last piece is taken', async () => {
    const page = await setUpGame('4k3/8/8/8/8/8/3r4/4K3 w - - 0 1');
    await clickMove(page, 'e1d2');
    assert.equal(await state(page), 'over');
    assert.equal(await result(page), 'Draw by insufficient material1/2-1/2');
    const lines = await sent(page);
    assert.deepEqual(lines.slice(-2), ['force', 'e1d2'], 'the engine holds the move and does not think');
    assert.deepEqual(await history(page), ['Kxd2']);
    await finish(page);
  });

  it('lets the person claim a threefold repetition that kestrel does not count', async () => {
    // Black's king has one move each time: h8-h7-h8. kestrel counts a knight
    // that has moved and come back as another piece than the one set up.
    const page = await setUpGame('7k/5K2/8/6P1/8/8/8/N7 w - - 0 1', {level: 'beginner'});
    for (const [i, move] of ['a1b3', 'b3a1', 'a1b3', 'b3a1'].entries()) {
      assert.equal(await page.isVisible('#claim'), false, `no claim before move ${i + 1}`);
      await clickMove(page, move);
    }
    assert.equal(await state(page), 'ready', 'kestrel plays on');
    assert.equal(await page.textContent('#claim'), 'Claim a draw (threefold repetition)');
    assert.ok((await notes(page)).some((n) => n.includes('has come up three times')));
    await page.click('#claim');
    assert.equal(await result(page), 'Draw by repetition, claimed by you1/2-1/2');
    assert.equal(await page.isDisabled('#undo'), true, 'a claim is not taken back');
    await finish(page);
  });

  it("ends the game by the fifty-move rule on the FEN's count, which kestrel keeps too", async () => {
    const page = await setUpGame('8/8/8/4k3/8/8/1R6/4K3 w - - 98 80', {level: 'beginner'});
    assert.equal(await page.isVisible('#claim'), false);
    await clickMove(page, 'b2b3');
    assert.equal(await state(page), 'over');
    assert.equal(await result(page), 'Draw by the fifty-move rule1/2-1/2');
    await finish(page);
  });

  it('declines a draw offer with a note, and resigns on a second click', async () => {
    const page = await newGame({colour: 'w'});
    await clickMove(page, 'e2e4');
    await page.click('#draw');
    assert.match((await notes(page)).at(-1), /kestrel takes no draw offers: it plays on/);
    assert.equal(await state(page), 'ready');
    await page.click('#resign');
    assert.equal(await page.textContent('#resign'), 'Click again to resign');
    assert.equal(await state(page), 'ready', 'one click does not resign');
    await page.click('#resign');
    assert.equal(await result(page), 'You resigned0-1');
    const pgn = await downloadPgn(page);
    assert.match(pgn, /\[Result "0-1"\]/);
    assert.match(pgn, /\[Termination "normal"\]/);
    assert.match(pgn, / \{You resigned\} 0-1\s*$/);
    await finish(page);
  });

  it('searches with helper threads where the page has shared memory, and on one thread where not', async () => {
    // The same search to a fixed depth: one thread counts the same nodes
    // every time; helpers search beside it and add theirs.
    const lines = ['new', 'force', 'post', 'setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3', 'sd 8', 'st 1000', 'go'];
    const nodes = async (page) => {
      const answer = await page.evaluate((l) => window.kestrelPage.link.sendAll(l), lines);
      assert.match(answer, /^move /m, 'a move at the end');
      const thinking = answer.split('\n').filter((line) => /^ *8 /.test(line));
      assert.ok(thinking.length > 0, `a line of depth 8 in ${answer}`);
      return Number(thinking.at(-1).trim().split(/\s+/)[3]);
    };
    const plain = await open();
    const isolated = await open({isolated: true});
    const threads = await isolated.evaluate(() => window.kestrelPage.threads);
    assert.equal(await plain.textContent('#threads'), '');
    if (threads > 1) assert.equal(await isolated.textContent('#threads'), `(${threads} threads)`);
    const one = await nodes(plain);
    assert.equal(await nodes(plain), one, 'one thread: the same nodes again');
    if (threads > 1) assert.ok(await nodes(isolated) > one, 'the helpers searched too');
    await finish(plain);
    await finish(isolated);
  });

  for (const mode of MODES)
  it(`lets the person resign, take back and start a new game while kestrel thinks (${mode.name})`, async () => {
    // 10 s a move at full strength: kestrel thinks long about every move.
    const page = await newGame({colour: 'w', level: 'full', tc: 'st10'}, {isolated: mode.isolated});
    await clickMoveAndWait(page, 'e2e4');
    assert.equal(await page.isDisabled('#resign'), false);
    await page.click('#resign');
    await page.click('#resign');
    await page.waitForSelector('body[data-state=over]', {timeout: 5000});
    assert.equal(await result(page), 'You resigned0-1');
    assert.deepEqual(await history(page), ['e4'], 'no move of kestrel after the resignation');

    await page.click('#new');
    await settle(page);
    await clickMoveAndWait(page, 'd2d4');
    await page.click('#undo');
    await page.waitForSelector('body[data-state=ready]', {timeout: 5000});
    assert.deepEqual(await history(page), []);
    assert.match((await notes(page)).at(-1), /^Took back your move d4: your move again\.$/);

    await clickMoveAndWait(page, 'c2c4');
    await chooseGame(page, {colour: 'w', level: 'beginner', tc: 'none'});
    // A game in progress: New game asks for a second click.
    await page.click('#new');
    assert.equal(await page.textContent('#new'), 'Click again: this game ends');
    assert.deepEqual(await history(page), ['c4']);
    await page.click('#new');
    await page.waitForSelector('body[data-state=ready]', {timeout: 5000});
    assert.deepEqual(await history(page), []);
    // The engine that comes after the interrupted one plays.
    await playAndCheck(page, new Chess(), 'e2e4');
    await finish(page);
  });

  for (const mode of MODES)
  it(`plays its best move so far on Move now, within 100 ms, at 15 minutes a game (${mode.name})`, async () => {
    const page = await newGame({colour: 'w', level: 'full', tc: 'g15'}, {isolated: mode.isolated});
    assert.equal(await page.isDisabled('#move-now'), true, 'nothing to hurry on your move');
    const chess = new Chess();
    // The third time at once after the move, while the board has just shown
    // it: no warning from the board (finish() counts them).
    for (const [move, lines] of [['e2e4', 5], ['d2d4', 5], ['g1f3', 0]]) {
      play(chess, move);
      await clickMoveAndWait(page, move);
      // kestrel thinks for many seconds at this control: a few lines first.
      if (lines) await page.waitForFunction((n) => document.querySelectorAll('#thinking tbody tr').length >= n, lines, {timeout: 20000});
      assert.equal(await state(page), 'thinking');
      await watchMoveNow(page);
      await page.click('#move-now');
      await page.waitForFunction(() => window.moveNowTimes.moved, null, {timeout: 5000, polling: 10});
      const {click, moved} = await page.evaluate(() => window.moveNowTimes);
      if (lines) assert.ok(moved - click < 100, `the move ${(moved - click).toFixed(1)} ms after the click`);
      await settle(page);
      const rows = await page.$$eval('#thinking tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
      const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
      const played = play(chess, engine);
      assert.ok(played, `the engine's move ${engine} is legal`);
      assert.equal(rows.at(-1)[4], played.san, 'the best move of the last line');
      assert.deepEqual(await history(page), chess.history());
      await expectBoard(page, chess);
    }
    assert.equal(await page.isDisabled('#move-now'), true);
    await finish(page);
  });

  for (const mode of MODES)
  it(`analyses the position shown, step by step through the game, and stops when switched off (${mode.name})`, async () => {
    const page = await newGame({colour: 'w', level: 'beginner', tc: 'none'}, {isolated: mode.isolated});
    const chess = new Chess();
    for (const move of ['e2e4', 'g1f3']) await playAndCheck(page, chess, move);
    assert.equal(await page.isVisible('#eval-line'), false, 'off at first');
    assert.equal(await page.isVisible('#eval-bar'), false);
    await page.click('#analysis-switch');
    assert.equal(await page.isVisible('#eval-bar'), true);
    await analysisOf(page, chess, 3);
    // Back through the game with the list's button and the arrow keys: each
    // position's own line, its best move legal there (where the line before
    // was the other side's).
    const positions = [new Chess()];
    for (const m of chess.history({verbose: true})) positions.push(new Chess(m.after));
    await page.click('#back');
    await analysisOf(page, positions[3]);
    await page.focus('#back');
    for (const ply of [2, 1, 0]) {
      await page.keyboard.press('ArrowLeft');
      await expectBoard(page, positions[ply]);
      await analysisOf(page, positions[ply]);
    }
    // A click on a move in the list, and back to the game.
    await page.click('#moves button[data-ply="3"]');
    await analysisOf(page, positions[3], 2);
    await page.click('#last');
    await analysisOf(page, chess, 2);
    // A move played: the analysis follows the game too.
    await playAndCheck(page, chess, chess.moves({verbose: true})[0].lan);
    await analysisOf(page, chess);
    // Off: the view goes, and the analysing engine stops (its search told
    // "exit", or its worker ended).
    await page.click('#analysis-switch');
    assert.equal(await page.isVisible('#eval-line'), false);
    assert.equal(await page.isVisible('#eval-bar'), false);
    const stopped = await page.evaluate(() => {
      const a = window.kestrelPage.analysis;
      return a.link === null || a.link.log.filter((l) => l.startsWith('> ')).at(-1) === '> exit';
    });
    assert.ok(stopped, 'the analysis has stopped');
    const text = (await analysisLine(page)).text;
    await page.click('#back');
    await page.waitForTimeout(300);
    assert.equal((await analysisLine(page)).text, text, 'no analysis while it is off');
    // On again, over a reload too.
    await page.click('#analysis-switch');
    await analysisOf(page, new Chess(chess.history({verbose: true}).at(-2).after));
    await page.reload();
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    assert.equal(await page.isChecked('#analysis-switch'), true, 'kept over a reload');
    await analysisOf(page, chess);
    await finish(page);
  });

  it('shows a mate the analysis finds, and a mate on the board, from White\'s side', async () => {
    const page = await setUpGame('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', {level: 'beginner'});
    await page.click('#analysis-switch');
    const chess = new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
    const line = await analysisOf(page, chess);
    assert.match(line.text, /^White mates in 1 · depth \d+ · 1\. Ra8#$/);
    assert.equal(await page.$eval('#eval-bar > div', (d) => d.style.height), '100%');
    await clickMove(page, 'a1a8');
    await page.waitForFunction(() => document.getElementById('eval-line').textContent === 'Checkmate: White wins');
    await finish(page);
  });

  // Counts the notes the page asks WebAudio for.
  const countNotes = () => {
    window.notesPlayed = 0;
    const make = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      window.notesPlayed += 1;
      return make.call(this);
    };
  };

  it("keeps the person's clock still until their first move, warns of low time, and stands at 0:00 after a loss on time", async () => {
    const page = await newGame({colour: 'w', level: 'beginner', tc: 'g1'}, {clock: true, init: countNotes});
    await page.clock.fastForward(5000);
    assert.equal(await page.textContent('#clock-bottom .time'), '1:00');
    assert.equal(await page.getAttribute('#clock-bottom', 'class'), 'clock');
    assert.match(await page.textContent('#status'), /your clock starts with your first move/);
    await clickMove(page, 'e2e4');
    assert.equal(await page.textContent('#clock-bottom .time'), '1:00', 'the first move took no time');
    await page.clock.fastForward(3000);
    assert.match(await page.getAttribute('#clock-bottom', 'class'), /running/);
    assert.equal(await page.textContent('#clock-bottom .time'), '0:57');
    assert.doesNotMatch(await page.getAttribute('#clock-bottom', 'class'), /warning/);
    // Below 10 seconds: the clock pulses and a screen reader hears it, in
    // silence while sounds are off.
    await page.clock.fastForward(48000);
    assert.match(await page.getAttribute('#clock-bottom', 'class'), /warning/);
    assert.match(await page.textContent('#announce'), /^\d seconds left on your clock$/);
    assert.doesNotMatch(await page.getAttribute('#clock-top', 'class'), /warning/);
    assert.equal(await page.evaluate(() => window.notesPlayed), 0, 'no sound: sounds are off');
    await page.clock.fastForward(60000);
    await page.waitForSelector('body[data-state=over]');
    assert.equal(await result(page), 'You lost on time0-1');
    await page.clock.fastForward(2000);
    assert.equal(await page.textContent('#clock-bottom .time'), '0:00.0');
    const pgn = await downloadPgn(page);
    assert.match(pgn, /\[Termination "time forfeit"\]/);
    assert.match(pgn, / \{You lost on time\} 0-1\s*$/);
    await finish(page);
  });

  it('keeps the game over a reload, and starts a new one only when asked', async () => {
    const page = await newGame({colour: 'b', level: 'casual', tc: 'g15'});
    const chess = new Chess();
    play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove));
    await playAndCheck(page, chess, chess.moves({verbose: true}).find((m) => m.san === 'e5')?.lan ?? chess.moves({verbose: true})[0].lan);
    const clocks = [await page.textContent('#clock-top .time'), await page.textContent('#clock-bottom .time')];
    await page.reload();
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    assert.deepEqual(await history(page), chess.history());
    await expectBoard(page, chess);
    assert.equal(await page.inputValue('#colour'), 'b');
    assert.equal(await page.inputValue('#level'), 'casual');
    assert.equal(await page.inputValue('#time-control'), 'g15');
    assert.equal(await page.textContent('#clock-bottom .name'), 'You (Black)');
    const now = [await page.textContent('#clock-top .time'), await page.textContent('#clock-bottom .time')];
    assert.equal(now[0], clocks[0], "kestrel's clock as it was");
    const seconds = (t) => +t.split(':')[0] * 60 + +t.split(':')[1];
    assert.ok(Math.abs(seconds(now[1]) - seconds(clocks[1])) <= 2, `your clock as it was: ${clocks[1]}, now ${now[1]}`);
    assert.ok((await notes(page)).some((n) => n.includes('goes on')));
    // The engine holds the game again.
    await playAndCheck(page, chess, chess.moves({verbose: true}).find((m) => m.san === 'Nc6')?.lan ?? chess.moves({verbose: true})[0].lan);
    await page.click('#new');
    await page.click('#new');
    await settle(page);
    assert.equal((await history(page)).length, 1, "a new game, kestrel's first move in it");
    await finish(page);
  });

  it('keeps a game over a reload while kestrel thinks, and kestrel thinks again', async () => {
    const page = await newGame({colour: 'w', level: 'full', tc: 'st10'});
    await clickMoveAndWait(page, 'e2e4');
    await page.reload();
    await page.waitForSelector('body[data-state=thinking]', {timeout: 30000});
    await settle(page);
    const chess = new Chess();
    play(chess, 'e2e4');
    assert.ok(play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove)));
    assert.deepEqual(await history(page), chess.history());
    await finish(page);
  });

  it('keeps the game when the page is left again while it loads', async () => {
    const page = await newGame({colour: 'w', level: 'beginner'});
    await clickMove(page, 'e2e4');
    const moves = await history(page);
    await page.reload({waitUntil: 'domcontentloaded'});
    await page.reload();
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    assert.deepEqual(await history(page), moves);
    await finish(page);
  });

  it('keeps a finished game finished over a reload', async () => {
    const page = await setUpGame('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
    await clickMove(page, 'a1a8');
    await page.reload();
    await page.waitForSelector('body[data-state=over]', {timeout: 30000});
    assert.equal(await result(page), 'Checkmate: you win1-0');
    assert.deepEqual(await history(page), ['Ra8#']);
    const said = (await notes(page)).join('\n');
    assert.match(said, /The game of your last visit, as it ended/);
    assert.doesNotMatch(said, /goes on/);
    await finish(page);
  });

  it('marks the last move of either side and a king in check, and steps back through the game', async () => {
    const page = await setUpGame('4k3/8/8/8/8/8/8/1R2K3 w - - 0 1', {level: 'beginner'});
    await clickMove(page, 'b1b8');
    const chess = new Chess('4k3/8/8/8/8/8/8/1R2K3 w - - 0 1');
    chess.move('Rb8+');
    const reply = play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove));
    assert.deepEqual(await marked(page, 'marker-last-move'), [reply.from, reply.to].sort(), "kestrel's move");
    assert.deepEqual(await marked(page, 'marker-check'), []);
    // The person's move, shown again by a click on it in the list.
    await page.click('#moves button[data-ply="1"]');
    await expectBoard(page, new Chess(chess.history({verbose: true})[0].after));
    assert.deepEqual(await marked(page, 'marker-last-move'), ['b1', 'b8'], 'your move');
    assert.deepEqual(await marked(page, 'marker-check'), ['e8'], 'the king in check');
    assert.equal(await page.isVisible('#review'), true);
    assert.equal(await state(page), 'ready');
    // The arrow keys step through the game; the board takes no move meanwhile.
    await page.keyboard.press('ArrowLeft');
    await expectBoard(page, new Chess('4k3/8/8/8/8/8/8/1R2K3 w - - 0 1'));
    assert.deepEqual(await marked(page, 'marker-last-move'), []);
    await clickSquare(page, 'e1');
    await clickSquare(page, 'e2');
    assert.deepEqual(await history(page), chess.history(), 'no move while looking back');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await expectBoard(page, chess);
    assert.equal(await page.isVisible('#review'), false, 'back to the game');
    await clickMove(page, 'e1e2');
    assert.equal((await history(page)).length, 4);
    await finish(page);
  });

  it('plays move sounds only when they are turned on', async () => {
    const page = await newGame({colour: 'w'}, {init: countNotes});
    await clickMove(page, 'e2e4');
    assert.equal(await page.evaluate(() => window.notesPlayed), 0, 'off by default');
    await page.click('#sound');
    await clickMove(page, 'd2d4');
    assert.ok((await page.evaluate(() => window.notesPlayed)) >= 2, 'your move and kestrel\'s');
    await finish(page);
  });

  // Each size shows the whole board; the desk's board is larger than the
  // 520 px of the page's first layout.
  for (const [name, width, height, least] of [
    ['desk', 1280, 800, 600],
    ['phone', 390, 844, 340],
    ['landscape', 844, 390, 340],
  ]) {
    it(`shows the whole board and the analysis at ${width}×${height}`, async () => {
      const page = await newGame({colour: 'w', level: 'club'}, {viewport: {width, height}});
      await page.click('#analysis-switch');
      // A few moves of an opening, each where it is legal, for the screenshot.
      const chess = new Chess();
      for (const san of ['e4', 'Nf3', 'Bc4', 'd3', 'Nc3', 'Be3']) {
        const move = chess.moves({verbose: true}).find((m) => m.san.replace(/[+#]/, '') === san);
        if (move) await playAndCheck(page, chess, move.lan);
      }
      const box = await page.locator('#board').boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height, JSON.stringify(box));
      assert.ok(box.width >= least, `board ${box.width} px wide`);
      await analysisOf(page, chess, 3);
      for (const id of ['#clock-top', '#clock-bottom', '#eval-bar', '#eval-line']) {
        const c = await page.locator(id).boundingBox();
        assert.ok(c.x >= 0 && c.x + c.width <= width && c.y >= 0 && c.y + c.height <= height, `${id} on the screen: ${JSON.stringify(c)}`);
      }
      assert.ok((await page.locator('#eval-bar').boundingBox()).width >= 20, 'a bar wide enough to read');
      // On a phone held upright, New game without scrolling.
      if (name === 'phone') {
        await page.evaluate(() => scrollTo(0, 0));
        const b = await page.locator('#new').boundingBox();
        assert.ok(b.y >= 0 && b.y + b.height <= height, `New game above the fold: ${JSON.stringify(b)}`);
      }
      // The status line in sight, where a visitor scrolls the controls to.
      await page.locator('#status').scrollIntoViewIfNeeded();
      await page.screenshot({path: join(shots, `${name}.png`)});
      await finish(page);
    });
  }

  // Every promotion piece is offered, and the one chosen is the one the
  // page plays and sends, with its letter; no word of a resignation.
  for (const [piece, san] of [['q', 'a8=Q+'], ['r', 'a8=R+'], ['b', 'a8=B'], ['n', 'a8=N']]) {
    it(`promotes to the piece chosen: ${san}`, async () => {
      // The pawn on h2 keeps mating material on the board after a8=N or a8=B.
      const page = await setUpGame('7k/P7/8/8/8/8/6KP/8 w - - 0 1');
      await clickSquare(page, 'a7');
      await clickSquare(page, 'a8');
      await page.waitForSelector('.promotion-dialog-button-group[data-piece="wq"]');
      const offered = await page.$$eval('.promotion-dialog-button-group[data-piece]', (gs) => gs.map((g) => g.dataset.piece).sort());
      assert.deepEqual(offered, ['wb', 'wn', 'wq', 'wr']);
      await page.click(`.promotion-dialog-button-group[data-piece="w${piece}"]`);
      await settle(page);
      assert.equal((await history(page))[0], san);
      assert.ok((await sent(page)).includes(`a7a8${piece}`), 'the letter sent');
      // The page's board holds the piece chosen, and kestrel's answer, if it gave one.
      const chess = new Chess('7k/P7/8/8/8/8/6KP/8 w - - 0 1');
      chess.move({from: 'a7', to: 'a8', promotion: piece});
      if ((await history(page)).length === 2) play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove));
      await expectBoard(page, chess);
      assert.ok(!(await notes(page)).some((n) => /resign|queen on that square/.test(n)), (await notes(page)).join('\n'));
      await finish(page);
    });
  }

  it('downloads the game as PGN', async () => {
    const page = await newGame({colour: 'w'});
    await clickMove(page, 'e2e4');
    const pgn = await downloadPgn(page);
    const replay = new Chess();
    replay.loadPgn(pgn);
    assert.deepEqual(replay.history(), await history(page));
    assert.match(pgn, /\[White "You"\]/);
    assert.match(pgn, /\[Black "kestrel"\]/);
    assert.match(pgn, /\[Result "\*"\]/);
    await finish(page);
  });

  // Set-ups with either side to move, the person playing either colour,
  // the analysis on or off: kestrel plays its own colour, from the move it
  // is due on, and the analysis reads the set-up position and the game.
  for (const side of ['w', 'b'])
    for (const colour of ['w', 'b'])
      for (const analysing of [false, true]) {
        const fen = `r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R ${side} KQkq - 4 8`;
        it(`sets up a position with ${side === 'w' ? 'White' : 'Black'} to move, the person playing ${colour === 'w' ? 'White' : 'Black'}, the analysis ${analysing ? 'on' : 'off'}`, async () => {
          const page = await open();
          if (analysing) await page.click('#analysis-switch');
          await chooseGame(page, {colour, level: 'beginner', tc: 'none'});
          await page.fill('#fen', fen);
          await page.click('#setup-button');
          await settle(page);
          const start = new Chess(fen);
          const chess = new Chess(fen);
          assert.ok((await sent(page)).includes(`setboard ${fen}`), 'the position with its side to move');
          if (side !== colour) {
            const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
            const move = play(chess, engine);
            assert.equal(move.color, side, `kestrel's move ${engine} is ${side === 'w' ? "White's" : "Black's"}`);
          }
          assert.deepEqual(await history(page), chess.history());
          assert.equal(await state(page), 'ready');
          assert.equal(await page.textContent('#clock-bottom .name'), `You (${colour === 'w' ? 'White' : 'Black'})`);
          await expectBoard(page, chess);
          if (analysing) {
            await analysisOf(page, chess);
            if (chess.history().length) {
              // Back to the set-up position, and to the game again.
              await page.click('#first');
              await analysisOf(page, start);
              await page.click('#last');
            }
          }
          // A move of the person's, and kestrel's answer.
          await playAndCheck(page, chess, chess.moves({verbose: true})[0].lan);
          if (analysing) await analysisOf(page, chess);
          await finish(page);
        });
      }

  it('sets up a position with Black to move for a person of either colour at random, on a phone', async () => {
    const page = await open(DEVICES[1]);
    await chooseGame(page, {colour: 'random', level: 'beginner', tc: 'none'});
    const fen = '4k3/3p4/8/8/8/8/4P3/4K3 b - - 0 1';
    await page.fill('#fen', fen);
    await page.click('#setup-button');
    await settle(page);
    const human = (await page.textContent('#clock-bottom .name')) === 'You (White)' ? 'w' : 'b';
    const chess = new Chess(fen);
    if (human === 'w') assert.equal(play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove)).color, 'b');
    assert.deepEqual(await history(page), chess.history());
    await playAndCheck(page, chess, chess.moves({verbose: true})[0].lan);
    await finish(page);
  });

  // From kestrel's move on the screen to the board taking the person's move
  // again, the page's own clock: the board takes it while kestrel's piece
  // still slides, and the person's clock starts then.
  for (const device of DEVICES)
  it(`takes the person's move again as soon as kestrel's move is shown, at 1 minute a game (${device.name})`, async () => {
    const page = await newGame({colour: 'w', level: 'full', tc: 'g1'}, device);
    await page.evaluate(() => {
      window.gaps = [];
      let shown = null;
      new MutationObserver(() => {
        const plies = document.querySelectorAll('#moves button').length;
        if (plies % 2 === 0 && shown?.plies !== plies) shown = {plies, at: performance.now()};
      }).observe(document.getElementById('moves'), {childList: true, subtree: true});
      new MutationObserver(() => {
        if (document.body.dataset.state === 'ready' && shown && !shown.done) {
          shown.done = true;
          const clock = document.querySelector('.clock.running[data-colour=w]');
          window.gaps.push({ms: performance.now() - shown.at, clock: !!clock});
        }
      }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
    });
    const chess = new Chess();
    for (const move of ['e2e4', 'g1f3', 'f1c4', 'b1c3', 'd2d3']) {
      const legal = chess.moves({verbose: true}).find((m) => m.lan === move) ?? chess.moves({verbose: true})[0];
      await playAndCheck(page, chess, legal.lan);
    }
    const gaps = await page.evaluate(() => window.gaps);
    assert.equal(gaps.length, 5, JSON.stringify(gaps));
    for (const g of gaps) {
      assert.ok(g.ms < 50, `the board takes a move ${g.ms.toFixed(1)} ms after kestrel's move`);
      assert.ok(g.clock, "and the person's clock runs from then");
    }
    await finish(page);
  });

  for (const device of DEVICES)
  it(`takes a move made ahead while kestrel thinks: shown, taken back by a click, played at once or dropped (${device.name})`, async () => {
    // 10 s a move: time enough to move ahead on a busy machine. On the phone every move is two taps.
    const page = await newGame({colour: 'w', level: 'full', tc: 'st10'}, device);
    const ahead = async (from, to) => {
      if (device.touch) {
        await clickSquare(page, from);
        await clickSquare(page, to);
      } else {
        await drag(page, from, to);
      }
    };
    await page.evaluate(() => {
      window.moveTimes = [];
      new MutationObserver(() => {
        const n = document.querySelectorAll('#moves button').length;
        while (n > window.moveTimes.length) window.moveTimes.push(performance.now());
      }).observe(document.getElementById('moves'), {childList: true, subtree: true});
    });
    await clickMoveAndWait(page, 'e2e4');
    // A capture on b3, which no black piece can reach in one move: shown,
    // then taken back by a click on the board.
    await ahead('a2', 'b3');
    assert.deepEqual(await marked(page, 'marker-premove'), ['a2', 'b3']);
    assert.match(await page.textContent('#status'), /your next move is ready/);
    await clickSquare(page, 'h5');
    assert.deepEqual(await marked(page, 'marker-premove'), []);
    assert.equal(await state(page), 'thinking');
    // Made ahead again, and dropped: it is no move once kestrel has moved.
    await ahead('a2', 'b3');
    assert.deepEqual(await marked(page, 'marker-premove'), ['a2', 'b3']);
    await settle(page);
    await page.waitForTimeout(100);
    assert.equal((await history(page)).length, 2, 'no move of the person');
    assert.equal(await state(page), 'ready');
    assert.deepEqual(await marked(page, 'marker-premove'), []);
    // A knight's move, legal whatever kestrel plays: played at once.
    const chess = new Chess();
    for (const san of await history(page)) chess.move(san);
    await clickMoveAndWait(page, 'd2d4');
    play(chess, 'd2d4');
    await clickSquare(page, 'g1');
    await clickSquare(page, 'f3');
    assert.deepEqual(await marked(page, 'marker-premove'), ['f3', 'g1']);
    await page.waitForFunction(() => document.querySelectorAll('#moves button').length === 5, null, {timeout: 20000});
    await settle(page);
    const reply = (await history(page))[3];
    chess.move(reply);
    chess.move('Nf3');
    assert.deepEqual((await history(page)).slice(0, 5), chess.history());
    const times = await page.evaluate(() => window.moveTimes);
    assert.ok(times[4] - times[3] < 50, `the move made ahead ${(times[4] - times[3]).toFixed(1)} ms after kestrel's`);
    await finish(page);
  });

  it('shows the whole line of moves an analysis line carries, up to its first move that is not legal', async () => {
    // The page's worker with every line of the only legal move, Kh2, given
    // a line of its own after it that ends in a word that is no legal move.
    const real = readFileSync(join(site, 'worker.js'), 'utf8');
    const fake = `const post = self.postMessage.bind(self);
self.postMessage = (m) => {
  if (m && typeof m.text === 'string') m.text = m.text.replace(/^( *\\d+ +-?\\d+ +\\d+ +\\d+ +h1h2)( [a-h1-8q ]*)?$/gm, '$1 f1f2 h2h3 f2f3 a1a1 h3h4');
  post(m);
};
importScripts('real-worker.js');`;
    const stub = await serve(undefined, {files: {'/worker.js': fake, '/real-worker.js': real}});
    try {
      const page = await open({site: stub});
      await page.click('#analysis-switch');
      await chooseGame(page, {colour: 'w', level: 'beginner', tc: 'none'});
      const fen = '8/p7/8/8/8/8/8/5k1K w - - 0 1';
      await page.fill('#fen', fen);
      await page.click('#setup-button');
      await settle(page);
      const line = await analysisOf(page, new Chess(fen));
      assert.equal(line.pv, 'h1h2 f1f2 h2h3 f2f3');
      assert.match(line.text, / · 1\. Kh2 Kf2 2\. Kh3 Kf3$/);
      await finish(page);
    } finally {
      await stub.close();
    }
  });

  it('gives one hint at a time, and asks before a new game ends the one in progress', async () => {
    const page = await newGame({colour: 'w', level: 'beginner'});
    await page.click('#hint');
    await settle(page);
    await clickMove(page, 'e2e4');
    const hints = async () => (await notes(page)).filter((n) => n.startsWith('Hint'));
    assert.deepEqual(await hints(), [], "a move takes the hint's note away");
    assert.deepEqual(await arrows(page, 'arrow-info'), [], 'and its arrow');
    await page.click('#hint');
    await settle(page);
    await page.click('#hint');
    await settle(page);
    assert.equal((await hints()).length, 1, (await hints()).join('\n'));
    // New game and Set up during a game: a second click, within a few
    // seconds, ends it.
    const moves = await history(page);
    await page.click('#new');
    assert.equal(await page.textContent('#new'), 'Click again: this game ends');
    assert.deepEqual(await history(page), moves);
    await page.fill('#fen', '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
    await page.click('#setup-button');
    assert.equal(await page.textContent('#new'), 'New game', 'one question at a time');
    assert.equal(await page.textContent('#setup-button'), 'Click again: this game ends');
    assert.deepEqual(await history(page), moves);
    await page.click('#setup-button');
    await settle(page);
    await expectBoard(page, new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'));
    // Without a move of the person's, nothing to ask.
    await page.click('#new');
    await settle(page);
    assert.deepEqual(await history(page), []);
    await finish(page);
  });

  it('offers a rematch and the colours swapped beside the result', async () => {
    const page = await newGame({colour: 'w', level: 'beginner', tc: 'g3+2'});
    assert.equal(await page.isVisible('#rematch'), false, 'not while the game goes on');
    await clickMove(page, 'e2e4');
    await page.click('#resign');
    await page.click('#resign');
    assert.equal(await page.isVisible('#rematch'), true);
    await page.click('#swap');
    await settle(page);
    assert.equal(await page.textContent('#clock-bottom .name'), 'You (Black)');
    assert.equal((await history(page)).length, 1, 'kestrel opens');
    assert.equal(await page.inputValue('#time-control'), 'g3+2');
    await page.click('#resign');
    await page.click('#resign');
    await page.click('#rematch');
    await settle(page);
    assert.equal(await page.textContent('#clock-bottom .name'), 'You (Black)', 'the same colour again');
    assert.equal(await page.isVisible('#rematch'), false);
    await finish(page);
  });

  it("follows the system's dark theme, takes the person's choice of theme and board, and keeps both", async () => {
    const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const page = await open({colorScheme: 'dark'});
    assert.equal(await background(page), 'rgb(29, 33, 37)', 'dark, as the system is');
    await page.selectOption('#theme', 'light');
    assert.equal(await background(page), 'rgb(244, 241, 234)');
    await page.selectOption('#board-colours', 'green');
    const fill = () => page.$eval('#board rect.square.black', (r) => getComputedStyle(r).fill);
    assert.equal(await fill(), 'rgb(76, 148, 106)');
    await page.reload();
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    assert.equal(await background(page), 'rgb(244, 241, 234)', 'the choice kept');
    assert.equal(await fill(), 'rgb(76, 148, 106)');
    await page.selectOption('#theme', 'system');
    assert.equal(await background(page), 'rgb(29, 33, 37)');
    await page.screenshot({path: join(shots, 'dark.png')});
    await finish(page);
  });

  it("lets a screen reader follow the game: kestrel's moves in the status and the list, the board in words", async () => {
    const page = await newGame({colour: 'w', level: 'beginner'});
    assert.equal(await page.getAttribute('#moves', 'aria-live'), 'polite');
    assert.equal(await page.getAttribute('#status', 'role'), 'status');
    // A move by the board's form: from a square to a square, in words.
    await page.fill('.cm-chessboard-accessibility .input-from', 'e2', {force: true});
    await page.fill('.cm-chessboard-accessibility .input-to', 'e4', {force: true});
    await page.press('.cm-chessboard-accessibility .input-to', 'Enter');
    await settle(page);
    const chess = new Chess();
    chess.move('e4');
    const reply = play(chess, await page.evaluate(() => document.body.dataset.lastEngineMove));
    assert.equal(await page.textContent('#status'), `kestrel played ${reply.san}. Your move (White)`);
    // The list grew by kestrel's move: the live region reads the new move.
    const labels = await page.$$eval('#moves button', (bs) => bs.map((b) => b.getAttribute('aria-label')));
    assert.deepEqual(labels, ['you: e4', `kestrel: ${reply.san}`]);
    // The board as a table: kestrel's piece on its new square.
    const file = 'abcdefgh'.indexOf(reply.to[0]);
    const rank = 8 - +reply.to[1];
    const cell = await page.$eval('.cm-chessboard-accessibility table', (t, [r, f]) => t.rows[r + 1].cells[f + 1].textContent, [rank, file]);
    assert.match(cell, /black/i);
    await expectBoard(page, chess);
    await finish(page);
  });
});
