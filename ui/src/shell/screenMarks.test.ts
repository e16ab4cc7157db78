import { afterEach, describe, expect, it } from 'vitest';
import { markDrawn, markEntered } from './screenMarks';

const marks = (name: string) => performance.getEntriesByName(name, 'mark').length;

afterEach(() => performance.clearMarks());

describe('screen marks', () => {
  it('marks "drawn" only once every load has settled, a failed one included', async () => {
    let finishFigures!: () => void;
    let failRanking!: (e: Error) => void;
    const figures = new Promise<void>((resolve) => (finishFigures = resolve));
    const ranking = new Promise<void>((_, reject) => (failRanking = reject));
    markEntered('home');
    const drawn = markDrawn('home', [figures, ranking]);

    finishFigures();
    await new Promise((r) => setTimeout(r, 50));
    expect(marks('home:drawn')).toBe(0);

    failRanking(new Error('offline'));
    await drawn;
    expect(marks('home:enter')).toBe(1);
    expect(marks('home:drawn')).toBe(1);
    const [enter] = performance.getEntriesByName('home:enter');
    const [done] = performance.getEntriesByName('home:drawn');
    expect(done!.startTime).toBeGreaterThanOrEqual(enter!.startTime);
  });
});
