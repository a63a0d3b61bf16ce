// kestrel-node: the WebAssembly engine as a command. It reads protocol lines
// on standard input and writes the engine's answers on standard output, as
// `kestrel [n]` does, with the same optional table-size argument; it ends with
// status 0 at the end of input or after "quit".
//
// The engine runs the program's own loop on this thread and never returns to
// node's event loop meanwhile, so a second thread reads standard input and
// hands the bytes over through shared memory: a search looks at what has
// arrived without waiting, as the native program looks at its pipe, and the
// loop waits for more with Atomics.wait.
import {readFileSync, writeSync} from 'node:fs';
import {createRequire} from 'node:module';
import {Worker} from 'node:worker_threads';

import {Engine} from './engine.js';

const require = createRequire(import.meta.url);
const createKestrel = require('./kestrel-engine.js');
const wasm = readFileSync(new URL('kestrel-engine.wasm', import.meta.url));

// The mailbox: state[0] is the number of bytes waiting in `box` (0: empty,
// the reader may fill it; -1: the input has ended and all of it was taken).
const BOX = 65536;
const shared = new SharedArrayBuffer(4 + BOX);
const state = new Int32Array(shared, 0, 1);
const box = new Uint8Array(shared, 4, BOX);

// The reader thread: blocking reads of descriptor 0, each handed over once
// the box is empty.
const reader = `
const {readSync} = require('node:fs');
const {workerData} = require('node:worker_threads');
const state = new Int32Array(workerData, 0, 1);
const box = new Uint8Array(workerData, 4);
const chunk = Buffer.alloc(box.length);
const pause = new Int32Array(new SharedArrayBuffer(4));
for (;;) {
  let n;
  try {
    n = readSync(0, chunk, 0, chunk.length, null);
  } catch (e) {
    // A descriptor left non-blocking by whoever started us.
    if (e.code === 'EAGAIN') {
      Atomics.wait(pause, 0, 0, 10);
      continue;
    }
    if (e.code !== 'EOF') throw e;
    n = 0;
  }
  for (let s; (s = Atomics.load(state, 0)) !== 0;) Atomics.wait(state, 0, s);
  if (n > 0) box.set(chunk.subarray(0, n));
  Atomics.store(state, 0, n > 0 ? n : -1);
  Atomics.notify(state, 0);
  if (n === 0) break;
}
`;
new Worker(reader, {eval: true, workerData: shared}).unref();

let lastByte = 10;
let endSeen = false;
function take() {
  const n = Atomics.load(state, 0);
  const bytes = box.slice(0, n);
  lastByte = bytes[n - 1];
  Atomics.store(state, 0, 0);
  Atomics.notify(state, 0);
  return bytes;
}

// The engine's poll. A search only looks (wait false), and the poll has
// nothing but bytes to tell it with; so the end of the input reaches a
// search as the line the engine takes it for, "quit", after a line end
// for a last line that has none. Waiting, the loop meets the end itself.
function poll(wait) {
  for (;;) {
    const n = Atomics.load(state, 0);
    if (n > 0) return take();
    if (n < 0) {
      if (wait || endSeen) return null;
      endSeen = true;
      return new TextEncoder().encode(lastByte === 10 ? 'quit\n' : '\nquit\n');
    }
    if (!wait) return null;
    Atomics.wait(state, 0, 0);
  }
}

function write(bytes) {
  for (let done = 0; done < bytes.length;) done += writeSync(1, bytes, done);
}

const engine = await Engine.load(createKestrel, wasm);
write(engine.start(process.argv[2] ?? null));
engine.onOutput = write;
engine.pollInput = poll;
process.exit(engine.run());
