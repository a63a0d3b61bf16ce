// Figures for doc/web.md, not a test: what the page loads and how long it
// takes to a board ready to play; how soon Move now is answered and how soon
// the analysis shows a new position, served plainly and cross-origin
// isolated; how soon the board takes a move again after kestrel's and how
// soon a move made ahead is played, in games at 1 minute; and kestrel-bench
// (WebAssembly) in Chromium. Run after tools/web.sh:
//   node web/tests/measure.mjs [quick]
//   node web/tests/measure.mjs compare OTHER_BUILD   # start-up against another build of the page, interleaved
//   node web/tests/measure.mjs fast [BUILD]          # the games at 1 minute only (BUILD: another build, without moves ahead)
//   node web/tests/measure.mjs threads [DEPTH]       # one thread (served plainly) against the helpers (isolated), to a depth
import {resolve} from 'node:path';

import {Chess} from 'chess.js';

import {clickSquare, launch, serve, site, watchMoveNow} from './harness.mjs';

const mode = process.argv[2];
const quick = mode === 'quick';
const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const list = (xs) => `${xs.map((x) => x.toFixed(0)).join(', ')} ms (median ${median(xs).toFixed(0)})`;
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const spread = (xs) =>
  `${xs.length}: median ${median(xs).toFixed(1)}, p99 ${percentile(xs, 99).toFixed(1)}, most ${Math.max(...xs).toFixed(1)} ms`;

// One cold load in a fresh browser context: bytes served, and the page's
// own time from the start of navigation to a board ready to play.
async function coldLoad(server) {
  const context = await browser.newContext();
  const page = await context.newPage();
  server.bytes();
  await page.goto(server.url);
  await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
  const ready = await page.evaluate(() => window.kestrelPage.readyMs);
  await context.close();
  return {bytes: server.bytes(), ready};
}

if (mode === 'compare') {
  // Start-up of this build and another, cold loads taken in turn.
  const servers = [await serve(site), await serve(resolve(process.argv[3]))];
  for (let run = 1; run <= 3; ++run) {
    const times = [[], []];
    let bytes = [0, 0];
    for (let i = 0; i < 10; ++i)
      for (const k of [0, 1]) {
        const load = await coldLoad(servers[k]);
        times[k].push(load.ready);
        bytes[k] = load.bytes;
      }
    console.log(`run ${run}: this build ${bytes[0]} bytes, ready after ${list(times[0])}; the other ${bytes[1]} bytes, ${list(times[1])}`);
  }
  await browser.close();
  for (const s of servers) await s.close();
  process.exit(0);
}

