// The two share cards drawn by the interface in the real web view, read back
// pixel by pixel at the places their layout fixes: background, brand square,
// pills, a bar's length, the medal of each place, the texts' positions, and a
// title too long for two lines. Each card is kept as a PNG to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp } from '../lib/app.js';
import { drawCard, hex } from '../lib/cards.js';
import { artifactsDir } from '../lib/env.js';
import { waitForInterface } from '../lib/page.js';

let app;
before(async () => {
  app = await launchApp();
  await waitForInterface(app.driver);
});
after(async () => {
  await app?.stop();
});

function keep(name, card) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  fs.writeFileSync(path.join(artifactsDir, `card-${name}.png`), card.png);
}

const near = (actual, expected, tol, what) =>
  assert.ok(
    actual.slice(0, 3).every((v, i) => Math.abs(v - expected[i]) <= tol),
    `${what}: ${actual} is not within ${tol} of ${expected}`,
  );
const within = (value, lo, hi, what) =>
  assert.ok(value >= lo && value <= hi, `${what}: ${value} is not in ${lo}..${hi}`);
const box = (x0, y0, x1, y1, colour, tol = 24) => ({ x0, y0, x1, y1, rgb: hex(colour), tol });

const NAVY = hex('#0A0F2C');
const GREEN = hex('#00C853');
const WHITE = '#FFFFFF';
const MUTED = '#9AA3C7';
const BRIGHT = '#22D46B';
// Far from both glows and between the dots: the plain background.
const BACKGROUND_AT = [5, 1915];

// Inside the brand square at (90, 242), 96 × 96 with corners of 26, and just outside it.
const BRAND_INSIDE = [
  [138, 246],
  [183, 292],
  [138, 336],
];
const BRAND_OUTSIDE = [
  [92, 244], // cut off by the rounded corner
  [189, 292],
  [138, 340],
];

const subject = (correct, total, score = 0) => ({ correct, total, score });

