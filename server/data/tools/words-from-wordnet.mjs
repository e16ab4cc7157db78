#!/usr/bin/env node
// Builds ../words.json (the word drill's sample feed) from word-list.txt and the
// WordNet database of the Debian package wordnet-base. Meanings, synonyms,
// antonyms and examples come from WordNet; the list's own example is used only
// when WordNet has no example that contains the word itself, because the drill
// blanks the word out of its example to make a gap question.
// Usage: node words-from-wordnet.mjs [wordnet dir] [output file]
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const wnDir = process.argv[2] ?? '/usr/share/wordnet';
const outFile = process.argv[3] ?? join(here, '..', 'words.json');

const FILES = { noun: 'noun', verb: 'verb', adjective: 'adj', adverb: 'adv' };
const SYNONYM_CAP = 5;
const ANTONYM_CAP = 3;

const data = {};
const index = {};
for (const [pos, ext] of Object.entries(FILES)) {
  data[pos] = readFileSync(join(wnDir, `data.${ext}`));
  index[pos] = new Map();
  for (const line of readFileSync(join(wnDir, `index.${ext}`), 'latin1').split('\n')) {
    if (!line || line.startsWith(' ')) continue;
    const f = line.trim().split(' ');
    const pCnt = Number(f[3]);
    const offsets = f.slice(4 + pCnt + 2);
    index[pos].set(f[0], offsets);
  }
}

const posOfType = { n: 'noun', v: 'verb', a: 'adjective', s: 'adjective', r: 'adverb' };
const clean = (w) => w.replace(/\(\w+\)$/, '').replace(/_/g, ' ');

// One synset line of a data file, found by its byte offset.
function synset(pos, offset) {
  const buf = data[pos];
  const start = Number(offset);
  const end = buf.indexOf(0x0a, start);
  const line = buf.subarray(start, end).toString('latin1');
  const [head, gloss = ''] = line.split(' | ');
  const f = head.trim().split(' ');
  const type = f[2];
  const wCnt = parseInt(f[3], 16);
  const words = [];
  for (let i = 0; i < wCnt; i++) words.push(clean(f[4 + i * 2]));
  let k = 4 + wCnt * 2;
  const pCnt = Number(f[k++]);
  const ptrs = [];
  for (let i = 0; i < pCnt; i++, k += 4) {
    ptrs.push({ sym: f[k], offset: f[k + 1], pos: posOfType[f[k + 2]], src: parseInt(f[k + 3].slice(0, 2), 16), dst: parseInt(f[k + 3].slice(2), 16) });
  }
  return { type, words, ptrs, gloss: gloss.trim() };
}

function splitGloss(gloss) {
  const examples = [...gloss.matchAll(/"([^"]+)"/g)].map((m) => m[1].trim());
  // The definition is what comes before the first example; what follows the
  // examples is their attributions.
  const meaning = gloss.split('"')[0].replace(/[;\s]+$/, '');
  return { meaning, examples };
}

const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const containsWord = (sentence, word) =>
  new RegExp(`(^|[^\\p{L}\\p{N}'-])${escapeRe(word)}($|[^\\p{L}\\p{N}'-])`, 'iu').test(sentence);

function pushUnique(list, word, exclude) {
  const w = word.trim();
  if (!w || exclude.has(w.toLowerCase()) || list.some((x) => x.toLowerCase() === w.toLowerCase())) return;
  list.push(w);
}

function antonymsOf(s, pos, wordNo, exclude) {
  const out = [];
  const take = (ss, no) => {
    for (const p of ss.ptrs) {
      if (p.sym !== '!' || (no && p.src !== no)) continue;
      const target = synset(p.pos, p.offset);
      pushUnique(out, target.words[p.dst - 1] ?? target.words[0], exclude);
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

function synonymsOf(s, pos, exclude) {
  const out = [];
  // Single words first: they make better quiz options than phrases.
  const byWords = (list) => list.sort((a, b) => Number(a.includes(' ')) - Number(b.includes(' ')));
  for (const w of s.words) pushUnique(out, w, exclude);
  byWords(out);
  // Similar adjectives only fill a synset that is too small to quiz on.
  if (pos === 'adjective' && out.length < 3) {
    const similar = [];
    for (const p of s.ptrs) if (p.sym === '&') pushUnique(similar, synset(pos, p.offset).words[0], new Set([...exclude, ...out.map((w) => w.toLowerCase())]));
    out.push(...byWords(similar));
  }
  return out.slice(0, SYNONYM_CAP);
}

function lookup(word, pos, sense) {
  const offsets = index[pos].get(word.toLowerCase().replace(/ /g, '_'));
  if (!offsets) throw new Error(`WordNet has no ${pos} "${word}"`);
  const offset = offsets[sense - 1];
  if (!offset) throw new Error(`WordNet has no sense ${sense} of ${pos} "${word}"`);
  return synset(pos, offset);
}

const lines = readFileSync(join(here, 'word-list.txt'), 'utf8').split('\n').map((l) => l.trim());
const words = [];
const pool = [];
let inPool = false;
for (const line of lines) {
  if (!line || line.startsWith('#')) continue;
  if (line === 'POOL') {
    inPool = true;
    continue;
  }
  if (inPool) {
    const [w, pos] = line.split(/\s+/);
    if (!index[pos]?.has(w)) throw new Error(`pool word ${w} is not a ${pos} in WordNet`);
    pool.push({ w, pos });
    continue;
  }
  const [word, pos, sense, level, ownExample, leaveOut = ''] = line.split('|').map((x) => x.trim());
  const s = lookup(word, pos, Number(sense));
  const wordNo = s.words.findIndex((w) => w.toLowerCase() === word.toLowerCase()) + 1;
  const exclude = new Set([word, ...leaveOut.split(/\s+/).filter(Boolean)].map((w) => w.toLowerCase()));
  const { meaning, examples } = splitGloss(s.gloss);
  const own = examples.filter((e) => containsWord(e, word));
  if (!own.length) {
    if (!containsWord(ownExample ?? '', word)) throw new Error(`the list's example for ${word} lacks the word`);
    own.push(ownExample);
  }
  const record = { id: `w-${String(words.length + 1).padStart(4, '0')}`, word, pos, meaning };
  const synonyms = synonymsOf(s, pos, exclude);
  const antonyms = antonymsOf(s, pos, wordNo, exclude);
  if (synonyms.length) record.synonyms = synonyms;
  if (antonyms.length) record.antonyms = antonyms;
  record.examples = own;
  record.level = level;
  words.push(record);
}

writeFileSync(outFile, JSON.stringify({ words, pool }, null, 1) + '\n');
console.log(`${words.length} words, ${pool.length} pool words -> ${outFile}`);
