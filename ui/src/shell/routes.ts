import type { RouteRecordRaw } from 'vue-router';

export type Tab = 'home' | 'practice' | 'plan' | 'library' | 'community' | 'profile';

declare module 'vue-router' {
  interface RouteMeta {
    /** A signed-in user is needed (inherited by children). */
    requiresAuth?: boolean;
    /** Only for signed-out visitors. */
    guestOnly?: boolean;
    /** A signed-in user without a finished setup may enter. */
    allowWithoutSetup?: boolean;
    /** The main-layout tab highlighted while this route is shown. */
    tab?: Tab;
    /** The screen's own transition inside the main layout; a fade when absent. */
    transition?: string;
  }
}

const splash = () => import('./views/SplashView.vue');
const onboarding = () => import('./views/OnboardingView.vue');
const signIn = () => import('./views/AuthView.vue');
const setup = () => import('./views/SetupView.vue');
const mainLayout = () => import('./views/MainLayout.vue');
const dashboard = () => import('../home/DashboardView.vue');
const plan = () => import('../plan/StudyPlanView.vue');
const library = () => import('../library/LibraryView.vue');
const exam = () => import('../session/ExamView.vue');
const practice = () => import('../session/PracticeView.vue');
const words = () => import('../words/WordsView.vue');
const wordDrill = () => import('../words/WordDrillView.vue');
const battles = () => import('../battles/BattlesView.vue');
const battle = () => import('../battles/BattleView.vue');
const battleNew = () => import('../battles/NewBattleView.vue');
const battlePlay = () => import('../battles/BattlePlayView.vue');
const profile = () => import('../profile/ProfileView.vue');

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'splash', component: splash },
  { path: '/onboarding', name: 'onboarding', component: onboarding, meta: { guestOnly: true } },
  { path: '/auth', name: 'auth', component: signIn, meta: { guestOnly: true } },
  // The code was already taken by the link intake; the visitor just starts onboarding.
  { path: '/join/:code?', name: 'join', redirect: { name: 'onboarding', params: {} } },
  {
    path: '/setup',
    name: 'setup',
    component: setup,
    meta: { requiresAuth: true, allowWithoutSetup: true },
  },
  {
    // Children use absolute paths: addressed as "/practice" yet drawn inside the layout.
    path: '/home',
    component: mainLayout,
    meta: { requiresAuth: true },
    children: [
      { path: '', name: 'dashboard', component: dashboard, meta: { tab: 'home' } },
      { path: '/practice', name: 'practice', component: practice, meta: { tab: 'practice' } },
      { path: '/plan', name: 'plan', component: plan, meta: { tab: 'plan' } },
      { path: '/library', name: 'library', component: library, meta: { tab: 'library' } },
      {
        path: '/community',
        name: 'community',
        component: () => import('../community/CommunityView.vue'),
        meta: { tab: 'community' },
      },
      { path: '/battles', name: 'battles', component: battles, meta: { tab: 'community' } },
      { path: '/b/:code', name: 'battle', component: battle, meta: { tab: 'community' } },
      { path: '/profile', name: 'profile', component: profile, meta: { tab: 'profile' } },
      { path: '/words', name: 'words', component: words, meta: { tab: 'home' } },
    ],
  },
  // Listed before "/exam/:type" so results addresses never reach the exam screen.
  {
    path: '/exam/results/:sessionId',
    name: 'results',
    component: () => import('../session/ResultsView.vue'),
    meta: { requiresAuth: true },
  },
  { path: '/exam/:type', name: 'exam', component: exam, meta: { requiresAuth: true } },
  {
    path: '/words/drill/:date?',
    name: 'word-drill',
    component: wordDrill,
    meta: { requiresAuth: true },
  },
  { path: '/battles/new', name: 'battle-new', component: battleNew, meta: { requiresAuth: true } },
  {
    path: '/b/:code/play',
    name: 'battle-play',
    component: battlePlay,
    meta: { requiresAuth: true },
  },
  {
    path: '/refer',
    name: 'refer',
    component: () => import('../share/ReferView.vue'),
    meta: { requiresAuth: true },
  },
  { path: '/:pathMatch(.*)*', redirect: '/home' },
];
