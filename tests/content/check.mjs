#!/usr/bin/env node
// Validates the dev server's sample content: the question bank, the library and
// the word feed. Usage: node check.mjs <server/data dir>. Exits 1 with a list of
// every problem found, so one run shows all that needs fixing.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { containsWord, feedProblems, related, MIN_WORDS, MIN_POOL } from '../../server/data/tools/word-rules.mjs';
import { DEFAULT_WORDNET, openWordNet, wordnetPairs } from '../../server/data/tools/wordnet.mjs';

export { containsWord };

// The topic keys the interface can label; a question or note under any other
// key would show as raw text, so only these are accepted. The core's labels
// table is their one list: the core compiles the same file in.
const LABELS_FILE = fileURLToPath(new URL('../../core/bank/topic_labels.json', import.meta.url));
export const TOPICS = Object.fromEntries(
  Object.entries(JSON.parse(readFileSync(LABELS_FILE, 'utf8'))).map(([subject, labels]) => [subject, Object.keys(labels)]),
);
// A mock takes 60 English and 40 of each other subject; the sample bank holds
// twice that, so that two mocks do not repeat each other.
const MIN_QUESTIONS = { english: 120, default: 80 };
const minQuestions = (subject) => MIN_QUESTIONS[subject] ?? MIN_QUESTIONS.default;
// A weak-area drill takes this many questions of one topic, so every topic
// of a subject's table needs them, except topics whose source the sample
// content does not carry (the set novel).
const MIN_PER_TOPIC = 8;
// Each answer letter, and each place of the key among numeric options sorted
// by value, should hold about a quarter of a subject's keys; outside these
// shares a student who guesses by position beats chance.
const MIN_SHARE_PERCENT = 15;
const MAX_SHARE_PERCENT = 35;
// Notes of at least this many topics for every subject.
const MIN_NOTE_TOPICS = 2;
const UNCARRIED_TOPICS = { english: ['lekki-headmaster'] };
// Above this share, "pick the longest option" beats knowing the subject.
const MAX_LONGEST_KEY_PERCENT = 35;
// Two questions are near-duplicates when both measures reach these values
// (see nearDuplicates).
const DUPLICATE_TEXT = 0.29;
const DUPLICATE_ANSWER = 0.36;
const LEVELS = ['easy', 'medium', 'hard'];
const CONTENT_KEYS = ['b', 'p', 'o', 'a', 'e', 's', 'i'];

const problems = [];
const fail = (where, msg) => problems.push(`${where}: ${msg}`);
const isText = (v) => typeof v === 'string' && v.trim() !== '';
const isTextList = (v) => Array.isArray(v) && v.every(isText);

function readJson(path) {
  if (!existsSync(path)) {
    fail(path, 'missing');
    return undefined;
  }
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch (err) {
    fail(path, `not valid JSON (${err.message})`);
    return undefined;
  }
}

