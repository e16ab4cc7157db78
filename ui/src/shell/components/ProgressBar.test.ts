import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import ProgressBar from './ProgressBar.vue';

describe('ProgressBar', () => {
  it.each([
    [42.4, '42', '42.4%'],
    [-5, '0', '0%'],
    [130, '100', '100%'],
    [Number.NaN, '0', '0%'],
  ])('value %s is announced as %s and drawn at %s', (value, now, width) => {
    const w = mount(ProgressBar, { props: { value, label: 'Preparation done' } });
    const bar = w.get('[role="progressbar"]');
    expect(bar.attributes('aria-label')).toBe('Preparation done');
    expect(bar.attributes('aria-valuenow')).toBe(now);
    expect(w.get('.progress-fill').attributes('style')).toContain(`width: ${width}`);
  });
});
