// Where the suite finds the programs under test and keeps what it produces.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const e2eRoot = path.resolve(here, '..');

// Set by ctest to the build's bin folder; by hand the default build is used.
export const binDir = path.resolve(process.env.KESTREL_BIN_DIR || path.join(repoRoot, 'build/bin'));
export const kestrelBin = path.join(binDir, 'kestrel');
export const devServerBin = path.join(binDir, 'kestrel-devserver');
export const driverBin = process.env.KESTREL_WEBDRIVER || '/usr/bin/WebKitWebDriver';
export const artifactsDir = path.join(e2eRoot, 'artifacts');

// Temporary folders go inside the test session's own folder when there is one,
// so the session's clean-up removes them even after a crash.
export function makeTempDir(prefix) {
  const base = process.env.KESTREL_SESSION_ROOT || os.tmpdir();
  return fs.mkdtempSync(path.join(base, `${prefix}-`));
}

// A fresh HOME with its XDG folders: every app started with it has a new
// device.db, web view data and link registration.
export function freshHomeEnv(baseEnv = process.env) {
  return homeEnv(makeTempDir('home'), baseEnv);
}

// The environment of an app living in `home`: passing the HOME of an earlier
// app starts it again with that app's data (a restart).
export function homeEnv(home, baseEnv = process.env) {
  const dirs = {
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true });
  return { home, env: { ...baseEnv, HOME: home, ...dirs } };
}

export function requireDisplaySession() {
  const missing = ['DISPLAY', 'DBUS_SESSION_BUS_ADDRESS'].filter((name) => !process.env[name]);
  if (missing.length > 0) {
    throw new Error(
      `no test session (${missing.join(', ')} unset): run the suite through scripts/test-session`,
    );
  }
}
