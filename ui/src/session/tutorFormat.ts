// Tutor messages come from a server and a student: escape everything first, so
// the only markup in the result is the few tags added here.

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// Inner text may not contain a tag, so markers that overlap others stay
// literal instead of producing crossed tags.
function inline(line: string): string {
  return line
    .replace(/\*\*([^<>]+?)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*<>]+?)\*/g, '<em>$1</em>')
    .replace(/`([^`<>]+?)`/g, '<code>$1</code>');
}

type Part = { kind: 'line' | 'block'; html: string };

/** A tutor or student message as safe HTML: bold, italic, code, quotes, bullet lists, line breaks. */
export function formatTutorMessage(text: string): string {
  const lists = text.includes('- ');
  const parts: Part[] = [];
  let items: string[] = [];
  const endList = () => {
    if (items.length === 0) return;
    parts.push({ kind: 'block', html: `<ul>${items.map((i) => `<li>${i}</li>`).join('')}</ul>` });
    items = [];
  };
  for (const raw of text.split(/\r?\n/)) {
    const line = escapeHtml(raw);
    if (lists && line.startsWith('- ')) {
      items.push(inline(line.slice(2)));
      continue;
    }
    endList();
    if (line.startsWith('&gt; ')) {
      parts.push({ kind: 'block', html: `<blockquote>${inline(line.slice(5))}</blockquote>` });
    } else {
      parts.push({ kind: 'line', html: inline(line) });
    }
  }
  endList();
  let html = '';
  parts.forEach((part, i) => {
    if (i > 0 && part.kind === 'line' && parts[i - 1]?.kind === 'line') html += '<br>';
    html += part.html;
  });
  return html;
}
