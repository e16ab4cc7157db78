import { flushPromises, mount } from '@vue/test-utils';
import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { ApiError } from '@/bridge/errors';
import { resetMirrors, storeMirror } from '@/bridge/mirror';
import ExplanationPanel from './ExplanationPanel.vue';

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
  bridge.operation('tutor', 'openThread', () => ({ id: 't1', messages: [] }));
  bridge.operation('tutor', 'sendMessage', () => ({
    id: 'a1',
    role: 'assistant',
    content: 'It is **ionic** and *strong*\n- one\n- two\n> note\n<b>x</b>',
  }));
});

const base = {
  visible: true,
  questionId: 'q1',
  subject: 'chemistry',
  explanation: 'Sodium gives up one electron.\n\nChlorine takes it.',
  correctIndex: 2,
  correctOption: 'Ionic bond',
};

function panel(props: Partial<typeof base> = {}) {
  return mount(ExplanationPanel, { props: { ...base, ...props }, attachTo: document.body });
}

describe('ExplanationPanel', () => {
  it('shows the correct option and the explanation a paragraph per line', () => {
    const w = panel();
    expect(w.find('#explanation-panel').exists()).toBe(true);
    expect(w.find('[data-test="explanation-correct"]').text()).toBe('Correct: C. Ionic bond');
    expect(w.find('[data-test="explanation-correct"] strong').text()).toBe('C. Ionic bond');
    const text = w.find('[data-test="explanation-text"]');
    expect(text.findAll('p').map((p) => p.text())).toEqual([
      'Sodium gives up one electron.',
      'Chlorine takes it.',
    ]);
    expect(text.findAll('.spacer')).toHaveLength(1);
    w.unmount();
  });

  it('shows the placeholder for a question without an explanation', () => {
    const w = panel({ explanation: '' });
    expect(w.find('[data-test="explanation-text"]').text()).toBe(
      'No explanation has been written for this question yet. Ask the AI Tutor to walk you through it.',
    );
    w.unmount();
  });

  it('is hidden when not visible and reports close', async () => {
    const w = panel({ visible: false });
    expect(w.find('#explanation-panel').exists()).toBe(false);
    await w.setProps({ visible: true });
    await w.find('[data-test="explanation-close"]').trigger('click');
    expect(w.emitted('close')).toHaveLength(1);
    w.unmount();
  });

  it('opens the tutor without a request; the first suggestion opens the thread and sends it', async () => {
    const w = panel();
    await w.find('[data-test="ask-tutor"]').trigger('click');
    expect(w.find('#explanation-panel').attributes('data-tab')).toBe('tutor');
    expect(bridge.calls.filter((c) => c.cmd === 'core')).toHaveLength(0);
    const suggestions = w.findAll('[data-test="tutor-suggestion"]');
    expect(suggestions.map((s) => s.text())).toEqual([
      'Explain this differently',
      'Give me a similar example',
      'Why does this happen chemically?',
    ]);
    expect(w.find('[data-test="tutor-input"]').attributes('placeholder')).toBe(
      'Ask your question...',
    );
    await suggestions[0]!.trigger('click');
    await flushPromises();
    expect(bridge.callsOf('tutor', 'openThread')[0]?.args.args).toEqual({ questionId: 'q1' });
    expect(bridge.callsOf('tutor', 'sendMessage')[0]?.args.args).toEqual({
      threadId: 't1',
      content: 'Explain this differently',
    });
    const msgs = w.findAll('[data-test="tutor-message"]');
    expect(msgs.map((m) => m.attributes('data-role'))).toEqual(['user', 'assistant']);
    const reply = msgs[1]!;
    expect(reply.find('strong').text()).toBe('ionic');
    expect(reply.find('em').text()).toBe('strong');
    expect(reply.findAll('ul li').map((li) => li.text())).toEqual(['one', 'two']);
    expect(reply.find('blockquote').text()).toBe('note');
    expect(reply.find('b').exists()).toBe(false);
    expect(reply.text()).toContain('<b>x</b>');
    expect(w.find('[data-test="tutor-input"]').attributes('placeholder')).toBe(
      'Ask another question...',
    );
    w.unmount();
  });

  it('returns to the explanation and drops the conversation when the question changes', async () => {
    const w = panel();
    await w.find('[data-test="tab-tutor"]').trigger('click');
    await w.find('[data-test="tutor-suggestion"]').trigger('click');
    await flushPromises();
    expect(w.findAll('[data-test="tutor-message"]')).toHaveLength(2);
    await w.setProps({ questionId: 'q2', subject: 'mathematics' });
    expect(w.find('#explanation-panel').attributes('data-tab')).toBe('explanation');
    await w.find('[data-test="tab-tutor"]').trigger('click');
    expect(w.findAll('[data-test="tutor-message"]')).toHaveLength(0);
    expect(w.findAll('[data-test="tutor-suggestion"]')[2]?.text()).toBe('Show the full working');
    w.unmount();
  });

  it('sends with Enter alone, not with a modifier, and keeps a failed question in the box', async () => {
    bridge.operation('tutor', 'sendMessage', () => {
      throw new ApiError(503, 'Service Unavailable', { reason: 'unavailable' });
    });
    const w = panel();
    await w.find('[data-test="tab-tutor"]').trigger('click');
    const box = w.find('[data-test="tutor-input"]');
    expect(w.find('[data-test="tutor-send"]').attributes('disabled')).toBeDefined();
    await box.setValue('Why sodium?');
    await box.trigger('keydown', { key: 'Enter', shiftKey: true });
    await flushPromises();
    expect(bridge.calls.filter((c) => c.cmd === 'core')).toHaveLength(0);
    await box.trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(bridge.callsOf('tutor', 'sendMessage')).toHaveLength(1);
    expect(w.findAll('[data-test="tutor-message"]')).toHaveLength(0);
    expect((box.element as HTMLTextAreaElement).value).toBe('Why sodium?');
    expect(w.find('[data-test="tutor-error"]').text()).toBe('The tutor is busy right now.');
    w.unmount();
  });

  it('offline, the tutor says so and cannot be used; the explanation still shows', async () => {
    await withNetwork(false);
    const w = panel();
    await w.find('[data-test="tab-tutor"]').trigger('click');
    expect(w.find('[data-test="tutor-offline"]').text()).toBe(
      "AI Tutor needs internet You're offline. The explanation is still available. Come back online to ask the AI Tutor.",
    );
    expect(w.find('[data-test="tutor-suggestion"]').exists()).toBe(false);
    expect(w.find('[data-test="tutor-input"]').attributes('disabled')).toBeDefined();
    expect(w.find('[data-test="tutor-send"]').attributes('disabled')).toBeDefined();
    await w.find('[data-test="tab-explanation"]').trigger('click');
    expect(w.find('[data-test="explanation-correct"]').text()).toBe('Correct: C. Ionic bond');
    expect(bridge.calls.filter((c) => c.cmd === 'core')).toHaveLength(0);
    w.unmount();
  });
});
