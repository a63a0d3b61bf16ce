// Shared by the browser tests: a static server for build/web on a loopback
// port, and Debian's Chromium (found on PATH) driven by playwright-core,
// which never downloads a browser of its own.
import {execFileSync} from 'node:child_process';
import {createReadStream, existsSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, normalize, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import assert from 'node:assert/strict';

import {chromium} from 'playwright-core';

export const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const site = process.env.KESTREL_WEB_DIR ? resolve(process.env.KESTREL_WEB_DIR) : join(root, 'build/web');
export const shots = join(root, 'build/web-screenshots');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

// The headers that give the page cross-origin isolation, and so shared memory.
export const ISOLATION = {'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp'};

// Serves `dir` on 127.0.0.1; resolves with {url, close, bytes} where bytes()
// tells how much was served since the last call. `isolated`: with the
// headers of cross-origin isolation, else as python3 -m http.server serves.
// `files`: texts served at those paths ("/worker.js") instead of the files.
export function serve(dir = site, {isolated = false, files = {}} = {}) {
  let served = 0;
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path in files) {
      res.writeHead(200, {'content-type': TYPES[extname(path)] ?? 'text/plain', ...(isolated ? ISOLATION : {})});
      res.end(files[path]);
      return;
    }
    let file = join(dir, path);
    if (!file.startsWith(dir)) file = dir;
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      res.writeHead(404).end('not found');
      return;
    }
    const size = statSync(file).size;
    served += size;
    res.writeHead(200, {
      'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
      'content-length': size,
      ...(isolated ? ISOLATION : {}),
    });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () =>
      ok({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
        bytes: () => {
          const n = served;
          served = 0;
          return n;
        },
      }),
    ),
  );
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (Debian: apt-get install --no-install-recommends chromium)');
}

// Headless Chromium on a closed network: no background connections, no
// component updates. The sandbox cannot start as root, and only then is it off.
export function launch() {
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({executablePath: chromiumPath(), headless: true, args});
}

// The middle of a square on the screen, scrolled to as a person scrolls
// back to the board. The board redraws its squares when it turns or
// resizes; a square just being redrawn is looked up again.
export async function center(page, square) {
  const viewport = page.viewportSize();
  for (let i = 0; ; ++i) {
    assert.ok(i < 40, `square ${square} on the screen`);
    const locator = page.locator(`#board rect.square[data-square="${square}"]`);
    const box = await locator.boundingBox();
    if (box && (box.y < 0 || box.y + box.height > viewport.height)) {
      await locator.scrollIntoViewIfNeeded();
      continue;
    }
    if (box) return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    await page.waitForTimeout(50);
  }
}

// A click, or a tap on a page with a touch screen (`page.touch`).
export async function clickSquare(page, square) {
  const p = await center(page, square);
  if (page.touch) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y);
}

// Watches the page for the next engine move in the list and for a click of
// Move now; the times are the page's own (performance.now()).
export async function watchMoveNow(page) {
  await page.evaluate(() => {
    const plies = document.querySelectorAll('#moves button').length;
    window.moveNowTimes = {};
    document.getElementById('move-now').addEventListener('click', () => (window.moveNowTimes.click = performance.now()), {capture: true, once: true});
    new MutationObserver((_, observer) => {
      if (document.querySelectorAll('#moves button').length > plies) {
        window.moveNowTimes.moved = performance.now();
        observer.disconnect();
      }
    }).observe(document.getElementById('moves'), {childList: true, subtree: true});
  });
}
