import { describe, expect, it } from 'vitest';
import { formatTutorMessage } from './tutorFormat';

describe('formatTutorMessage', () => {
  it.each([
    ['bold and italic', 'The **base** is *weak*', 'The <strong>base</strong> is <em>weak</em>'],
    ['code', 'Use `x = 2`', 'Use <code>x = 2</code>'],
    ['shortest match', '**a** and **b**', '<strong>a</strong> and <strong>b</strong>'],
    ['italic inside bold', '**a *b* c**', '<strong>a <em>b</em> c</strong>'],
    ['quote', '> Remember this\nok', '<blockquote>Remember this</blockquote>ok'],
    ['line breaks', 'one\ntwo\n\nthree', 'one<br>two<br><br>three'],
    [
      'two items form one list',
      'Steps:\n- add\n- divide\nDone',
      'Steps:<ul><li>add</li><li>divide</li></ul>Done',
    ],
    ['a line between ends the list', '- a\nb\n- c', '<ul><li>a</li></ul>b<ul><li>c</li></ul>'],
    ['markup shown literally', 'Use <b>tags</b>', 'Use &lt;b&gt;tags&lt;/b&gt;'],
    ['ampersand', 'salt & water', 'salt &amp; water'],
    ['script tag stays text', '<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
    ['crossed markers stay literal', '*a **b* c**', '*a <strong>b* c</strong>'],
    [
      'markers cannot smuggle a tag',
      '**<img src=x onerror=alert(1)>**',
      '<strong>&lt;img src=x onerror=alert(1)&gt;</strong>',
    ],
    ['an unclosed marker stays literal', 'x **no', 'x **no'],
  ])('%s', (_name, input, expected) => {
    expect(formatTutorMessage(input)).toBe(expected);
  });

  it('leaves no element but its own in the rendered result', () => {
    const host = document.createElement('div');
    host.innerHTML = formatTutorMessage(
      '**<a href="x">*hi*</a>** `<i>` > - \n- <svg onload=1>\n> <u>q</u>',
    );
    const tags = new Set([...host.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()));
    for (const tag of tags)
      expect(['strong', 'em', 'code', 'ul', 'li', 'blockquote', 'br']).toContain(tag);
    expect(host.querySelectorAll('[href],[onload]')).toHaveLength(0);
  });
});
