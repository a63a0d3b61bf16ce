// Figures for doc/web.md, not a test: what the page loads and how long it
// takes to a board ready to play, and kestrel-bench (WebAssembly) in
// Chromium. Run after tools/web.sh:
//   node web/tests/measure.mjs [quick]
import {launch, serve} from './harness.mjs';

const quick = process.argv[2] === 'quick';
const server = await serve();
const browser = await launch();

// Five cold loads, each in a fresh browser context (no cache).
const loads = [];
for (let i = 0; i < 5; ++i) {
  const context = await browser.newContext();
  const page = await context.newPage();
  server.bytes();
  await page.goto(server.url);
  await page.waitForSelector('body[data-state=ready]', {timeout: 30000});
  const ready = await page.evaluate(() => window.kestrelPage.readyMs);
  loads.push({bytes: server.bytes(), ready});
  await context.close();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`page load: ${loads[0].bytes} bytes served; ready to play after ${loads.map((l) => l.ready.toFixed(0)).join(', ')} ms (median ${median(loads.map((l) => l.ready)).toFixed(0)})`);

const page = await browser.newPage();
await page.goto(server.url + 'bench.html' + (quick ? '?quick' : ''));
await page.waitForSelector('body[data-done=true]', {timeout: 600000});
const out = await page.textContent('#out');
console.log('kestrel-bench in Chromium:');
console.log(out.trim().split('\n').slice(-4).join('\n'));
await browser.close();
await server.close();
