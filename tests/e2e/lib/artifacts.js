// Screenshots kept for people to look at after a run.
import fs from 'node:fs';
import path from 'node:path';
import { artifactsDir } from './env.js';

export async function saveScreenshot(driver, name) {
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
