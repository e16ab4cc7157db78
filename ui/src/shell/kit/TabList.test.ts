import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import TabList from './TabList.vue';

const TABS = [
  { id: 'one', label: 'One' },
  { id: 'two', label: 'Two' },
  { id: 'three', label: 'Three' },
];

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

/** The list with the parent's selection; `refuse` names a tab the parent will not select. */
function list(start = 'one', refuse?: string) {
  const selected = ref(start);
  const Host = defineComponent({
    setup: () => () =>
      h(TabList, {
        tabs: TABS,
        selected: selected.value,
        label: 'Sections',
        idPrefix: 'sec-',
        controls: (id: string, on: boolean) => (on ? `panel-${id}` : undefined),
        onSelect: (id: string) => {
          if (id !== refuse) selected.value = id;
        },
      }),
  });
  wrapper = mount(Host, { attachTo: document.body });
  return selected;
}

const tab = (id: string) => document.getElementById(`sec-${id}`)!;
const press = async (from: string, key: string) => {
  tab(from).focus();
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  tab(from).dispatchEvent(event);
  await flushPromises();
  return event;
};

describe('TabList', () => {
  it('is a named tab list whose selected tab alone is in the Tab order', () => {
    list('two');
    const root = document.querySelector('[role="tablist"]')!;
    expect(root.getAttribute('aria-label')).toBe('Sections');
    const tabs = [...root.querySelectorAll('[role="tab"]')];
    expect(tabs.map((t) => t.textContent?.trim())).toEqual(['One', 'Two', 'Three']);
    expect(tabs.map((t) => t.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false']);
    expect(tabs.map((t) => t.getAttribute('tabindex'))).toEqual(['-1', '0', '-1']);
    expect(tabs.map((t) => t.getAttribute('aria-controls'))).toEqual([null, 'panel-two', null]);
    expect(tabs.map((t) => t.getAttribute('data-test'))).toEqual([
      'sec-one',
      'sec-two',
      'sec-three',
    ]);
  });

  it.each([
    ['one', 'ArrowRight', 'two'],
    ['three', 'ArrowRight', 'one'],
    ['one', 'ArrowLeft', 'three'],
    ['two', 'ArrowLeft', 'one'],
    ['three', 'Home', 'one'],
    ['one', 'End', 'three'],
  ])('from "%s", %s selects and focuses "%s"', async (from, key, to) => {
    const selected = list(from);
    const event = await press(from, key);
    expect(event.defaultPrevented).toBe(true);
    expect(selected.value).toBe(to);
    expect(document.activeElement).toBe(tab(to));
    expect(tab(to).getAttribute('tabindex')).toBe('0');
  });

  it.each(['Enter', 'ArrowDown', 'a'])('leaves %s to the screen', async (key) => {
    const selected = list('two');
    const event = await press('two', key);
    expect(event.defaultPrevented).toBe(false);
    expect(selected.value).toBe('two');
  });

  it('selects on a click', async () => {
    const selected = list();
    tab('three').click();
    await flushPromises();
    expect(selected.value).toBe('three');
  });

  it('moves on from the focused tab when the parent refused the last choice', async () => {
    const selected = list('one', 'two');
    await press('one', 'ArrowRight');
    // The parent kept "one"; the keyboard is on "two" and goes on from there.
    expect(selected.value).toBe('one');
    expect(document.activeElement).toBe(tab('two'));
    await press('two', 'ArrowRight');
    expect(selected.value).toBe('three');
  });
});
