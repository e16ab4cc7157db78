import { core } from './core';
import { isRecord, list, record, str, strList, strOrNull } from './decode';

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

/** Each entry's fields as texts; an entry that is not an object is left out. */
function entries<K extends string>(value: unknown, keys: readonly K[]): Record<K, string>[] {
  return list(value, (entry) => {
    if (!isRecord(entry)) return null;
    const out = {} as Record<K, string>;
    for (const key of keys) out[key] = str(entry[key]);
    return out;
  });
}

function readNovel(value: unknown): NovelGuide | null {
  if (!isRecord(value)) return null;
  return {
    title: str(value.title),
    author: str(value.author),
    genre: str(value.genre),
    year: str(value.year),
    synopsis: str(value.synopsis),
    examTips: strList(value.examTips),
    themes: entries(value.themes, ['title', 'body'] as const),
    characters: entries(value.characters, ['name', 'role', 'description'] as const),
    chapters: entries(value.chapters, ['number', 'title', 'summary'] as const),
    literaryDevices: entries(value.literaryDevices, ['device', 'example'] as const),
  };
}

function readNote(value: unknown): ClassNote | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  return {
    id: value.id,
    title: str(value.title),
    body: str(value.body),
    keyPoints: strList(value.keyPoints),
    examTip: strOrNull(value.examTip),
    topic: strOrNull(value.topic),
  };
}

function readStatus(value: unknown): LibraryStatus {
  return value === 'empty' || value === 'ready' ? value : 'loading';
}

export function readLibrary(value: unknown): LibraryContents {
  const v = record(value);
  const notes: Record<string, ClassNote[]> = {};
  for (const [subject, group] of Object.entries(record(v.notes))) {
    notes[subject] = list(group, readNote);
  }
  const practiceTopics: Record<string, string[]> = {};
  for (const [subject, topics] of Object.entries(record(v.practiceTopics))) {
    practiceTopics[subject] = strList(topics);
  }
  return {
    status: readStatus(v.status),
    novel: readNovel(v.novel),
    subjects: strList(v.subjects),
    notes,
    practiceTopics,
  };
}

/** Reads the whole library from the student's database. */
export async function loadLibrary(): Promise<LibraryContents> {
  return readLibrary(await core('library', 'load'));
}
