import type { Component } from 'vue';
import {
  BookOpen,
  Crown,
  Flame,
  FlameKindling,
  Medal,
  Sparkles,
  Star,
  Target,
  Users,
  Zap,
} from 'lucide-vue-next';
import type { BadgeIconName } from './profile';

/** The drawn icon of each badge. */
export const BADGE_ICONS: Readonly<Record<BadgeIconName, Component>> = {
  target: Target,
  flame: Flame,
  fire: FlameKindling,
  lightning: Zap,
  crown: Crown,
  books: BookOpen,
  medal: Medal,
  star: Star,
  sparkle: Sparkles,
  people: Users,
};
