import { core } from './core';
import { fields, type JsonRecord } from './decode';

// The core's "forecast" module: the score a full mock would likely give today,
// estimated from the student's own practice answers, with an 80 % range. It is
// worked out afresh on each call, so a screen asks when it is shown.

export interface ScoreRange {
  point: number;
  low: number;
  high: number;
}

export interface SubjectForecast {
  subject: string;
  answers: number;
  /** Answers still needed in this subject before the forecast is shown. */
  answersNeeded: number;
  /** Out of 100; null until every subject has enough answers. */
  score: ScoreRange | null;
}

export interface ScoreForecast {
  ready: boolean;
  /** The range's confidence in per cent (80). */
  interval: number;
  minAnswers: number;
  /** Out of 400; null until ready. */
  total: ScoreRange | null;
  subjects: SubjectForecast[];
}

function readRange(value: JsonRecord | null, where: string): ScoreRange | null {
  if (value === null) return null;
  const f = fields(value, where);
  return { point: f.num('point'), low: f.num('low'), high: f.num('high') };
}

function readSubject(entry: unknown, where: string): SubjectForecast {
  const f = fields(entry, where);
  return {
    subject: f.str('subject'),
    answers: f.num('answers'),
    answersNeeded: f.num('answersNeeded'),
    score: readRange(f.recordOrNull('score'), `${where}.score`),
  };
}

export function readForecast(value: unknown): ScoreForecast {
  const f = fields(value, 'forecast');
  return {
    ready: f.bool('ready'),
    interval: f.num('interval'),
    minAnswers: f.num('minAnswers'),
    total: readRange(f.recordOrNull('total'), 'forecast.total'),
    subjects: f.list('subjects', readSubject),
  };
}

/** The signed-in student's forecast as of now. */
export async function scoreForecast(): Promise<ScoreForecast> {
  return readForecast(await core<unknown>('forecast', 'estimate'));
}
