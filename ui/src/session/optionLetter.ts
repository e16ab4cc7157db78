const LETTERS = ['A', 'B', 'C', 'D', 'E'];

/** The letter an option row shows for its zero-based index ("A" to "E"; a number beyond). */
export function optionLetter(index: number): string {
  return LETTERS[index] ?? String(index + 1);
}
