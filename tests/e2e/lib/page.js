// Running script in the app's page: the bridge, events, the current location.
import { By } from 'selenium-webdriver';
import { waitFor } from './process.js';

// Calls a bridge command; resolves with {ok, value} or {ok:false, error} so
// tests can assert on rejections as well as answers.
export function invoke(driver, cmd, args) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     const ipc = window.__KESTREL_IPC__;
     if (!ipc) { done({ ok: false, error: 'no bridge in this page' }); return; }
     Promise.resolve()
       .then(() => ipc.invoke(cmd, args))
       .then((value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) }));`,
    cmd,
    args ?? null,
  );
}

// Like invoke, but throws when the command fails.
export async function invokeOk(driver, cmd, args) {
  const res = await invoke(driver, cmd, args);
  if (!res.ok) throw new Error(`${cmd} failed: ${res.error}`);
  return res.value;
}

export function core(driver, target, op, args = {}) {
  return invokeOk(driver, 'core', { target, op, args });
}

// Subscribes to a host event from the page; payloads collect in
// window.__e2eEvents[event] so the test can read them back later.
export function recordEvent(driver, event) {
  return driver.executeAsyncScript(
    `const [event, done] = arguments;
     window.__e2eEvents = window.__e2eEvents || {};
     window.__e2eEvents[event] = window.__e2eEvents[event] || [];
     window.__KESTREL_IPC__.listen(event, (payload) => window.__e2eEvents[event].push(payload))
       .then((id) => done({ ok: true, id }), (error) => done({ ok: false, error: String(error) }));`,
    event,
  );
}

export function recordedEvents(driver, event) {
  return driver.executeScript(
    'const e = window.__e2eEvents || {}; return e[arguments[0]] || [];',
    event,
  );
}

export function location(driver) {
  return driver.executeScript(
    'return { path: location.pathname, search: location.search, href: location.href };',
  );
}

// Waits until the page has settled on `path` (the router's redirects are done).
export function waitForPath(driver, path, { timeout = 10000 } = {}) {
  return waitFor(
    async () => {
      const loc = await location(driver);
      return loc.path === path ? loc : false;
    },
    { timeout, what: `location ${path}` },
  );
}

// The page after the interface has mounted: the bridge is injected and the root exists.
export function waitForInterface(driver, { timeout = 15000 } = {}) {
  return waitFor(
    () =>
      driver.executeScript(
        'return !!(window.__KESTREL_IPC__ && document.getElementById("kestrel-app"));',
      ),
    { timeout, what: 'the interface to mount' },
  );
}

// A route's screen drawn inside the root: every screen is a <main> element, and
// none is mounted before the guard has let a navigation through.
export const SCREEN_SELECTOR = '#kestrel-app main';

export function waitForScreen(driver, { timeout = 15000 } = {}) {
  return waitFor(
    () => driver.executeScript(`return !!document.querySelector('${SCREEN_SELECTOR}');`),
    {
      timeout,
      what: 'a route screen',
    },
  );
}

// Waits until the page has painted content (not just built its DOM), its fonts
// are in and two frames have gone by, so a screenshot shows what a person sees.
export async function waitForPainted(driver, { timeout = 15000 } = {}) {
  await waitFor(
    () =>
      driver.executeScript(
        "return performance.getEntriesByName('first-contentful-paint').length > 0;",
      ),
    { timeout, what: 'the first contentful paint' },
  );
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
  );
}

// An XPath string literal for any text, quotes included.
function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

// Elements whose whole visible text is `text` (icons inside do not count).
export function byText(text, tag = '*') {
  return By.xpath(`//${tag}[normalize-space(.)=${xpathLiteral(text)}]`);
}

// Waits until `locator` matches a displayed element (and, with `enabled`, one
// that can be used); resolves with that element.
export function waitForShown(driver, locator, { timeout = 15000, enabled = false } = {}) {
  const by = typeof locator === 'string' ? By.css(locator) : locator;
  return waitFor(
    async () => {
      for (const el of await driver.findElements(by)) {
        if (!(await el.isDisplayed())) continue;
        if (enabled && !(await el.isEnabled())) continue;
        return el;
      }
      return false;
    },
    { timeout, what: `${by} to be shown${enabled ? ' and enabled' : ''}` },
  );
}

export function waitForGone(driver, locator, { timeout = 15000 } = {}) {
  const by = typeof locator === 'string' ? By.css(locator) : locator;
  return waitFor(
    async () => {
      for (const el of await driver.findElements(by)) {
        if (await el.isDisplayed().catch(() => false)) return false;
      }
      return true;
    },
    { timeout, what: `${by} to go` },
  );
}

// Clicks the button reading `text` once it is shown and enabled.
export async function clickButton(driver, text, options) {
  const button = await waitForShown(driver, byText(text, 'button'), { ...options, enabled: true });
  await button.click();
  return button;
}

// The rendered text of the first element matching `css` ('' when there is none).
export function textOf(driver, css) {
  return driver.executeScript(
    'const el = document.querySelector(arguments[0]); return el ? el.innerText : "";',
    css,
  );
}

// A store's snapshot as the core holds it.
export function coreState(driver, target) {
  return invokeOk(driver, 'core_state', { target });
}
