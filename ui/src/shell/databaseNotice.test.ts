import { describe, expect, it } from 'vitest';
import { databaseNoticeText } from './databaseNotice';

describe('the repaired-database notice', () => {
  const HAPPENED =
    'The file that keeps your study data on this computer was damaged, so Kestrel set it aside and started a new one.';
  const BANK = "Your question bank will download again, now or the next time you're online.";

  it.each([
    [
      { kept: 3, lostSome: false },
      "Work that hadn't reached the server yet was kept and will still be sent.",
    ],
    [
      { kept: 1, lostSome: true },
      "Some work that hadn't reached the server yet was kept and will still be sent; the rest could not be read back.",
    ],
    [
      { kept: 0, lostSome: true },
      "Anything that hadn't reached the server yet could not be read back.",
    ],
    [{ kept: 0, lostSome: false }, null],
  ])(
    'says what happened, what became of unsent work (%o) and that the bank comes back',
    (notice, middle) => {
      expect(databaseNoticeText(notice)).toBe([HAPPENED, middle, BANK].filter(Boolean).join(' '));
    },
  );
});
