// Rules for the word drill's feed, shared by the rebuilding tool (which
// enforces them) and the content check (which verifies the result). A quiz
// option that is only a respelling or a derived form of the word gives the
// answer away, and a wrong option that really means the same (or the
// opposite) makes a question with two right answers.

// British and American spellings folded to one form, so that "scrutinise"
// and "scrutinize" or "ardour" and "ardor" compare equal.
function foldSpelling(w) {
  return w
    .replace(/ae|oe/g, 'e')
    .replace(/([^aeiou])our/g, '$1or')
    .replace(/is(e|es|ed|ing|er|ers|ation|ations)$/, 'iz$1')
    .replace(/ys(e|es|ed|ing|is)$/, 'yz$1')
    .replace(/tre(s?)$/, 'ter$1')
    .replace(/ogue$/, 'og')
    .replace(/ll(ed|ing|er|ers|or|ors)$/, 'l$1')
    .replace(/ence$/, 'ense');
}

// Derivational and inflectional endings, longest first. Stripping them in a
// loop takes "maliciousness" and "malice" to the same stem.
const SUFFIXES = [
  'ousness', 'iveness', 'fulness', 'lessness', 'ization', 'ation', 'ition', 'ution', 'ities', 'ously', 'ively', 'fully',
  'ness', 'ment', 'ance', 'ence', 'ancy', 'ency', 'ical', 'able', 'ible', 'less', 'ally', 'ship', 'hood',
  'ity', 'ial', 'ish', 'ous', 'ive', 'ion', 'ize', 'ify', 'ful', 'ing', 'ant', 'ent', 'ate',
  'ly', 'al', 'ic', 'ed', 'er', 'or', 'es', 'y', 'e', 's',
];
const MIN_STEM = 4;

export function stem(word) {
  let w = foldSpelling(word.toLowerCase().replace(/[^a-z]/g, ''));
  for (let changed = true, first = true; changed; first = false) {
    changed = false;
    for (const s of SUFFIXES) {
      // A one-letter ending only at the very end ("opposer" keeps its "s"),
      // and "-al" after a vowel is part of the root (conceal, reveal).
      if (s.length === 1 && !first) continue;
      if (w.endsWith(s) && w.length - s.length >= MIN_STEM && !(s === 'al' && /[aeiou]al$/.test(w))) {
        w = w.slice(0, -s.length);
        changed = true;
        break;
      }
    }
  }
  return w;
}

// True when one single word is a spelling variant or a derived form of the
// other: equal stems ("anomalousness"/"anomaly"), one stem the other plus a
// letter or two ("hindrance"/"hinder", where the "e" of "-er" drops), or a
// long stem behind a prefix ("pellucid"/"lucid", "intimidated"/"timid").
// Stems shorter than four letters must be equal; a longer stem that merely
// starts the other ("deter"/"determine") is not enough.
export function sameFamily(a, b) {
  const x = stem(a);
  const y = stem(b);
  if (x === y) return true;
  const [short, long] = x.length <= y.length ? [x, y] : [y, x];
  if (short.length < 4) return false;
  if (long.startsWith(short) && long.length - short.length <= 2) return true;
  return short.length >= 5 && long.indexOf(short) > 0;
}

const tokens = (text) => text.toLowerCase().split(/[^a-z]+/).filter(Boolean);

// A candidate (a word or a phrase) is a variant of the headword when the
// whole of it, or any word in it, belongs to the headword's family.
export function isVariantOf(candidate, headword) {
  const c = candidate.toLowerCase().trim();
  const h = headword.toLowerCase().trim();
  if (c === h) return true;
  if (sameFamily(c, h)) return true;
  // Short words ("on", "to") say nothing about a phrase's family.
  const long = (text) => tokens(text).filter((t) => t.length >= 4);
  const hs = long(h);
  return long(c).some((t) => hs.some((u) => sameFamily(t, u)));
}

// The words of a definition that are the headword or one of its family.
export function headwordInMeaning(meaning, headword) {
  return tokens(meaning).filter((t) => isVariantOf(t, headword));
}

