import type { BridgeDouble } from './bridgeDouble';
import { NoQuestionsError } from '@/bridge/errors';
import type { SessionRecord } from '@/bridge/examClient';
import type { QuestionRecord } from '@/bridge/questionsClient';
import { subjectsInOrder } from '@/session/sessionLayout';

// A stand-in for the core's "exam" and "questions" stores in screen tests: it
// keeps one session, starts sessions and answers the operations the way the
// core does, and pushes the snapshot (without the question list) after every
// change.

export const SESSION_TYPES = {
  mock: {
    label: 'UTME Mock Exam',
    timeLimit: 7200,
    questionsPerSubject: { english: 60, default: 40 },
  },
  practice: { label: 'Practice Session', timeLimit: null, questionsPerSubject: 20 },
  'weak-areas': { label: 'Weak Area Drill', timeLimit: 1200, questionsPerSubject: 8 },
  challenge: { label: 'Friend Challenge', timeLimit: 600, questionsPerSubject: 5 },
};

export function question(id: string, subject = 'mathematics', extra: Partial<QuestionRecord> = {}) {
  return {
    id,
    subject,
    topic: null,
    year: null,
    difficulty: null,
    body: `Question ${id}?`,
    passage: null,
    options: ['one', 'two', 'three', 'four'],
    correctIndex: 1,
    explanation: null,
    imagePath: null,
    ...extra,
  } satisfies QuestionRecord;
}

export function questions(n: number, subject = 'mathematics', prefix = subject): QuestionRecord[] {
  return Array.from({ length: n }, (_, i) => question(`${prefix}-${i + 1}`, subject));
}

type Session = SessionRecord & { questions: QuestionRecord[] };

/** Moves held back by `FakeExamCore.holdMoves`, settled oldest first. */
export interface HeldMoves {
  release(): void;
  refuse(error: Error): void;
  /** The indexes of the moves still waiting, oldest first. */
  waiting(): number[];
}

const TOPIC_LABELS: Record<string, Record<string, string>> = {
  mathematics: { algebra: 'Algebra', calculus: 'Calculus' },
};

const ENGLISH = 'english';
const KNOWN_WEAK_TOPICS = 4;

/** The practice limit as the core applies it: 20 unless a positive count is given, at most 60. */
function practiceLimit(limit: unknown): number {
  return typeof limit === 'number' && limit > 0 ? Math.min(limit, 60) : 20;
}

export class FakeExamCore {
  session: Session | null = null;
  /** The active row left in the database, as `resumeActive` finds it. */
  stored: Session | null = null;
  /** What the question store selects; an empty list fails with the store's message. */
  bank: QuestionRecord[] = questions(3);
  submitError: Error | null = null;
  /** Makes every `answer` fail, as a core that cannot write would. */
  answerError: Error | null = null;
  private nextId = 1;

  constructor(private readonly bridge: BridgeDouble) {
    bridge.operation('exam', 'sessionTypes', () => SESSION_TYPES);
    bridge.operation('exam', 'startMock', () => {
      const subjects = this.subjectOrder();
      const qs = this.select('Your questions are still downloading. Try again in a moment.');
      return this.start('mock', subjects, qs);
    });
    bridge.operation('exam', 'startPractice', (a) => {
      const subject =
        typeof a.subject === 'string' && a.subject ? a.subject : this.subjectOrder()[0]!;
      const topic = typeof a.topic === 'string' && a.topic ? a.topic : null;
      const qs = this.select('No questions match those filters yet.').slice(
        0,
        practiceLimit(a.limit),
      );
      const label = topic ? (TOPIC_LABELS[subject]?.[topic] ?? topic) : 'Practice';
      return this.start('practice', [subject], qs, label);
    });
    bridge.operation('exam', 'startWeakAreaDrill', (a) => {
      const given = Array.isArray(a.topics) ? a.topics : [];
      const topics = given.length > 0 ? given : this.knownWeakTopics();
      if (topics.length === 0) {
        throw new NoQuestionsError(
          'EMPTY',
          'Answer a few practice questions first so we can find your weak topics.',
        );
      }
      const qs = this.select('No questions found for those topics.');
      return this.start('weak-areas', subjectsInOrder(qs), qs);
    });
    bridge.operation('exam', 'resumeActive', () => this.resume());
    bridge.operation('exam', 'answer', ({ questionId, optionIndex }) => {
      if (this.answerError) throw this.answerError;
      return this.change((s) => {
        s.answers = { ...s.answers, [String(questionId)]: Number(optionIndex) };
      });
    });
    bridge.operation('exam', 'toggleFlag', ({ questionId }) =>
      this.change((s) => {
        const id = String(questionId);
        s.flagged = s.flagged.includes(id) ? s.flagged.filter((f) => f !== id) : [...s.flagged, id];
      }),
    );
    bridge.operation('exam', 'goTo', ({ index }) =>
      this.change((s) => this.moveTo(s, Number(index))),
    );
    bridge.operation('exam', 'next', () => this.change((s) => this.moveTo(s, s.currentIndex + 1)));
    bridge.operation('exam', 'prev', () => this.change((s) => this.moveTo(s, s.currentIndex - 1)));
    bridge.operation('exam', 'persistNow', () => {
      if (this.session?.status === 'active') this.stored = structuredClone(this.session);
      return null;
    });
    bridge.operation('exam', 'clearSession', () => this.set(null));
    // Screens that move on to the results after a submit find none here.
    bridge.operation('exam', 'loadResult', () => null);
    bridge.operation('exam', 'abandon', () => {
      this.stored = null;
      return this.set(null);
    });
    bridge.operation('exam', 'submit', () => {
      if (!this.session || this.session.status !== 'active') return this.session;
      if (this.submitError) throw this.submitError;
      this.session = { ...this.session, status: 'submitted' };
      this.stored = null;
      this.push();
      return this.session;
    });
    bridge.operation('questions', 'topicLabels', () => TOPIC_LABELS);
    bridge.operation('questions', 'flagQuestion', () => null);
    bridge.operation('progress', 'refresh', () => null);
    this.push();
  }

