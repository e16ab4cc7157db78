import type { Router } from 'vue-router';
import { readKv, removeKv } from '@/bridge/kv';
import { PENDING_BATTLE_KEY } from './links';
import { hasSetup, isLoggedIn } from '@/bridge/userClient';

const BATTLE_CODE = /^[A-Z0-9]{6}$/;

/** Opens a battle code that arrived in a link once the student can play it. */
export async function resumePendingBattle(router: Router): Promise<void> {
  const code = await readKv(PENDING_BATTLE_KEY);
  if (!code || !isLoggedIn() || !hasSetup()) return;
  await removeKv(PENDING_BATTLE_KEY);
  // Stored by this interface, but the file is outside input all the same.
  if (!BATTLE_CODE.test(code)) return;
  const current = router.currentRoute.value.params.code;
  if (current === code) return;
  await router.push({ name: 'battle', params: { code } });
}
