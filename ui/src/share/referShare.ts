// The refer screen's share addresses: each carries the same invitation text.

export function referText(link: string): string {
  return `🎯 I'm preparing for JAMB on Kestrel — past questions, timed mock exams and an AI Tutor, and it works offline. Join with my link: ${link}`;
}

export function whatsappShare(link: string): string {
  return `https://wa.me/?text=${encodeURIComponent(referText(link))}`;
}

export function telegramShare(link: string): string {
  return `https://t.me/share/url?url=${encodeURIComponent(link)}&text=${encodeURIComponent(referText(link))}`;
}

export function emailShare(link: string): string {
  return `mailto:?subject=${encodeURIComponent('Join me on Kestrel')}&body=${encodeURIComponent(referText(link))}`;
}
