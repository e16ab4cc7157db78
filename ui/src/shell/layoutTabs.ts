import type { Component } from 'vue';
import { CalendarDays, House, Library, PencilLine, User, Users } from 'lucide-vue-next';
import type { Tab } from './routes';

export interface LayoutTab {
  tab: Tab;
  to: string;
  label: string;
  icon: Component;
  /** Only in the sidebar; the bottom bar has room for five. */
  sidebarOnly: boolean;
}

export const LAYOUT_TABS: readonly LayoutTab[] = [
  { tab: 'home', to: '/home', label: 'Home', icon: House, sidebarOnly: false },
  { tab: 'practice', to: '/practice', label: 'Practice', icon: PencilLine, sidebarOnly: false },
  { tab: 'plan', to: '/plan', label: 'Plan', icon: CalendarDays, sidebarOnly: false },
  { tab: 'community', to: '/community', label: 'Community', icon: Users, sidebarOnly: false },
  { tab: 'library', to: '/library', label: 'Library', icon: Library, sidebarOnly: true },
  { tab: 'profile', to: '/profile', label: 'Profile', icon: User, sidebarOnly: false },
];

/** The shown first name and the avatar initials (at most two) of a profile name. */
export function nameParts(name: unknown): { first: string; initials: string } {
  const full = typeof name === 'string' && name.trim() !== '' ? name.trim() : 'Student';
  const parts = full.split(' ');
  const initials = parts
    .slice(0, 2)
    .map((p) => Array.from(p)[0] ?? '')
    .join('')
    .toUpperCase();
  return { first: parts[0]!, initials };
}

/** The community badge's text: the count up to 9, "9+" above. */
export function badgeText(count: number): string {
  return count > 9 ? '9+' : String(count);
}
