import { useUser } from '@/bridge/userClient';
import { personColour } from '@/battles/format';

/**
 * Avatar colours for a screen: `(key, isMe)` gives a person's colour, the
 * student's own read from their user id so every screen draws it alike.
 */
export function useAvatarColour(): (key: string, isMe?: boolean) => string {
  const user = useUser();
  return (key, isMe = false) => personColour(key, isMe, user.value.userId);
}
