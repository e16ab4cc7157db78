#!/usr/bin/env node
// Builds ../words.json (the word drill's sample feed) from word-list.txt and the
// WordNet database of the Debian package wordnet-base. Meanings, synonyms,
// antonyms come from WordNet; the example is the list's own, a whole sentence
// written so that only the word fits its gap (WordNet's examples are mostly
// fragments such as "a frugal lunch", whose gap many words fill).
// The rules of word-rules.mjs are enforced here: a synonym that is a variant
// or derived form of the word is left out; a sense whose definition contains
// the word (or that the rules leave without any synonym) gives way to the
// next sense the list names, or the word is dropped; a pool word that
// WordNet links to any drill word, either way, or that the list marks as
// close to one, is left out. An antonym that is the word with a negative
// prefix is left out; a definition of the wrong part of speech gives way to
// the list's own. Two drill words that WordNet puts close together or
// opposite are linked (one lists the other as a synonym or antonym), so
// neither is offered as the other's wrong option; and the words of each day
// are ordered so that no word gets the same question twice. The build fails
// when the result breaks a rule or is smaller than the drill needs.
// Usage: node words-from-wordnet.mjs [wordnet dir] [output file]
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_WORDNET, openWordNet, wordnetPairs } from './wordnet.mjs';
import { containsWord, drillKinds, feedProblems, headwordInMeaning, isFragment, isPrefixAntonym, isVariantOf, meaningPosProblem, related, sameFamily, MIN_WORDS, MIN_POOL, PER_DAY } from './word-rules.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wnDir = process.argv[2] ?? DEFAULT_WORDNET;
const outFile = process.argv[3] ?? join(here, '..', 'words.json');

const SYNONYM_CAP = 5;
const ANTONYM_CAP = 3;

const wordnet = openWordNet(wnDir);
if (!wordnet) throw new Error(`no WordNet database in ${wnDir} (install wordnet-base)`);
const { synset, neighbours } = wordnet;
function splitGloss(gloss) {
  const examples = [...gloss.matchAll(/"([^"]+)"/g)].map((m) => m[1].trim());
  // The definition is what comes before the first example; what follows the
  // examples is their attributions.
  const meaning = gloss.split('"')[0].replace(/[;\s]+$/, '');
  return { meaning, examples };
}


function pushUnique(list, word, exclude) {
  const w = word.trim();
  if (!w || exclude.has(w.toLowerCase()) || list.some((x) => x.toLowerCase() === w.toLowerCase())) return;
  list.push(w);
}

function antonymsOf(s, pos, word, wordNo, exclude) {
  const out = [];
  const take = (ss, no) => {
    for (const p of ss.ptrs) {
      if (p.sym !== '!' || (no && p.src !== no)) continue;
      const target = synset(p.pos, p.offset);
      const antonym = target.words[p.dst - 1] ?? target.words[0];
      if (!isPrefixAntonym(word, antonym)) pushUnique(out, antonym, exclude);
    }
  };
  take(s, wordNo);
  if (!out.length) take(s, 0);
  // A satellite adjective has no antonym of its own: its head's antonym is its opposite.
  if (!out.length && s.type === 's') {
    const headPtr = s.ptrs.find((p) => p.sym === '&');
    if (headPtr) take(synset(pos, headPtr.offset), 0);
  }
  return out.slice(0, ANTONYM_CAP);
}

// Candidates that only respell or derive from the word give the answer away;
// of two candidates in one family the first is kept, except that a British
// "-our" spelling replaces an American "-or" one ("ardour", not "ardor"):
// students are taught British spelling.
function fitSynonyms(list, word) {
  const out = [];
  for (const w of list) {
    if (isVariantOf(w, word)) continue;
    const single = /^[a-z]+$/i.test(w);
    const twin = single ? out.findIndex((o) => /^[a-z]+$/i.test(o) && sameFamily(o, w)) : -1;
    if (twin < 0) out.push(w);
    else if (w.replace(/our/g, 'or') === out[twin] && w !== out[twin]) out[twin] = w;
  }
  return out;
}

