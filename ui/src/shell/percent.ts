// Every percentage the student sees is rounded to the nearest whole number,
// halves up. Worked in integers, because floating point lands just under the
// half: 23/40 × 100 is 57.49999… and Math.round would show 57 where 58 is due.

/** `part` of `whole` as a whole percentage, halves rounded up; 0 when `whole` is not positive. */
export function roundedPercent(part: number, whole: number): number {
  if (!(whole > 0)) return 0;
  return Math.floor((200 * part + whole) / (2 * whole));
}

const gcd = (a: bigint, b: bigint): bigint => (b === 0n ? a : gcd(b, a % b));

/**
 * The mean of several shares (`part` of `whole` each) as a whole percentage,
 * halves up, in exact arithmetic; entries with no whole are left out.
 */
export function meanPercent(shares: readonly { part: number; whole: number }[]): number {
  const used = shares.filter(
    (s) => s.whole > 0 && Number.isInteger(s.whole) && Number.isInteger(s.part),
  );
  if (used.length === 0) return 0;
  // Σ part/whole over a common denominator, so no share is rounded on the way.
  let num = 0n;
  let den = 1n;
  for (const { part, whole } of used) {
    const w = BigInt(whole);
    num = num * w + BigInt(part) * den;
    den *= w;
    const g = gcd(num < 0n ? -num : num, den);
    if (g > 1n) {
      num /= g;
      den /= g;
    }
  }
  const n = BigInt(used.length);
  // mean % = 100·num / (n·den), halves up
  const out = (200n * num + n * den) / (2n * n * den);
  return Number(out);
}
