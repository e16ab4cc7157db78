import { computed, ref, shallowRef } from 'vue';
import { isRecord } from '@/bridge/decode';
import { ApiError } from '@/bridge/errors';
import { isOnline } from '@/bridge/networkClient';
import * as tutor from '@/bridge/tutorClient';
import type { TutorMessage } from '@/bridge/tutorClient';

export interface TutorError {
  reason: string;
  message: string;
}

const GENERIC = 'Something went wrong. Please try again.';

/** The reason and message a failed tutor call shows. */
export function tutorError(e: unknown): TutorError {
  if (!(e instanceof ApiError)) return { reason: 'error', message: GENERIC };
  const data = isRecord(e.data) ? e.data : {};
  const reason =
    typeof data.reason === 'string' && data.reason
      ? data.reason
      : e.status === 0
        ? 'offline'
        : 'error';
  return { reason, message: e.message };
}

/** The line under the messages for an error. */
export function tutorErrorLine(error: TutorError): string {
  if (error.reason === 'offline') return "You're offline. Reconnect and try again.";
  if (error.reason === 'unavailable') return 'The tutor is busy right now.';
  return error.message || GENERIC;
}

/**
 * One conversation about one question. Nothing is kept on the device: the
 * server holds the thread, and this state is dropped with the tutor tab.
 */
export function useTutorThread(questionId: string) {
  const threadId = ref<string | null>(null);
  const messages = ref<TutorMessage[]>([]);
  const loading = ref(false);
  const error = shallowRef<TutorError | null>(null);
  const input = ref('');
  const online = computed(() => isOnline());
  const errorLine = computed(() => (error.value ? tutorErrorLine(error.value) : ''));

  async function openThread(): Promise<void> {
    error.value = null;
    if (!isOnline()) {
      error.value = { reason: 'offline', message: '' };
      return;
    }
    loading.value = true;
    try {
      const thread = await tutor.openThread(questionId);
      messages.value = thread.messages;
      threadId.value = thread.id;
    } catch (e) {
      error.value = tutorError(e);
    } finally {
      loading.value = false;
    }
  }

  /** Sends `text`; on failure gives the text back so nothing typed is lost. */
  async function sendMessage(text: string): Promise<string | null> {
    const content = text.trim();
    if (!content || threadId.value === null || loading.value) return null;
    error.value = null;
    const tmpId = `tmp-${Date.now()}`;
    messages.value = [...messages.value, { id: tmpId, role: 'user', content, pending: true }];
    loading.value = true;
    try {
      const reply = await tutor.sendMessage(threadId.value, content);
      messages.value = [
        ...messages.value.map((m) =>
          m.id === tmpId ? { id: `u-${tmpId}`, role: m.role, content: m.content } : m,
        ),
        reply,
      ];
      return null;
    } catch (e) {
      messages.value = messages.value.filter((m) => m.id !== tmpId);
      error.value = tutorError(e);
      return content;
    } finally {
      loading.value = false;
    }
  }

  /** A question from the box or a suggestion: opens the thread at the first one. */
  async function ask(text: string): Promise<void> {
    if (!text.trim() || loading.value) return;
    if (threadId.value === null) {
      await openThread();
      if (threadId.value === null) {
        if (!input.value) input.value = text;
        return;
      }
    }
    const back = await sendMessage(text);
    if (back !== null) input.value = back;
  }

  return {
    threadId,
    messages,
    loading,
    error,
    errorLine,
    input,
    online,
    openThread,
    sendMessage,
    ask,
  };
}

export type TutorThread = ReturnType<typeof useTutorThread>;

/** The third suggestion, by subject. */
export function subjectSuggestion(subject: string): string {
  switch (subject) {
    case 'mathematics':
      return 'Show the full working';
    case 'chemistry':
      return 'Why does this happen chemically?';
    case 'biology':
      return 'Where does this occur in the body?';
    case 'english':
      return 'What is the grammar rule here?';
    case 'physics':
      return 'What formula applies here?';
    default:
      return 'What are common mistakes here?';
  }
}