// A small tag-balance parser: enough to catch an unclosed or misnested
// element, a broken attribute or a stray "<" in inline diagram markup.
export function svgProblem(svg) {
  if (!isText(svg)) return 'empty';
  const text = svg.trim();
  if (!/^<svg[\s>]/.test(text)) return 'does not start with <svg';
  const stack = [];
  let pos = 0;
  let roots = 0;
  const tag = /<(\/?)([A-Za-z][\w:.-]*)((?:\s+[\w:.-]+\s*=\s*(?:"[^"<]*"|'[^'<]*'))*)\s*(\/?)>/y;
  while (pos < text.length) {
    const lt = text.indexOf('<', pos);
    if (lt < 0) break;
    if (/&(?!(?:amp|lt|gt|quot|apos|#\d+|#x[0-9a-fA-F]+);)/.test(text.slice(pos, lt))) return 'bare "&" in text';
    if (text.startsWith('<!--', lt)) {
      const end = text.indexOf('-->', lt + 4);
      if (end < 0) return 'unclosed comment';
      pos = end + 3;
      continue;
    }
    tag.lastIndex = lt;
    const m = tag.exec(text);
    if (!m) return `malformed tag at offset ${lt}`;
    const [, closing, name, , selfClosing] = m;
    if (closing) {
      if (selfClosing) return `malformed closing tag </${name}>`;
      const open = stack.pop();
      if (open !== name) return `</${name}> closes <${open ?? 'nothing'}>`;
    } else {
      if (stack.length === 0) roots += 1;
      if (!selfClosing) stack.push(name);
    }
    if (stack.length === 0 && roots === 1 && !closing && !selfClosing && name !== 'svg') return 'root is not svg';
    pos = tag.lastIndex;
  }
  if (stack.length) return `unclosed <${stack.at(-1)}>`;
  if (roots !== 1) return 'more than one root element';
  if (text.slice(pos).trim() !== '') return 'text after the root element';
  return null;
}

function checkQuestion(q, where, subject, ids, passages) {
  if (!q || typeof q !== 'object' || Array.isArray(q)) return fail(where, 'not an object');
  if (!isText(q.id) || !/^[a-z]+-\d{4}$/.test(q.id)) fail(where, `id ${JSON.stringify(q.id)} is not like "eng-0001"`);
  else if (ids.has(q.id)) fail(where, `id ${q.id} used twice (also ${ids.get(q.id)})`);
  else ids.set(q.id, where);
  if (q.subject !== subject) fail(where, `subject ${JSON.stringify(q.subject)} in the file of ${subject}`);
  if (!TOPICS[subject]?.includes(q.topic)) fail(where, `unknown topic ${JSON.stringify(q.topic)} for ${subject}`);
  if (q.year !== undefined && !(Number.isInteger(q.year) && q.year >= 1978 && q.year <= 2030)) fail(where, `year ${q.year} out of range`);
  if (!LEVELS.includes(q.difficulty)) fail(where, q.difficulty === undefined ? 'no difficulty' : `difficulty ${JSON.stringify(q.difficulty)}`);
  const c = q.c;
  if (!c || typeof c !== 'object' || Array.isArray(c)) return fail(where, 'content c is not an object');
  for (const k of Object.keys(c)) if (!CONTENT_KEYS.includes(k)) fail(where, `unknown content key ${k}`);
  if (!isText(c.b)) fail(where, 'question text b is empty');
  if (c.p !== undefined) {
    if (!isText(c.p)) fail(where, 'passage p is empty');
    else passages.set(c.p, (passages.get(c.p) ?? 0) + 1);
  }
  if (!isTextList(c.o) || c.o.length !== 4) fail(where, 'options o must be four non-empty texts');
  else if (new Set(c.o.map((o) => o.trim().toLowerCase())).size !== 4) fail(where, 'options o are not distinct');
  if (!Number.isInteger(c.a) || c.a < 0 || c.a > 3) fail(where, `answer index a ${JSON.stringify(c.a)} out of range`);
  if (!isText(c.e)) fail(where, 'explanation e is empty');
  if (c.s !== undefined) {
    const p = svgProblem(c.s);
    if (p) fail(where, `diagram s is not well-formed SVG: ${p}`);
  }
  if (c.i !== undefined && !(isText(c.i) && /^(https?:\/\/|\/)[^\s"'<>]+$/.test(c.i))) fail(where, `image address i ${JSON.stringify(c.i)}`);
}

const validOptions = (q) => isTextList(q?.c?.o) && q.c.o.length === 4 && Number.isInteger(q.c.a) && q.c.a >= 0 && q.c.a <= 3;

// The key counts as the longest option when its trimmed text is at least as
// long as every other option's (a tie counts: a student guessing "longest"
// would still land on it).
export function keyIsLongest(q) {
  const len = q.c.o.map((o) => o.trim().length);
  return len.every((l) => l <= len[q.c.a]);
}

const STOP = new Set(
  ('a an the of in on at to for by with and or is are was were be been being it its this that these those which what ' +
    'who whom whose how why when where from as into than then there their his her he she they them we you your our ' +
    'not no can may must will would should could has have had do does did following best option options').split(' '),
);
const contentWords = (text) =>
  text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter((w) => w && !STOP.has(w)).map((w) => (w.length > 3 ? w.replace(/(ing|ed|es|s)$/, '') : w));
const numbers = (text) => (text.match(/\d+(?:[.,]\d+)*/g) ?? []).map((n) => n.replace(/,/g, '')).sort().join(' ');

// Near-duplicate questions of one subject, as pairs of ids. A question is
// its stem with its right answer (the fact it tests; a shared passage is left
// out, so different asks about one passage stay apart). Two questions are
// near-duplicates when
// - they carry the same numbers (a sum with other numbers is another sum),
// - their words, weighted by rarity within the subject (idf, so "which of
//   these is" weighs little and "ox-bow" much), have a cosine similarity of
//   at least DUPLICATE_TEXT, counting only shared words that occur in one of
//   the two stems (two questions whose answers are both "Five" ask different
//   things), and
// - each one's answer is found in the other (at least DUPLICATE_ANSWER of the
//   answer's weight), so one stem asked with a different answer ("gaseous
//   exchange in fish / in humans") is not a duplicate, while a fact asked
//   both ways round ("an ox-bow lake forms in ..." / "the feature beside the
//   meander is ...") is.
// The thresholds sit between the paraphrased pairs the review found and the
// closest pairs of different questions in the sample bank.
export function nearDuplicates(list) {
  const qs = list.filter((q) => isText(q?.c?.b) && validOptions(q) && isText(q.c.o[q.c.a]));
  const stem = qs.map((q) => new Set(contentWords(q.c.b)));
  const stemKey = qs.map((q) => new Set(contentWords(`${q.c.b} ${q.c.o[q.c.a]}`)));
  const key = qs.map((q) => new Set(contentWords(q.c.o[q.c.a])));
  const nums = qs.map((q) => numbers(`${q.c.b} ${q.c.o[q.c.a]}`));
  const df = new Map();
  for (const q of qs) for (const w of new Set(contentWords(`${q.c.b} ${q.c.o.join(' ')}`))) df.set(w, (df.get(w) ?? 0) + 1);
  const idf = (w) => Math.log((qs.length + 1) / (df.get(w) ?? 1));
  const weight = (set) => [...set].reduce((n, w) => n + idf(w) ** 2, 0);
  const norms = stemKey.map((s) => Math.sqrt(weight(s)));
  const shared = (a, b) => [...a].filter((w) => b.has(w));
  const found = (k, other) => {
    const total = [...k].reduce((n, w) => n + idf(w), 0);
    return total ? shared(k, other).reduce((n, w) => n + idf(w), 0) / total : 0;
  };
  const pairs = [];
  for (let i = 0; i < qs.length; i++) {
    for (let j = i + 1; j < qs.length; j++) {
      if (nums[i] !== nums[j] || !norms[i] || !norms[j]) continue;
      const fromStems = shared(stemKey[i], stemKey[j]).filter((w) => stem[i].has(w) || stem[j].has(w));
      const text = fromStems.reduce((n, w) => n + idf(w) ** 2, 0) / (norms[i] * norms[j]);
      if (text < DUPLICATE_TEXT) continue;
      const answer = Math.min(found(key[i], stemKey[j]), found(key[j], stemKey[i]));
      if (answer >= DUPLICATE_ANSWER) pairs.push({ a: qs[i].id, b: qs[j].id, text, answer });
    }
  }
  return pairs;
}

// The value of an option that is a number once its currency, units,
// thousands commas and percent sign are stripped ("₦12,500", "9.8 m/s²",
// "33⅓%", "−3", "+7", "1/4", "2 1/2", "2√3 m", "3:1", "×40", "x = 6",
// "3.0 × 10^8 m/s"); null for any other text.
const VULGAR = { '¼': 1 / 4, '½': 1 / 2, '¾': 3 / 4, '⅓': 1 / 3, '⅔': 2 / 3, '⅕': 1 / 5, '⅛': 1 / 8 };
const SUPERSCRIPT = { '⁰': '0', '¹': '1', '²': '2', '³': '3', '⁴': '4', '⁵': '5', '⁶': '6', '⁷': '7', '⁸': '8', '⁹': '9', '⁻': '-' };
const NUMBER = new RegExp(
  String.raw`^([+-]?)(\d+(?:\.\d+)?)?(?:\s*([¼½¾⅓⅔⅕⅛])|\s+(\d+)\/(\d+)|\/(\d+)|:(\d+(?:\.\d+)?)|√(\d+(?:\.\d+)?))?` +
    String.raw`(?:\s*[×x]\s*10(?:\^(-?\d+)|([⁻⁰¹²³⁴⁵⁶⁷⁸⁹]+)))?\s*(.*)$`,
  'u',
);
export function numericValue(option) {
  const t = option
    .trim()
    .replace(/[−–]/g, '-')
    .replace(/^[a-z]\s*=\s*/i, '')
    .replace(/^(₦|N(?=\d)|\$|£|×)\s*/, '')
    .replace(/(\d),(?=\d{3}\b)/g, '$1');
  const m = NUMBER.exec(t);
  if (!m || (m[2] === undefined && m[8] === undefined)) return null;
  const [, sign, whole, vulgar, num, den, over, ratio, root, exp, supExp, rest] = m;
  // What follows may be a unit ("kg", "m/s²", "°C", "%", "persons per km²"),
  // never another number or a further term.
  if (/[\d√]/.test(rest.replace(/[²³]/g, '')) || /^[+\-(]/.test(rest) || rest.length > 24) return null;
  // A ratio stands alone ("3:1"); "12:45 p.m." is a time.
  if (ratio && rest) return null;
  let v = whole === undefined ? 1 : Number(whole);
  if (vulgar) v += VULGAR[vulgar];
  if (num) v += Number(num) / Number(den);
  if (over) v /= Number(over);
  if (ratio) v /= Number(ratio);
  if (root) v *= Math.sqrt(Number(root));
  const e = exp ?? (supExp ? [...supExp].map((c) => SUPERSCRIPT[c]).join('') : undefined);
  if (e !== undefined) v *= 10 ** Number(e);
  if (sign === '-') v = -v;
  return Number.isFinite(v) ? v : null;
}

// The place (0 = smallest) of the key among the options sorted by value, for
// a question whose four options are distinct numbers; null otherwise.
export function numericKeyPlace(q) {
  if (!validOptions(q)) return null;
  const values = q.c.o.map(numericValue);
  if (values.some((v) => v === null) || new Set(values).size !== 4) return null;
  return values.filter((v) => v < values[q.c.a]).length;
}

// How many of n keys one place (a letter, or a place in value order) may
// hold: MIN_SHARE_PERCENT..MAX_SHARE_PERCENT of n, widened by one binomial
// standard deviation of that count when the keys are placed at random
// (sqrt(n p (1 - p)) with p = 1/4). The margin matters for a subject with few
// numeric questions (22 questions: 2 to 9 may hold one place) and fades as n
// grows (80: 9 to 31). An even spread always passes: the band never shuts
// out floor(n/4) or ceil(n/4).
export function shareBand(n) {
  const sd = Math.sqrt(n * 0.25 * 0.75);
  const low = Math.min(Math.floor(n / 4), Math.ceil((n * MIN_SHARE_PERCENT) / 100 - sd));
  const high = Math.max(Math.ceil(n / 4), Math.floor((n * MAX_SHARE_PERCENT) / 100 + sd));
  return { low: Math.max(0, low), high };
}

// The four counts of a spread that fall outside its band, as text.
function spreadProblem(counts, names, band) {
  const n = counts.reduce((a, b) => a + b, 0);
  const off = counts.map((k, i) => (k < band.low || k > band.high ? `${names[i]} ${k}` : null)).filter(Boolean);
  return off.length ? `${off.join(', ')} of ${n} (allowed ${band.low} to ${band.high} each)` : null;
}

// An article before the gap, or ending the stem, tells which options fit by
// their first sound ("an ____" rules out every option starting with a
// consonant).
export function articleProblem(stem) {
  // Lower case, or capital at the start of a sentence; a capital "A" at the
  // end is a name ("vitamin A").
  if (/(^|[^\p{L}'-])(a|an|A|An)\s*\(?_{2,}/u.test(stem)) return 'has "a"/"an" directly before the gap';
  if (/(^|[^\p{L}'-])(a|an|An)\s*[:…]*\s*$/u.test(stem.replace(/\.{3}$/, ''))) return 'ends with "a"/"an"';
  return null;
}

// Questions of two subjects that ask the same thing: the same stem (case,
// spacing and punctuation aside), the same sum (both numeric, the same key
// value, at least three of the four option values shared, a number of the
// stems in common and two words of what they are about: "₦80,000 at a mark-up
// of 25 %" and "bought for ₦80,000, sold for ₦100,000" both ask the margin of
// one trade's goods, while a gas at 200 cm³ and a string at 200 Hz that both
// come to 400 ask different things), or a near-duplicate.
const SUM_FILLER = new Set(['what', 'which', 'find', 'will', 'with', 'that', 'this', 'from', 'their', 'them', 'they', 'have', 'after', 'same', 'when', 'there', 'given', 'each', 'into', 'then']);
const sumWords = (stem) => new Set((stem.toLowerCase().match(/\p{L}{4,}/gu) ?? []).filter((w) => !SUM_FILLER.has(w)));
const normalStem = (q) => `${q.c.p ?? ''} ${q.c.b}`.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
export function crossSubjectDuplicates(banks) {
  const all = Object.values(banks).flat().filter((q) => validOptions(q) && isText(q?.c?.b));
  const pairs = [];
  const byStem = new Map();
  for (const q of all) {
    const k = normalStem(q);
    const first = byStem.get(k);
    if (first && first.subject !== q.subject) pairs.push({ a: first.id, b: q.id, why: 'the same question' });
    else if (!first) byStem.set(k, q);
  }
  const numeric = all
    .map((q) => ({ q, values: numericKeyPlace(q) === null ? null : q.c.o.map(numericValue), given: new Set(numbers(q.c.b).split(' ').filter(Boolean)), words: sumWords(q.c.b) }))
    .filter((x) => x.values);
  for (let i = 0; i < numeric.length; i++) {
    for (let j = i + 1; j < numeric.length; j++) {
      const [x, y] = [numeric[i], numeric[j]];
      if (x.q.subject === y.q.subject || x.values[x.q.c.a] !== y.values[y.q.c.a]) continue;
      if (x.values.filter((v) => y.values.includes(v)).length < 3 || ![...x.given].some((n) => y.given.has(n))) continue;
      if ([...x.words].filter((w) => y.words.has(w)).length < 2) continue;
      pairs.push({ a: x.q.id, b: y.q.id, why: 'the same sum' });
    }
  }
  // A fact asked in two subjects, paraphrased (the measure of nearDuplicates
  // over the whole bank).
  const subjectOf = new Map(all.map((q) => [q.id, q.subject]));
  for (const d of nearDuplicates(all)) if (subjectOf.get(d.a) !== subjectOf.get(d.b)) pairs.push({ a: d.a, b: d.b, why: 'a near-duplicate' });
  return pairs;
}

function checkBank(dir) {
  const ids = new Map();
  const counts = {};
  const banks = {};
  for (const subject of Object.keys(TOPICS)) {
    const path = join(dir, 'questions', `${subject}.json`);
    const list = readJson(path);
    if (list === undefined) continue;
    if (!Array.isArray(list)) {
      fail(path, 'not a JSON array');
      continue;
    }
    const passages = new Map();
    list.forEach((q, n) => checkQuestion(q, `${subject}[${n}]${q?.id ? ` ${q.id}` : ''}`, subject, ids, passages));
    banks[subject] = list;
    const topics = new Set(list.map((q) => q?.topic));
    if (list.length < minQuestions(subject)) fail(path, `${list.length} questions, fewer than ${minQuestions(subject)}`);
    const perTopic = new Map();
    for (const q of list) perTopic.set(q?.topic, (perTopic.get(q?.topic) ?? 0) + 1);
    const thin = TOPICS[subject]
      .filter((t) => !UNCARRIED_TOPICS[subject]?.includes(t) && (perTopic.get(t) ?? 0) < MIN_PER_TOPIC)
      .map((t) => `${t} ${perTopic.get(t) ?? 0}`);
    if (thin.length) fail(path, `topics with fewer than ${MIN_PER_TOPIC} questions: ${thin.join(', ')}`);
    list.forEach((q, n) => {
      const why = isText(q?.c?.b) ? articleProblem(q.c.b) : null;
      if (why) fail(`${subject}[${n}] ${q.id}`, `stem ${why}, which rules out options by grammar`);
    });
    if (subject === 'english' && ![...passages.values()].some((n) => n >= 3)) fail(path, 'no comprehension passage shared by three or more questions');
    const scored = list.filter(validOptions);
    const longest = scored.filter(keyIsLongest).length;
    const rate = scored.length ? longest / scored.length : 0;
    // In whole numbers, so that exactly 35 % passes.
    if (longest * 100 > MAX_LONGEST_KEY_PERCENT * scored.length) {
      fail(path, `the key is the longest option in ${longest} of ${scored.length} questions (${Math.round(rate * 100)} %, more than ${MAX_LONGEST_KEY_PERCENT} %)`);
    }
    for (const d of nearDuplicates(list)) fail(path, `${d.a} and ${d.b} are near-duplicates (text ${d.text.toFixed(2)}, answer ${d.answer.toFixed(2)})`);
    const letters = [0, 0, 0, 0];
    for (const q of scored) letters[q.c.a] += 1;
    const letterBand = {
      low: Math.ceil((scored.length * MIN_SHARE_PERCENT) / 100),
      high: Math.floor((scored.length * MAX_SHARE_PERCENT) / 100),
    };
    const letterOff = spreadProblem(letters, ['A', 'B', 'C', 'D'], letterBand);
    if (letterOff) fail(path, `answer letters outside ${MIN_SHARE_PERCENT}-${MAX_SHARE_PERCENT} %: ${letterOff}`);
    const places = [0, 0, 0, 0];
    for (const q of scored) {
      const p = numericKeyPlace(q);
      if (p !== null) places[p] += 1;
    }
    const numeric = places.reduce((a, b) => a + b, 0);
    const placeOff = numeric ? spreadProblem(places, ['smallest', 'second', 'third', 'largest'], shareBand(numeric)) : null;
    if (placeOff) fail(path, `numeric keys by place in value order: ${placeOff}`);
    counts[subject] = { questions: list.length, topics: topics.size, longest: Math.round(rate * 100), perTopic, letters, places };
  }
  for (const d of crossSubjectDuplicates(banks)) fail(`${d.a} and ${d.b}`, `${d.why} in two subjects`);
  return counts;
}

const NOVEL_LISTS = {
  examTips: (v, w) => isTextList(v) || fail(w, 'examTips must be a list of texts'),
  themes: (v, w) => v.forEach((t, n) => (isText(t?.title) && isText(t?.body)) || fail(w, `themes[${n}] needs title and body`)),
  characters: (v, w) => v.forEach((t, n) => (isText(t?.name) && isText(t?.role) && isText(t?.description)) || fail(w, `characters[${n}] needs name, role and description`)),
  chapters: (v, w) => v.forEach((t, n) => ((Number.isInteger(t?.number) || isText(t?.number)) && isText(t?.title) && isText(t?.summary)) || fail(w, `chapters[${n}] needs number, title and summary`)),
  literaryDevices: (v, w) => v.forEach((t, n) => (isText(t?.device) && isText(t?.example)) || fail(w, `literaryDevices[${n}] needs device and example`)),
};

function checkLibrary(dir) {
  const path = join(dir, 'library.json');
  const list = readJson(path);
  if (list === undefined) return {};
  if (!Array.isArray(list)) return fail(path, 'not a JSON array'), {};
  const ids = new Set();
  const notes = {};
  const noteTopics = {};
  let novels = 0;
  list.forEach((item, n) => {
    const w = `library[${n}]${item?.id ? ` ${item.id}` : ''}`;
    if (!item || typeof item !== 'object') return fail(w, 'not an object');
    if (!isText(item.id)) fail(w, 'id missing');
    else if (ids.has(item.id)) fail(w, `id ${item.id} used twice`);
    else ids.add(item.id);
    if (!isText(item.title)) fail(w, 'title missing');
    if (item.type !== 'note' && item.type !== 'novel') fail(w, `type ${JSON.stringify(item.type)} is not note or novel`);
    if (item.subject !== undefined && !TOPICS[item.subject]) fail(w, `unknown subject ${JSON.stringify(item.subject)}`);
    const c = item.c;
    if (!c || typeof c !== 'object' || Array.isArray(c)) return fail(w, 'content c is not an object');
    if (item.type === 'novel') {
      novels += 1;
      for (const f of ['title', 'author', 'genre', 'year', 'synopsis']) if (!isText(c[f])) fail(w, `novel field ${f} missing`);
      for (const [f, check] of Object.entries(NOVEL_LISTS)) {
        if (!Array.isArray(c[f]) || c[f].length === 0) fail(w, `novel field ${f} must be a non-empty list`);
        else check(c[f], w);
      }
    } else if (item.type === 'note') {
      if (!TOPICS[item.subject]) fail(w, 'a note needs a known subject');
      if (!isText(c.body)) fail(w, 'note body missing');
      if (c.keyPoints !== undefined && !isTextList(c.keyPoints)) fail(w, 'keyPoints must be a list of texts');
      if (c.examTip !== undefined && !isText(c.examTip)) fail(w, 'examTip is empty');
      if (c.title !== undefined && !isText(c.title)) fail(w, 'title is empty');
      if (c.topic === undefined) fail(w, 'note is not tied to a topic');
      else if (!TOPICS[item.subject]?.includes(c.topic)) fail(w, `unknown topic ${JSON.stringify(c.topic)} for ${item.subject}`);
      notes[item.subject] = (notes[item.subject] ?? 0) + 1;
      if (TOPICS[item.subject]?.includes(c.topic)) (noteTopics[item.subject] ??= new Set()).add(c.topic);
    }
  });
  if (novels === 0) fail(path, 'no set-novel guide');
  for (const s of Object.keys(TOPICS)) {
    const n = noteTopics[s]?.size ?? 0;
    if (n < MIN_NOTE_TOPICS) fail(path, `${s}: notes on ${n} topic(s), fewer than ${MIN_NOTE_TOPICS}`);
  }
  return { notes, novels };
}


function checkWords(dir, wordnetDir) {
  const path = join(dir, 'words.json');
  const doc = readJson(path);
  if (doc === undefined) return {};
  if (!doc || !Array.isArray(doc.words) || !Array.isArray(doc.pool)) return fail(path, 'needs "words" and "pool" lists'), {};
  const ids = new Set();
  const heads = new Set();
  doc.words.forEach((r, n) => {
    const w = `words[${n}]${r?.word ? ` ${r.word}` : ''}`;
    if (!r || typeof r !== 'object') return fail(w, 'not an object');
    if (!isText(r.id)) fail(w, 'id missing');
    else if (ids.has(r.id)) fail(w, `id ${r.id} used twice`);
    else ids.add(r.id);
    if (!isText(r.word)) return fail(w, 'word missing');
    if (heads.has(r.word.toLowerCase())) fail(w, 'headword used twice');
    heads.add(r.word.toLowerCase());
    if (!isText(r.pos)) fail(w, 'pos missing');
    if (!isText(r.meaning)) fail(w, 'meaning missing');
    for (const f of ['synonyms', 'antonyms', 'examples']) {
      if (r[f] !== undefined && !isTextList(r[f])) fail(w, `${f} must be a list of texts`);
    }
    for (const f of ['synonyms', 'antonyms']) {
      if (isTextList(r[f]) && r[f].some((s) => s.toLowerCase() === r.word.toLowerCase())) fail(w, `${f} list the word itself`);
    }
    if (isTextList(r.examples)) r.examples.forEach((e, k) => containsWord(e, r.word) || fail(w, `examples[${k}] does not contain "${r.word}"`));
    if (r.level !== undefined && !LEVELS.includes(r.level)) fail(w, `level ${JSON.stringify(r.level)}`);
    for (const f of ['say', 'note']) if (r[f] !== undefined && !isText(r[f])) fail(w, `${f} is empty`);
  });
  doc.pool.forEach((p, n) => (isText(p?.w) && isText(p?.pos)) || fail(`pool[${n}]`, 'needs w and pos'));
  for (const p of feedProblems(doc)) fail(p.where, p.msg);
  const wordnet = openWordNet(wordnetDir);
  if (!wordnet) fail(path, `cannot check near-synonyms: no WordNet database in ${wordnetDir} (install wordnet-base)`);
  else {
    for (const { a, b, kind } of wordnetPairs(wordnet, doc.words)) {
      if (!related(a, b)) fail(`words ${a.word} and ${b.word}`, `WordNet puts them ${kind === 'near' ? 'close in meaning' : 'opposite'}, but neither lists the other, so each can be the other's wrong option`);
    }
  }
  if (doc.words.length < MIN_WORDS) fail(path, `${doc.words.length} words, fewer than ${MIN_WORDS} (15 days of 5)`);
  if (doc.pool.length < MIN_POOL) fail(path, `pool of ${doc.pool.length}, fewer than ${MIN_POOL}`);
  return { words: doc.words.length, pool: doc.pool.length };
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node check.mjs <server/data directory> [WordNet directory]');
    process.exit(2);
  }
  const bank = checkBank(dir);
  const library = checkLibrary(dir);
  const words = checkWords(dir, process.argv[3] ?? DEFAULT_WORDNET);
  // The figures of every subject, pass or fail, so a short subject is plain.
  for (const [s, b] of Object.entries(bank)) {
    const topics = TOPICS[s].filter((t) => !UNCARRIED_TOPICS[s]?.includes(t)).map((t) => `${t} ${b.perTopic.get(t) ?? 0}`);
    const numeric = b.places.reduce((x, y) => x + y, 0);
    console.log(
      `${s}: ${b.questions} questions (need ${minQuestions(s)}); per topic (need ${MIN_PER_TOPIC}): ${topics.join(', ')}; ` +
        `keys A/B/C/D ${b.letters.join('/')}; numeric ${numeric}, key smallest..largest ${b.places.join('/')}; longest key ${b.longest} %; ` +
        `notes ${library.notes?.[s] ?? 0}`,
    );
  }
  console.log(`words ${words.words}, pool ${words.pool}`);
  if (problems.length) {
    console.error(`${problems.length} problem(s) in the sample content:`);
    for (const p of problems) console.error(`  - ${p}`);
    process.exit(1);
  }
  const total = Object.values(bank).reduce((s, b) => s + b.questions, 0);
  console.log(`content ok: ${total} questions; library: ${library.novels} novel, notes ${JSON.stringify(library.notes)}`);
}
