// Links arrive from anywhere (a chat, a web page, another program), so the intake
// is fuzzed: a seeded mutation loop over the seed links in tests/fuzz/corpus/link-intake.
// A plain loop rather than a property library: the mutations are the same byte-level
// ones the C++ targets use, the seed makes a failure replay, and nothing is added
// to the dependencies. FUZZ_RUNS sets a longer run (`make fuzz`).
import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { handleDesktopLinks, linkCodes, PENDING_BATTLE_KEY, REFERRAL_KEY } from './links';

const corpus = Object.values(
  import.meta.glob<string>('../../../tests/fuzz/corpus/link-intake/*', {
    query: '?raw',
    import: 'default',
    eager: true,
  }),
);

const RUNS = Number(import.meta.env.FUZZ_RUNS ?? 0) || 4000;
const SEED = 0x6b657374;

const TOKENS = [
  '/b/',
  '/join/',
  '?ref=',
  '&ref=',
  '#',
  '%',
  '%00',
  '%2F',
  '%C3%A9',
  'kestrelapp://',
  'https://',
  '..',
  '@',
  ':',
  '[',
  '\u0000',
  '\u00e9',
  '\u0130',
  '\ufb03',
  '\ud800',
  ' ',
  'ABC123',
  'pal2',
];

// mulberry32: small, fast and the same on every machine.
function rng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function mutator(seed: number, seeds: string[]): () => string {
  const next = rng(seed);
  const pick = (n: number) => Math.floor(next() * n);
  return () => {
    let s = seeds[pick(seeds.length)]!;
    for (let steps = 1 + pick(4); steps > 0; steps--) {
      const at = pick(s.length + 1);
      switch (pick(6)) {
        case 0:
          s = s.slice(0, at) + String.fromCharCode(pick(0x3000)) + s.slice(at + 1);
          break;
        case 1:
          s = s.slice(0, at) + s.slice(at + 1 + pick(16));
          break;
        case 2: {
          const piece = s.slice(at, at + 1 + pick(24));
          s = s.slice(0, at) + piece.repeat(1 + pick(8)) + s.slice(at);
          break;
        }
        case 3:
          s = s.slice(0, at) + TOKENS[pick(TOKENS.length)]! + s.slice(at);
          break;
        case 4: {
          const other = seeds[pick(seeds.length)]!;
          s = s.slice(0, at) + other.slice(pick(other.length + 1));
          break;
        }
        default:
          s = s.slice(0, at);
      }
    }
    return s;
  };
}

const BATTLE_CODE = /^[A-Z0-9]{6}$/;
const REFERRAL_CODE = /^[A-Z0-9]{4,20}$/;

function checkCodes(address: string): void {
  let codes: ReturnType<typeof linkCodes>;
  try {
    codes = linkCodes(address);
  } catch (error) {
    throw new Error(`linkCodes threw for ${JSON.stringify(address)}`, { cause: error });
  }
  if (codes.battle !== undefined && !BATTLE_CODE.test(codes.battle))
    throw new Error(`battle ${JSON.stringify(codes.battle)} from ${JSON.stringify(address)}`);
  if (codes.referral !== undefined && !REFERRAL_CODE.test(codes.referral))
    throw new Error(`referral ${JSON.stringify(codes.referral)} from ${JSON.stringify(address)}`);
}

describe('link intake fuzz', () => {
  let kv: Map<string, string>;
  beforeEach(() => {
    const bridge = installBridgeDouble();
    bridge.operation('auth', 'handleAuthCallback', () => false);
    kv = bridge.memoryKv();
  });

  it('has a seed corpus', () => {
    expect(corpus.length).toBeGreaterThanOrEqual(5);
  });

  it('extracts only codes of the accepted shape and never throws', () => {
    const next = mutator(SEED, corpus);
    for (const seed of corpus) checkCodes(seed);
    for (let i = 0; i < RUNS; i++) checkCodes(next());
  });

  it('stores only codes of the accepted shape from desktop links', async () => {
    const next = mutator(SEED + 1, corpus);
    for (let i = 0; i < RUNS / 10; i++) {
      const link = next();
      await expect(handleDesktopLinks([link, 42, null])).resolves.toBeUndefined();
      const battle = kv.get(PENDING_BATTLE_KEY);
      const referral = kv.get(REFERRAL_KEY);
      if (battle !== undefined) expect(battle, link).toMatch(BATTLE_CODE);
      if (referral !== undefined) expect(referral, link).toMatch(REFERRAL_CODE);
      kv.clear();
    }
  });
});