// The smallest feed the drill can run on: fifteen days of five words, and
// enough extra wrong options to fill a quiz.
export const PER_DAY = 5;
export const MIN_WORDS = 15 * PER_DAY;
export const MIN_POOL = 50;

const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// Whole-word match, so a gap question can blank the word out of its example.
export const containsWord = (sentence, word) =>
  new RegExp(`(^|[^\\p{L}\\p{N}'-])${escapeRe(word)}($|[^\\p{L}\\p{N}'-])`, 'iu').test(sentence);

const lowerList = (list) => (Array.isArray(list) ? list.filter((s) => typeof s === 'string').map((s) => s.toLowerCase()) : []);

// The drill's own test: two records are related when one's headword is among
// the other's headword, synonyms and antonyms, or they share a synonym.
// Related words are never each other's wrong options.
export function related(a, b) {
  const [x, y] = [a.word.toLowerCase(), b.word.toLowerCase()];
  const linked = (r) => [r.word.toLowerCase(), ...lowerList(r.synonyms), ...lowerList(r.antonyms)];
  if (linked(a).includes(y) || linked(b).includes(x)) return true;
  const bs = lowerList(b.synonyms);
  return lowerList(a.synonyms).some((s) => bs.includes(s));
}

// An antonym made by putting a negative prefix on the word (or the word
// made by prefixing its antonym) is a spelling game, not a test of meaning.
const NEGATIVE_PREFIXES = ['un', 'in', 'im', 'il', 'ir', 'dis', 'non'];
export function isPrefixAntonym(word, antonym) {
  const [w, a] = [word.toLowerCase(), antonym.toLowerCase()];
  const prefixed = (base, other) => NEGATIVE_PREFIXES.some((p) => other === p + base || other === `${p}-${base}`);
  return prefixed(w, a) || prefixed(a, w);
}