  /**
   * Makes `goTo` wait until the test lets it through, as a busy core does:
   * `release` applies the oldest waiting move and pushes the snapshot,
   * `refuse` fails it and leaves the position as it was.
   */
  holdMoves(): HeldMoves {
    const waiting: { index: number; done: (error: Error | null) => void }[] = [];
    this.bridge.operation(
      'exam',
      'goTo',
      ({ index }) =>
        new Promise((resolve, reject) => {
          waiting.push({
            index: Number(index),
            done: (error) => (error ? reject(error) : resolve(null)),
          });
        }),
    );
    const settle = (error: Error | null) => {
      const move = waiting.shift();
      if (!move) throw new Error('no move is waiting');
      if (!error) this.change((s) => this.moveTo(s, move.index));
      move.done(error);
    };
    return {
      release: () => settle(null),
      refuse: (error) => settle(error),
      waiting: () => waiting.map((m) => m.index),
    };
  }

  /** Leaves an active session in the database for `resumeActive`. */
  storeActive(qs: QuestionRecord[], extra: Partial<Session> = {}): Session {
    this.stored = {
      id: 'stored-1',
      type: 'mock',
      subjects: ['english'],
      label: 'UTME Mock Exam',
      answers: {},
      flagged: [],
      currentIndex: 0,
      timeLimit: 7200,
      startedAt: new Date().toISOString(),
      status: 'active',
      questions: qs,
      ...extra,
    };
    return this.stored;
  }

  /** English first, then the student's other subjects, as the account store holds them. */
  private subjectOrder(): string[] {
    const subjects = this.bridge.stateOf('user').subjects;
    const list = Array.isArray(subjects) ? subjects.map(String) : [];
    return [ENGLISH, ...list.filter((s) => s !== ENGLISH)];
  }

  private knownWeakTopics(): unknown[] {
    const weak = this.bridge.stateOf('progress').weakTopics;
    return Array.isArray(weak) ? weak.slice(0, KNOWN_WEAK_TOPICS) : [];
  }

  private select(emptyMessage: string): QuestionRecord[] {
    if (this.bank.length === 0) throw new NoQuestionsError('EMPTY', emptyMessage);
    return this.bank;
  }

  private start(type: string, subjects: string[], qs: QuestionRecord[], label?: string) {
    const row = SESSION_TYPES[type as keyof typeof SESSION_TYPES];
    this.session = {
      id: `session-${this.nextId++}`,
      type,
      subjects,
      label: label ?? row.label,
      answers: {},
      flagged: [],
      currentIndex: 0,
      timeLimit: row.timeLimit,
      startedAt: new Date().toISOString(),
      status: 'active',
      questions: qs,
    };
    this.stored = structuredClone(this.session);
    this.push();
    return this.session;
  }

  private resume() {
    if (!this.session && this.stored) this.session = structuredClone(this.stored);
    this.push();
    return this.session?.status === 'active' ? this.session : null;
  }

  private moveTo(s: Session, index: number) {
    s.currentIndex = Math.min(Math.max(index, 0), Math.max(s.questions.length - 1, 0));
  }

  private change(edit: (s: Session) => void) {
    if (!this.session) return null;
    const copy = structuredClone(this.session);
    edit(copy);
    this.session = copy;
    this.push();
    return null;
  }

  private set(session: Session | null) {
    this.session = session;
    this.push();
    return null;
  }

  private push() {
    const s = this.session;
    const snapshotSession = s ? { ...s, questions: undefined } : null;
    const deadline = s && s.timeLimit ? Date.parse(s.startedAt) + s.timeLimit * 1000 : null;
    this.bridge.setState('exam', {
      session: snapshotSession,
      currentQuestion: s ? (s.questions[s.currentIndex] ?? null) : null,
      totalQuestions: s ? s.questions.length : 0,
      answeredCount: s ? Object.keys(s.answers).length : 0,
      flaggedCount: s ? s.flagged.length : 0,
      flagged: s ? s.flagged : [],
      deadline,
    });
  }
}
