import { openExternal } from '@/shell/openExternal';

const CLICK_TO_CHAT = 'https://wa.me/';

/** WhatsApp's click-to-chat address that opens a new message holding `text`. */
export function whatsappUrl(text: string): string {
  return `${CLICK_TO_CHAT}?text=${encodeURIComponent(text)}`;
}

/** Opens WhatsApp with `text` ready to send, in the browser the desktop hands it to. */
export function whatsappText(text: string): Promise<void> {
  return openExternal(whatsappUrl(text));
}

export interface ImageShare {
  blob: Blob;
  filename?: string;
  text: string;
  title?: string;
}

/** How a share went out: the desktop has no share sheet for images, so only the text goes. */
export type ShareChannel = 'text';

/**
 * Shares a card image with its text. The desktop has no system share sheet to
 * take a file, so the text alone goes to WhatsApp and the image stays unused.
 */
export async function shareImage(share: ImageShare): Promise<ShareChannel> {
  await whatsappText(share.text);
  return 'text';
}
