// Share cards and photo preparation in the real web view, each against a plain
// baseline measured in the same page in the same run. Prints ratios; the goals
// are for reading, never a pass/fail on this machine's speed.
//
//   node bench/cards.mjs [RUNS]    (inside scripts/test-session; KESTREL_BIN_DIR names the build)
//
// - Result card and battle card: draw + PNG encode, against encoding a blank
//   1080×1920 canvas; and the drawing alone (card minus encoding the same
//   pixels again), so a slow draw cannot hide behind a slow encoder.
// - Photo preparation of a 12-megapixel JPEG made in the page: time and the
//   web process's peak memory, against decoding the same file alone.
import fs from 'node:fs';
import { launchApp } from '../tests/e2e/lib/app.js';
import { cardsChunkPath, uiChunkPath } from '../tests/e2e/lib/cards.js';
import { waitForInterface } from '../tests/e2e/lib/page.js';
import { descendants } from '../tests/e2e/lib/procfs.js';

const runs = Number(process.argv[2] || 5);

const RESULT = {
  type: 'mock',
  score400: 298,
  correct: 134,
  total: 180,
  accuracy: 74,
  label: 'UTME Mock Exam',
  streak: 6,
  bySubject: {
    english: { correct: 45, total: 60, score: 75 },
    mathematics: { correct: 30, total: 40, score: 75 },
    physics: { correct: 20, total: 40, score: 50 },
    chemistry: { correct: 39, total: 40, score: 98 },
  },
  subjectOrder: ['english', 'mathematics', 'physics', 'chemistry'],
};
const BATTLE = {
  title: 'Saturday physics sprint with the whole class',
  mode: 'squad',
  rank: 2,
  players: 14,
  points: 1700,
  correct: 17,
  total: 20,
  top: [
    { name: 'Ada', points: 1900, is_me: false },
    { name: 'Bayo', points: 1700, is_me: true },
    { name: 'Chidi', points: 1500, is_me: false },
    { name: 'Dayo', points: 1200, is_me: false },
  ],
};

// Median milliseconds of each kind, interleaved so drift hits all alike.
const CARD_TIMES = `
const [chunk, runs, result, battle, done] = arguments;
(async () => {
  const cards = await import(new URL(chunk, location.href).href);
  const encode = (c) => new Promise((r) => c.toBlob(r, 'image/png'));
  const blank = () => { const c = document.createElement('canvas'); c.width = 1080; c.height = 1920; c.getContext('2d'); return c; };
  async function copyOf(blob) {
    const bmp = await createImageBitmap(blob);
    const c = blank(); c.getContext('2d').drawImage(bmp, 0, 0); bmp.close();
    return c;
  }
  const times = { blank: [], result: [], battle: [], resultEncode: [], battleEncode: [] };
  const bytes = {};
  // one round unmeasured: fonts, chunk and encoder warmed up
  for (let i = 0; i <= runs; i++) {
    let t = performance.now(); await encode(blank()); const tb = performance.now() - t;
    t = performance.now(); const r = await cards.drawResultCard(result); const tr = performance.now() - t;
    t = performance.now(); const b = await cards.drawBattleCard(battle); const tt = performance.now() - t;
    const rc = await copyOf(r.blob), bc = await copyOf(b.blob);
    t = performance.now(); await encode(rc); const tre = performance.now() - t;
    t = performance.now(); await encode(bc); const tbe = performance.now() - t;
    bytes.result = r.blob.size; bytes.battle = b.blob.size;
    URL.revokeObjectURL(r.preview); URL.revokeObjectURL(b.preview);
    if (i === 0) continue;
    times.blank.push(tb); times.result.push(tr); times.battle.push(tt);
    times.resultEncode.push(tre); times.battleEncode.push(tbe);
  }
  const median = (v) => { const s = [...v].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
  const out = {};
  for (const [k, v] of Object.entries(times)) out[k] = median(v);
  return { ok: true, ms: out, bytes };
})().then(done, (e) => done({ ok: false, error: String(e && e.message || e) }));`;

// Makes a 4000×3000 JPEG (noise over gradients, so it does not compress to
// nothing) and keeps it in the page for the phases below.
const MAKE_PHOTO = `
const done = arguments[0];
const c = document.createElement('canvas'); c.width = 4000; c.height = 3000;
const g = c.getContext('2d');
const grad = g.createLinearGradient(0, 0, 4000, 3000);
grad.addColorStop(0, '#2f6fd6'); grad.addColorStop(0.5, '#f5b301'); grad.addColorStop(1, '#00c853');
g.fillStyle = grad; g.fillRect(0, 0, 4000, 3000);
const noise = g.createImageData(500, 500);
for (let i = 0; i < noise.data.length; i++) noise.data[i] = (i % 4 === 3) ? 60 : (Math.random() * 255) | 0;
for (let y = 0; y < 3000; y += 500) for (let x = 0; x < 4000; x += 500) g.putImageData(noise, x, y);
c.toBlob((blob) => {
  window.__benchPhoto = new File([blob], 'photo.jpg', { type: 'image/jpeg' });
  c.width = 1; c.height = 1;
  done({ bytes: blob.size });
}, 'image/jpeg', 0.9);`;

