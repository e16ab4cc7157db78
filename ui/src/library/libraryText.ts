import type { RouteLocationRaw } from 'vue-router';

// The library's wording and the way from a guide or note into practice.

/** The English topic of the set novel's questions. */
export const NOVEL_TOPIC = 'lekki-headmaster';

/** A note's body as paragraphs: split at every blank line, empty pieces left out. */
export function paragraphs(body: string): string[] {
  return body
    .split(/\r?\n[ \t]*\r?\n/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

/** The count line over a subject's notes. */
export function topicsAvailable(count: number): string {
  return `${count} topics available`;
}

/** A practice session on one topic of a subject. */
export function practiceRoute(subject: string, topic: string): RouteLocationRaw {
  return { name: 'exam', params: { type: 'practice' }, query: { subject, topic } };
}

/** The first letter of a name, for a round avatar (a whole character, never half of one). */
export function initial(name: string): string {
  return (Array.from(name.trim())[0] ?? '').toUpperCase();
}
