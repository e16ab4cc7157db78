// The X server's own view of the windows, independent of the driver.
import { execFileSync } from 'node:child_process';

// Mapped top-level windows with their titles (no window manager runs under
// Xvfb, so top-level windows are the root's children).
export function topLevelWindows() {
  const out = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  const windows = [];
  for (const line of out.split('\n')) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)": .*\s(\d+)x(\d+)\+-?\d+\+-?\d+/);
    if (!m) continue;
    const info = execFileSync('xwininfo', ['-id', m[1]], { encoding: 'utf8' });
    if (!/Map State: IsViewable/.test(info)) continue;
    windows.push({ id: m[1], title: m[2], width: Number(m[3]), height: Number(m[4]) });
  }
  return windows;
}

export function windowsTitled(title) {
  return topLevelWindows().filter((w) => w.title === title);
}
