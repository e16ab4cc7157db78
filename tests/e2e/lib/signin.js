// The browser side of sign-in: a stub `xdg-open` early in the app's PATH plays
// the default browser (see browser-stub/), and its log tells the test what it did.
import fs from 'node:fs';
import path from 'node:path';
import { e2eRoot, kestrelBin, makeTempDir } from './env.js';
import { waitFor } from './process.js';

const stubDir = path.join(e2eRoot, 'lib/browser-stub');

// Environment for an app whose "browser" is the stub. `name` and `email` are
// what the student would type into the server's form, so a later sign-in can
// come back as the same student.
export function stubBrowser({ name, email } = {}) {
  const logFile = path.join(makeTempDir('browser'), 'browser.log');
  const env = {
    PATH: `${stubDir}:${process.env.PATH}`,
    KESTREL_STUB_NODE: process.execPath,
    KESTREL_STUB_BROWSER_LOG: logFile,
    KESTREL_STUB_APP: kestrelBin,
    ...(name ? { KESTREL_STUB_NAME: name } : {}),
    ...(email ? { KESTREL_STUB_EMAIL: email } : {}),
  };

  function entries() {
    let text = '';
    try {
      text = fs.readFileSync(logFile, 'utf8');
    } catch {
      return [];
    }
    return text
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  }

  function stderr() {
    try {
      return fs.readFileSync(`${logFile}.stderr`, 'utf8');
    } catch {
      return '';
    }
  }

  // Resolves with the log once the stub has delivered the n-th callback link;
  // fails at once when the stub reports an error.
  function waitForDelivery(n = 1, { timeout = 20000 } = {}) {
    return waitFor(
      () => {
        const log = entries();
        const failure = log.find((e) => e.step === 'error');
        if (failure) throw new Error(`stub browser: ${failure.message} ${stderr()}`);
        return log.filter((e) => e.step === 'deliver').length >= n ? log : false;
      },
      { timeout, what: 'the stub browser to deliver the callback link' },
    ).catch((err) => {
      // waitFor folds a thrown probe into its time-out; make the stub's own words visible.
      throw new Error(`${err.message}\nstub log: ${JSON.stringify(entries())}\n${stderr()}`);
    });
  }

  return { env, entries, waitForDelivery };
}
