// The analysis view's engine: a second worker, so that the game's engine and
// its table stay as they are, in the engine's analysis mode, which searches
// the position it is given until it is told another. Every position comes
// with the game up to it (kestrel's scores count the material from the
// start of the game, which a "setboard" of the position alone would not
// tell it), as "exit", the game's lines, "analyze": that always begins a new
// search. Each search prints its first iteration at depth 0 before it looks
// at its input, so the lines that follow the n-th such line are the n-th
// position's. With shared memory the lines reach the running search through
// the queue; without, the worker is ended and another one, loaded in advance,
// set up with the position.
import {EngineLink} from './link.js';
import {parseThinking} from './protocol.js';

const FIRST_ITERATION = /^\s*0\s+-?\d+\s+\d+\s+\d+(\s+[a-h][1-8][a-h][1-8])?\s*$/;

export class Analysis {
  // `onLine(thinking, key)` hears every thinking line of the position last
  // given (parseThinking's fields; the move is null where there is none).
  constructor(table, onLine) {
    this.table = table;
    this.onLine = onLine;
    this.link = null;
    this.spare = null;  // without shared memory: the next position's worker, loaded in advance
    this.key = null;
    this.asked = 0;  // positions sent to this worker
    this.begun = 0;  // searches it has begun
    this.analysing = false;
  }

  get running() {
    return this.link !== null && this.key !== null;
  }

  // Analyses from now on the position that `game` (the lines that give the
  // engine the game up to it, in force mode) reaches, whose `key` tells it
  // from others: nothing new when it is the one analysed.
  show(key, game) {
    if (this.running && this.key === key) return;
    this.key = key;
    if (this.link?.shared) {
      ++this.asked;
      this.link.interrupt([...(this.analysing ? ['exit'] : []), ...game, 'analyze']);
    } else {
      this.#nextWorker();
      this.asked = 1;
      this.link.sendAll([...game, 'analyze']);
    }
    this.analysing = true;
  }

  // Ends the analysis: the search stops, and the worker waits (or, without
  // shared memory, is ended).
  stop() {
    this.key = null;
    if (this.link?.shared) {
      if (this.analysing) this.link.interrupt(['exit']);
    } else {
      this.link?.terminate();
      this.spare?.terminate();
      this.link = this.spare = null;
    }
    this.analysing = false;
  }

  // Without shared memory every position has a worker of its own: the one
  // loaded meanwhile, so that the new position's search begins at once, and
  // the next one starts loading.
  #nextWorker() {
    this.link?.terminate();
    this.link = this.spare ?? this.#worker();
    this.spare = this.link.shared ? null : this.#worker();
    this.asked = this.begun = 0;
  }

  #worker() {
    const link = new EngineLink();
    link.onAnyLine = (line) => {
      if (link !== this.link) return;
      if (FIRST_ITERATION.test(line)) ++this.begun;
      if (this.begun !== this.asked || this.key === null) return;
      const t = parseThinking(line) ?? parseNoMove(line);
      if (t) this.onLine(t, this.key);
    };
    link.loaded.catch(() => {});
    link.start(this.table);
    return link;
  }
}

// A position without a legal move: depth, score, time and nodes only.
function parseNoMove(line) {
  const m = /^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s*$/.exec(line);
  return m ? {depth: +m[1], score: +m[2], centiseconds: +m[3], nodes: +m[4], move: null} : null;
}
