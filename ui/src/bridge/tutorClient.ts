import { core } from './core';
import { fields, isRecord } from './decode';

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

export function readTutorMessage(raw: unknown, where = 'tutor.message'): TutorMessage | null {
  const f = fields(raw, where);
  const role = f.str('role');
  const content = f.str('content');
  if (role !== 'user' && role !== 'assistant') return null;
  // The server's ids are numbers or texts; the page keys its list by their text.
  return { id: String(f.raw('id') ?? ''), role, content };
}

/** The thread about `questionId`, opened or found again by the server. */
export async function openThread(questionId: string): Promise<TutorThreadRecord> {
  const thread: unknown = await core('tutor', 'openThread', { questionId });
  if (!isRecord(thread) || thread.id === undefined || thread.id === null) {
    throw new Error('no thread');
  }
  return {
    id: String(thread.id),
    messages: fields(thread, 'tutor.openThread').list('messages', readTutorMessage),
  };
}

/** Sends the student's message and answers the tutor's reply. */
export async function sendMessage(threadId: string, content: string): Promise<TutorMessage> {
  const answer = await core('tutor', 'sendMessage', { threadId, content });
  const reply = readTutorMessage(answer, 'tutor.sendMessage');
  if (!reply) throw new Error('no message');
  return reply;
}