const DECODE_ONLY = `
const done = arguments[0];
const t = performance.now();
createImageBitmap(window.__benchPhoto, { imageOrientation: 'from-image' }).then((b) => {
  const ms = performance.now() - t; const size = [b.width, b.height]; b.close(); done({ ms, size });
}, (e) => done({ error: String(e) }));`;

const PREPARE = `
const [chunk, done] = arguments;
import(new URL(chunk, location.href).href).then(async (m) => {
  const t = performance.now();
  const photo = await m.preparePhoto(window.__benchPhoto);
  const ms = performance.now() - t;
  URL.revokeObjectURL(photo.preview);
  done({ ms, size: [photo.width, photo.height], type: photo.blob.type, bytes: photo.blob.size });
}, (e) => done({ error: String(e) }));`;

// The web process: the one child of the window whose command is WebKitWebProcess.
function webProcess(pid) {
  for (const child of descendants(pid)) {
    try {
      const cmd = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
      if (cmd.includes('WebKitWebProcess')) return child;
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('no web process under the window');
}
const statusKb = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
// Resets the peak-RSS mark so each phase reads its own peak.
const resetPeak = (pid) => fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');

async function phase(driver, web, script, args = []) {
  // give the page a moment to drop the previous phase's garbage first
  await driver.executeScript('return 0;');
  resetPeak(web);
  const base = statusKb(web, 'VmRSS');
  const answer = await driver.executeAsyncScript(script, ...args);
  if (answer.error) throw new Error(answer.error);
  return { ...answer, peakMb: (statusKb(web, 'VmHWM') - base) / 1024 };
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (n) => n.toFixed(1);

const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 600000 });
  await waitForInterface(driver);

  const cards = await driver.executeAsyncScript(CARD_TIMES, cardsChunkPath(), runs, RESULT, BATTLE);
  if (!cards.ok) throw new Error(cards.error);
  const { ms, bytes } = cards;
  console.log(`share cards (median of ${runs} in the web view)`);
  console.log(`  blank 1080x1920 PNG encode      ${fmt(ms.blank)} ms  (baseline)`);
  for (const kind of ['result', 'battle']) {
    const drawing = ms[kind] - ms[`${kind}Encode`];
    console.log(
      `  ${kind} card draw + encode       ${fmt(ms[kind])} ms  ratio ${fmt(ms[kind] / ms.blank)}x blank` +
        `;  encoding its pixels alone ${fmt(ms[`${kind}Encode`])} ms, drawing ≈ ${fmt(drawing)} ms` +
        ` (${fmt((100 * drawing) / ms[kind])}% of the card); PNG ${(bytes[kind] / 1024).toFixed(0)} KiB`,
    );
  }

  const web = webProcess(app.pid);
  const made = await driver.executeAsyncScript(MAKE_PHOTO);
  const prepareChunk = uiChunkPath('preparePhoto');
  const decode = [];
  const prepare = [];
  await phase(driver, web, PREPARE, [prepareChunk]); // warm-up: chunk, decoder, encoder
  for (let i = 0; i < runs; i++) {
    decode.push(await phase(driver, web, DECODE_ONLY));
    prepare.push(await phase(driver, web, PREPARE, [prepareChunk]));
  }
  const d = { ms: median(decode.map((x) => x.ms)), mb: median(decode.map((x) => x.peakMb)) };
  const p = { ms: median(prepare.map((x) => x.ms)), mb: median(prepare.map((x) => x.peakMb)) };
  const out = prepare[0];
  console.log(
    `photo preparation of a ${decode[0].size.join('x')} JPEG (${(made.bytes / 1048576).toFixed(1)} MiB), median of ${runs}`,
  );
  console.log(
    `  decode alone        ${fmt(d.ms)} ms, web process peak +${fmt(d.mb)} MiB  (baseline)`,
  );
  console.log(
    `  prepare             ${fmt(p.ms)} ms, web process peak +${fmt(p.mb)} MiB` +
      `  → ${out.size.join('x')} ${out.type}, ${(out.bytes / 1024).toFixed(0)} KiB`,
  );
  console.log(
    `  ratio               time ${fmt(p.ms / d.ms)}x, peak memory ${fmt(p.mb / Math.max(d.mb, 0.1))}x`,
  );
} finally {
  await app.stop();
}
