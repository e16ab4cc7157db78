import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, leniently, record, str } from './decode';
import { refreshMirror, storeMirror, storeView } from './mirror';

// The core's account store ("user"): who is signed in and their study setup.

export interface UserSnapshot {
  isLoggedIn: boolean;
  hasSetup: boolean;
  /** The student's subject identifiers, in their stored order. */
  subjects: string[];
  targetScore: number | null;
  /** The student's own code for invitation links; null until the server gave one. */
  referralCode: string | null;
  /** The account's own invitation address, when the server gave one. */
  referralLink: string | null;
  /** The profile's display name; empty when unknown. */
  name: string;
  /** Null until someone is signed in. */
  userId: string | null;
  /** "YYYY-MM-DD"; null when the student has not set one. */
  examDate: string | null;
  /** Whole days until the exam; null without an exam date. */
  daysToExam: number | null;
  /** The account's e-mail address; empty when unknown. */
  email: string;
  /** Friends who joined with the student's code and took their first exam. */
  referralCount: number;
  /** The study date the account was created on (the core's); null when unknown. */
  createdOn: string | null;
}

export function readUser(state: Readonly<Record<string, unknown>>): UserSnapshot {
  const f = fields(state, 'user');
  // The profile is the server's user record: null when signed out, and its
  // fields are the server's to give or leave out.
  const profile = record(f.recordOrNull('profile'));
  return {
    isLoggedIn: f.bool('isLoggedIn'),
    hasSetup: f.bool('hasSetup'),
    subjects: f.strList('subjects'),
    targetScore: f.numOrNull('targetScore'),
    referralCode: f.strOrNull('referralCode'),
    referralLink: f.strOrNull('referralLink'),
    name: str(profile.name),
    userId: f.strOrNull('userId'),
    examDate: f.strOrNull('examDate'),
    daysToExam: f.numOrNull('daysToExam'),
    createdOn: f.strOrNull('createdOn'),
    email: str(profile.email),
    referralCount: f.num('referralCount'),
  };
}

/** The mirror's reading for a guard: empty before the first snapshot, which is no fault. */
function currentUser(): UserSnapshot {
  const state = storeMirror('user').value;
  return Object.keys(state).length === 0 ? leniently(() => readUser(state)) : readUser(state);
}

/** The account as the core holds it, kept current by its state events. */
export function useUser(): ComputedRef<UserSnapshot> {
  return storeView('user', readUser);
}

/** The account store's raw snapshot, for the setup form that reads its own fields. */
export function userState(): Readonly<Record<string, unknown>> {
  return storeMirror('user').value;
}

export function isLoggedIn(): boolean {
  return currentUser().isLoggedIn;
}

export function hasSetup(): boolean {
  return currentUser().hasSetup;
}

/** Re-reads the account snapshot so the guard decides from what the core holds now. */
export function refreshAccount(): Promise<void> {
  return refreshMirror('user');
}

export interface SetupChoice {
  subjects: string[];
  examDate: string;
  targetScore: number;
}

export function saveSetup(setup: SetupChoice): Promise<unknown> {
  return core('user', 'saveSetup', { ...setup });
}
