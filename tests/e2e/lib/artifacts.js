// Screenshots kept for people to look at after a run, each of a settled screen.
import fs from 'node:fs';
import path from 'node:path';
import { checkAccessibility } from './a11y.js';
import { artifactsDir } from './env.js';
import { waitFor } from './process.js';
import { settled } from './settle.js';

// `settle: false` is for a screen that lasts less than its own entrance (the splash).
export async function saveScreenshot(driver, name, { settle = true } = {}) {
  if (settle) await settled(driver);
  const png = Buffer.from(await driver.takeScreenshot(), 'base64');
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name.replace(/[^A-Za-z0-9_.-]/g, '_')}.png`);
  fs.writeFileSync(file, png);
  return { file, png };
}

// Width and height from a PNG's header.
export function pngSize(png) {
  const signature = '89504e470d0a1a0a';
  if (png.subarray(0, 8).toString('hex') !== signature) throw new Error('not a PNG');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// Sizes every screen is looked at in: the window's size at start and its minimum.
export const SCREEN_SIZES = [
  { width: 1200, height: 800 },
  { width: 960, height: 640 },
];

// Resizes the window and waits until the page has laid itself out at the new
// size (two frames after the viewport changed), so a screenshot shows it.
export async function resizeWindow(driver, { width, height }) {
  await driver.manage().window().setRect({ width, height });
  await waitFor(
    () =>
      driver.executeScript(
        'return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];',
        width,
        height,
      ),
    { timeout: 5000, what: `a ${width}x${height} viewport` },
  );
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
}

// One screenshot named after the screen and the size it was taken at; every
// screen looked at this way also passes the accessibility check at that size.
// `scrollTo`, when given, is a selector brought to the top of the view first.
export async function saveScreenAt(driver, screen, size, { scrollTo = null } = {}) {
  await resizeWindow(driver, size);
  if (scrollTo) {
    await driver.executeScript(
      "document.querySelector(arguments[0]).scrollIntoView({ block: 'start' });",
      scrollTo,
    );
  }
  const name = `${screen}-${size.width}x${size.height}`;
  const shot = await saveScreenshot(driver, name);
  await checkAccessibility(driver, name);
  return shot;
}

// The screen at every size it is looked at, then back to the window's start size
// so the journey goes on as a student would see it.
export async function saveScreenAtBothSizes(driver, screen, options = {}) {
  for (const size of SCREEN_SIZES) await saveScreenAt(driver, screen, size, options);
  await resizeWindow(driver, SCREEN_SIZES[0]);
}
