// The four ways to study, in the order the dashboard lists them.
export interface QuickCard {
  label: string;
  subtitle: string;
  to: string;
  background: string;
}

export const QUICK_CARDS: readonly QuickCard[] = [
  {
    label: 'Mock Exam',
    subtitle: '2-hour full exam',
    to: '/exam/mock',
    background: 'linear-gradient(135deg, #00952E, #00C853)',
  },
  {
    label: 'Practice',
    subtitle: 'By subject & topic',
    to: '/practice',
    background: 'linear-gradient(135deg, #131A45, #1E2B6B)',
  },
  {
    label: 'Weak Areas',
    subtitle: 'Drill your gaps',
    to: '/exam/weak-areas',
    background: 'linear-gradient(135deg, #E65100, #FFB800)',
  },
  {
    label: 'Library',
    subtitle: 'Notes & the novel',
    to: '/library',
    background: 'linear-gradient(135deg, #4A148C, #7B1FA2)',
  },
];
