// The content check's own rules: a generated bank that keeps every rule must
// pass, and each broken rule must be named. Run: node --test check.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { keyIsLongest, nearDuplicates, TOPICS } from './check.mjs';
import { feedProblems, headwordInMeaning, isVariantOf } from '../../server/data/tools/word-rules.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const realData = join(here, '..', '..', 'server', 'data');
const checker = join(here, 'check.mjs');

const PREFIX = { accounting: 'acc', agriculture: 'agr', biology: 'bio', chemistry: 'chm', commerce: 'com', crs: 'crs', economics: 'eco', english: 'eng', geography: 'geo', government: 'gov', irs: 'irs', literature: 'lit', mathematics: 'mth', physics: 'phy' };

// Question n of a subject: a distinct stem (its own number), the key the
// shortest option, so no rule but the one a test breaks can fire.
function question(subject, n, topic) {
  return {
    id: `${PREFIX[subject]}-${String(n + 1).padStart(4, '0')}`,
    subject,
    topic,
    difficulty: 'medium',
    c: { b: `Sample question ${n + 1} on ${topic}?`, o: ['first answer', 'second answer', 'third answer', 'four'], a: 3, e: 'Because.' },
  };
}

// The set novel's topic gets no question: the check exempts it.
function bank(subject, count) {
  const topics = TOPICS[subject].filter((t) => t !== 'lekki-headmaster');
  return Array.from({ length: count }, (_, n) => question(subject, n, topics[n % topics.length]));
}

function dataDir(edit = () => {}) {
  const dir = mkdtempSync(join(tmpdir(), 'content-check-'));
  mkdirSync(join(dir, 'questions'));
  cpSync(join(realData, 'library.json'), join(dir, 'library.json'));
  const words = JSON.parse(readFileSync(join(realData, 'words.json'), 'utf8'));
  const banks = Object.fromEntries(Object.keys(TOPICS).map((s) => [s, bank(s, s === 'english' ? 70 : 50)]));
  // English carries a passage shared by three questions.
  for (const q of banks.english.slice(0, 3)) q.c.p = 'A short passage.';
  edit(banks, words);
  for (const [s, list] of Object.entries(banks)) writeFileSync(join(dir, 'questions', `${s}.json`), JSON.stringify(list));
  writeFileSync(join(dir, 'words.json'), JSON.stringify(words));
  return dir;
}