describe('the result card', () => {
  test('a practice with a streak: kicker, date, score, two pills, four bars of five', async () => {
    const card = await drawCard(
      app.driver,
      'result',
      {
        type: 'practice',
        score400: 0,
        correct: 13,
        total: 20,
        accuracy: 65,
        label: 'Algebra',
        streak: 5,
        date: '2025-03-05T12:00:00',
        bySubject: {
          mathematics: subject(13, 20),
          physics: subject(0, 10),
          chemistry: subject(7, 7),
          english: subject(3, 4),
          biology: subject(2, 2),
        },
        subjectOrder: ['mathematics', 'physics', 'chemistry', 'english', 'biology'],
      },
      {
        points: [BACKGROUND_AT, ...BRAND_INSIDE, ...BRAND_OUTSIDE, [100, 920]],
        boxes: [
          box(80, 425, 1000, 480, BRIGHT), // kicker
          box(80, 490, 1000, 540, MUTED), // date
          box(60, 560, 200, 900, WHITE, 10), // the score's first figure (Syne's 3 hangs below the line)
          box(80, 890, 1000, 950, '#FF9F43', 10), // flame
          box(80, 1196, 1000, 1218, '#FFB800', 12), // maths bar, 65 %
          box(80, 1308, 1000, 1330, '#FF5722', 12), // physics bar, 0 %
          box(0, 1100, 1079, 1919, '#2196F3', 12), // a fifth subject's colour
          box(80, 1650, 1000, 1710, BRIGHT), // site
        ],
      },
    );
    keep('result-practice', card);
    assert.equal(card.filename, 'proof.png');
    assert.equal(card.type, 'image/png');
    assert.equal(card.generated, true);
    assert.deepEqual([card.width, card.height, ...card.decoded], [1080, 1920, 1080, 1920]);

    const [background, ...rest] = card.points;
    near(background, NAVY, 1, 'background');
    for (const p of rest.slice(0, 3)) near(p, GREEN, 2, 'inside the brand square');
    for (const p of rest.slice(3, 6)) assert.ok(p[1] < 150, `outside the brand square: ${p}`);
    near(rest[6], GREEN, 2, 'the accuracy pill');

    const [kicker, date, score, flame, maths, physics, biology, site] = card.boxes;
    within(kicker.left, 90, 96, 'kicker left');
    within(kicker.bottom, 468, 471, 'kicker baseline');
    within(date.left, 90, 96, 'date left');
    within(date.bottom, 520, 523, 'date baseline');
    within(score.left, 84, 140, 'score left');
    within(score.bottom, 827, 831, 'score baseline');
    // a 40 px flame, 20 px below the pill's top
    within(flame.top, 900, 905, 'flame top');
    within(flame.bottom, 935, 940, 'flame bottom');
    within(flame.right - flame.left, 20, 40, 'flame width');
    // 900 × 65 % = 585 px from x 90; 0 % still shows its rounded ends (22 px)
    within(maths.left, 90, 91, 'maths bar start');
    within(maths.right, 672, 675, 'maths bar end');
    within(physics.right, 108, 112, 'an empty bar end');
    assert.equal(biology.count, 0, 'only the first four subjects have rows');
    within(site.left, 90, 96, 'site left');
    within(site.bottom, 1692, 1695, 'site baseline');
  });

  test('a mock without a streak: out of 400 and a single pill', async () => {
    const card = await drawCard(
      app.driver,
      'result',
      {
        type: 'mock',
        score400: 298,
        correct: 134,
        total: 180,
        accuracy: 74,
        label: 'UTME Mock Exam',
        streak: 0,
        bySubject: {
          english: subject(45, 60, 75),
          mathematics: subject(30, 40, 75),
          physics: subject(20, 40, 50),
          chemistry: subject(39, 40, 98),
        },
        subjectOrder: ['english', 'mathematics', 'physics', 'chemistry'],
      },
      {
        points: [BACKGROUND_AT],
        boxes: [
          box(60, 560, 200, 900, WHITE, 10), // the 2 of 298
          box(60, 560, 1000, 900, WHITE, 10), // all of 298
          box(60, 700, 1000, 900, MUTED, 10), // /400
          box(80, 880, 1079, 960, WHITE, 6), // no second pill's white text
        ],
      },
    );
    keep('result-mock', card);
    near(card.points[0], NAVY, 1, 'background');
    const [first, score, suffix, secondPill] = card.boxes;
    within(first.bottom, 827, 831, 'score baseline');
    assert.ok(
      suffix.bottom - suffix.top < (score.bottom - score.top) / 2,
      `the suffix is set smaller: ${JSON.stringify([score, suffix])}`,
    );
    within(suffix.bottom, 800, 850, 'the suffix on the score line (its 4 hangs a little)');
    // the suffix starts 14 px after the number
    within(suffix.left - score.right, 10, 40, 'gap before the suffix');
    assert.ok(suffix.right <= 990, `suffix ends at ${suffix.right}`);
    assert.equal(secondPill.count, 0, 'no streak pill');
  });
});

const MEDAL_FACE_AT = [540 + 0.636 * 115, 830 - 0.636 * 115]; // halfway along the gradient
const mid = (a, b) => hex(a).map((v, i) => (v + hex(b)[i]) / 2);
const TOP = [
  { name: 'Ada', points: 1900, is_me: false },
  { name: 'Bayo', points: 1700, is_me: false },
  { name: 'Chidi', points: 600, is_me: false },
  { name: 'Dayo', points: 500, is_me: false },
  { name: 'Efe', points: 400, is_me: false },
];
const topWithMe = (rank) => TOP.map((row, i) => ({ ...row, is_me: i === rank - 1 }));

