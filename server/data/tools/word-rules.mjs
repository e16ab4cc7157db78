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
export const MIN_WORDS = 15 * 5;
export const MIN_POOL = 50;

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
    for (const w of [r.word, ...lower(r.synonyms), ...lower(r.antonyms)]) {
      const key = w.toLowerCase();
      if (!related.has(key)) related.set(key, r.word);
    }
  });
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
