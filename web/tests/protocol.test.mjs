// What the page sends the engine and how it reads the answers, without a
// browser: edit-mode set-up from FENs, thinking and result lines, scores and
// the time-control commands.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {
  castlingFromPlacement,
  colourCommand,
  formatScore,
  parseResult,
  parseThinking,
  setupFromFen,
  TIME_CONTROLS,
  timeControlCommands,
} from '../src/protocol.js';
import {Chess} from 'chess.js';

describe('set-up through edit mode', () => {
  it('places the pieces, White first, then "c" and Black', () => {
    const s = setupFromFen('6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1');
    assert.deepEqual(s.lines, ['new', 'force', 'edit', '#', 'Ra1', 'Kg1', 'c', 'Kg8', 'Pf7', 'Pg7', 'Ph7', '.']);
    assert.equal(s.side, 'b');
    assert.equal(s.fen, '6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1');
    assert.deepEqual(s.notes, []);
  });

  const cases = [
    // [FEN, castling the engine will hold, notes expected (regular expressions)]
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', 'KQkq', []],
    ['r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1', 'KQkq', [/White's O-O-O: edit mode counts/, /Black's O-O: edit mode counts/]],
    ['4k3/8/8/8/8/8/8/4K3 w K - 0 1', '-', [/White's O-O is given in the FEN, but/]],
    ['r3k3/8/8/8/8/8/8/4K2R w - - 0 1', 'Kq', [/White's O-O:/, /Black's O-O-O:/]],
    ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', 'KQkq', [/capture e\.p\. on f6 will not be possible/]],
    ['rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1', 'KQkq', [/e\.p\. square e3 is dropped/]],
    ['4k3/8/8/8/8/8/8/4K3 w - - 37 60', '-', [/fifty-move count starts again/]],
    ['6k1/5ppp/8/8/8/8/8/R5K1 w - -', '-', []],
  ];
  for (const [fen, castling, notes] of cases) {
    it(`${fen}: castling ${castling}, ${notes.length} notes`, () => {
      const s = setupFromFen(fen);
      assert.equal(s.fen.split(' ')[2], castling);
      assert.equal(s.fen.split(' ')[3], '-', 'never an e.p. square');
      assert.equal(s.notes.length, notes.length, s.notes.join('\n'));
      notes.forEach((re, i) => assert.match(s.notes[i], re));
      // The lines place exactly the FEN's pieces.
      const placed = s.lines.slice(s.lines.indexOf('#') + 1, -1).filter((l) => l !== 'c');
      assert.equal(placed.length, new Chess(s.fen).board().flat().filter(Boolean).length);
    });
  }

  for (const bad of ['not a fen', '8/8/8/8/8/8/8/8 w - - 0 1', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1'])
    it(`refuses ${bad}`, () => assert.throws(() => setupFromFen(bad)));

  it('derives castling from the placement alone', () => {
    assert.equal(castlingFromPlacement(new Chess()), 'KQkq');
    assert.equal(castlingFromPlacement(new Chess('1r2k2r/8/8/8/8/8/8/R3K1R1 w - - 0 1')), 'Qk');
  });

  it('gives the side to move to the person with "white" or "black"', () => {
    assert.equal(colourCommand('w'), 'white');
    assert.equal(colourCommand('b'), 'black');
  });
});

describe('reading the engine', () => {
  it('reads thinking lines and nothing else', () => {
    assert.deepEqual(parseThinking(' 5      2        1      16511 e7e5'), {
      depth: 5,
      score: 2,
      centiseconds: 1,
      nodes: 16511,
      move: 'e7e5',
    });
    assert.equal(parseThinking(' 97 100001 0 15 d8d1').score, 100001);
    for (const other of ['move e7e5', 'Hint: g1f3', '1-0 {White mates}', '5 2 1 16511 e7e8q', ''])
      assert.equal(parseThinking(other), null, other);
  });

  it('formats scores as a person reads them', () => {
    const cases = [
      [0, '0.00'],
      [35, '+0.35'],
      [-120, '−1.20'],
      [100003, 'mate in 3'],
      [-100002, 'mated in 2'],
    ];
    for (const [score, text] of cases) assert.equal(formatScore(score), text);
  });

  it('reads the result lines', () => {
    const cases = [
      ['1-0 {White mates}', '1-0', 'White mates'],
      ['0-1 {Black mates}', '0-1', 'Black mates'],
      ['1/2-1/2 {Stalemate}', '1/2-1/2', 'Stalemate'],
      ['1/2-1/2 {Draw by repetition}', '1/2-1/2', 'Draw by repetition'],
      ['1/2-1/2 {Draw by fifty move rule}', '1/2-1/2', 'Draw by fifty move rule'],
    ];
    for (const [line, result, reason] of cases) assert.deepEqual(parseResult(line), {result, reason});
    assert.equal(parseResult('resign'), null);
  });
});

describe('time controls', () => {
  it('are sent as xboard sends them', () => {
    const byId = Object.fromEntries(TIME_CONTROLS.map((t) => [t.id, timeControlCommands(t)]));
    assert.deepEqual(byId['g5+3'], ['level 0 5 3']);
    assert.deepEqual(byId['40/5'], ['level 40 5 0']);
    assert.deepEqual(byId.st3, ['st 3']);
    assert.deepEqual(byId.sd4, ['st 600', 'sd 4']);
  });
});
