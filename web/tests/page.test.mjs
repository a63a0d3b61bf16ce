// The page in headless Chromium, played as a person plays it: clicks and
// drags on the board's squares, the buttons, the FEN field. Every move the
// engine makes is checked with a chess.js game of the test's own, and the
// board's pieces are compared with that game after every move.
// Run: node --test web/tests/ (after tools/web.sh)
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {Chess} from 'chess.js';

import {launch, serve, shots} from './harness.mjs';

let server;
let browser;

before(async () => {
  mkdirSync(shots, {recursive: true});
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh page with the engine loaded and the board ready for White.
async function open(query = '') {
  const page = await browser.newPage({viewport: {width: 1200, height: 860}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  // Everything the page loads comes from its own server.
  page.foreign = [];
  page.on('request', (r) => {
    if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(server.url)) page.foreign.push(r.url());
  });
  await page.goto(server.url + query);
  await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
  return page;
}

// The middle of a square on the screen. The board redraws its squares when
// it turns or resizes; a square just being redrawn is looked up again.
async function center(page, square) {
  for (let i = 0; ; ++i) {
    const box = await page.locator(`#board rect.square[data-square="${square}"]`).boundingBox();
    if (box) return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    assert.ok(i < 40, `square ${square} on the screen`);
    await page.waitForTimeout(50);
  }
}

async function clickSquare(page, square) {
  const p = await center(page, square);
  await page.mouse.click(p.x, p.y);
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
  await page.waitForFunction(
    () => ['ready', 'over'].includes(document.body.dataset.state) && !window.kestrelPage.game.busy,
    null,
    {timeout: 60000},
  );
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

async function chooseGame(page, {colour = 'w', tc = 'sd4'} = {}) {
  await page.selectOption('#colour', colour);
  await page.selectOption('#time-control', tc);
}

// A fresh page with a new game of the given colour and time control begun.
async function newGame(options) {
  const page = await open();
  await chooseGame(page, options);
  await page.click('#new');
  await settle(page);
  return page;
}

// A fresh page with the position of `fen` set up, at a fixed depth.
async function setUpGame(fen) {
  const page = await open();
  await chooseGame(page, {colour: 'w', tc: 'sd4'});
  await page.fill('#fen', fen);
  await page.click('#setup-button');
  await settle(page);
  return page;
}

// The user's move by two clicks, and the engine's answer.
async function clickMove(page, coordinates) {
  await clickSquare(page, coordinates.slice(0, 2));
  await clickSquare(page, coordinates.slice(2, 4));
  await settle(page);
}

// A coordinate move in the test's own game; throws if chess.js finds it illegal.
function play(chess, coordinates) {
  const from = coordinates.slice(0, 2);
  const to = coordinates.slice(2, 4);
  const piece = chess.get(from);
  const promotion = piece?.type === 'p' && /[18]$/.test(to) ? 'q' : undefined;
  return chess.move({from, to, promotion});
}

// A small deterministic generator, so that the whole game is the same on
// every run (the engine at a fixed depth is deterministic too).
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('the page', () => {
  it('plays a whole game by clicks to its end, every move checked', async () => {
    const page = await newGame({colour: 'w', tc: 'sd4'});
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
      const history = await page.evaluate(() => window.kestrelPage.game.chess.history().length);
      if (history > chess.history().length) {
        assert.ok(play(chess, engine), `the engine's move ${engine} is legal`);
      }
      assert.equal(history, chess.history().length, 'the page and the test agree on the moves');
      await expectBoard(page, chess);
      plies = chess.history().length;
      if (plies === 20 || plies === 21) await page.screenshot({path: join(shots, 'middle.png')});
    }
    assert.equal(await state(page), 'over');
    const result = await page.textContent('#result');
    assert.ok(chess.isGameOver() || /resigns|repetition|fifty/.test(result), `the result stands: ${result}`);
    if (chess.isCheckmate()) assert.match(result, chess.turn() === 'w' ? /^0-1 +\{Black mates\}/ : /^1-0 +\{White mates\}/);
    const moveList = await page.$$eval('#moves li span', (s) => s.map((x) => x.textContent).filter(Boolean));
    assert.deepEqual(moveList, chess.history(), 'the move list in standard notation');
    await page.screenshot({path: join(shots, 'end.png')});
    assert.deepEqual(page.errors, []);
    assert.deepEqual(page.foreign, [], 'nothing from elsewhere');
    await page.close();
  });

  it('snaps an illegal drop back, and plays a legal drag', async () => {
    const page = await open();
    await drag(page, 'e2', 'e5');
    await page.waitForTimeout(400);
    await expectBoard(page, new Chess());
    assert.equal(await state(page), 'ready');
    assert.deepEqual(await page.evaluate(() => window.kestrelPage.game.chess.history()), []);
    await drag(page, 'g1', 'f3');
    await settle(page);
    const history = await page.evaluate(() => window.kestrelPage.game.chess.history());
    assert.equal(history[0], 'Nf3');
    assert.equal(history.length, 2);
    await page.close();
  });

  it('shows the legal targets of a piece', async () => {
    const page = await open();
    for (const [square, targets] of [
      ['g1', ['f3', 'h3']],
      ['e2', ['e3', 'e4']],
      ['d1', []],
    ]) {
      await clickSquare(page, square);
      const marked = await page.$$eval('#board g[data-square]:has(> .marker-dot)', (gs) =>
        gs.map((g) => g.dataset.square).sort(),
      );
      assert.deepEqual(marked, targets, square);
      await clickSquare(page, square);  // put the piece down again
    }
    await page.close();
  });

  it('takes back two moves and one move', async () => {
    const page = await newGame({colour: 'w', tc: 'sd4'});
    await clickMove(page, 'e2e4');
    await clickMove(page, 'd2d4');
    const four = await page.evaluate(() => window.kestrelPage.game.chess.history({verbose: true}));
    assert.equal(four.length, 4);
    await page.click('#remove');
    await settle(page);
    const chess = new Chess();
    play(chess, four[0].lan);
    play(chess, four[1].lan);
    await expectBoard(page, chess);
    assert.equal(await page.evaluate(() => window.kestrelPage.game.chess.history().length), 2);
    // One half-move back: the engine's answer is gone and the person plays
    // Black, the side to move; the engine then answers as White.
    await page.click('#undo');
    await settle(page);
    chess.undo();
    await expectBoard(page, chess);
    assert.equal(await page.evaluate(() => window.kestrelPage.game.human), 'b');
    assert.ok((await notes(page)).some((n) => n.includes('You now play Black')));
    const reply = chess.moves({verbose: true}).find((m) => m.san === 'e5') ?? chess.moves({verbose: true})[0];
    await clickSquare(page, reply.from);
    await clickSquare(page, reply.to);
    await settle(page);
    chess.move(reply.san);
    const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
    assert.ok(play(chess, engine));
    await expectBoard(page, chess);
    // The engine's own take-back agrees with the page's: a move the page
    // holds legal is legal for the engine.
    const legal = chess.moves({verbose: true})[0];
    await clickSquare(page, legal.from);
    await clickSquare(page, legal.to);
    await settle(page);
    assert.ok(!(await notes(page)).some((n) => n.includes('refuses')));
    await page.close();
  });

  it('gives a hint that is a legal move, and shows the thinking lines', async () => {
    const page = await newGame({colour: 'w', tc: 'sd4'});
    await page.click('#hint');
    await settle(page);
    const hint = await page.evaluate(() => document.body.dataset.hint);
    const chess = new Chess();
    assert.ok(play(chess, hint), `hint ${hint} is legal`);
    assert.ok((await notes(page)).some((n) => n.startsWith('Hint: ' + chess.history()[0])));
    chess.undo();
    await clickSquare(page, 'e2');
    await clickSquare(page, 'e4');
    await settle(page);
    const rows = await page.$$eval('#thinking tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.ok(rows.length >= 4, `thinking lines: ${JSON.stringify(rows)}`);
    const depths = rows.map((r) => +r[0]);
    assert.deepEqual(depths, [...depths].sort((a, b) => a - b), 'depths rise');
    chess.move('e4');
    const engine = await page.evaluate(() => document.body.dataset.lastEngineMove);
    const best = play(new Chess(chess.fen()), engine).san;
    assert.equal(rows.at(-1)[4], best, "the last line's best move is the move played");
    // Hidden, and shown again.
    await page.click('#show-thinking');
    assert.equal(await page.isVisible('#thinking'), false);
    await page.click('#show-thinking');
    assert.equal(await page.isVisible('#thinking'), true);
    await page.close();
  });

  it('fills the thinking table while the engine thinks', async () => {
    const page = await newGame({colour: 'w', tc: 'st10'});
    await clickSquare(page, 'e2');
    await clickSquare(page, 'e4');
    // Rows come in while the engine is still on its move.
    await page.waitForFunction(
      () => document.body.dataset.state === 'thinking' && document.querySelectorAll('#thinking tbody tr').length >= 3,
      null,
      {timeout: 20000, polling: 10},
    );
    await settle(page);
    await page.close();
  });

  it('starts a new game as Black: the engine opens, the board turns', async () => {
    const page = await newGame({colour: 'b', tc: 'st3'});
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
    await page.close();
  });

  it('sets up a position from a FEN and shows a mate', async () => {
    const page = await setUpGame('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
    await expectBoard(page, new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'));
    await clickMove(page, 'a1a8');
    assert.equal(await state(page), 'over');
    assert.match(await page.textContent('#result'), /^1-0 +\{White mates\}/);
    // Taken back, the set-up position comes back (the engine's own undo would
    // replay from the initial position).
    await page.click('#undo');
    await settle(page);
    assert.equal(await state(page), 'ready');
    await expectBoard(page, new Chess('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'));
    await clickSquare(page, 'a1');
    await clickSquare(page, 'a8');
    await settle(page);
    assert.match(await page.textContent('#result'), /^1-0 +\{White mates\}/);
    await page.close();
  });

  it('tells what edit mode cannot express, and refuses a broken FEN', async () => {
    const page = await open();
    const cases = [
      {fen: 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', note: /cannot set an e\.p\. square.*f6/},
      {fen: 'r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1', note: /White's O-O-O: edit mode counts/},
      {fen: '4k3/8/8/8/8/8/8/4K3 w - - 12 40', note: /fifty-move count starts again/},
      {fen: 'not a fen', note: /cannot be set up/},
    ];
    for (const c of cases) {
      await page.fill('#fen', c.fen);
      await page.click('#setup-button');
      await settle(page);
      const all = (await notes(page)).join('\n');
      assert.match(all, c.note, c.fen);
    }
    await page.close();
  });

  // What the page says and what follows when the person promotes to a piece
  // other than a queen: the engine holds a queen in every case.
  for (const c of [
    {piece: 'r', note: /promotes only to a queen/, first: 'a8=Q+', result: null},
    {piece: 'b', note: /promotes only to a queen/, first: 'a8=Q+', result: null},
    {piece: 'n', note: /kestrel resigns: after a promotion to a knight/, first: 'a8=N', result: /^1-0 +\{Black resigns\}/},
  ]) {
    it(`tells what a promotion to ${c.piece.toUpperCase()} does`, async () => {
      const page = await setUpGame('7k/P7/8/8/8/8/6K1/8 w - - 0 1');
      await clickSquare(page, 'a7');
      await clickSquare(page, 'a8');
      await page.click(`.promotion-dialog-button-group[data-piece="w${c.piece}"]`);
      await settle(page);
      assert.ok((await notes(page)).some((n) => c.note.test(n)), (await notes(page)).join('\n'));
      assert.equal(await page.evaluate(() => window.kestrelPage.game.chess.history()[0]), c.first);
      if (c.result) assert.match(await page.textContent('#result'), c.result);
      else assert.equal(await state(page), 'ready');
      await page.close();
    });
  }

  it('downloads the game as PGN', async () => {
    const page = await newGame({colour: 'w', tc: 'sd4'});
    await clickMove(page, 'e2e4');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#pgn')]);
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const pgn = Buffer.concat(chunks).toString();
    const replay = new Chess();
    replay.loadPgn(pgn);
    const moves = await page.evaluate(() => window.kestrelPage.game.chess.history());
    assert.deepEqual(replay.history(), moves);
    assert.match(pgn, /\[White "You"\]/);
    assert.match(pgn, /\[Black "kestrel"\]/);
    await page.close();
  });
});
