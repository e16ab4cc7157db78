import { flushPromises } from '@vue/test-utils';
import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { loadTopicLabels, resetTopicLabels, topicLabel } from './topicLabel';

beforeEach(() => {
  resetTopicLabels();
  installBridgeDouble().operation('questions', 'topicLabels', () => ({
    economics: { 'basic-concepts': 'Basic Concepts and Economic Systems' },
    government: { 'basic-concepts': 'Elements of Government' },
  }));
});

describe('topicLabel', () => {
  it.each([
    ['economics', 'basic-concepts', 'Basic Concepts and Economic Systems'],
    ['government', 'basic-concepts', 'Elements of Government'],
    ['mathematics', 'linear-equations', 'Linear Equations'],
    ['no-such-subject', 'basic-concepts', 'Basic Concepts'],
    ['physics', 'snake_case-mixed', 'Snake Case Mixed'],
    ['physics', 'pH-scale', 'PH Scale'],
    ['physics', '', ''],
    ['physics', null, ''],
  ])('%s / %s reads "%s"', async (subject, topic, label) => {
    await loadTopicLabels();
    await flushPromises();
    expect(topicLabel(subject, topic)).toBe(label);
  });
});
