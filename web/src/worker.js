// The engine's thread: the page posts protocol lines, the worker runs each
// through the WebAssembly engine and posts back what the engine writes, as
// it writes it (the thinking lines) and then the whole answer. A search
// blocks this thread, so lines posted meanwhile wait their turn; lines that
// the page writes into the shared queue instead (when it has one) reach the
// running search, which looks at them as the native engine looks at its
// pipe, and are answered within the running line's answer.
import {Engine} from './engine.js';
import {LineQueue} from './queue.js';

let engine = null;
let queue = null;
const waiting = [];

function run(message) {
  if (message.type === 'start') {
    self.postMessage({type: 'started', text: engine.startText(message.table ?? null)});
  } else if (message.type === 'line') {
    const started = performance.now();
    const decoder = new TextDecoder();
    engine.onOutput = (bytes) =>
      self.postMessage({type: 'output', id: message.id, text: decoder.decode(bytes, {stream: true})});
    const text = engine.commandText(message.line);
    engine.onOutput = null;
    self.postMessage({type: 'answer', id: message.id, line: message.line, text, ms: performance.now() - started});
  }
}

self.onmessage = (e) => {
  if (e.data.type === 'queue') {
    queue = new LineQueue(e.data.buffer);
    if (engine) engine.pollInput = () => queue.read();
  } else if (engine) {
    run(e.data);
  } else {
    waiting.push(e.data);
  }
};

(async () => {
  try {
    self.importScripts('kestrel-engine.js');
    const response = await fetch('kestrel-engine.wasm');
    if (!response.ok) throw new Error(`kestrel-engine.wasm: HTTP ${response.status}`);
    engine = await Engine.load(self.createKestrel, await response.arrayBuffer());
    if (queue) engine.pollInput = () => queue.read();
    self.postMessage({type: 'loaded'});
    while (waiting.length) run(waiting.shift());
  } catch (error) {
    self.postMessage({type: 'failed', message: String(error)});
  }
})();
