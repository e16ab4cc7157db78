import { createRouter, type Router, type RouterHistory } from 'vue-router';
import type { BootGate } from './bootGate';
import { installGuard } from './guard';
import { routes } from './routes';

export function createAppRouter(history: RouterHistory, gate: BootGate): Router {
  const router = createRouter({
    history,
    routes,
    // Back/forward returns to where the student was; anything else starts at the top.
    scrollBehavior: (_to, _from, saved) => saved ?? { top: 0 },
  });
  installGuard(router, gate);
  return router;
}
