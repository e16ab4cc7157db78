import type { Component } from 'vue';
import {
  BookCopy,
  BookOpen,
  Calculator,
  Cross,
  Dna,
  Feather,
  FlaskConical,
  Globe,
  Landmark,
  Map,
  MoonStar,
  Receipt,
  Sprout,
  Store,
  Zap,
} from 'lucide-vue-next';

const ICONS: Readonly<Record<string, Component>> = {
  english: BookOpen,
  mathematics: Calculator,
  physics: Zap,
  chemistry: FlaskConical,
  biology: Dna,
  economics: Landmark,
  government: Globe,
  literature: Feather,
  commerce: Store,
  accounting: Receipt,
  geography: Map,
  crs: Cross,
  irs: MoonStar,
  agriculture: Sprout,
};

/** The subject's picture; a stack of books for an id without one. */
export function subjectIcon(id: string): Component {
  return ICONS[id] ?? BookCopy;
}
