// The exam and results screens as a student meets them: options, keys, the
// navigator, the submit dialog; and the core's record of the session to check
// the screens against.
import { By } from 'selenium-webdriver';
import { resizeWindow } from './artifacts.js';
import { core, coreState, waitForGone, waitForShown } from './page.js';
import { waitFor } from './process.js';
import { settled } from './settle.js';
import { stateWhen } from './student.js';

export const LETTERS = ['A', 'B', 'C', 'D'];

// The exam store's snapshot while `check` holds for its active session.
export function examWhen(driver, check, what) {
  return stateWhen(driver, 'exam', (s) => !!s.session && check(s), {
    what,
    timeout: 15000,
  });
}

// The exam view of an active session, questions shown; resolves with the snapshot.
export async function waitForExam(driver) {
  await waitForShown(driver, '#exam-screen [data-test="question"]', {
    timeout: 20000,
  });
  return examWhen(driver, (s) => s.session.status === 'active', 'an active session');
}

// Where the session stands: the current position (0-based) and the answers the
// core holds.
export async function current(driver) {
  const { session } = await coreState(driver, 'exam');
  return {
    index: session.currentIndex,
    answers: session.answers,
    id: session.id,
  };
}

// Answers the current question with option `letter`, by mouse or by key, and
// resolves once the core holds the answer; with the question's id.
export async function answer(driver, letter, { by = 'mouse' } = {}) {
  const before = await current(driver);
  await settled(driver);
  if (by === 'mouse') {
    const option = await waitForShown(driver, `[data-test="option-${letter}"]`);
    await (await centred(driver, option)).click();
  } else {
    await pressKey(driver, letter.toLowerCase());
  }
  const index = LETTERS.indexOf(letter);
  const snap = await examWhen(
    driver,
    (s) =>
      Object.entries(s.session.answers).some(
        ([id, v]) => v === index && before.answers[id] !== index,
      ),
    `the answer ${letter} to be kept`,
  );
  const [id] = Object.entries(snap.session.answers)
    .filter(([qid, v]) => v === index && before.answers[qid] !== index)
    .map(([qid]) => qid);
  return id;
}

// A key press as the student makes it: sent to the focused page, not to a field.
export async function pressKey(driver, key) {
  await driver.executeScript('if (document.activeElement) document.activeElement.blur();');
  await driver.actions().sendKeys(key).perform();
}

const questionText = (driver) =>
  driver.executeScript(
    'const q = document.querySelector(\'[data-test="question"]\'); return q ? q.innerText : "";',
  );

// Does `step` (a key, a click) and waits until the core is at `expectedIndex`
// and the page shows that question, so the next key or click meets it.
export async function moveWith(driver, step, expectedIndex, what) {
  const before = await questionText(driver);
  await step();
  const snap = await examWhen(
    driver,
    (s) => s.session.currentIndex === expectedIndex,
    `question ${expectedIndex + 1} after ${what}`,
  );
  await waitFor(async () => (await questionText(driver)) !== before, {
    timeout: 5000,
    what: `question ${expectedIndex + 1} on the page after ${what}`,
  });
  await settled(driver);
  return snap;
}

export function moveBy(driver, key, expectedIndex) {
  return moveWith(driver, () => pressKey(driver, key), expectedIndex, `"${key}"`);
}

// Opens the submit dialog with "s", checks its counts and submits; resolves
// with the session id the results address names.
export async function submitWithKey(driver, { answered, total }) {
  await pressKey(driver, 's');
  const dialog = await waitForShown(driver, '[data-test="submit-dialog"]');
  const text = await dialog.getText();
  const unanswered = total - answered;
  if (unanswered > 0) {
    const plural = unanswered === 1 ? '' : 's';
    if (!text.includes(`You still have ${unanswered} unanswered question${plural}`)) {
      throw new Error(`the submit dialog reads: ${text}`);
    }
  }
  await dialog.findElement(By.xpath(".//button[normalize-space(.)='Submit Now']")).click();
  const loc = await waitFor(
    async () => {
      const path = await driver.executeScript('return location.pathname;');
      const m = /^\/exam\/results\/([^/]+)$/.exec(path);
      return m ? m[1] : false;
    },
    { timeout: 20000, what: 'the results address after submitting' },
  );
  await waitForGone(driver, '[data-test="submit-dialog"]');
  return decodeURIComponent(loc);
}

