import { flushPromises } from '@vue/test-utils';
import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { loadTopicLabels, resetTopicLabels, topicLabel } from './topicLabel';

let bridge: BridgeDouble;

beforeEach(() => {
  resetTopicLabels();
  bridge = installBridgeDouble().operation('questions', 'topicLabels', () => ({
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

describe('topicLabel on a screen that never loaded the table', () => {
  it('reads the table on first use, so the label follows the formatted key', async () => {
    expect(topicLabel('economics', 'basic-concepts')).toBe('Basic Concepts');
    await flushPromises();
    expect(topicLabel('economics', 'basic-concepts')).toBe('Basic Concepts and Economic Systems');
    expect(topicLabel('government', 'basic-concepts')).toBe('Elements of Government');
    expect(bridge.callsOf('questions', 'topicLabels')).toHaveLength(1);
  });

  it('tries again on a later lookup after a failed read', async () => {
    let fail = true;
    bridge.operation('questions', 'topicLabels', () => {
      if (fail) throw new Error('core busy');
      return { chemistry: { 'acids-bases-salts': 'Acids, Bases and Salts' } };
    });
    expect(topicLabel('chemistry', 'acids-bases-salts')).toBe('Acids Bases Salts');
    await flushPromises();
    fail = false;
    expect(topicLabel('chemistry', 'acids-bases-salts')).toBe('Acids Bases Salts');
    await flushPromises();
    expect(topicLabel('chemistry', 'acids-bases-salts')).toBe('Acids, Bases and Salts');
    expect(bridge.callsOf('questions', 'topicLabels')).toHaveLength(2);
  });
});
