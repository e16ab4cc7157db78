import type { ComputedRef } from 'vue';
import { core } from './core';
import { bool, isRecord, list, num, record } from './decode';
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
  return {
    questionCounts: record(state.questionCounts),
    totalQuestions: num(state.totalQuestions),
    hasQuestions: bool(state.hasQuestions),
    isWarming: bool(state.isWarming),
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
  return num(await core('questions', 'count', { ...filter }));
}

/** One topic of a subject with its number of questions on the device. */
export interface TopicEntry {
  id: string;
  count: number;
}

function readTopic(entry: unknown): TopicEntry | null {
  if (!isRecord(entry) || typeof entry.topic !== 'string' || entry.topic === '') return null;
  return { id: entry.topic, count: num(entry.count) };
}

/** The subject's topics that have questions on the device. */
export async function subjectTopics(subject: string): Promise<TopicEntry[]> {
  return list(await core('questions', 'topics', { subject }), readTopic);
}

/** Queues a report of a faulty question; it waits in the outbox while offline. */
export function flagQuestion(questionId: string, reason: string, note: string | null) {
  return core('questions', 'flagQuestion', { questionId, reason, note });
}
