// Lines from the page to a worker that is busy in a search: a ring of bytes in
// shared memory that the page writes and the engine's poll reads, without a
// message (a busy worker reads none). Needs SharedArrayBuffer, which a page
// has only when cross-origin isolated.
const SIZE = 1 << 16;

export const canShare = () => globalThis.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';

export class LineQueue {
  // `buffer`: the memory of another end, or none for a new queue.
  constructor(buffer = new SharedArrayBuffer(8 + SIZE)) {
    this.buffer = buffer;
    // Bytes written and read, counted modulo 2^32, of which SIZE is a divisor.
    this.counts = new Uint32Array(buffer, 0, 2);
    this.bytes = new Uint8Array(buffer, 8);
  }

  // The page's end.
  write(text) {
    const data = new TextEncoder().encode(text);
    const written = Atomics.load(this.counts, 0);
    if (data.length > SIZE - ((written - Atomics.load(this.counts, 1)) >>> 0)) throw new Error('the line queue is full');
    for (let i = 0; i < data.length; ++i) this.bytes[(written + i) % SIZE] = data[i];
    Atomics.store(this.counts, 0, written + data.length);
  }

  // The worker's end: the bytes written since the last call, or null.
  read() {
    const written = Atomics.load(this.counts, 0);
    const read = Atomics.load(this.counts, 1);
    if (written === read) return null;
    const data = new Uint8Array((written - read) >>> 0);
    for (let i = 0; i < data.length; ++i) data[i] = this.bytes[(read + i) % SIZE];
    Atomics.store(this.counts, 1, written);
    return data;
  }
}
