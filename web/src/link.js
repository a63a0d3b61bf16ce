// The page's end of the engine's worker: send() posts one protocol line and
// resolves with all that the engine wrote in answer. The worker answers in
// the order the lines were sent.
export class EngineLink {
  constructor(url = 'worker.js') {
    this.worker = new Worker(url);
    this.pending = new Map();
    this.nextId = 1;
    this.log = [];  // every line sent and every answer, for the tests and for debugging
    this.loaded = new Promise((resolve, reject) => {
      this.worker.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'loaded') resolve();
        else if (m.type === 'failed') reject(new Error(m.message));
        else if (m.type === 'started') this.#settle(0, m.text);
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

  send(line) {
    const id = this.nextId++;
    this.log.push('> ' + line);
    const done = new Promise((resolve) => this.pending.set(id, resolve));
    this.worker.postMessage({type: 'line', id, line: line + '\n'});
    return done;
  }

  // Several lines in order; resolves with the answers joined.
  async sendAll(lines) {
    const answers = await Promise.all(lines.map((line) => this.send(line)));
    return answers.join('');
  }

  #settle(id, text) {
    if (text) for (const line of text.split('\n').slice(0, -1)) this.log.push('< ' + line);
    const resolve = this.pending.get(id);
    this.pending.delete(id);
    resolve?.(text);
  }
}