// Games at 1 minute against full strength, the person's moves clicked as
// soon as the board takes them: from kestrel's move in the list to the board
// taking a move again (the page's state "ready", the page's own clock), over
// 40 of kestrel's moves; then moves made ahead while kestrel thinks, from
// kestrel's move in the list to the move made ahead in it.
async function fastGames(server, {madeAhead = true} = {}) {
  const context = await browser.newContext();
  const page = await context.newPage({viewport: {width: 1280, height: 800}});
  await page.goto(server.url);
  const settle = () => page.waitForFunction(() => ['ready', 'over'].includes(document.body.dataset.state), null, {timeout: 60000});
  await settle();
  await page.selectOption('#level', 'full');
  await page.selectOption('#time-control', 'g1');
  await page.evaluate(() => {
    window.marks = {shown: [], ready: [], plies: []};
    new MutationObserver(() => {
      const plies = document.querySelectorAll('#moves button').length;
      while (window.marks.plies.length < plies) window.marks.plies.push(performance.now());
      if (plies % 2 === 0 && plies > 0 && window.marks.shown.length < plies / 2) window.marks.shown.push(performance.now());
    }).observe(document.getElementById('moves'), {childList: true, subtree: true});
    new MutationObserver(() => {
      if (document.body.dataset.state === 'ready' && window.marks.ready.length < window.marks.shown.length)
        window.marks.ready.push(performance.now());
    }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
  });
  let seed = 11;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const state = () => page.evaluate(() => document.body.dataset.state);
  const gaps = [];
  const ahead = [];
  for (let games = 0; (gaps.length < 40 || (madeAhead && ahead.length < 20)) && games < 20; ++games) {
    const premoving = gaps.length >= 40;
    await page.click('#new');
    if (await page.evaluate(() => !!document.getElementById('new').dataset.confirm)) await page.click('#new');
    await settle();
    await page.evaluate(() => (window.marks = {shown: [], ready: [], plies: []}));
    const chess = new Chess();
    while ((await state()) === 'ready' && chess.history().length < 120 && (!premoving || ahead.length < 20)) {
      const moves = chess.moves({verbose: true});
      const move = moves[Math.floor(next() * moves.length)];
      await clickSquare(page, move.from);
      await clickSquare(page, move.to);
      if (move.promotion) await page.click('.promotion-dialog-button-group[data-piece="wq"]');
      chess.move({from: move.from, to: move.to, promotion: move.promotion ? 'q' : undefined});
      let premove = null;
      const mine = chess.history().length;  // the plies up to the person's move
      if (premoving && (await state()) === 'thinking') {
        // A move of the person's as if kestrel passed, made ahead by clicks.
        const fields = chess.fen().split(' ');
        fields[1] = chess.turn() === 'w' ? 'b' : 'w';
        fields[3] = '-';
        try {
          const options = new Chess(fields.join(' ')).moves({verbose: true}).filter((m) => !m.promotion && m.piece !== 'k');
          premove = options[Math.floor(next() * options.length)] ?? null;
        } catch {
          premove = null;
        }
        if (premove) {
          await clickSquare(page, premove.from);
          await clickSquare(page, premove.to);
          if (!(await page.evaluate(() => document.body.dataset.premove))) premove = null;
        }
      }
      await settle();
      const played = await page.evaluate(() => window.kestrelPage.game.chess.history({verbose: true}).map((m) => m.lan));
      for (const lan of played.slice(chess.history().length)) chess.move({from: lan.slice(0, 2), to: lan.slice(2, 4), promotion: lan[4]});
      // Played ahead: the ply after kestrel's answer is the move made ahead.
      if (premove && played[mine + 1]?.startsWith(premove.from + premove.to)) {
        const plies = await page.evaluate(() => window.marks.plies);
        ahead.push(plies[mine + 1] - plies[mine]);
      }
    }
    if (!premoving) {
      const marks = await page.evaluate(() => window.marks);
      gaps.push(...marks.ready.map((r, i) => r - marks.shown[i]));
    }
  }
  await context.close();
  return {gaps: gaps.slice(0, 40), ahead};
}

if (mode === 'fast') {
  const server = await serve(process.argv[3] ? resolve(process.argv[3]) : site);
  // Another build may have no moves made ahead.
  const {gaps, ahead} = await fastGames(server, {madeAhead: !process.argv[3]});
  console.log(`the board takes a move again after kestrel's, ${spread(gaps)}`);
  if (ahead.length) console.log(`a move made ahead played after kestrel's, ${spread(ahead)}`);
  await browser.close();
  await server.close();
  process.exit(0);
}

const server = await serve();
const isolated = await serve(undefined, {isolated: true});

if (mode === 'threads') {
  // The same searches to a fixed depth in the page served plainly (one
  // thread) and cross-origin isolated (helpers), position by position in
  // turn: the time from go to the move, and the nodes of every thread.
  const depth = Number(process.argv[3] ?? 8);
  const fens = [
    'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3',
    'rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5',
    'rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3',
    'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5',
    'rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/8/PPP2PPP/RNBQKBNR w KQkq c6 0 4',
    'rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5',
  ];
  const pages = [];
  for (const site of [server, isolated]) {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    pages.push({page, threads: await page.evaluate(() => window.kestrelPage.threads), ms: 0, nodes: 0});
  }
  for (const fen of fens)
    for (const p of pages) {
      const lines = ['new', 'force', 'post', `setboard ${fen}`, `sd ${depth}`, 'st 100000', 'go'];
      const {answer, ms} = await p.page.evaluate(async (l) => {
        const start = performance.now();
        const answer = await window.kestrelPage.link.sendAll(l);
        return {answer, ms: performance.now() - start};
      }, lines);
      const last = answer.split('\n').filter((line) => /^ *\d+ /.test(line)).at(-1);
      p.ms += ms;
      p.nodes += Number(last.trim().split(/\s+/)[3]);
    }
  const [one, many] = pages;
  for (const p of pages)
    console.log(`${p.threads} thread(s): ${(p.ms / 1000).toFixed(1)} s to depth ${depth}, ${p.nodes} nodes, ${(p.nodes / p.ms / 1000).toFixed(2)} M nodes/s`);
  console.log(`${many.threads} threads against 1: time × ${(many.ms / one.ms).toFixed(2)}, nodes/s × ${((many.nodes / many.ms) / (one.nodes / one.ms)).toFixed(2)}`);
  await browser.close();
  await server.close();
  await isolated.close();
  process.exit(0);
}

// Five cold loads, each in a fresh browser context (no cache).
for (const [name, site] of [['served plainly', server], ['cross-origin isolated', isolated]]) {
  const loads = [];
  for (let i = 0; i < 5; ++i) loads.push(await coldLoad(site));
  console.log(`page load, ${name}: ${loads[0].bytes} bytes served; ready to play after ${list(loads.map((l) => l.ready))}`);
}

{
  const {gaps, ahead} = await fastGames(server);
  console.log(`at 1 minute, the board takes a move again after kestrel's, ${spread(gaps)}`);
  console.log(`at 1 minute, a move made ahead played after kestrel's, ${spread(ahead)}`);
}

const ready = (page) => page.waitForFunction(() => ['ready', 'over'].includes(document.body.dataset.state), null, {timeout: 60000});

for (const [name, site] of [['served plainly', server], ['cross-origin isolated', isolated]]) {
  // Move now at 15 minutes a game, full strength, after 5 thinking lines:
  // from the click to kestrel's move in the list.
  const context = await browser.newContext();
  const page = await context.newPage({viewport: {width: 1280, height: 800}});
  await page.goto(site.url);
  await ready(page);
  await page.selectOption('#level', 'full');
  await page.selectOption('#time-control', 'g15');
  await page.click('#new');
  await ready(page);
  const moveNow = [];
  for (const move of ['e2e4', 'd2d4', 'g1f3', 'b1c3', 'f1e2']) {
    const legal = await page.evaluate((m) => window.kestrelPage.game.chess.moves({verbose: true}).some((x) => x.lan === m), move);
    if (!legal) continue;
    await clickSquare(page, move.slice(0, 2));
    await clickSquare(page, move.slice(2, 4));
    await page.waitForFunction(() => document.body.dataset.state === 'thinking' && document.querySelectorAll('#thinking tbody tr').length >= 5);
    await watchMoveNow(page);
    await page.click('#move-now');
    await page.waitForFunction(() => window.moveNowTimes.moved, null, {polling: 10});
    moveNow.push(await page.evaluate(() => window.moveNowTimes.moved - window.moveNowTimes.click));
    await ready(page);
  }
  console.log(`Move now, ${name}: the move ${list(moveNow)} after the click`);

  // The analysis on, stepping back and forth through those moves: from the
  // key to the first line (depth 1 or more) of the position shown.
  await page.click('#analysis-switch');
  await page.focus('#back');
  const change = [];
  for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowRight', 'ArrowLeft', 'ArrowLeft', 'ArrowRight', 'ArrowLeft']) {
    await page.waitForFunction(() => +document.getElementById('eval-line').dataset.depth >= 3, null, {timeout: 20000});
    await page.evaluate(() => {
      const line = document.getElementById('eval-line');
      const before = line.dataset.key;
      window.changeTimes = {};
      document.addEventListener('keydown', () => (window.changeTimes.key = performance.now()), {capture: true, once: true});
      new MutationObserver((_, observer) => {
        if (line.dataset.key !== before && line.dataset.depth) {
          window.changeTimes.shown = performance.now();
          observer.disconnect();
        }
      }).observe(line, {attributes: true, childList: true, subtree: true});
    });
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.changeTimes.shown, null, {polling: 10});
    change.push(await page.evaluate(() => window.changeTimes.shown - window.changeTimes.key));
  }
  console.log(`analysis, ${name}: the new position's first line ${list(change)} after the key`);
  await context.close();
}

const page = await browser.newPage();
await page.goto(server.url + 'bench.html' + (quick ? '?quick' : ''));
await page.waitForSelector('body[data-done=true]', {timeout: 600000});
const out = await page.textContent('#out');
console.log('kestrel-bench in Chromium:');
console.log(out.trim().split('\n').slice(-4).join('\n'));
await browser.close();
await server.close();
await isolated.close();
