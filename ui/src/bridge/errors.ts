import { isRecord } from './decode';

/** A failed server call; `status` 0 means no reply arrived (offline or unreachable). */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  constructor(
    readonly status: number,
    message: string,
    readonly data: unknown = null,
  ) {
    super(message);
  }
}

/** A selection of questions came back empty; `code` tells which kind. */
export class NoQuestionsError extends Error {
  override readonly name = 'NoQuestionsError';
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

function fromRecord(record: Record<string, unknown>): Error | null {
  const message = typeof record.message === 'string' ? record.message : '';
  switch (record.name) {
    case 'ApiError':
      return new ApiError(
        typeof record.status === 'number' ? record.status : 0,
        message,
        record.data ?? null,
      );
    case 'NoQuestionsError':
      return new NoQuestionsError(typeof record.code === 'string' ? record.code : '', message);
    case 'Error':
      return new Error(message);
    default:
      return null;
  }
}

/**
 * Turns the one error text a bridge call rejects with back into an error
 * object. Core failures arrive as JSON records; host commands send plain
 * texts, which become an Error carrying that text.
 */
export function decodeBridgeError(raw: unknown): Error {
  if (raw instanceof Error) return raw;
  const text = typeof raw === 'string' ? raw : String(raw);
  if (text.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (isRecord(parsed)) {
        const typed = fromRecord(parsed);
        if (typed) return typed;
      }
    } catch {
      // not JSON after all: keep the text as it is
    }
  }
  return new Error(text);
}
