// Shared by the browser tests: a static server for build/web on a loopback
// port, and Debian's Chromium (found on PATH) driven by playwright-core,
// which never downloads a browser of its own.
import {execFileSync} from 'node:child_process';
import {createReadStream, existsSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, normalize, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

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
export function serve(dir = site, {isolated = false} = {}) {
  let served = 0;
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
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