function synonymsOf(s, pos, word, exclude) {
  // Single words first: they make better quiz options than phrases.
  const byWords = (list) => list.sort((a, b) => Number(a.includes(' ')) - Number(b.includes(' ')));
  const members = [];
  for (const w of s.words) pushUnique(members, w, exclude);
  let raw = members.length;
  const out = fitSynonyms(byWords(members), word);
  // Similar adjectives only fill a synset that is too small to quiz on.
  if (pos === 'adjective' && out.length < 3) {
    const similar = [];
    for (const p of s.ptrs) if (p.sym === '&') pushUnique(similar, synset(pos, p.offset).words[0], new Set([...exclude, ...members.map((w) => w.toLowerCase())]));
    raw += similar.length;
    out.push(...fitSynonyms(byWords(similar), word).filter((w) => !out.some((o) => sameFamily(o, w))));
  }
  // raw: how many candidates there were before the rules, so that a sense
  // the rules empty can be told from one that never had synonyms.
  return { synonyms: out.slice(0, SYNONYM_CAP), raw };
}

function lookup(word, pos, sense) {
  const offsets = wordnet.offsets(word, pos);
  if (!offsets.length) throw new Error(`WordNet has no ${pos} "${word}"`);
  const offset = offsets[sense - 1];
  if (!offset) throw new Error(`WordNet has no sense ${sense} of ${pos} "${word}"`);
  return synset(pos, offset);
}

// The record of one sense, or the reason the rules refuse it.
function recordOf(word, pos, sense, ownExample, exclude, ownMeaning) {
  const s = lookup(word, pos, sense);
  const wordNo = s.words.findIndex((w) => w.toLowerCase() === word.toLowerCase()) + 1;
  const meaning = ownMeaning || splitGloss(s.gloss).meaning;
  const inMeaning = headwordInMeaning(meaning, word);
  if (inMeaning.length) return { why: `sense ${sense}'s definition contains "${inMeaning.join('", "')}"` };
  const wrongPos = meaningPosProblem(meaning, pos);
  if (wrongPos) return { why: `sense ${sense}'s definition ${wrongPos}` };
  const { synonyms, raw } = synonymsOf(s, pos, word, exclude);
  if (raw && !synonyms.length) return { why: `sense ${sense} has no synonym that is not a form of the word` };
  if (!containsWord(ownExample ?? '', word)) throw new Error(`the list's example for ${word} lacks the word`);
  if (isFragment(ownExample)) throw new Error(`the list's example for ${word} is not a whole sentence`);
  const record = { word, pos, meaning };
  const antonyms = antonymsOf(s, pos, word, wordNo, exclude);
  if (synonyms.length) record.synonyms = synonyms;
  if (antonyms.length) record.antonyms = antonyms;
  record.examples = [ownExample];
  return { record };
}

const lines = readFileSync(join(here, 'word-list.txt'), 'utf8').split('\n').map((l) => l.trim());
const words = [];
const candidates = [];
// Words the list marks as close in meaning to a drill word where WordNet
// draws no link (condone, tolerate): kept out of the pool all the same.
const closeByHand = new Map();
let inPool = false;
for (const line of lines) {
  if (!line || line.startsWith('#')) continue;
  if (line === 'POOL') {
    inPool = true;
    continue;
  }
  if (inPool) {
    const [w, pos] = line.split(/\s+/);
    if (!wordnet.has(w, pos)) throw new Error(`pool word ${w} is not a ${pos} in WordNet`);
    candidates.push({ w, pos });
    continue;
  }
  const [word, pos, senses, level, ownExample, leaveOut = '', close = '', ownMeaning = ''] = line.split('|').map((x) => x.trim());
  for (const w of close.split(/\s+/).filter(Boolean)) closeByHand.set(w.toLowerCase(), word);
  const exclude = new Set([word, ...leaveOut.split(/\s+/).filter(Boolean)].map((w) => w.toLowerCase()));
  const refused = [];
  let record;
  for (const sense of senses.split(',').map(Number)) {
    const got = recordOf(word, pos, sense, ownExample, exclude, ownMeaning);
    if (got.record) {
      record = got.record;
      break;
    }
    refused.push(got.why);
  }
  if (!record) {
    console.warn(`dropped ${word}: ${refused.join('; ')}`);
    continue;
  }
  words.push({ ...record, level });
}

