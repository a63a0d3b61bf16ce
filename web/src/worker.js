// The engine's thread: the page posts protocol lines, the worker runs them
// through the WebAssembly engine and posts back what the engine writes, as
// it writes it (the thinking lines) and then the whole answer. A search
// blocks this thread, so lines posted meanwhile wait their turn; lines that
// the page writes into the shared queue instead (when it has one) reach the
// running search, which looks at them as the native engine looks at its
// pipe, and are answered within the running lines' answer.
import {Engine} from './engine.js';
import {LineQueue} from './queue.js';

let engine = null;
let queue = null;
const waiting = [];
// The lines of the message being run after its first: the engine takes
// them as input that has arrived, in the same call.
let following = null;

function poll() {
  const mine = following;
  following = null;
  const shared = queue?.read() ?? null;
  if (!mine || !shared) return mine ?? shared;
  const both = new Uint8Array(mine.length + shared.length);
  both.set(mine);
  both.set(shared, mine.length);
  return both;
}

// With shared memory the engine searches with helper threads, in workers of
// its own, as many as the module takes (the machine's cores, up to the
// workers it was built with); without, on this one thread.
const threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';

function run(message) {
  if (message.type === 'start') {
    let text = engine.startText(message.table ?? null);
    const threads = engine.maxThreads;
    if (threads > 1) text += engine.commandText(`cores ${threads}\n`);
    self.postMessage({type: 'started', text, threads});
  } else if (message.type === 'line') {
    const started = performance.now();
    const decoder = new TextDecoder();
    engine.onOutput = (bytes) =>
      self.postMessage({type: 'output', id: message.id, text: decoder.decode(bytes, {stream: true})});
    const cut = message.line.indexOf('\n') + 1;
    following = cut > 0 && cut < message.line.length ? new TextEncoder().encode(message.line.slice(cut)) : null;
    const text = engine.commandText(cut > 0 ? message.line.slice(0, cut) : message.line);
    following = null;
    engine.onOutput = null;
    self.postMessage({type: 'answer', id: message.id, line: message.line, text, ms: performance.now() - started});
  }
}

self.onmessage = (e) => {
  if (e.data.type === 'queue') {
    queue = new LineQueue(e.data.buffer);
  } else if (engine) {
    run(e.data);
  } else {
    waiting.push(e.data);
  }
};

(async () => {
  try {
    const dir = threaded ? 'threads/' : '';
    const url = (file) => new URL(dir + file, self.location.href).href;
    self.importScripts(url('kestrel-engine.js'));
    const response = await fetch(url('kestrel-engine.wasm'));
    if (!response.ok) throw new Error(`${dir}kestrel-engine.wasm: HTTP ${response.status}`);
    // The helpers' workers load the module's script again, from its folder.
    const options = threaded ? {locateFile: url, mainScriptUrlOrBlob: url('kestrel-engine.js')} : {};
    engine = await Engine.load(self.createKestrel, await response.arrayBuffer(), options);
    engine.pollInput = poll;
    self.postMessage({type: 'loaded'});
    while (waiting.length) run(waiting.shift());
  } catch (error) {
    self.postMessage({type: 'failed', message: String(error)});
  }
})();
