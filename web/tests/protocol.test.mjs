// What the page sends the engine and how it reads the answers, without a
// browser: set-ups from FENs, thinking and result lines, scores, lines of
// moves and the time-control commands.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {
  castlingKept,
  claimableDraw,
  colourCommand,
  formatScore,
  LEVELS,
  lineInSan,
  numberedLine,
  parseResult,
  parseThinking,
  positionEnd,
  resultWords,
  setupFromFen,
  shownDepth,
  TIME_CONTROLS,
  timeControlCommands,
} from '../src/protocol.js';
import {Chess} from 'chess.js';

describe('set-up through setboard', () => {
  it('sends the position as the FEN, the side to move with it', () => {
    const s = setupFromFen('6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1');
    assert.deepEqual(s.lines, ['new', 'force', 'setboard 6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1']);
    assert.equal(s.side, 'b');
    assert.equal(s.fen, '6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1');
    assert.deepEqual(s.notes, []);
  });

  const cases = [
    // [FEN, castling and e.p. square the engine will hold, notes expected (regular expressions)]
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', 'KQkq -', []],
    ['r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1', 'Kq -', []],
    ['4k3/8/8/8/8/8/8/4K3 w K - 0 1', '- -', [/White's O-O is given in the FEN, but/]],
    ['r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', 'Kq -', [/White's O-O-O is given/, /Black's O-O is given/]],
    ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', 'KQkq f6', []],
    ['rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1', 'KQkq e3', []],
    ['4k3/8/8/8/8/8/8/4K3 w - e6 0 1', '- -', [/e\.p\. square e6 is dropped/]],
    ['4k3/8/8/8/8/8/8/4K3 w - - 37 60', '- -', []],
    ['6k1/5ppp/8/8/8/8/8/R5K1 w - -', '- -', []],
  ];
  for (const [fen, kept, notes] of cases) {
    it(`${fen}: holds ${kept}, ${notes.length} notes`, () => {
      const s = setupFromFen(fen);
      assert.equal(s.fen.split(' ').slice(2, 4).join(' '), kept);
      assert.equal(s.notes.length, notes.length, s.notes.join('\n'));
      notes.forEach((re, i) => assert.match(s.notes[i], re));
      assert.deepEqual(s.lines.slice(2), [`setboard ${s.fen}`]);
      // The placement and the side to move as given; the counts too.
      const given = fen.split(' ');
      assert.equal(s.fen.split(' ')[0], given[0]);
      assert.equal(s.side, given[1]);
      assert.equal(s.fen.split(' ')[4], given[4] ?? '0');
    });
  }

  for (const bad of ['not a fen', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', '8/8/8/8/8/8/8 w - - 0 1'])
    it(`refuses to read ${bad}`, () => assert.throws(() => setupFromFen(bad), (e) => !e.notAPosition));

  // Placements no game can reach, each with the words that say why.
  for (const [fen, why] of [
    ['8/8/8/8/8/8/8/8 w - - 0 1', /^White has no king; each side has exactly one$/],
    ['4k3/8/8/8/8/8/8/3KK3 w - - 0 1', /^White has 2 kings/],
    ['4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1', /^Black has 9 pawns; a side has at most 8$/],
    ['QQQQQQQQ/PPPPPPPP/8/8/8/8/8/k3K3 w - - 0 1', /^White has 17 pieces and pawns; a side has at most 16$/],
    ['4k3/8/8/8/8/8/8/3pK3 w - - 0 1', /^a pawn stands on d1; pawns never stand on the first or the last rank$/],
    ['P3k3/8/8/8/8/8/8/4K3 w - - 0 1', /^a pawn stands on a8/],
    ['4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1', /^White has 2 queens with 8 pawns; every piece beyond/],
    ['4k3/ppppppp1/8/8/8/8/8/rrrrK3 w - - 0 1', /^Black has 4 rooks with 7 pawns/],
    ['4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', /^Black is in check with White to move/],
    ['8/8/8/8/8/8/3kK3/8 b - - 0 1', /^White is in check with Black to move/],
  ])
    it(`refuses ${fen} as no position of a game`, () =>
      assert.throws(
        () => setupFromFen(fen),
        (e) => e.notAPosition && why.test(e.message),
      ));

  it('accepts what promotions can give', () => {
    // Six pawns gone, six pieces more than the first set.
    assert.equal(setupFromFen('4k3/8/8/8/8/8/PP6/QQQ1KNNN w - - 0 1').side, 'w');
    assert.equal(setupFromFen('4k3/8/8/8/8/8/PP6/QQQQK2N w - - 0 1').side, 'w');
  });

  it("keeps the FEN's fifty-move count, for the engine and the page's own game", () => {
    const s = setupFromFen('4k3/8/8/8/8/8/8/R3K3 w Q - 97 60');
    assert.equal(new Chess(s.fen).fen().split(' ')[4], '97');
    assert.match(s.lines.at(-1), / 97 60$/);
  });

  it('keeps a castling right only with its king and rook at home', () => {
    assert.equal(castlingKept(new Chess(), 'KQkq'), 'KQkq');
    assert.equal(castlingKept(new Chess(), 'Kq'), 'Kq');
    assert.equal(castlingKept(new Chess('1r2k2r/8/8/8/8/8/8/R3K1R1 w - - 0 1'), 'KQkq'), 'Qk');
  });

  it('gives the side to move to the person with "white" or "black"', () => {
    assert.equal(colourCommand('w'), 'white');
    assert.equal(colourCommand('b'), 'black');
  });
});

describe('reading the engine', () => {
  it('reads thinking lines, with every move of their line, and nothing else', () => {
    assert.deepEqual(parseThinking(' 5      2        1      16511 e7e5'), {
      depth: 5,
      score: 2,
      centiseconds: 1,
      nodes: 16511,
      move: 'e7e5',
      pv: ['e7e5'],
    });
    assert.equal(parseThinking(' 97 100001 0 15 d8d1').score, 100001);
    assert.deepEqual(parseThinking(' 7 -35 12 40311 e7e5 g1f3 b8c6 f1b5').pv, ['e7e5', 'g1f3', 'b8c6', 'f1b5']);
    assert.deepEqual(parseThinking(' 7 -35 12 40311 e7e8n d1d8').pv, ['e7e8n', 'd1d8']);
    // The line ends at the first word that is no move.
    assert.deepEqual(parseThinking(' 7 -35 12 40311 e7e5 g1f3 <HT> b8c6').pv, ['e7e5', 'g1f3']);
    assert.deepEqual(parseThinking(' 3 -100002 0 9'), {depth: 3, score: -100002, centiseconds: 0, nodes: 9, move: null, pv: []});
    for (const other of ['move e7e5', 'Hint: g1f3', '1-0 {White mates}', '5 2 1 16511 resign', ''])
      assert.equal(parseThinking(other), null, other);
  });

  it('turns a line of moves into standard notation, as far as its moves are legal', () => {
    const start = new Chess();
    assert.deepEqual(lineInSan(start, ['e2e4', 'e7e5', 'g1f3', 'b8c6']), ['e4', 'e5', 'Nf3', 'Nc6']);
    assert.deepEqual(lineInSan(start, ['e2e4', 'e2e4', 'g1f3']), ['e4']);
    assert.deepEqual(lineInSan(start, []), []);
    assert.equal(start.history().length, 0, 'the position is left as it was');
    const promotion = new Chess('8/P6k/8/8/8/8/8/K7 w - - 0 1');
    assert.deepEqual(lineInSan(promotion, ['a7a8', 'h7h6']), ['a8=Q', 'Kh6']);
    assert.deepEqual(lineInSan(promotion, ['a7a8n', 'h7h6']), ['a8=N', 'Kh6']);
    assert.equal(numberedLine(start, ['e4', 'e5', 'Nf3']), '1. e4 e5 2. Nf3');
    assert.equal(numberedLine(new Chess('4k3/8/8/8/8/8/4P3/4K3 b - - 0 12'), ['Kd7', 'e4']), '12… Kd7 13. e4');
  });

  it('shows the depth a person chose, and decided rows at the depth they were found', () => {
    // "sd 3" prints depths 0 to 4: the person reads 1 to 3 and no rows below.
    const cases = [
      [0, null, null],
      [1, 0, null],
      [2, 1, 1],
      [4, 3, 3],
      [97, 2, 2],
      [97, null, 1],
    ];
    for (const [printed, previous, shown] of cases) assert.equal(shownDepth(printed, previous), shown, `${printed} after ${previous}`);
  });

  it("formats scores from White's side, as a person reads them", () => {
    const cases = [
      // [the engine's score, the side to move, the words]
      [0, 'w', '0.00'],
      [35, 'w', '+0.35'],
      [35, 'b', '−0.35'],
      [-120, 'w', '−1.20'],
      [-120, 'b', '+1.20'],
      [100003, 'w', 'White mates in 3'],
      [100003, 'b', 'Black mates in 3'],
      [-100002, 'w', 'Black mates in 2'],
      [-100002, 'b', 'White mates in 2'],
    ];
    for (const [score, side, text] of cases) assert.equal(formatScore(score, side), text, `${score}, ${side}`);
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

  it("says the engine's results in a person's words", () => {
    const cases = [
      ['White mates', 'w', 'Checkmate: you win'],
      ['White mates', 'b', 'Checkmate: kestrel wins'],
      ['Black mates', 'b', 'Checkmate: you win'],
      ['Black mates', 'w', 'Checkmate: kestrel wins'],
      ['Stalemate', 'w', 'Stalemate: a draw'],
      ['Draw by repetition', 'b', 'Draw by repetition'],
      ['Draw by fifty move rule', 'w', 'Draw by the fifty-move rule'],
    ];
    for (const [reason, human, words] of cases) assert.equal(resultWords(reason, human), words, `${reason}, ${human}`);
  });

});

describe('the end of the game by standard rules', () => {
  it('finds mate, stalemate and dead positions, and the draws a person may claim', () => {
    const cases = [
      // [FEN, the person's colour, result, words]
      ['6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1', 'w', '0-1', 'Checkmate: kestrel wins'],
      ['6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1', 'b', '0-1', 'Checkmate: you win'],
      ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 'w', '1/2-1/2', 'Stalemate: a draw'],
      ['8/8/4k3/8/8/8/8/4K3 w - - 0 1', 'w', '1/2-1/2', 'Draw by insufficient material'],
      ['8/8/4k3/8/8/2n5/8/4K3 w - - 0 1', 'b', '1/2-1/2', 'Draw by insufficient material'],
    ];
    for (const [fen, human, result, words] of cases)
      assert.deepEqual(positionEnd(new Chess(fen), human), {result, words}, fen);
    assert.equal(positionEnd(new Chess(), 'w'), null);
    assert.equal(positionEnd(new Chess('8/8/4k3/8/8/2R5/8/4K3 w - - 0 1'), 'w'), null);
  });

  it('sees a threefold repetition and fifty moves', () => {
    const c = new Chess();
    assert.equal(claimableDraw(c), null);
    for (const m of ['Nf3', 'Nf6', 'Ng1', 'Ng8', 'Nf3', 'Nf6', 'Ng1']) c.move(m);
    assert.equal(claimableDraw(c), null);
    c.move('Ng8');
    assert.equal(claimableDraw(c), 'repetition');
    assert.equal(claimableDraw(new Chess('8/8/4k3/8/8/2R5/8/4K3 w - - 100 80')), 'fifty');
    assert.equal(claimableDraw(new Chess('8/8/4k3/8/8/2R5/8/4K3 w - - 99 80')), null);
  });
});

describe('time controls and strength levels', () => {
  it('are sent as xboard sends them', () => {
    const full = LEVELS.find((l) => l.id === 'full');
    const club = LEVELS.find((l) => l.id === 'club');
    const byId = Object.fromEntries(TIME_CONTROLS.map((t) => [t.id, timeControlCommands(t, full)]));
    // Full strength turns the limit off; sd 95: the engine's own limit of 97
    // iterations again.
    const off = 'option Limit Strength=0';
    assert.deepEqual(byId['g5+3'], [off, 'level 0 5 3', 'sd 95']);
    assert.deepEqual(byId['40/5'], [off, 'level 40 5 0', 'sd 95']);
    assert.deepEqual(byId.st3, [off, 'st 3', 'sd 95']);
    assert.deepEqual(byId.none, [off, 'st 10', 'sd 95']);
    // A level: the limit on at its rating, which bounds its searches.
    const on = ['option Limit Strength=1', 'option Elo=1500'];
    const none = TIME_CONTROLS.find((t) => t.id === 'none');
    assert.deepEqual(timeControlCommands(none, club), [...on, 'st 600', 'sd 95']);
    assert.deepEqual(timeControlCommands(TIME_CONTROLS[0], club), [...on, 'level 0 5 3', 'sd 95']);
  });

  it('name every level by its rating, weakest first, full strength last', () => {
    const ratings = LEVELS.slice(0, -1).map((l) => l.elo);
    assert.deepEqual(ratings, [...ratings].sort((a, b) => a - b));
    // The engine's range: 600 to below 1850, its full strength.
    assert.ok(ratings[0] >= 600 && ratings.at(-1) < 1850);
    assert.equal(LEVELS.at(-1).elo, null);
    for (const l of LEVELS.slice(0, -1)) assert.match(l.label, new RegExp(`^${l.elo} \\(`));
    assert.match(LEVELS.at(-1).label, /^1850 \(full strength\)$/);
  });
});
