// Figures for doc/web.md, not a test: what the page loads and how long it
// takes to a board ready to play; how soon Move now is answered and how soon
// the analysis shows a new position, served plainly and cross-origin
// isolated; and kestrel-bench (WebAssembly) in Chromium. Run after
// tools/web.sh:
//   node web/tests/measure.mjs [quick]
import {clickSquare, launch, serve, watchMoveNow} from './harness.mjs';

const quick = process.argv[2] === 'quick';
const server = await serve();
const isolated = await serve(undefined, {isolated: true});
const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const list = (xs) => `${xs.map((x) => x.toFixed(0)).join(', ')} ms (median ${median(xs).toFixed(0)})`;

// Five cold loads, each in a fresh browser context (no cache).
for (const [name, site] of [['served plainly', server], ['cross-origin isolated', isolated]]) {
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    site.bytes();
    await page.goto(site.url);
    await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
    const ready = await page.evaluate(() => window.kestrelPage.readyMs);
    loads.push({bytes: site.bytes(), ready});
    await context.close();
  }
  console.log(`page load, ${name}: ${loads[0].bytes} bytes served; ready to play after ${list(loads.map((l) => l.ready))}`);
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
