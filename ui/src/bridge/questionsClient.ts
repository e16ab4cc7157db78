import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, isRecord, listAt, numAt } from './decode';
import { refreshMirror, storeView } from './mirror';

// The core's question store: the bank on this device, its counts and labels,
// and the reports of faulty questions.

export interface QuestionRecord {
  id: string;
  subject: string;
  topic: string | null;
  year: number | null;
  difficulty: string | null;
  body: string;
  passage: string | null;
  options: string[];
  correctIndex: number;
  explanation: string | null;
  imagePath: string | null;
}

/** A question record as the core answers it inside sessions and battle sets. */
export function readQuestionRecord(value: unknown, where: string): QuestionRecord {
  const f = fields(value, where);
  return {
    id: f.str('id'),
    subject: f.str('subject'),
    topic: f.strOrNull('topic'),
    year: f.numOrNull('year'),
    difficulty: f.strOrNull('difficulty'),
    body: f.str('body'),
    passage: f.strOrNull('passage'),
    options: f.strList('options'),
    correctIndex: f.num('correctIndex'),
    explanation: f.strOrNull('explanation'),
    imagePath: f.strOrNull('imagePath'),
  };
}

/** The text of a question's correct option; empty when the index names none. */
export function correctOptionText(q: QuestionRecord | null | undefined): string {
  return q ? (q.options[q.correctIndex] ?? '') : '';
}

export interface QuestionsSnapshot {
  /** Questions on the device by subject (and the subject's other figures), as the store keeps them. */
  questionCounts: Record<string, unknown>;
  totalQuestions: number;
  hasQuestions: boolean;
  isWarming: boolean;
}

export function readQuestions(state: Readonly<Record<string, unknown>>): QuestionsSnapshot {
  const f = fields(state, 'questions');
  return {
    questionCounts: f.record('questionCounts'),
    totalQuestions: f.num('totalQuestions'),
    hasQuestions: f.bool('hasQuestions'),
    isWarming: f.bool('isWarming'),
  };
}

export function useQuestions(): ComputedRef<QuestionsSnapshot> {
  return storeView('questions', readQuestions);
}

/** Recounts the bank in the core; the snapshot follows by its state event. */
export function refreshQuestionStats(): Promise<unknown> {
  return core('questions', 'refreshStats');
}

/** Recounts the bank and waits until this page's copy holds the new counts. */
export async function refreshQuestionStatsNow(): Promise<void> {
  await refreshQuestionStats();
  await refreshMirror('questions');
}

/** Topic labels by subject, then by topic key. */
export type TopicLabelTable = Record<string, Record<string, string>>;

/** The labels table; null when the core answers something else. */
export async function fetchTopicLabels(): Promise<TopicLabelTable | null> {
  const value: unknown = await core('questions', 'topicLabels');
  return isRecord(value) ? (value as TopicLabelTable) : null;
}

/** A filter over the bank: a subject, and optionally one of its topics. */
export interface CountFilter {
  subject: string;
  topic?: string;
}

/** How many questions on the device match the filter. */
export async function countQuestions(filter: CountFilter): Promise<number> {
  return numAt(await core('questions', 'count', { ...filter }), 'questions.count');
}

/** One topic of a subject with its number of questions on the device. */
export interface TopicEntry {
  id: string;
  count: number;
}

function readTopic(entry: unknown, where: string): TopicEntry | null {
  const f = fields(entry, where);
  const id = f.str('topic');
  // Questions without a topic are counted under the empty one; no entry to pick.
  return id === '' ? null : { id, count: f.num('count') };
}

/** The subject's topics that have questions on the device. */
export async function subjectTopics(subject: string): Promise<TopicEntry[]> {
  return listAt(await core('questions', 'topics', { subject }), 'questions.topics', readTopic);
}

/** Queues a report of a faulty question; it waits in the outbox while offline. */
export function flagQuestion(questionId: string, reason: string, note: string | null) {
  return core('questions', 'flagQuestion', { questionId, reason, note });
}
