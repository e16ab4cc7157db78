// The content check's own rules: a generated bank that keeps every rule must
// pass, and each broken rule must be named. Run: node --test check.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { articleProblem, crossSubjectDuplicates, keyIsLongest, nearDuplicates, numericValue, shareBand, TOPICS } from './check.mjs';
import { feedProblems, headwordInMeaning, isFragment, isPrefixAntonym, isVariantOf, meaningPosProblem } from '../../server/data/tools/word-rules.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const realData = join(here, '..', '..', 'server', 'data');
const checker = join(here, 'check.mjs');

const PREFIX = { accounting: 'acc', agriculture: 'agr', biology: 'bio', chemistry: 'chm', commerce: 'com', crs: 'crs', economics: 'eco', english: 'eng', geography: 'geo', government: 'gov', irs: 'irs', literature: 'lit', mathematics: 'mth', physics: 'phy' };

// Question n of a subject: a distinct stem (its own subject and number), the
// key the shortest option and its letter turning A, B, C, D, so no rule but
// the one a test breaks can fire.
function question(subject, n, topic) {
  const o = ['first answer', 'second answer', 'third answer', 'fourth answer'];
  const a = n % 4;
  o[a] = 'four';
  return {
    id: `${PREFIX[subject]}-${String(n + 1).padStart(4, '0')}`,
    subject,
    topic,
    difficulty: 'medium',
    c: { b: `Sample question ${PREFIX[subject]}${n + 1}?`, o, a, e: 'Because.' },
  };
}

// The set novel's topic gets no question: the check exempts it.
const carried = (subject) => TOPICS[subject].filter((t) => t !== 'lekki-headmaster');
// Enough for two mocks and eight of every topic.
const sizeOf = (subject) => Math.max(subject === 'english' ? 120 : 80, 8 * carried(subject).length);
function bank(subject, count = sizeOf(subject)) {
  const topics = carried(subject);
  return Array.from({ length: count }, (_, n) => question(subject, n, topics[n % topics.length]));
}

// The real set-novel guide and two generated notes for every subject.
function library() {
  const novels = JSON.parse(readFileSync(join(realData, 'library.json'), 'utf8')).filter((i) => i.type === 'novel');
  const notes = Object.entries(TOPICS).flatMap(([s, topics]) =>
    topics.slice(0, 2).map((t) => ({ id: `note-${s}-${t}`, type: 'note', subject: s, title: `Notes on ${t}`, c: { topic: t, body: 'What to know.' } })),
  );
  return [...novels, ...notes];
}

// Moves a question's key to another letter, swapping the two options.
function moveKey(q, to) {
  [q.c.o[to], q.c.o[q.c.a]] = [q.c.o[q.c.a], q.c.o[to]];
  q.c.a = to;
}

// A numeric question whose key sits at the given place (0 = smallest).
function numeric(q, place) {
  const values = ['₦1,200', '₦2,400', '₦3,600', '₦4,800'];
  const o = [...values.slice(0, place), ...values.slice(place + 1)];
  o.splice(q.c.a, 0, values[place]);
  q.c.o = o;
}