describe('the battle card', () => {
  const LONG_TITLE =
    'The Grand Saturday Night Physics and Chemistry Revision Face-off Championship Finals of the Year';

  test('the winner: warm background, crown, WINNER, ribbons, and a long title cut to two lines', async () => {
    const card = await drawCard(
      app.driver,
      'battle',
      {
        title: LONG_TITLE,
        mode: 'duel',
        rank: 1,
        players: 2,
        points: 1900,
        correct: 19,
        total: 20,
        top: topWithMe(1).slice(0, 2),
      },
      {
        points: [BACKGROUND_AT, MEDAL_FACE_AT, [540, 874], [470, 655], [605, 655], ...BRAND_INSIDE],
        boxes: [
          box(80, 425, 1000, 480, '#FFD466'), // kicker
          box(80, 495, 1079, 565, WHITE, 10), // title, line 1
          box(80, 566, 1079, 636, WHITE, 10), // title, line 2
          box(80, 640, 420, 712, WHITE, 10), // where a third line would go
          box(40, 960, 1040, 1075, WHITE, 10), // WINNER
          box(40, 1080, 1040, 1140, '#C9CEE6', 10), // the summary line
        ],
      },
    );
    keep('battle-winner', card);
    assert.equal(card.filename, 'battle.png');
    const [background, face, crown, blue, green, ...brand] = card.points;
    near(background, hex('#1F1500'), 1, 'the winner background');
    near(face, mid('#FFE27A', '#F5B301'), 8, 'gold medal');
    near(crown, hex('#6B4500'), 8, 'the crown in gold ink');
    near(blue, hex('#2F6FD6'), 2, 'the left ribbon');
    near(green, GREEN, 2, 'the right ribbon');
    for (const p of brand) near(p, GREEN, 2, 'brand square');

    const [kicker, line1, line2, line3, place, summary] = card.boxes;
    within(kicker.left, 90, 96, 'kicker left');
    within(kicker.bottom, 468, 471, 'kicker baseline');
    assert.ok(line1.count > 0 && line2.count > 0, 'two title lines');
    within(line1.left, 90, 100, 'title left');
    assert.ok(line1.right <= 990 && line2.right <= 990, 'title lines within 900 px');
    assert.equal(line3.count, 0, 'the words past the second line are dropped');
    within((place.left + place.right) / 2, 537, 543, 'WINNER centred');
    within(place.bottom, 1057, 1061, 'WINNER baseline');
    within((summary.left + summary.right) / 2, 535, 545, 'summary centred');
  });

  for (const [rank, light, dark, ink] of [
    [2, '#F1F4F8', '#B9C2CE', '#3B4654'],
    [3, '#F2B98A', '#C8763C', '#5A2C0B'],
    [12, '#E9EDF2', '#AEB7C4', '#3B4654'],
  ]) {
    test(`rank ${rank}: its medal, its number, and the rows with the student's own marked`, async () => {
      const own = Math.min(rank, 4);
      const rowY = (i) => 1230 + i * 92;
      const card = await drawCard(
        app.driver,
        'battle',
        {
          title: 'Physics sprint',
          mode: 'squad',
          rank,
          players: 14,
          points: 12345,
          correct: 9,
          total: 10,
          top: topWithMe(own),
        },
        {
          points: [BACKGROUND_AT, MEDAL_FACE_AT, ...[0, 1, 2, 3].map((i) => [100, rowY(i) + 38])],
          boxes: [
            box(80, 425, 1000, 480, BRIGHT), // kicker
            box(455, 765, 625, 895, ink, 10), // the number on the medal (inside the disc's edge)
            box(100, 1240, 170, 1295, MUTED, 10), // first row's position
            box(700, 1240, 1000, 1295, WHITE, 10), // first row's points
            box(40, 960, 1040, 1075, WHITE, 10), // the place
          ],
        },
      );
      keep(`battle-rank-${rank}`, card);
      const [background, face, ...rows] = card.points;
      near(background, NAVY, 1, 'background');
      near(face, mid(light, dark), 8, `medal of rank ${rank}`);
      rows.forEach((p, i) => {
        const greenness = p[1] - p[0];
        if (i === own - 1) assert.ok(greenness > 30, `own row tinted green: ${p}`);
        else assert.ok(Math.abs(greenness) < 20, `row ${i + 1} plain: ${p}`);
      });
      const [kicker, number, position, pts, place] = card.boxes;
      within(kicker.bottom, 468, 476, 'kicker baseline (the Q of SQUAD dips below it)');
      within((number.left + number.right) / 2, 534, 546, 'rank number centred');
      // Syne's old-style 3 hangs lower than the 1 and 2
      within((number.top + number.bottom) / 2, 820, 865, 'rank number on the disc');
      within(position.left, 120, 132, 'row position left');
      within(position.bottom, 1278, 1281, 'row baseline');
      within(pts.right, 956, 961, 'points right-aligned');
      within((place.left + place.right) / 2, 537, 543, 'place centred');
    });
  }
});