// A gap question shows the example with the word blanked: a fragment ("a
// _____ farmer") lets several words fit, so each example must be a whole
// sentence: a capital first, a full stop, question or exclamation mark last,
// and at least this many words.
const MIN_EXAMPLE_WORDS = 6;
export function isFragment(example) {
  const text = example.trim();
  const words = text.split(/\s+/).filter((w) => /\p{L}/u.test(w));
  return !/^["'‘“(]?\p{Lu}/u.test(text) || !/[.!?]["'’”)]?$/.test(text) || words.length < MIN_EXAMPLE_WORDS;
}

// "a"/"an" directly before the word: blanked, it tells which options fit.
export const articleBefore = (example, word) =>
  new RegExp(`(^|[^\\p{L}'-])an?\\s+${escapeRe(word)}($|[^\\p{L}\\p{N}'-])`, 'iu').test(example);

// A definition takes the word's own part of speech: "unwillingness to ..."
// cannot define an adjective, nor "to ..." a noun. The test looks at the
// first word only, which is where a wrong-part definition shows.
const NOUN_ENDING = /(ness|ity|ment|tion|sion|ance|ence|ship|hood|ism)$/;
export function meaningPosProblem(meaning, pos) {
  const first = meaning.trim().toLowerCase().split(/[^a-z-]+/).filter(Boolean)[0] ?? '';
  if (pos === 'noun') return first === 'to' ? 'reads as a verb ("to ...")' : null;
  if (['a', 'an', 'the'].includes(first)) return `reads as a noun ("${first} ...")`;
  if (NOUN_ENDING.test(first)) return `reads as a noun ("${first} ...")`;
  if (pos !== 'verb' && first === 'to') return 'reads as a verb ("to ...")';
  return null;
}

// The two questions a day's word gets in the daily drill, by its place in
// the day (from 0): the first a synonym question when it has two synonyms,
// else a meaning question; the second the first kind of the place's order
// that the word can give.
const SECOND_ORDER = [['gap', 'antonym', 'meaning'], ['antonym', 'meaning', 'gap'], ['meaning', 'gap', 'antonym']];
export function drillKinds(r, place) {
  const first = lowerList(r.synonyms).length >= 2 ? 'synonym' : 'meaning';
  const can = {
    gap: lowerList(r.examples).some((e) => containsWord(e, r.word)),
    antonym: lowerList(r.antonyms).length >= 1,
    meaning: true,
  };
  return [first, SECOND_ORDER[place % 3].find((k) => can[k])];
}

const lower = (list) => (Array.isArray(list) ? list.map((s) => String(s).toLowerCase()) : []);

// Every rule over a whole feed ({words, pool}); answers a list of
// {where, msg}. The pool check can only use what the feed itself lists: a
// pool word is wrong when it is a drill word or one of their synonyms or
// antonyms, or a variant or derived form of a drill word.
export function feedProblems(doc) {
  const out = [];
  const fail = (where, msg) => out.push({ where, msg });
  const words = Array.isArray(doc?.words) ? doc.words : [];
  const pool = Array.isArray(doc?.pool) ? doc.pool : [];
  const related = new Map();
  words.forEach((r, n) => {
    if (!r || typeof r.word !== 'string') return;
    const where = `words[${n}] ${r.word}`;
    for (const s of Array.isArray(r.synonyms) ? r.synonyms : []) {
      if (typeof s === 'string' && s.toLowerCase() !== r.word.toLowerCase() && isVariantOf(s, r.word)) fail(where, `synonym "${s}" is a variant or derived form of the word`);
    }
    const syn = Array.isArray(r.synonyms) ? r.synonyms.filter((s) => typeof s === 'string') : [];
    // Only single words: phrases sharing a word ("hang on", "hold on") differ.
    const single = syn.filter((s) => /^[a-z]+$/i.test(s));
    single.forEach((s, i) => {
      const twin = single.slice(0, i).find((t) => sameFamily(s, t));
      if (twin) fail(where, `synonyms "${twin}" and "${s}" are variants of one word`);
    });
    if (typeof r.meaning === 'string') {
      const hits = headwordInMeaning(r.meaning, r.word);
      if (hits.length) fail(where, `meaning contains the word or a derived form ("${hits.join('", "')}")`);
    }
    for (const a of lowerList(r.antonyms)) if (isPrefixAntonym(r.word, a)) fail(where, `antonym "${a}" is the word with a negative prefix`);
    if (typeof r.meaning === 'string' && typeof r.pos === 'string') {
      const why = meaningPosProblem(r.meaning, r.pos);
      if (why) fail(where, `meaning ${why}, not as ${/^[aeiou]/.test(r.pos) ? 'an' : 'a'} ${r.pos}`);
    }
    (Array.isArray(r.examples) ? r.examples : []).forEach((e, k) => {
      if (typeof e !== 'string') return;
      if (isFragment(e)) fail(where, `examples[${k}] is not a whole sentence: "${e}"`);
      if (articleBefore(e, r.word)) fail(where, `examples[${k}] puts "a"/"an" before the word, which rules out gap options by their first sound`);
      const given = [...lowerList(r.synonyms), ...lowerList(r.antonyms)].filter((s) => containsWord(e, s));
      if (given.length) fail(where, `examples[${k}] contains "${given.join('", "')}", an answer its questions offer`);
    });
    const [first, second] = drillKinds(r, n % PER_DAY);
    if (first === second) fail(where, `gets the same ${first} question twice in its drill (place ${(n % PER_DAY) + 1} of the day)`);
    for (const w of [r.word, ...lower(r.synonyms), ...lower(r.antonyms)]) {
      const key = w.toLowerCase();
      if (!related.has(key)) related.set(key, r.word);
    }
  });
  if (words.length % PER_DAY) fail('words', `${words.length} words is not a multiple of ${PER_DAY}: the last ${words.length % PER_DAY} are never served`);
  const seen = new Set();
  pool.forEach((p, n) => {
    if (typeof p?.w !== 'string') return;
    const w = p.w.toLowerCase();
    if (seen.has(w)) return fail(`pool[${n}] ${p.w}`, 'listed twice');
    seen.add(w);
    if (related.has(w)) return fail(`pool[${n}] ${p.w}`, `is "${related.get(w)}" or one of its synonyms or antonyms`);
    const head = words.find((r) => typeof r?.word === 'string' && isVariantOf(w, r.word));
    if (head) fail(`pool[${n}] ${p.w}`, `is a variant or derived form of the drill word "${head.word}"`);
  });
  return out;
}