// The submitted session as the core rebuilds it for the results screen.
export function loadResult(driver, sessionId) {
  return core(driver, 'exam', 'loadResult', { sessionId });
}

// The number shown with a results tile's label ("Correct", "Time Used"…): the
// tile is the nearest box around the label that holds more than the label.
export function tileValue(driver, root, label) {
  return driver.executeScript(
    `const [root, label] = arguments;
     const scope = document.querySelector(root);
     if (!scope) return null;
     const el = [...scope.querySelectorAll('*')].find(
       (e) => e.children.length === 0 && e.textContent.trim() === label);
     if (!el) return null;
     for (let box = el.parentElement; box && box !== scope; box = box.parentElement) {
       const rest = box.innerText.replace(label, '').trim();
       if (rest) return rest;
     }
     return null;`,
    root,
    label,
  );
}

// Whether the element is wholly inside the window and nothing is drawn over it:
// its centre and a point near each edge hit the element itself, looking through
// layers that draw nothing (`clear`, a selector). 'ok', or what is wrong.
export function inSight(driver, css, clear = null) {
  return driver.executeScript(
    `const [css, clear] = arguments;
     const el = document.querySelector(css);
     if (!el) return 'missing';
     const r = el.getBoundingClientRect();
     if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) {
       return 'outside the ' + innerWidth + 'x' + innerHeight + ' window: top ' + r.top + ', bottom ' + r.bottom;
     }
     const cx = r.left + r.width / 2;
     const cy = r.top + r.height / 2;
     const points = [[cx, cy], [r.left + 16, cy], [r.right - 16, cy], [cx, r.top + 3], [cx, r.bottom - 3]];
     for (const [x, y] of points) {
       const hit = document.elementsFromPoint(x, y).find((e) => !(clear && e.matches(clear)));
       if (!hit || !(hit === el || el.contains(hit))) {
         return 'covered at ' + Math.round(x) + ',' + Math.round(y) + ' by ' + (hit ? hit.outerHTML.slice(0, 100) : 'nothing');
       }
     }
     return 'ok';`,
    css,
    clear,
  );
}

// Every selector is in sight, unscrolled, at each of the sizes (then back to the first).
export async function expectInSight(driver, selectors, sizes, what, { clear = null } = {}) {
  for (const size of sizes) {
    await resizeWindow(driver, size);
    const scrolled = await driver.executeScript('return window.scrollY;');
    for (const css of selectors) {
      const seen = await inSight(driver, css, clear);
      if (seen !== 'ok') {
        throw new Error(
          `${what} at ${size.width}x${size.height} (scrolled ${scrolled}): ${css} is ${seen}`,
        );
      }
    }
  }
  await resizeWindow(driver, sizes[0]);
}

// Brings the element to the middle of the window before a click: the exam's
// head and way-on bar stay pinned over the page's top and bottom edges, where
// the driver's own scrolling may leave it.
export async function centred(driver, element) {
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", element);
  return element;
}

// The boxes of `over` that overlap a box of `under` (none when one is drawn clear of the other).
export function overlaps(driver, over, under) {
  return driver.executeScript(
    `const [over, under] = arguments;
     const boxes = (css) => [...document.querySelectorAll(css)].map((el) => el.getBoundingClientRect());
     const out = [];
     for (const a of boxes(over)) {
       for (const b of boxes(under)) {
         if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
           out.push([Math.round(a.top), Math.round(a.bottom), Math.round(b.top), Math.round(b.bottom)]);
         }
       }
     }
     return out;`,
    over,
    under,
  );
}