// Link the pairs WordNet puts close together or opposite: the word of the
// pair with more synonyms (or antonyms) takes the other at the end of its
// list, so the preferred quiz answers, the first two, stay as they were.
for (const { a, b, kind } of wordnetPairs(wordnet, words)) {
  if (related(a, b)) continue;
  const field = kind === 'near' ? 'synonyms' : 'antonyms';
  const [to, other] = (b[field]?.length ?? 0) > (a[field]?.length ?? 0) ? [b, a] : [a, b];
  (to[field] ??= []).push(other.word);
  console.warn(`linked ${other.word} to ${to.word} as ${kind === 'near' ? 'a synonym' : 'an antonym'}`);
}

// Order each day's five so that no word's two questions are the same kind:
// the list's order when it already works, else the first order that does.
function dayOrder(day) {
  const fits = (order) => order.every((r, place) => new Set(drillKinds(r, place)).size === 2);
  if (fits(day)) return day;
  const orders = (list) => (list.length <= 1 ? [list] : list.flatMap((r, i) => orders([...list.slice(0, i), ...list.slice(i + 1)]).map((rest) => [r, ...rest])));
  const order = orders(day).find(fits);
  if (!order) throw new Error(`no order of ${day.map((r) => r.word).join(', ')} gives every word two kinds of question: move a word to another day`);
  return order;
}
if (words.length % PER_DAY) throw new Error(`${words.length} words is not a multiple of ${PER_DAY}: add or remove words in the list`);
for (let d = 0; d < words.length; d += PER_DAY) words.splice(d, PER_DAY, ...dayOrder(words.slice(d, d + PER_DAY)));
words.forEach((r, n) => {
  const { word, ...rest } = r;
  words[n] = { id: `w-${String(n + 1).padStart(4, '0')}`, word, ...rest };
});

// A pool word is left out when WordNet links it to a drill word either way,
// or when a drill record lists it.
const near = words.map((r) => ({ r, n: neighbours(r.word, r.pos) }));
const pool = [];
for (const c of candidates) {
  const w = c.w.toLowerCase();
  const own = neighbours(c.w, c.pos);
  const hit = near.find(({ r, n }) =>
    n.syn.has(w) || n.ant.has(w) || own.syn.has(r.word.toLowerCase()) || own.ant.has(r.word.toLowerCase()) ||
    [...(r.synonyms ?? []), ...(r.antonyms ?? [])].some((x) => x.toLowerCase() === w) || isVariantOf(w, r.word));
  if (hit) console.warn(`pool: left out ${c.w} (close to ${hit.r.word})`);
  else if (closeByHand.has(w)) console.warn(`pool: left out ${c.w} (marked close to ${closeByHand.get(w)})`);
  else pool.push(c);
}

const doc = { words, pool };
const problems = feedProblems(doc).map((p) => `${p.where}: ${p.msg}`);
if (words.length < MIN_WORDS) problems.push(`${words.length} words, fewer than ${MIN_WORDS}`);
if (pool.length < MIN_POOL) problems.push(`pool of ${pool.length}, fewer than ${MIN_POOL}`);
if (problems.length) {
  console.error(`not written: ${problems.length} problem(s)\n  ${problems.join('\n  ')}`);
  process.exit(1);
}
writeFileSync(outFile, JSON.stringify(doc, null, 1) + '\n');
console.log(`${words.length} words, ${pool.length} pool words -> ${outFile}`);
