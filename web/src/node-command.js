// kestrel-node: the WebAssembly engine as a command. It reads protocol lines
// on standard input and writes the engine's answers on standard output, as
// `kestrel [n]` does, with the same optional table-size argument; it ends with
// status 0 at the end of input or after "quit".
import {readFileSync, readSync, writeSync} from 'node:fs';
import {createRequire} from 'node:module';

import {Engine} from './engine.js';

const require = createRequire(import.meta.url);
const createKestrel = require('./kestrel-engine.js');
const wasm = readFileSync(new URL('kestrel-engine.wasm', import.meta.url));
const engine = await Engine.load(createKestrel, wasm);

function write(bytes) {
  for (let done = 0; done < bytes.length;) done += writeSync(1, bytes, done);
}

// Blocking reads of standard input; null at its end.
const chunk = Buffer.alloc(65536);
function read() {
  for (;;) {
    try {
      const n = readSync(0, chunk, 0, chunk.length, null);
      return n === 0 ? null : chunk.subarray(0, n);
    } catch (e) {
      if (e.code === 'EAGAIN') {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);
        continue;
      }
      if (e.code === 'EOF') return null;
      throw e;
    }
  }
}

write(engine.start(process.argv[2] ?? null));
let pending = Buffer.alloc(0);
for (let bytes = read(); bytes !== null && !engine.quit; bytes = read()) {
  pending = Buffer.concat([pending, bytes]);
  for (let end = pending.indexOf(10); end >= 0 && !engine.quit; end = pending.indexOf(10)) {
    write(engine.command(pending.subarray(0, end + 1)));
    pending = pending.subarray(end + 1);
  }
}
// A last line without its line end is a line all the same.
if (!engine.quit && pending.length > 0) write(engine.command(pending));
process.exit(0);
