import { core } from './core';
import { fields, strList, strOrNull, type Fields } from './decode';

// The core's library store: the set-novel guide and the class notes the bank
// download installed, read from the student's database on every visit, so the
// library opens offline. The texts come back from `load`; the store's snapshot
// only says what the last read found.

export interface Theme {
  title: string;
  body: string;
}

export interface Character {
  name: string;
  role: string;
  description: string;
}

export interface Chapter {
  number: string;
  title: string;
  summary: string;
}

export interface LiteraryDevice {
  device: string;
  example: string;
}

export interface NovelGuide {
  title: string;
  author: string;
  genre: string;
  year: string;
  synopsis: string;
  examTips: string[];
  themes: Theme[];
  characters: Character[];
  chapters: Chapter[];
  literaryDevices: LiteraryDevice[];
}

export interface ClassNote {
  id: string;
  title: string;
  /** Paragraphs separated by a blank line. */
  body: string;
  keyPoints: string[];
  examTip: string | null;
  /** The topic id within the note's subject. */
  topic: string | null;
}

/** "loading" while no student database is open, so a later visit tries again. */
export type LibraryStatus = 'loading' | 'empty' | 'ready';

export interface LibraryContents {
  status: LibraryStatus;
  novel: NovelGuide | null;
  /** The subjects whose notes are offered, English first. */
  subjects: string[];
  /** Notes by subject, in the order they are listed. */
  notes: Record<string, ClassNote[]>;
  /** By listed subject: the topic ids that have questions on this device. */
  practiceTopics: Record<string, string[]>;
}

/** Each entry's fields as texts. */
function entries<K extends string>(
  f: Fields,
  key: string,
  keys: readonly K[],
): Record<K, string>[] {
  return f.list(key, (entry, where) => {
    const e = fields(entry, where);
    const out = {} as Record<K, string>;
    for (const k of keys) out[k] = e.str(k);
    return out;
  });
}

function readNovel(value: unknown, where: string): NovelGuide | null {
  if (value === null || value === undefined) return null;
  const f = fields(value, where);
  return {
    title: f.str('title'),
    author: f.str('author'),
    genre: f.str('genre'),
    year: f.str('year'),
    synopsis: f.str('synopsis'),
    examTips: f.strList('examTips'),
    themes: entries(f, 'themes', ['title', 'body'] as const),
    characters: entries(f, 'characters', ['name', 'role', 'description'] as const),
    chapters: entries(f, 'chapters', ['number', 'title', 'summary'] as const),
    literaryDevices: entries(f, 'literaryDevices', ['device', 'example'] as const),
  };
}

// A note's key points, tip and topic are the author's to give or leave out.
function readNote(value: unknown, where: string): ClassNote {
  const f = fields(value, where);
  return {
    id: f.str('id'),
    title: f.str('title'),
    body: f.str('body'),
    keyPoints: strList(f.value.keyPoints),
    examTip: strOrNull(f.value.examTip),
    topic: strOrNull(f.value.topic),
  };
}

function readStatus(f: Fields): LibraryStatus {
  const value = f.str('status');
  return value === 'empty' || value === 'ready' ? value : 'loading';
}

export function readLibrary(value: unknown): LibraryContents {
  const v = fields(value, 'library');
  const notes: Record<string, ClassNote[]> = {};
  for (const subject of Object.keys(v.record('notes'))) {
    notes[subject] = fields(v.value.notes, 'library.notes').list(subject, readNote);
  }
  const practiceTopics: Record<string, string[]> = {};
  const topics = fields(v.record('practiceTopics'), 'library.practiceTopics');
  for (const subject of Object.keys(topics.value))
    practiceTopics[subject] = topics.strList(subject);
  return {
    status: readStatus(v),
    novel: readNovel(v.raw('novel'), 'library.novel'),
    subjects: v.strList('subjects'),
    notes,
    practiceTopics,
  };
}

/** Reads the whole library from the student's database. */
export async function loadLibrary(): Promise<LibraryContents> {
  return readLibrary(await core('library', 'load'));
}
