import { confirmDialog } from '@/shell/dialog';

// Throwing an unfinished session away cannot be undone, and a mock holds up to
// 180 answers: every "Discard" (the exam's leave dialog, the dashboard's resume
// banner) asks this once more, saying how much would be lost.

export function confirmDiscard(answered: number, total: number): Promise<boolean> {
  return confirmDialog({
    title: 'Discard this exam?',
    message: `You've answered ${answered} of ${total}. Your answers will be lost.`,
    confirmText: 'Discard',
    danger: true,
  });
}
