// The share cards drawn by the interface's own card module inside the real web
// view. The module is a chunk of its own in the built interface (loaded on a
// button press in the app), so a test imports that very chunk by its address
// and draws with any input, then reads the PNG back through the engine's decoder.
import fs from 'node:fs';
import path from 'node:path';
import { binDir } from './env.js';

// A chunk of the built interface by its name ("cards", "preparePhoto"), as the
// host serves it; the files sit next to the binaries.
export function uiChunkPath(name) {
  const dist = process.env.KESTREL_UI_DIST || path.join(binDir, '..', 'ui-dist');
  const assets = path.join(dist, 'assets');
  const pattern = new RegExp(`^${name}-[\\w-]+\\.js$`);
  const found = fs.readdirSync(assets).filter((f) => pattern.test(f));
  if (found.length !== 1)
    throw new Error(`expected one ${name} chunk in ${assets}, found ${found}`);
  return `/assets/${found[0]}`;
}

export const cardsChunkPath = () => uiChunkPath('cards');

// In the page: draws the card, decodes its PNG and answers the probes:
//   points: [[x, y], …] → [r, g, b, a] each
//   boxes: [{ x0, y0, x1, y1, rgb: [r, g, b], tol }] → the bounding box of the
//     pixels within `tol` of `rgb` in that region ({ count: 0 } when none)
const DRAW_AND_PROBE = `
const [chunk, kind, input, probes, done] = arguments;
(async () => {
  const cards = await import(new URL(chunk, location.href).href);
  const given = { ...input, date: input.date ? new Date(input.date) : undefined };
  const card = kind === 'result' ? await cards.drawResultCard(given) : await cards.drawBattleCard(given);
  const bitmap = await createImageBitmap(card.blob);
  const c = document.createElement('canvas');
  c.width = bitmap.width; c.height = bitmap.height;
  const g = c.getContext('2d');
  g.drawImage(bitmap, 0, 0);
  const { data, width } = g.getImageData(0, 0, c.width, c.height);
  const at = (x, y) => { const i = (y * width + x) * 4; return [data[i], data[i + 1], data[i + 2], data[i + 3]]; };
  const points = (probes.points ?? []).map(([x, y]) => at(Math.round(x), Math.round(y)));
  const boxes = (probes.boxes ?? []).map(({ x0, y0, x1, y1, rgb, tol }) => {
    let box = { count: 0 };
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
      const p = at(x, y);
      if (Math.abs(p[0] - rgb[0]) > tol || Math.abs(p[1] - rgb[1]) > tol || Math.abs(p[2] - rgb[2]) > tol) continue;
      if (!box.count) box = { count: 0, left: x, right: x, top: y, bottom: y };
      box.count += 1;
      box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
    }
    return box;
  });
  const bytes = new Uint8Array(await card.blob.arrayBuffer());
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  URL.revokeObjectURL(card.preview);
  return {
    ok: true, filename: card.filename, type: card.blob.type, generated: card.generated,
    width: card.width, height: card.height, decoded: [bitmap.width, bitmap.height],
    points, boxes, png: btoa(s),
  };
})().then(done, (e) => done({ ok: false, error: String(e && e.message || e), name: e && e.name }));
`;

export async function drawCard(driver, kind, input, probes = {}) {
  const answer = await driver.executeAsyncScript(
    DRAW_AND_PROBE,
    cardsChunkPath(),
    kind,
    input,
    probes,
  );
  if (!answer.ok) throw new Error(`the ${kind} card failed: ${answer.name}: ${answer.error}`);
  return { ...answer, png: Buffer.from(answer.png, 'base64') };
}

export const hex = (colour) => [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