function run(edit) {
  const dir = dataDir(edit);
  try {
    const r = spawnSync(process.execPath, [checker, dir], { encoding: 'utf8' });
    return { status: r.status, out: r.stdout + r.stderr };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('the generated bank keeps every rule', () => {
  const r = run();
  assert.equal(r.status, 0, r.out);
});

const CASES = [
  ['English needs 70', (b) => b.english.pop(), /english\.json: 69 questions, fewer than 70/],
  ['other subjects need 50', (b) => b.physics.pop(), /physics\.json: 49 questions, fewer than 50/],
  ['every topic needs two questions', (b) => { b.crs = b.crs.filter((q, n) => q.topic !== 'epistles' || n < 3); }, /crs\.json: topics with fewer than 2 questions: epistles 1/],
  ['a question without difficulty', (b) => delete b.biology[4].difficulty, /bio-0005: no difficulty/],
  ['a difficulty outside the three', (b) => { b.biology[4].difficulty = 'tough'; }, /bio-0005: difficulty "tough"/],
  // 18 of 50 is 36 %, half of them ties with "second answer", which count.
  ['the key longest too often', (b) => b.economics.slice(0, 18).forEach((q, n) => { q.c.o[3] = n % 2 ? 'a much longer fourth answer' : 'fourth answer'; }), /economics\.json: the key is the longest option in 18 of 50 questions \(36 %/],
  ['a fact asked both ways round', (b) => {
    Object.assign(b.geography[0].c, { b: 'An ox-bow lake forms in the', o: ['lower course of a river, where it meanders', 'upper course of a river', 'mountain peak', 'open sea'], a: 0 });
    Object.assign(b.geography[1].c, { b: 'The feature marked X beside the meandering river is', o: ['a delta', 'a gorge', 'an ox-bow lake', 'a waterfall'], a: 2 });
  }, /geo-0001 and geo-0002 are near-duplicates/],
  ['a synonym that respells the word', (b, w) => w.words[0].synonyms.push(`${w.words[0].word}ness`), /words\[0\] \w+: synonym "\w+ness" is a variant or derived form/],
  ['a pool word that is a drill word\'s synonym', (b, w) => w.pool.push({ w: w.words[0].synonyms[0], pos: w.words[0].pos }), /pool\[\d+\] \w+: is "\w+" or one of its synonyms or antonyms/],
];

for (const [name, edit, expected] of CASES) {
  test(`fails: ${name}`, () => {
    const r = run(edit);
    assert.equal(r.status, 1, r.out);
    assert.match(r.out, expected);
  });
}

test('35 % exactly is allowed', () => {
  // 21 of 60 questions.
  const r = run((b) => {
    b.economics.push(...bank('economics', 60).slice(50).map((q, n) => ({ ...q, id: `eco-${String(51 + n).padStart(4, '0')}`, c: { ...q.c, b: `Extra question ${n + 1}?` } })));
    b.economics.slice(0, 21).forEach((q) => { q.c.o[3] = 'a much longer fourth answer'; });
  });
  assert.equal(r.status, 0, r.out);
});

test('keyIsLongest counts ties', () => {
  const q = (o, a) => ({ c: { o, a } });
  assert.equal(keyIsLongest(q(['abc', 'abcd', 'ab', 'a'], 1)), true);
  assert.equal(keyIsLongest(q(['abcd', 'abcd', 'ab', 'a'], 1)), true);
  assert.equal(keyIsLongest(q(['abcde', 'abcd', 'ab', 'a'], 1)), false);
  assert.equal(keyIsLongest(q(['  ab  ', 'abc', 'a', 'b'], 1)), true);
});

test('near-duplicates: the same fact, not the same frame', () => {
  const q = (id, b, o, a = 0) => ({ id, c: { b, o, a } });
  const filler = Array.from({ length: 20 }, (_, n) => q(`f-${n}`, `Filler stem about item ${n} of the list`, [`answer ${n}`, 'other', 'another', 'none']));
  const pairs = (list) => nearDuplicates([...list, ...filler]).map((d) => `${d.a}/${d.b}`);
  // The paraphrase the review found: the cheque's crossing, asked twice.
  assert.deepEqual(pairs([
    q('c1', 'A cheque crossed "Account Payee Only"', ["can be paid only into the payee's account", 'can be cashed by anyone', 'can be endorsed', 'is paid in cash']),
    q('c2', 'The cheque carries two lines with the words "A/C PAYEE ONLY". This means the cheque', ['must be paid into the account of the payee', 'may be cashed by anyone', 'may be endorsed', 'is void']),
  ]), ['c1/c2']);
  // One frame, different facts.
  assert.deepEqual(pairs([
    q('g1', 'Gaseous exchange in fish takes place in the', ['gills', 'lungs', 'skin', 'heart']),
    q('g2', 'In humans, gaseous exchange takes place in the', ['alveoli', 'gills', 'skin', 'heart']),
  ]), []);
  // Same answer, different questions.
  assert.deepEqual(pairs([
    q('p1', 'How many pillars of Islam are there?', ['Five', 'Three', 'Four', 'Six']),
    q('p2', 'How many obligatory daily prayers are there?', ['Five', 'Three', 'Four', 'Six']),
  ]), []);
  // A sum with other numbers is another question, even in the same words.
  assert.deepEqual(pairs([
    q('m1', 'Solve 3x - 7 = 11.', ['x = 6', 'x = 5', 'x = 4', 'x = 3']),
    q('m2', 'Solve 3x - 5 = 10.', ['x = 5', 'x = 6', 'x = 4', 'x = 3']),
  ]), []);
  // The same words and numbers are a duplicate.
  assert.deepEqual(pairs([
    q('s1', 'Solve 3x - 7 = 11.', ['x = 6', 'x = 5', 'x = 4', 'x = 3']),
    q('s2', 'Solve for x: 3x - 7 = 11', ['6', '5', '4', '3']),
  ]), ['s1/s2']);
});

test('variants and derived forms of a headword', () => {
  const variants = [['scrutinise', 'scrutinize'], ['anomalousness', 'anomaly'], ['maliciousness', 'malice'], ['pragmatical', 'pragmatic'], ['pellucid', 'lucid'], ['intimidated', 'timid'], ['ardour', 'ardor'], ['impediment', 'impede'], ['zealous', 'zeal'], ['prudential', 'prudent']];
  const distinct = [['persist', 'persevere'], ['abounding', 'abundant'], ['determine', 'deter'], ['concise', 'conceal'], ['decrease', 'diminish'], ['impede', 'hinder'], ['provident', 'prudent'], ['hang on', 'persevere']];
  for (const [a, b] of variants) assert.equal(isVariantOf(a, b), true, `${a} / ${b}`);
  for (const [a, b] of distinct) assert.equal(isVariantOf(a, b), false, `${a} / ${b}`);
  assert.deepEqual(headwordInMeaning('be a hindrance or obstacle to', 'hinder'), ['hindrance']);
  assert.deepEqual(headwordInMeaning('put at a disadvantage', 'hinder'), []);
});

test('feed rules name each fault', () => {
  const doc = {
    words: [
      { word: 'zeal', meaning: 'a feeling of strong eagerness', synonyms: ['ardor', 'ardour', 'zealousness'], antonyms: ['apathy'] },
      { word: 'hinder', meaning: 'be a hindrance to', synonyms: ['hamper'] },
    ],
    pool: [{ w: 'apathy', pos: 'noun' }, { w: 'hindering', pos: 'verb' }, { w: 'courage', pos: 'noun' }, { w: 'Courage', pos: 'noun' }],
  };
  assert.deepEqual(feedProblems(doc).map((p) => `${p.where}: ${p.msg}`), [
    'words[0] zeal: synonym "zealousness" is a variant or derived form of the word',
    'words[0] zeal: synonyms "ardor" and "ardour" are variants of one word',
    'words[1] hinder: meaning contains the word or a derived form ("hindrance")',
    'pool[0] apathy: is "zeal" or one of its synonyms or antonyms',
    'pool[1] hindering: is a variant or derived form of the drill word "hinder"',
    'pool[3] Courage: listed twice',
  ]);
});
