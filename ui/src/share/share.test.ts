import { describe, expect, it } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { WEB_ORIGIN_PUBLIC } from '@/shell/config';
import { bragLink } from './links';
import { shareImage, whatsappText, whatsappUrl } from './whatsapp';

function openedPaths(): string[] {
  const opened: string[] = [];
  installBridgeDouble(true).command('plugin:shell|open', ({ path }) => {
    opened.push(String(path));
    return null;
  });
  return opened;
}

describe('bragLink', () => {
  it.each([
    ['AB12CD', `${WEB_ORIGIN_PUBLIC}/?ref=AB12CD`],
    ['AB 12', `${WEB_ORIGIN_PUBLIC}/?ref=AB%2012`],
    ['A&B=C#', `${WEB_ORIGIN_PUBLIC}/?ref=A%26B%3DC%23`],
    ['', WEB_ORIGIN_PUBLIC],
    [null, WEB_ORIGIN_PUBLIC],
  ])('of %j is %s', (code, link) => {
    expect(bragLink(code)).toBe(link);
  });
});

describe('WhatsApp share', () => {
  it('encodes the whole text into the one query value', () => {
    const text = 'I scored 298/400 🔥 & more?\nPractise free: http://x/?ref=A%20B';
    const url = new URL(whatsappUrl(text));
    expect(url.origin + url.pathname).toBe('https://wa.me/');
    expect([...url.searchParams.keys()]).toEqual(['text']);
    expect(url.searchParams.get('text')).toBe(text);
  });

  it('opens the click-to-chat address through the host', async () => {
    const opened = openedPaths();
    await whatsappText('hello world');
    expect(opened).toEqual(['https://wa.me/?text=hello%20world']);
  });

  it('sends only the text of an image share on the desktop and says so', async () => {
    const opened = openedPaths();
    const channel = await shareImage({
      blob: new Blob(['png'], { type: 'image/png' }),
      filename: 'kestrel-result.png',
      text: '13/20 (65%)',
      title: 'Share on WhatsApp',
    });
    expect(channel).toBe('text');
    expect(opened).toEqual([whatsappUrl('13/20 (65%)')]);
  });

  it('passes a refusal of the host on to the caller', async () => {
    installBridgeDouble(true).command('plugin:shell|open', () => {
      throw 'no browser';
    });
    await expect(whatsappText('x')).rejects.toThrow('no browser');
  });
});
