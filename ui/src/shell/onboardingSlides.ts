import type { Component } from 'vue';
import { Brain, Target, Trophy } from 'lucide-vue-next';

export interface OnboardingSlide {
  title: string;
  description: string;
  features: readonly string[];
  icon: Component;
  color: string;
  /** Background gradient, from and to. */
  from: string;
  to: string;
}

export const ONBOARDING_SLIDES: readonly OnboardingSlide[] = [
  {
    title: 'Ace JAMB First Attempt',
    description:
      'JAMB-style questions, timed mock exams and a study plan built around your exam date.',
    features: [
      'Practise by subject, topic and year',
      'Full 2-hour UTME mock exams',
      'Works offline once your questions download',
    ],
    icon: Target,
    color: '#00952E',
    from: '#E8FFF1',
    to: '#C8F5DC',
  },
  {
    title: 'Your Personal AI Tutor',
    description:
      "Don't just see the answer — understand it. Ask the AI Tutor follow-up questions after every explanation.",
    features: ['Threaded conversations per question', 'Context-aware — it knows the question'],
    icon: Brain,
    color: '#4A148C',
    from: '#EDE7F6',
    to: '#D1C4E9',
  },
  {
    title: 'Study Smart, Not Hard',
    description:
      'Streaks, leaderboards, XP, and a personalised daily plan keep you motivated from day one to exam day.',
    features: [
      'Daily study streaks with XP rewards',
      'Compete with friends on the leaderboard',
      'Weak topics spotted from your answers — drill what matters',
    ],
    icon: Trophy,
    color: '#E65100',
    from: '#FFF8E1',
    to: '#FFE082',
  },
];
