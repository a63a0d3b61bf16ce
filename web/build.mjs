// Bundles the page, its worker and the node command with esbuild and lays
// out everything the page loads in one folder: no CDN, nothing fetched from
// elsewhere at run time.
// Usage: node web/build.mjs WASM_BUILD_DIR OUT_DIR
import {chmodSync, cpSync, mkdirSync, rmSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import * as esbuild from 'esbuild';

const web = dirname(fileURLToPath(import.meta.url));
// THREADS_DIR, if given: the build of the engine with helper threads, laid
// out in threads/ for the pages that have shared memory.
const [wasmDir, outDir, threadsDir] = process.argv.slice(2).map((p) => resolve(p));
if (!wasmDir || !outDir) {
  console.error('usage: node web/build.mjs WASM_BUILD_DIR OUT_DIR [THREADS_DIR]');
  process.exit(2);
}
rmSync(outDir, {recursive: true, force: true});
mkdirSync(outDir, {recursive: true});

const common = {bundle: true, logLevel: 'warning', legalComments: 'none', target: 'es2022'};
await esbuild.build({
  ...common,
  entryPoints: [join(web, 'src/main.js')],
  outfile: join(outDir, 'app.js'),
  format: 'esm',
  minify: true,
  sourcemap: true,
});
await esbuild.build({
  ...common,
  entryPoints: [join(web, 'src/worker.js')],
  outfile: join(outDir, 'worker.js'),
  format: 'iife',
  minify: true,
});
await esbuild.build({
  ...common,
  entryPoints: [join(web, 'src/bench-worker.js')],
  outfile: join(outDir, 'bench-worker.js'),
  format: 'iife',
});
await esbuild.build({
  ...common,
  entryPoints: [join(web, 'src/node-command.js')],
  outfile: join(outDir, 'kestrel-node.mjs'),
  format: 'esm',
  platform: 'node',
  banner: {js: '#!/usr/bin/env node'},
});
chmodSync(join(outDir, 'kestrel-node.mjs'), 0o755);

for (const file of ['index.html', 'style.css', 'bench.html']) cpSync(join(web, file), join(outDir, file));
for (const file of ['web/kestrel-engine.js', 'web/kestrel-engine.wasm', 'bench/kestrel-bench.js', 'bench/kestrel-bench.wasm'])
  cpSync(join(wasmDir, file), join(outDir, file.split('/')[1]));
if (threadsDir) {
  mkdirSync(join(outDir, 'threads'));
  for (const file of ['kestrel-engine.js', 'kestrel-engine.wasm', 'kestrel-engine.worker.js'])
    cpSync(join(threadsDir, 'web', file), join(outDir, 'threads', file));
}

// The board's pieces, markers and arrows, without the Sass sources.
const assets = join(web, 'node_modules/cm-chessboard/assets');
cpSync(assets, join(outDir, 'assets'), {
  recursive: true,
  filter: (path) => !/\.(scss|map)$/.test(path),
});
