// Keys along a row of tabs, one rule for every tab list: the arrows move and
// wrap, Home and End jump to the ends.

/** The tab a key moves to in a row of `count` tabs (arrows wrap; Home, End), or null for other keys. */
export function tabIndexForKey(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowRight':
      return (at + 1) % count;
    case 'ArrowLeft':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
