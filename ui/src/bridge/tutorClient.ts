import { core } from './core';
import { isRecord, list } from './decode';

// The core's tutor module: conversations about one question, held by the
// server; nothing of them is kept on the device.

export interface TutorMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  pending?: boolean;
}

export interface TutorThreadRecord {
  id: string;
  messages: TutorMessage[];
}

export function readTutorMessage(raw: unknown): TutorMessage | null {
  if (!isRecord(raw)) return null;
  const role = raw.role === 'user' ? 'user' : raw.role === 'assistant' ? 'assistant' : null;
  if (!role || typeof raw.content !== 'string') return null;
  return { id: String(raw.id ?? ''), role, content: raw.content };
}

/** The thread about `questionId`, opened or found again by the server. */
export async function openThread(questionId: string): Promise<TutorThreadRecord> {
  const thread: unknown = await core('tutor', 'openThread', { questionId });
  if (!isRecord(thread) || thread.id === undefined || thread.id === null) {
    throw new Error('no thread');
  }
  return { id: String(thread.id), messages: list(thread.messages, readTutorMessage) };
}

/** Sends the student's message and answers the tutor's reply. */
export async function sendMessage(threadId: string, content: string): Promise<TutorMessage> {
  const reply = readTutorMessage(await core('tutor', 'sendMessage', { threadId, content }));
  if (!reply) throw new Error('no message');
  return reply;
}
