// Draws the app icons (the "K" mark on brand green) as PNG files with no
// dependencies beyond Node: signed distances, 4×4 supersampling, zlib.
// Run: node scripts/make-icons.js  (writes ../assets/public/icons/ and
// ../packaging/icons/)
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const outDir = fileURLToPath(new URL('../../assets/public/icons/', import.meta.url));
const GREEN = [0x00, 0xa8, 0x46];
const WHITE = [0xff, 0xff, 0xff];
// Geometry in a 100-unit box; the same as the BrandMark component's SVG.
const CORNER = 22;
const STROKE = 6.5;
const strokes = [
  [34, 24, 34, 76],
  [67, 24, 38, 55],
  [49, 44, 69, 76],
];

function roundedSquare(x, y) {
  const qx = Math.abs(x - 50) - (50 - CORNER);
  const qy = Math.abs(y - 50) - (50 - CORNER);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - CORNER;
}

function segment(x, y, [ax, ay, bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - ax - t * dx, y - ay - t * dy) - STROKE;
}

function pixel(size, px, py) {
  const n = 4;
  let cover = 0;
  let mark = 0;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      const x = ((px + (i + 0.5) / n) / size) * 100;
      const y = ((py + (j + 0.5) / n) / size) * 100;
      if (roundedSquare(x, y) > 0) continue;
      cover++;
      if (strokes.some((s) => segment(x, y, s) <= 0)) mark++;
    }
  }
  if (cover === 0) return [0, 0, 0, 0];
  const w = mark / cover;
  const rgb = GREEN.map((g, k) => Math.round(g * (1 - w) + WHITE[k] * w));
  return [...rgb, Math.round((cover / (n * n)) * 255)];
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(size) {
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    const row = y * (size * 4 + 1);
    raw[row] = 0; // filter: none
    for (let x = 0; x < size; x++) {
      raw.set(pixel(size, x, y), row + 1 + x * 4);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

mkdirSync(outDir, { recursive: true });
for (const [name, size] of [
  ['icon-96.png', 96],
  ['icon-192.png', 192],
  ['icon-512.png', 512],
  ['app-icon-1024.png', 1024],
]) {
  writeFileSync(`${outDir}${name}`, png(size));
}

// The desktop's icon theme sizes for the installed package; each drawn at its own
// size rather than scaled, so the small ones stay sharp.
const packageDir = fileURLToPath(new URL('../../packaging/icons/', import.meta.url));
mkdirSync(packageDir, { recursive: true });
for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
  writeFileSync(`${packageDir}${size}.png`, png(size));
}
