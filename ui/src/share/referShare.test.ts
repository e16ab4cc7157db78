import { describe, expect, it } from 'vitest';
import { APP_URL } from '@/shell/config';
import { inviteLink } from './links';
import { emailShare, referText, telegramShare, whatsappShare } from './referShare';

const link = 'https://kestrel.example/join/AB12&X';

describe('refer screen shares', () => {
  it('puts the invitation text and the link in each address, every value encoded', () => {
    const telegram = new URL(telegramShare(link));
    expect(telegram.origin + telegram.pathname).toBe('https://t.me/share/url');
    expect(telegram.searchParams.get('url')).toBe(link);
    expect(telegram.searchParams.get('text')).toBe(referText(link));

    expect(new URL(whatsappShare(link)).searchParams.get('text')).toBe(referText(link));

    const mail = emailShare(link);
    expect(mail.startsWith('mailto:?')).toBe(true);
    const query = new URLSearchParams(mail.slice('mailto:?'.length));
    expect(query.get('subject')).toBe('Join me on Kestrel');
    expect(query.get('body')).toBe(referText(link));
    expect(referText(link).endsWith(`Join with my link: ${link}`)).toBe(true);
  });

  it('builds the invitation link from the code as it is', () => {
    expect(inviteLink('AB12CD')).toBe(`${APP_URL}/join/AB12CD`);
  });
});
