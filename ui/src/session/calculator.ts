/** The four operators, written with the characters shown on their keys. */
export type Operator = '+' | '−' | '×' | '÷';

export interface CalculatorState {
  /** What the student is typing, or the last result ("Error" after a failure). */
  readonly entry: string;
  readonly operand: string | null;
  readonly operator: Operator | null;
  readonly justEvaluated: boolean;
  readonly awaitingOperand: boolean;
}

export const ERROR_TEXT = 'Error';
const MAX_ENTRY = 12;

export const initialCalculator: CalculatorState = {
  entry: '0',
  operand: null,
  operator: null,
  justEvaluated: false,
  awaitingOperand: false,
};

/**
 * A result rounded to 10 significant digits, as the shortest text that reads
 * back as that value, so 0.1 + 0.2 shows 0.3 and not its binary residue.
 */
export function formatResult(value: number): string {
  return String(Number(value.toPrecision(10)));
}

function asNumber(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

function startsFresh(state: CalculatorState): boolean {
  return state.justEvaluated || state.awaitingOperand;
}

export function pressDigit(state: CalculatorState, digit: string): CalculatorState {
  if (startsFresh(state)) {
    return { ...state, entry: digit, justEvaluated: false, awaitingOperand: false };
  }
  if (state.entry === '0') return { ...state, entry: digit };
  if (state.entry.length < MAX_ENTRY) return { ...state, entry: state.entry + digit };
  return state;
}

export function pressPoint(state: CalculatorState): CalculatorState {
  if (startsFresh(state)) {
    return { ...state, entry: '0.', justEvaluated: false, awaitingOperand: false };
  }
  return state.entry.includes('.') ? state : { ...state, entry: `${state.entry}.` };
}

function compute(a: number, op: Operator, b: number): number {
  switch (op) {
    case '+':
      return a + b;
    case '−':
      return a - b;
    case '×':
      return a * b;
    case '÷':
      return b === 0 ? Number.NaN : a / b;
  }
}

export function evaluate(state: CalculatorState): CalculatorState {
  if (state.operator === null || state.operand === null) return state;
  const value = compute(asNumber(state.operand), state.operator, asNumber(state.entry));
  return {
    entry: Number.isFinite(value) ? formatResult(value) : ERROR_TEXT,
    operand: null,
    operator: null,
    justEvaluated: true,
    awaitingOperand: false,
  };
}

export function pressOperator(state: CalculatorState, operator: Operator): CalculatorState {
  // A second operator right after the first evaluates with the entry as the second operand.
  const settled = state.operator !== null ? evaluate(state) : state;
  return {
    entry: settled.entry,
    operand: settled.entry,
    operator,
    justEvaluated: false,
    awaitingOperand: true,
  };
}

/**
 * Takes back the last character typed. A result or an entry not yet begun is
 * not the student's typing, so it stays; an entry emptied becomes "0".
 */
export function backspace(state: CalculatorState): CalculatorState {
  if (startsFresh(state)) return state;
  const entry = state.entry.slice(0, -1);
  return { ...state, entry: entry === '' || entry === '-' ? '0' : entry };
}

export function clearAll(): CalculatorState {
  return initialCalculator;
}

export function negate(state: CalculatorState): CalculatorState {
  const value = asNumber(state.entry);
  if (!Number.isFinite(value) || value === 0) return state;
  return { ...state, entry: formatResult(-value) };
}

export function percent(state: CalculatorState): CalculatorState {
  const value = asNumber(state.entry);
  if (!Number.isFinite(value)) return state;
  return { ...state, entry: formatResult(value / 100) };
}

/** The big line: the entry as typed, unless it is too large, too small or too long to read. */
export function displayText(entry: string): string {
  const value = asNumber(entry);
  if (!Number.isFinite(value)) return ERROR_TEXT;
  const size = Math.abs(value);
  if (size >= 1e10 || (size < 1e-4 && value !== 0)) return value.toExponential(4);
  if (entry.length > MAX_ENTRY) return String(Number(value.toPrecision(9)));
  return entry;
}

/** The small line above it while an operator waits for its second operand. */
export function pendingText(state: CalculatorState): string {
  if (state.operator === null || state.operand === null) return '';
  const value = asNumber(state.operand);
  const operand =
    Number.isFinite(value) && Math.abs(value) >= 1e6 ? value.toExponential(2) : state.operand;
  return `${operand} ${state.operator}`;
}

/** A key of the pad, by its label. */
export type CalculatorKey =
  | '0'
  | '1'
  | '2'
  | '3'
  | '4'
  | '5'
  | '6'
  | '7'
  | '8'
  | '9'
  | '.'
  | '='
  | 'AC'
  | '+/−'
  | '%'
  | Operator;

export function press(state: CalculatorState, key: CalculatorKey): CalculatorState {
  switch (key) {
    case '.':
      return pressPoint(state);
    case '=':
      return evaluate(state);
    case 'AC':
      return clearAll();
    case '+/−':
      return negate(state);
    case '%':
      return percent(state);
    case '+':
    case '−':
    case '×':
    case '÷':
      return pressOperator(state, key);
    default:
      return pressDigit(state, key);
  }
}

/** The pad's rows, top to bottom; "0" is the wide key. */
export const KEY_ROWS: readonly (readonly CalculatorKey[])[] = [
  ['AC', '+/−', '%', '÷'],
  ['7', '8', '9', '×'],
  ['4', '5', '6', '−'],
  ['1', '2', '3', '+'],
  ['0', '.', '='],
];

/** Keys typed on the keyboard while the calculator is open. */
export function keyFromKeyboard(key: string): CalculatorKey | null {
  if (/^[0-9]$/.test(key)) return key as CalculatorKey;
  const map: Record<string, CalculatorKey> = {
    '.': '.',
    ',': '.',
    '+': '+',
    '-': '−',
    '*': '×',
    x: '×',
    '/': '÷',
    '=': '=',
    Enter: '=',
    '%': '%',
    Delete: 'AC',
  };
  return map[key] ?? null;
}
