// The stub browser's work: fetch the sign-in start page from the dev server
// (started with --auto-approve, so it answers with a redirect to the app's
// callback at once), then hand the kestrelapp: link to the app the way the
// desktop does, by launching the program again with the link as its argument.
// Every step is appended as one JSON line to KESTREL_STUB_BROWSER_LOG.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

const LIMIT_MS = 20000;
const logFile = process.env.KESTREL_STUB_BROWSER_LOG;
const app = process.env.KESTREL_STUB_APP;

function log(entry) {
  fs.appendFileSync(logFile, `${JSON.stringify({ at: Date.now(), ...entry })}\n`);
}

// Never outlive the test that started us, whatever hangs.
const deadline = setTimeout(() => {
  log({ step: 'error', message: `gave up after ${LIMIT_MS} ms` });
  process.exit(3);
}, LIMIT_MS);
deadline.unref();

// Only the local dev server's pages are ever fetched.
function startPage(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new Error(`not an address: ${address}`);
  }
  if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') {
    throw new Error(`refusing to open ${url.origin}: only the local dev server is browsed`);
  }
  // What a student would type into the sign-in form, when the test names one.
  for (const key of ['name', 'email']) {
    const value = process.env[`KESTREL_STUB_${key.toUpperCase()}`];
    if (value) url.searchParams.set(key, value);
  }
  return url;
}

// The one-time code is a credential until exchanged: the log keeps its shape only.
function redactCode(link) {
  return link.replace(/([?&]code=)[^&]+/, '$1<redacted>');
}

function launch(link) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const child = spawn(app, [link], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr = (stderr + chunk).slice(-2000)));
    const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, ms: Date.now() - started, stderr });
    });
  });
}

async function main() {
  const address = process.argv[2];
  log({ step: 'open', url: address, args: process.argv.length - 2 });
  // A mail address goes to the mail program, which the log alone stands for.
  if (address.startsWith('mailto:')) return;
  const url = startPage(address);
  const res = await fetch(url, { redirect: 'manual', signal: AbortSignal.timeout(10000) });
  const location = res.headers.get('location');
  log({ step: 'fetch', status: res.status, location: location && redactCode(location) });
  if (res.status < 300 || res.status > 399 || !location?.startsWith('kestrelapp:')) {
    throw new Error(`the start page did not redirect to the app (status ${res.status})`);
  }
  const result = await launch(location);
  log({ step: 'deliver', link: redactCode(location), ...result });
  if (result.status !== 0) throw new Error(`the second launch ended with ${result.status}`);
}

main().then(
  () => process.exit(0),
  (err) => {
    log({ step: 'error', message: String(err?.message || err) });
    process.exit(1);
  },
);
