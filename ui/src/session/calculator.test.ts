import { describe, expect, it } from 'vitest';
import {
  backspace,
  displayText,
  formatResult,
  initialCalculator,
  pendingText,
  press,
  type CalculatorKey,
  type CalculatorState,
} from './calculator';

function run(keys: string): CalculatorState {
  return keys
    .split(' ')
    .filter((k) => k !== '')
    .reduce((state, key) => press(state, key as CalculatorKey), initialCalculator);
}

describe('calculator', () => {
  it.each([
    ['7 ÷ 0 =', 'Error'],
    ['5 + . 3 =', '5.3'],
    ['1 ÷ 3 =', '0.3333333333'],
    ['0 . 1 + 0 . 2 =', '0.3'],
    ['5 + × 2 =', '20'],
    ['2 + 3 × 4 =', '20'], // left to right, as on a pocket calculator
    ['9 − 1 2 =', '-3'],
    ['0 0 0 7', '7'],
    ['1 . 2 . 5', '1.25'],
    ['1 2 3 4 5 6 7 8 9 . 1 2 3 4', '123456789.12'], // twelve characters at most
    ['1 2 3 4 5 6 7 8 9 0 1', '1.2346e+10'],
    ['9 9 9 9 9 9 × 9 9 9 9 9 9 =', '1.0000e+12'],
    ['1 ÷ 3 0 0 0 0 0 =', '3.3333e-6'],
    ['0 . 0 0 0 0 5', '5.0000e-5'],
    ['1 0 0 0 0 0 0 0 0 0 0', '1.0000e+10'],
    ['9 9 9 9 9 9 9 9 9', '999999999'],
    ['1 ÷ 7 × 1 0 0 =', '14.28571429'],
    ['1 ÷ 7 =', '0.1428571429'],
    ['1 ÷ 7 = +/−', '-0.142857143'], // thirteen characters: shown to 9 digits
    ['1 ÷ 7 +/−', '-7'],
    ['5 0 %', '0.5'],
    ['0 +/−', '0'],
    ['4 = 5', '45'], // "=" without an operator changes nothing
    ['2 + 3 = 4', '4'],
    ['2 + 3 = . 5', '0.5'],
    ['2 + 3 = + 1 =', '6'],
    ['7 ÷ 0 = + 1 =', 'Error'],
    ['3 + 4 AC', '0'],
    ['8 =', '8'],
    ['6 ÷ 4 = =', '1.5'],
  ])('%s shows %s', (keys, shown) => {
    expect(displayText(run(keys).entry)).toBe(shown);
  });

  it.each([
    ['1 2 3', '12'],
    ['7', '0'],
    ['1 . 5', '1.'],
    ['5 +/−', '0'], // "-5" loses its digit: no lone minus sign
    ['1 2 +', '12'], // the operand waits: nothing typed yet to take back
    ['2 × 3 =', '6'], // a result is not typing
    ['1 2 + 3 4', '3'],
  ])('%s then Backspace shows %s', (keys, shown) => {
    expect(displayText(backspace(run(keys)).entry)).toBe(shown);
  });

  it('rounds results to ten significant digits, in the shortest form', () => {
    expect(formatResult(0.1 + 0.2)).toBe('0.3');
    expect(formatResult(2 / 3)).toBe('0.6666666667');
    expect(formatResult(1e21)).toBe('1e+21');
    expect(formatResult(1e-7)).toBe('1e-7');
    expect(formatResult(123456789012345)).toBe('123456789000000');
  });

  it('shows the pending operand and operator, large operands in short exponential form', () => {
    expect(pendingText(run('1 2 +'))).toBe('12 +');
    expect(pendingText(run('1 2 + 3 −'))).toBe('15 −');
    expect(pendingText(run('1 2 3 4 5 6 7 ×'))).toBe('1.23e+6 ×');
    expect(pendingText(run('9 9 9 9 9 9 ÷'))).toBe('999999 ÷');
    expect(pendingText(run('1 + 2 ='))).toBe('');
  });

  it('ends an evaluation with nothing pending and a fresh entry on the next digit', () => {
    const state = run('2 × 3 =');
    expect(state).toMatchObject({ entry: '6', operand: null, operator: null, justEvaluated: true });
    expect(run('2 × 3 + 1 =').entry).toBe('7');
  });
});
