import { describe, expect, it } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { core } from './core';
import { ApiError, decodeBridgeError, NoQuestionsError } from './errors';
import { invoke } from './ipc';

describe('decodeBridgeError', () => {
  it.each([
    {
      raw: '{"name":"ApiError","status":401,"message":"Unauthorized","data":{"error":"token"}}',
      type: ApiError,
      fields: { status: 401, message: 'Unauthorized', data: { error: 'token' } },
    },
    {
      raw: '{"name":"ApiError","status":0,"message":"offline","data":null}',
      type: ApiError,
      fields: { status: 0, message: 'offline', data: null },
    },
    {
      raw: '{"name":"NoQuestionsError","code":"EMPTY","message":"No questions yet"}',
      type: NoQuestionsError,
      fields: { code: 'EMPTY', message: 'No questions yet' },
    },
    { raw: '{"name":"Error","message":"boom"}', type: Error, fields: { message: 'boom' } },
    // host commands reject with plain texts
    { raw: 'unknown command foo', type: Error, fields: { message: 'unknown command foo' } },
    { raw: '{broken', type: Error, fields: { message: '{broken' } },
    { raw: '{"name":"Odd"}', type: Error, fields: { message: '{"name":"Odd"}' } },
  ])('$raw', ({ raw, type, fields }) => {
    const error = decodeBridgeError(raw);
    expect(error).toBeInstanceOf(type);
    expect(error).toMatchObject(fields);
    if (type === Error) {
      expect(error).not.toBeInstanceOf(ApiError);
      expect(error).not.toBeInstanceOf(NoQuestionsError);
    }
  });
});

describe('bridge calls', () => {
  it('rejects a failed core operation with the typed error', async () => {
    installBridgeDouble().operation('sync', 'syncNow', () => {
      throw Object.assign(new Error('Too many requests'), {
        name: 'ApiError',
        status: 429,
        data: { retry: 3 },
      });
    });
    const failure = await core('sync', 'syncNow').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({
      status: 429,
      message: 'Too many requests',
      data: { retry: 3 },
    });
  });

  it('rejects a failed host command with its plain text', async () => {
    installBridgeDouble().command('plugin:shell|open', () => {
      throw 'refused address file:///etc/passwd';
    });
    await expect(invoke('plugin:shell|open', { path: 'file:///etc/passwd' })).rejects.toThrow(
      'refused address file:///etc/passwd',
    );
  });

  it('fails plainly outside the desktop host', async () => {
    delete window.__KESTREL_IPC__;
    await expect(core('user', 'refresh')).rejects.toThrow('The desktop host is not available');
  });
});
