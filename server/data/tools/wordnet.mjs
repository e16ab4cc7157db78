// A reader of the WordNet database files (the Debian package wordnet-base),
// shared by the feed builder and the content check: both need to know which
// words WordNet puts close to, or opposite, a word.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const DEFAULT_WORDNET = '/usr/share/wordnet';
const FILES = { noun: 'noun', verb: 'verb', adjective: 'adj', adverb: 'adv' };
const posOfType = { n: 'noun', v: 'verb', a: 'adjective', s: 'adjective', r: 'adverb' };
const clean = (w) => w.replace(/\(\w+\)$/, '').replace(/_/g, ' ');
const key = (word) => word.toLowerCase().replace(/ /g, '_');

// Answers null when the database is not there, so a caller can say so plainly.
export function openWordNet(dir = DEFAULT_WORDNET) {
  if (!existsSync(join(dir, 'data.noun'))) return null;
  const data = {};
  const index = {};
  for (const [pos, ext] of Object.entries(FILES)) {
    data[pos] = readFileSync(join(dir, `data.${ext}`));
    index[pos] = new Map();
    for (const line of readFileSync(join(dir, `index.${ext}`), 'latin1').split('\n')) {
      if (!line || line.startsWith(' ')) continue;
      const f = line.trim().split(' ');
      const pCnt = Number(f[3]);
      index[pos].set(f[0], f.slice(4 + pCnt + 2));
    }
  }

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
    return { pos, type, words, ptrs, gloss: gloss.trim() };
  }

  const has = (word, pos) => index[pos]?.has(key(word)) ?? false;
  const offsets = (word, pos) => index[pos]?.get(key(word)) ?? [];

  // Every word WordNet puts close to (syn) or opposite (ant) any sense of a
  // word: its synsets, their similar, see-also, verb-group, broader and
  // narrower synsets, an adjective's whole cluster (head and satellites), and
  // the same around each antonym. A wrong option from this set could be right.
  function neighbours(word, pos) {
    const syn = new Set();
    const ant = new Set();
    const add = (set, ss) => ss.words.forEach((w) => set.add(w.toLowerCase()));
    const around = (ss) => {
      const out = [ss];
      for (const p of ss.ptrs) {
        if (!['&', '^', '$', '@', '~'].includes(p.sym) || p.pos !== ss.pos) continue;
        const t = synset(p.pos, p.offset);
        out.push(t);
        // A satellite's head leads to its siblings in the cluster.
        if (p.sym === '&' && ss.type === 's') for (const q of t.ptrs) if (q.sym === '&') out.push(synset(q.pos, q.offset));
      }
      return out;
    };
    for (const offset of offsets(word, pos)) {
      const near = around(synset(pos, offset));
      near.forEach((ss) => add(syn, ss));
      for (const ss of near) {
        for (const p of ss.ptrs) if (p.sym === '!') around(synset(p.pos, p.offset)).forEach((t) => add(ant, t));
      }
    }
    return { syn, ant };
  }

  return { synset, has, offsets, neighbours };
}

// The senses a feed record was built from: the synsets whose definition is
// its meaning, else (a meaning written by hand) every sense of the word.
function sensesOf(wn, r) {
  const all = wn.offsets(r.word, r.pos).map((o) => wn.synset(r.pos, o));
  const own = all.filter((s) => s.gloss.split('"')[0].replace(/[;\s]+$/, '') === r.meaning);
  return own.length ? own : all;
}

const hypernyms = (senses) => new Set(senses.flatMap((s) => s.ptrs.filter((p) => p.sym === '@').map((p) => p.offset)));

// Pairs of feed words of one part of speech that WordNet puts close together
// ("near": one is among the other's neighbours, or the senses used share a
// broader term, as rebuke and admonish share "criticize") or opposite each
// other. Unless the feed relates such a pair, either word can be offered as
// a wrong option where it is a right answer.
export function wordnetPairs(wn, words) {
  const recs = words.filter((r) => typeof r?.word === 'string' && typeof r?.pos === 'string');
  const near = recs.map((r) => wn.neighbours(r.word, r.pos));
  const up = recs.map((r) => hypernyms(sensesOf(wn, r)));
  const out = [];
  for (let i = 0; i < recs.length; i++) {
    for (let j = i + 1; j < recs.length; j++) {
      const [a, b] = [recs[i], recs[j]];
      if (a.pos !== b.pos) continue;
      const [x, y] = [a.word.toLowerCase(), b.word.toLowerCase()];
      const close = near[i].syn.has(y) || near[j].syn.has(x) || [...up[i]].some((o) => up[j].has(o));
      const opposite = near[i].ant.has(y) || near[j].ant.has(x);
      if (close || opposite) out.push({ a, b, kind: close ? 'near' : 'opposite' });
    }
  }
  return out;
}
