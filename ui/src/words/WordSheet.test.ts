import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import type { WordRecord } from '@/bridge/wordsClient';
import WordSheet from './WordSheet.vue';

const WORD: WordRecord = {
  id: 'candid',
  word: 'candid',
  pos: 'adjective',
  meaning: 'truthful and straightforward',
  synonyms: ['frank', 'open'],
  antonyms: ['evasive'],
  examples: ['She gave a candid answer.'],
  say: null,
  level: null,
  note: null,
  box: 2,
  due_on: '2026-12-16',
  correct: 1,
  wrong: 0,
  learned_on: '2026-12-01',
  mastery: { key: 'growing', label: 'Growing', tone: 'blue' },
};

let wrapper: VueWrapper | null = null;
let opener: HTMLButtonElement;

async function sheet() {
  opener = document.createElement('button');
  document.body.append(opener);
  opener.focus();
  wrapper = mount(WordSheet, { props: { word: WORD }, attachTo: document.body });
  await flushPromises();
  return wrapper;
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  document.body.innerHTML = '';
});

const key = (k: string, shiftKey = false) => {
  const event = new KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true });
  document.activeElement!.dispatchEvent(event);
  return event;
};

describe('WordSheet', () => {
  it('is a modal named by its word, opening on Close, Tab kept inside', async () => {
    const w = await sheet();
    const box = w.find('[role="dialog"]');
    expect(box.attributes('aria-modal')).toBe('true');
    expect(box.attributes('aria-label')).toBe('candid');
    expect(document.activeElement?.textContent?.trim()).toBe('Close');
    const buttons = box.findAll('button').map((b) => b.element);
    expect(buttons.length).toBeGreaterThan(1);
    key('Tab');
    expect(document.activeElement).toBe(buttons[0]);
    key('Tab', true);
    expect(document.activeElement).toBe(buttons.at(-1));
  });

  it('keeps other keys from the screen below and closes on Escape', async () => {
    const w = await sheet();
    const reached: string[] = [];
    const below = (e: KeyboardEvent) => reached.push(e.key);
    window.addEventListener('keydown', below);
    try {
      expect(key('ArrowRight').defaultPrevented).toBe(true);
      key('a');
      expect(w.emitted('close')).toBeUndefined();
      key('Escape');
      expect(w.emitted('close')).toHaveLength(1);
      expect(reached).toEqual([]);
    } finally {
      window.removeEventListener('keydown', below);
    }
  });

  it('gives the keyboard back to what opened it', async () => {
    const w = await sheet();
    expect(document.activeElement).not.toBe(opener);
    w.unmount();
    wrapper = null;
    expect(document.activeElement).toBe(opener);
  });
});
