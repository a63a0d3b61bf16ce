import {canShare, LineQueue} from './queue.js';

// The page's end of the engine's worker: send() posts a protocol line, and
// sendAll() several, and resolves with all that the engine wrote in answer;
// onLine, if given, hears each line of it as soon as the engine writes it.
// The worker answers in the order the lines were sent, and a line sent
// during a search waits for its end. With shared memory (`shared`), interrupt() reaches a running search;
// without, the one way to stop a search is to end the worker (terminate).
export class EngineLink {
  constructor(url = 'worker.js') {
    this.worker = new Worker(url);
    this.pending = new Map();
    this.listeners = new Map();
    this.nextId = 1;
    this.log = [];  // every line sent and every answer, for the tests and for debugging
    this.onAnyLine = null;  // if set, hears every line the engine writes, in answer to any line
    this.threads = 1;  // the threads of kestrel's searches, known once started
    this.queue = canShare() ? new LineQueue() : null;
    if (this.queue) this.worker.postMessage({type: 'queue', buffer: this.queue.buffer});
    this.loaded = new Promise((resolve, reject) => {
      this.worker.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'loaded') resolve();
        else if (m.type === 'failed') reject(new Error(m.message));
        else if (m.type === 'started') {
          this.threads = m.threads ?? 1;
          this.#settle(0, m.text);
        }
        else if (m.type === 'output') this.#hear(m.id, m.text);
        else if (m.type === 'answer') this.#settle(m.id, m.text);
      };
      this.worker.onerror = (e) => reject(new Error(e.message || 'the engine worker failed'));
    });
  }

  // Start-up with a table of 2^n entries; resolves with start-up's output.
  start(n) {
    const done = new Promise((resolve) => this.pending.set(0, resolve));
    this.worker.postMessage({type: 'start', table: String(n)});
    return done;
  }

  send(line, onLine = null) {
    return this.sendAll([line], onLine);
  }

  // Several lines in order, in one message: the engine runs them in one
  // call. Resolves with all it wrote in answer to them.
  sendAll(lines, onLine = null) {
    const id = this.nextId++;
    for (const line of lines) this.log.push('> ' + line);
    const done = new Promise((resolve) => this.pending.set(id, resolve));
    if (onLine) this.listeners.set(id, {onLine, partial: ''});
    this.worker.postMessage({type: 'line', id, line: lines.map((line) => line + '\n').join('')});
    return done;
  }

  get shared() {
    return this.queue !== null;
  }

  // Lines for the search that runs now (shared memory only): the engine looks
  // at them as a search looks at its input, and answers them within the
  // running line's answer; should no search be running, they run at the
  // worker's next message, which this posts. Resolves once they have run.
  interrupt(lines) {
    for (const line of lines) this.log.push('> ' + line);
    this.queue.write(lines.map((line) => line + '\n').join(''));
    const id = this.nextId++;
    const done = new Promise((resolve) => this.pending.set(id, resolve));
    this.worker.postMessage({type: 'line', id, line: ''});
    return done;
  }

  // Ends the worker at once, a search and all: lines still waiting resolve
  // with null. The link is of no further use.
  terminate() {
    this.worker.terminate();
    for (const resolve of this.pending.values()) resolve(null);
    this.pending.clear();
    this.listeners.clear();
  }

  #hear(id, text) {
    const listener = this.listeners.get(id) ?? (this.onAnyLine && {onLine: this.onAnyLine, partial: ''});
    if (!listener) return;
    this.listeners.set(id, listener);
    const lines = (listener.partial + text).split('\n');
    listener.partial = lines.pop();
    for (const line of lines) listener.onLine(line);
  }

  #settle(id, text) {
    if (text) for (const line of text.split('\n').slice(0, -1)) this.log.push('< ' + line);
    const resolve = this.pending.get(id);
    this.pending.delete(id);
    this.listeners.delete(id);
    resolve?.(text);
  }
}
