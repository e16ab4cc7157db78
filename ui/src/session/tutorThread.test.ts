import { flushPromises } from '@vue/test-utils';
import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { ApiError } from '@/bridge/errors';
import { resetMirrors, storeMirror } from '@/bridge/mirror';
import { useTutorThread } from './tutorThread';

let bridge: BridgeDouble;

async function withNetwork(online: boolean): Promise<void> {
  bridge.setState('network', { isOnline: online });
  storeMirror('network');
  await flushPromises();
}

beforeEach(async () => {
  resetMirrors();
  bridge = installBridgeDouble();
  await withNetwork(true);
});

const earlier = [{ id: 'm1', role: 'assistant', content: 'Hello again' }];

function serverThread() {
  bridge.operation('tutor', 'openThread', () => ({ id: 't9', messages: earlier }));
  bridge.operation('tutor', 'sendMessage', ({ content }) => ({
    id: 'a1',
    role: 'assistant',
    content: `About: ${String(content)}`,
  }));
}

describe('useTutorThread', () => {
  it('opens the thread at the first question, then sends it', async () => {
    serverThread();
    const t = useTutorThread('q-42');
    await t.ask('  Explain this differently ');
    expect(bridge.callsOf('tutor', 'openThread').map((c) => c.args.args)).toEqual([
      { questionId: 'q-42' },
    ]);
    expect(bridge.callsOf('tutor', 'sendMessage').map((c) => c.args.args)).toEqual([
      { threadId: 't9', content: 'Explain this differently' },
    ]);
    expect(t.messages.value.map((m) => [m.role, m.content, m.pending])).toEqual([
      ['assistant', 'Hello again', undefined],
      ['user', 'Explain this differently', undefined],
      ['assistant', 'About: Explain this differently', undefined],
    ]);
    expect(t.messages.value[1]?.id).toMatch(/^u-tmp-\d+$/);
    // The next question reuses the thread.
    await t.ask('And why?');
    expect(bridge.callsOf('tutor', 'openThread')).toHaveLength(1);
    expect(t.messages.value).toHaveLength(5);
  });

  it('shows the pending message while sending and ignores another send meanwhile', async () => {
    serverThread();
    const held = bridge.heldOperation('tutor', 'sendMessage');
    const t = useTutorThread('q1');
    const first = t.ask('first');
    await flushPromises();
    expect(t.loading.value).toBe(true);
    expect(t.messages.value.at(-1)).toMatchObject({ content: 'first', pending: true });
    expect(t.messages.value.at(-1)?.id).toMatch(/^tmp-\d+$/);
    await t.sendMessage('second');
    expect(bridge.callsOf('tutor', 'sendMessage')).toHaveLength(1);
    held.resolve({ id: 'a', role: 'assistant', content: 'ok' });
    await first;
    expect(t.loading.value).toBe(false);
    expect(t.messages.value.map((m) => m.content)).toEqual(['Hello again', 'first', 'ok']);
  });

  it.each([
    [
      'no reply (time-out)',
      new ApiError(0, 'Request timed out'),
      'offline',
      "You're offline. Reconnect and try again.",
    ],
    [
      'busy',
      new ApiError(503, 'Service Unavailable', { reason: 'unavailable' }),
      'unavailable',
      'The tutor is busy right now.',
    ],
    [
      'unknown reason',
      new ApiError(429, 'Daily tutor limit reached', { reason: 'quota' }),
      'quota',
      'Daily tutor limit reached',
    ],
    ['no reason', new ApiError(500, 'Internal error'), 'error', 'Internal error'],
    ['not an ApiError', new Error('boom'), 'error', 'Something went wrong. Please try again.'],
  ])(
    'a failed send (%s) drops the pending message and gives the text back',
    async (_n, failure, reason, line) => {
      serverThread();
      bridge.operation('tutor', 'sendMessage', () => {
        throw failure;
      });
      const t = useTutorThread('q1');
      await t.ask('What is a mole?');
      expect(t.messages.value.map((m) => m.content)).toEqual(['Hello again']);
      expect(t.input.value).toBe('What is a mole?');
      expect(t.error.value?.reason).toBe(reason);
      expect(t.errorLine.value).toBe(line);
      expect(t.loading.value).toBe(false);
    },
  );

  it('makes no request offline and says so, keeping the text', async () => {
    serverThread();
    await withNetwork(false);
    const t = useTutorThread('q1');
    await t.ask('Help');
    expect(bridge.callsOf('tutor', 'openThread')).toHaveLength(0);
    expect(t.errorLine.value).toBe("You're offline. Reconnect and try again.");
    expect(t.input.value).toBe('Help');
  });

  it('leaves no thread after a failed open, so asking again opens one', async () => {
    let fail = true;
    bridge.operation('tutor', 'openThread', () => {
      if (fail) throw new ApiError(503, 'busy', { reason: 'unavailable' });
      return { id: 't1', messages: [] };
    });
    bridge.operation('tutor', 'sendMessage', () => ({ id: 'a', role: 'assistant', content: 'ok' }));
    const t = useTutorThread('q1');
    t.input.value = 'typed meanwhile';
    await t.ask('Explain this differently');
    expect(t.threadId.value).toBeNull();
    // Something the student typed is not overwritten by the suggestion.
    expect(t.input.value).toBe('typed meanwhile');
    expect(t.errorLine.value).toBe('The tutor is busy right now.');
    fail = false;
    await t.ask('Explain this differently');
    expect(t.threadId.value).toBe('t1');
    expect(t.error.value).toBeNull();
    expect(t.messages.value.map((m) => m.content)).toEqual(['Explain this differently', 'ok']);
  });

  it('sends nothing for a blank question', async () => {
    serverThread();
    const t = useTutorThread('q1');
    await t.ask('   ');
    expect(bridge.calls.filter((c) => c.cmd === 'core')).toHaveLength(0);
  });
});
