// The WebAssembly engine behind the functions of engine_api.cpp: one protocol
// line in, the engine's answer out, as bytes. Shared by the page's worker and
// the node command.

export class Engine {
  // `createKestrel` is the factory of kestrel-engine.js; the caller fetches
  // the .wasm itself, so the loader never fetches by URL (which fails under
  // node, and needs the server's wasm MIME type in a browser).
  // `options`: more of the module's settings (where a threaded module finds
  // its files).
  static async load(createKestrel, wasmBinary, options = {}) {
    return new Engine(await createKestrel({wasmBinary, print: () => {}, printErr: () => {}, ...options}));
  }

  constructor(module) {
    this.module = module;
  }

  // `listener(bytes)` hears the engine's output as it is written, before the
  // answer is complete: the thinking lines while it thinks. null: none.
  set onOutput(listener) {
    this.module.onOutput = listener;
  }

  // `poll(wait)` hands the engine the input that arrives while it runs, as
  // bytes: those that came since its last call (null or empty for none);
  // with `wait` it blocks until some come, and returns none only at the end
  // of the input. Every command's searches listen to it; null: nothing
  // arrives but the lines given to command().
  set pollInput(poll) {
    this.module.pollInput = poll;
  }

  // Start-up as the program runs it with `tableArg` as its argument (null for
  // none); returns what start-up writes.
  start(tableArg = null) {
    if (tableArg === null) return this.#answer(this.module._kestrel_start(0));
    const bytes = new TextEncoder().encode(tableArg);
    const at = this.module._kestrel_line_buffer(bytes.length + 1);
    this.module.HEAPU8.set(bytes, at);
    this.module.HEAPU8[at + bytes.length] = 0;
    return this.#answer(this.module._kestrel_start(at));
  }

  // One protocol line (bytes, with or without its "\n"); returns all that the
  // engine writes in answer, its own move included when it is its turn.
  command(line) {
    const at = this.module._kestrel_line_buffer(line.length);
    this.module.HEAPU8.set(line, at);
    return this.#answer(this.module._kestrel_command());
  }

  // The same for text.
  commandText(line) {
    return new TextDecoder().decode(this.command(new TextEncoder().encode(line)));
  }

  startText(tableArg = null) {
    return new TextDecoder().decode(this.start(tableArg));
  }

  // The program's own loop, all its input from pollInput (which must be able
  // to wait) and all its output to onOutput, until "quit" or the end of the
  // input; returns the exit status.
  run() {
    return this.module._kestrel_run();
  }

  // The most threads a search takes in this module ("cores" is capped at
  // it): the machine's cores up to the module's workers, 1 without them.
  get maxThreads() {
    return this.module._kestrel_max_threads();
  }

  // True once "quit" has been read.
  get quit() {
    return this.module._kestrel_quit() !== 0;
  }

  #answer(at) {
    // A copy: the memory may grow (and move) on the next call.
    return this.module.HEAPU8.slice(at, at + this.module._kestrel_answer_size());
  }
}