function dataDir(edit = () => {}) {
  const dir = mkdtempSync(join(tmpdir(), 'content-check-'));
  mkdirSync(join(dir, 'questions'));
  const lib = library();
  const words = JSON.parse(readFileSync(join(realData, 'words.json'), 'utf8'));
  const banks = Object.fromEntries(Object.keys(TOPICS).map((s) => [s, bank(s)]));
  // English carries a passage shared by three questions.
  for (const q of banks.english.slice(0, 3)) q.c.p = 'A short passage.';
  edit(banks, words, lib);
  writeFileSync(join(dir, 'library.json'), JSON.stringify(lib));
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

const word = (w, name) => w.words.find((r) => r.word === name);
const CASES = [
  ['English needs 120', (b) => b.english.pop(), /english\.json: 119 questions, fewer than 120/],
  // CRS has three topics: 80 questions hold eight of each many times over.
  ['other subjects need 80', (b) => b.crs.pop(), /crs\.json: 79 questions, fewer than 80/],
  ['every topic needs eight questions', (b) => {
    let k = 0;
    for (const q of b.crs) if (q.topic === 'epistles' && ++k > 7) q.topic = 'gospels';
  }, /crs\.json: topics with fewer than 8 questions: epistles 7/],
  ['a question without difficulty', (b) => delete b.biology[4].difficulty, /bio-0005: no difficulty/],
  ['a difficulty outside the three', (b) => { b.biology[4].difficulty = 'tough'; }, /bio-0005: difficulty "tough"/],
  // 32 of 88 is 36 %, half of them ties with "second answer", which count.
  ['the key longest too often', (b) => b.economics.slice(0, 32).forEach((q, n) => { q.c.o[q.c.a] = n % 2 ? 'a much longer answer' : 'a tied answer'; }), /economics\.json: the key is the longest option in 32 of 88 questions \(36 %/],
  ['a fact asked both ways round', (b) => {
    Object.assign(b.geography[0].c, { b: 'An ox-bow lake forms in which part of a river?', o: ['lower course of a river, where it meanders', 'upper course of a river', 'mountain peak', 'open sea'], a: 0 });
    Object.assign(b.geography[1].c, { b: 'The feature marked X beside the meandering river is called', o: ['a delta', 'a gorge', 'an ox-bow lake', 'a waterfall'], a: 2 });
  }, /geo-0001 and geo-0002 are near-duplicates/],
  // 29 of 80 keys on A (36 %): nine keys moved there from B, C and D.
  ['one answer letter too often', (b) => b.commerce.filter((q) => q.c.a !== 0).slice(0, 9).forEach((q) => moveKey(q, 0)), /commerce\.json: answer letters outside 15-35 %: A 29 of 80 \(allowed 12 to 28 each\)/],
  // 20 numeric questions, the key never the largest (the band for 20 is 2 to 8).
  ['numeric keys that avoid the largest', (b) => b.accounting.slice(0, 20).forEach((q, n) => numeric(q, [0, 1, 1, 2][n % 4])), /accounting\.json: numeric keys by place in value order: second 10, largest 0 of 20 \(allowed 2 to 8 each\)/],
  ['"an" before the gap', (b) => { b.literature[2].c.b = 'Okonkwo is described as an ____ in the novel.'; }, /lit-0003: stem has "a"\/"an" directly before the gap/],
  ['a stem ending in "a"', (b) => { b.literature[3].c.b = 'A poem of fourteen lines is a'; }, /lit-0004: stem ends with "a"\/"an"/],
  ['one question in two subjects', (b) => { b.commerce[5].c.b = 'What is a cheque?'; b.accounting[6].c.b = 'What is a  CHEQUE'; }, /(com-0006 and acc-0007|acc-0007 and com-0006): the same question in two subjects/],
  ['one sum in two subjects', (b) => {
    Object.assign(b.accounting[0].c, { b: 'Goods costing ₦80,000 are sold at a mark-up of 25%. What is the gross profit margin?', o: ['20%', '25%', '33⅓%', '80%'], a: 0 });
    Object.assign(b.commerce[1].c, { b: 'A trader buys goods for ₦80,000 and sells them for ₦100,000. What is the margin?', o: ['25%', '20%', '80%', '125%'], a: 1 });
  }, /acc-0001 and com-0002: the same sum in two subjects/],
  ['notes of one topic only', (b, w, lib) => { lib.splice(lib.findIndex((i) => i.id === 'note-irs-hadith'), 1); }, /library\.json: irs: notes on 1 topic\(s\), fewer than 2/],
  ['a subject without notes', (b, w, lib) => { for (let i = lib.length - 1; i >= 0; i--) if (lib[i].subject === 'geography') lib.splice(i, 1); }, /library\.json: geography: notes on 0 topic\(s\), fewer than 2/],
  ['a feed that is not a multiple of five', (b, w) => w.words.pop(), /words: \d+ words is not a multiple of 5: the last 4 are never served/],
  ['a synonym that respells the word', (b, w) => w.words[0].synonyms.push(`${w.words[0].word}ness`), /words\[0\] \w+: synonym "\w+ness" is a variant or derived form/],
  ['a pool word that is a drill word\'s synonym', (b, w) => w.pool.push({ w: w.words[0].synonyms[0], pos: w.words[0].pos }), /pool\[\d+\] \w+: is "\w+" or one of its synonyms or antonyms/],
  ['an example that holds the answer', (b, w) => { const r = word(w, 'frugal'); r.examples = [`A ${r.synonyms[0]} and frugal trader saves much.`]; }, /frugal: examples\[0\] contains "\w+", an answer its questions offer/],
  ['a fragment example', (b, w) => { word(w, 'frugal').examples = ['a frugal farmer']; }, /frugal: examples\[0\] is not a whole sentence/],
  ['"a" before the word in its example', (b, w) => { word(w, 'frugal').examples = ['He is a frugal trader who saves much of what he earns.']; }, /frugal: examples\[0\] puts "a"\/"an" before the word/],
  ['a prefix antonym', (b, w) => (word(w, 'prudent').antonyms ??= []).unshift('imprudent'), /prudent: antonym "imprudent" is the word with a negative prefix/],
  ['a meaning of the wrong part of speech', (b, w) => { word(w, 'reluctant').meaning = 'unwillingness to do something contrary to your custom'; }, /reluctant: meaning reads as a noun \("unwillingness \.\.\."\), not as an adjective/],
  // In place 3 of a day the second question is a meaning question first:
  // a word without two synonyms would get it twice.
  ['the same question twice in one drill', (b, w) => { w.words[2].synonyms = w.words[2].synonyms?.slice(0, 1); }, /words\[2\] \w+: gets the same meaning question twice in its drill \(place 3 of the day\)/],
  // rebuke and castigate share their broader term; unlinked, each could be
  // the other's wrong option.
  ['near-synonyms the feed does not link', (b, w) => {
    const r = word(w, 'rebuke');
    Object.assign(w.words[w.words.indexOf(r) === 0 ? 1 : 0], { word: 'castigate', pos: 'verb', meaning: 'censure severely', synonyms: ['chastise', 'chasten'], antonyms: undefined, examples: ['The coach will castigate any player who arrives late.'] });
  }, /words rebuke and castigate|words castigate and rebuke/],
];

for (const [name, edit, expected] of CASES) {
  test(`fails: ${name}`, () => {
    const r = run(edit);
    assert.equal(r.status, 1, r.out);
    assert.match(r.out, expected);
  });
}

test('35 % exactly is allowed', () => {
  // 28 of 80 questions.
  const r = run((b) => {
    b.commerce.slice(0, 28).forEach((q) => { q.c.o[q.c.a] = 'a much longer answer than the others'; });
  });
  assert.equal(r.status, 0, r.out);
});

test('numeric options are read through units, currency and fractions', () => {
  const cases = [['₦12,500', 12500], ['9.8 m/s²', 9.8], ['33⅓%', 100 / 3], ['−3', -3], ['+7', 7], ['1/4', 0.25], ['2 1/2', 2.5], ['2√3 m', 2 * Math.sqrt(3)], ['√10', Math.sqrt(10)], ['3:1', 3], ['1:50,000', 1 / 50000], ['×40', 40], ['x = 6', 6], ['3.0 × 10^8 m/s', 3e8], ['1.5 × 10⁻³ kg', 0.0015], ['400 persons per km²', 400]];
  for (const [text, value] of cases) assert.ok(Math.abs(numericValue(text) - value) < 1e-9, `${text}: ${numericValue(text)}`);
  for (const text of ['log₃ 72', 'x = 3, y = 4', '6 or −6', 'F/2', '(a − 4)²', 'Group 2', '1 and 6', '3x + 5', '12:45 p.m.', 'simile']) assert.equal(numericValue(text), null, text);
});

test('the share band widens for few numeric questions and always lets an even spread pass', () => {
  assert.deepEqual(shareBand(20), { low: 2, high: 8 });
  assert.deepEqual(shareBand(80), { low: 9, high: 31 });
  for (let n = 1; n <= 200; n++) {
    const { low, high } = shareBand(n);
    assert.ok(low <= Math.floor(n / 4) && high >= Math.ceil(n / 4), `n = ${n}`);
    assert.ok(high < n || n < 4, `n = ${n}: one place may not hold everything`);
  }
});

test('articles that rule out options', () => {
  for (const stem of ['He is an ____ man.', 'It is a ___.', 'A ____ is a poem of fourteen lines.', 'A hinge joint is found in a', 'Zacchaeus was an …', 'This is called an:']) assert.ok(articleProblem(stem), stem);
  for (const stem of ['Which of these is a simile?', 'He is ____ honest man.', 'The deficiency is of vitamin A', 'What is Sharia', 'A poem is called a ____ when it has fourteen lines.']) {
    assert.equal(articleProblem(stem), stem.includes('a ____') ? 'has "a"/"an" directly before the gap' : null, stem);
  }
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

test('two sums that share numbers but ask different things are not one sum', () => {
  const q = (id, subject, b, o, a) => ({ id, subject, topic: 't', difficulty: 'easy', c: { b, o, a, e: 'Because.' } });
  const banks = {
    chemistry: [q('chm-0001', 'chemistry', 'A gas occupies 200 cm³ at 2 atm. What volume will it occupy at 1 atm at the same temperature?', ['100 cm³', '400 cm³', '200 cm³', '800 cm³'], 1)],
    physics: [q('phy-0001', 'physics', 'A string vibrates at 200 Hz. If its tension is made four times as large, what is the new frequency?', ['400 Hz', '100 Hz', '50 Hz', '800 Hz'], 0)],
  };
  assert.deepEqual(crossSubjectDuplicates(banks), []);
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
    'words[1] hinder: gets the same meaning question twice in its drill (place 2 of the day)',
    'words: 2 words is not a multiple of 5: the last 2 are never served',
    'pool[0] apathy: is "zeal" or one of its synonyms or antonyms',
    'pool[1] hindering: is a variant or derived form of the drill word "hinder"',
    'pool[3] Courage: listed twice',
  ]);
});

test('word feed rules: prefix antonyms, fragments, part of speech', () => {
  for (const [w, a] of [['prudent', 'imprudent'], ['wary', 'unwary'], ['impartial', 'partial'], ['credible', 'incredible'], ['legal', 'illegal'], ['regular', 'irregular'], ['honest', 'dishonest'], ['violent', 'non-violent']]) assert.equal(isPrefixAntonym(w, a), true, `${w}/${a}`);
  for (const [w, a] of [['abundant', 'scarce'], ['meticulous', 'imprecise'], ['zealous', 'unenthusiastic'], ['hasty', 'unhurried']]) assert.equal(isPrefixAntonym(w, a), false, `${w}/${a}`);
  for (const e of ['a frugal farmer', 'obsolete words', 'As a novice driver', 'he felt a kind of religious zeal', 'Glass is brittle.']) assert.equal(isFragment(e), true, e);
  for (const e of ['The frugal trader spends little and saves much.', '"Do not procrastinate," she said to the class.', 'Is the plan feasible with the money we have?']) assert.equal(isFragment(e), false, e);
  assert.match(meaningPosProblem('unwillingness to do something contrary to your custom', 'adjective'), /noun/);
  assert.match(meaningPosProblem('a feeling of deep regret', 'verb'), /noun/);
  assert.match(meaningPosProblem('to make smaller', 'noun'), /verb/);
  for (const [m, pos] of [['unwilling and hesitant to do something', 'adjective'], ['a feeling of deep regret', 'noun'], ['put at a disadvantage', 'verb'], ['not strict', 'adjective']]) assert.equal(meaningPosProblem(m, pos), null, m);
});
