// Study Proof in the real window, against the dev server: the composer
// prepares photos in the web view (a table of real images made in the page),
// posts one with its progress, the photo waits for review, the server's clock
// moves past the review, a second student (straight on the server's API) sees
// it, views it and cheers it, and the author sees the view and the cheer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { saveScreenAtBothSizes } from '../lib/artifacts.js';
import { startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { core, textOf, waitForGone, waitForPainted, waitForShown } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { signInOnServer, signedInStudent, stateWhen } from '../lib/student.js';

const AUTHOR = { name: 'Chioma Eze', email: 'chioma.eze@example.test' };
const FRIEND_EMAIL = 'tunde.bello@example.test';

let server;
let app;
let friend; // {token, call}: the second student, on the server's API
let posted;

// Builds a file in the page (canvas images, text, broken bytes), feeds it to
// the composer's file input as the file chooser would, and resolves with what
// the composer made of it: its error text, or the prepared photo's type, size,
// pixel dimensions and two sample colours (top left and bottom right quarters).
const FEED_AND_READ = `
const [kind, done] = arguments;
function canvasOf(w, h, paint) {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  paint(c.getContext('2d'), w, h);
  return c;
}
const halves = (g, w, h) => { g.fillStyle = '#ff0000'; g.fillRect(0, 0, w / 2, h); g.fillStyle = '#0000ff'; g.fillRect(w / 2, 0, w / 2, h); };
const blobOf = (c, type) => new Promise((r) => c.toBlob(r, type, 0.95));
// An EXIF block saying "rotate 90° clockwise to show" (orientation 6), put right after SOI.
function withOrientation6(bytes) {
  const exif = [0xff, 0xe1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00,
    0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00];
  const out = new Uint8Array(bytes.length + exif.length);
  out.set(bytes.subarray(0, 2), 0);
  out.set(exif, 2);
  out.set(bytes.subarray(2), 2 + exif.length);
  return out;
}
async function make() {
  switch (kind) {
    case 'png': return new File([await blobOf(canvasOf(400, 300, halves), 'image/png')], 'notes.png', { type: 'image/png' });
    case 'large': return new File([await blobOf(canvasOf(3200, 2400, halves), 'image/png')], 'desk.png', { type: 'image/png' });
    case 'rotated': {
      const jpeg = new Uint8Array(await (await blobOf(canvasOf(300, 200, halves), 'image/jpeg')).arrayBuffer());
      return new File([withOrientation6(jpeg)], 'phone.jpg', { type: 'image/jpeg' });
    }
    case 'small': return new File([await blobOf(canvasOf(150, 150, halves), 'image/png')], 'tiny.png', { type: 'image/png' });
    case 'text': return new File(['my notes'], 'notes.txt', { type: 'text/plain' });
    case 'corrupt': return new File([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 5, 6, 7, 8])], 'broken.jpg', { type: 'image/jpeg' });
  }
  throw new Error('unknown kind ' + kind);
}
(async () => {
  const input = document.querySelector('[data-test="photo-input"]');
  const transfer = new DataTransfer();
  transfer.items.add(await make());
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  for (let i = 0; i < 200; i++) {
    await new Promise((r) => setTimeout(r, 50));
    const error = document.querySelector('[data-test="composer-error"]');
    if (error) return { error: error.innerText };
    const img = document.querySelector('[data-test="composer-preview"] img');
    if (img && img.complete && img.naturalWidth > 0) {

      const c = canvasOf(img.naturalWidth, img.naturalHeight, (g) => g.drawImage(img, 0, 0));
      const g = c.getContext('2d');
      const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      return {
        type: img.dataset.type, bytes: Number(img.dataset.bytes), width: img.naturalWidth, height: img.naturalHeight,
        topLeft: at(img.naturalWidth / 4, img.naturalHeight / 4),
        bottomRight: at((img.naturalWidth * 3) / 4, (img.naturalHeight * 3) / 4),
      };
    }
  }
  return { error: 'nothing happened' };
})().then(done, (e) => done({ error: 'script failed: ' + e }));`;

function feed(driver, kind) {
  return driver.executeAsyncScript(FEED_AND_READ, kind);
}

const reddish = ([r, g, b]) => r > 180 && g < 90 && b < 90;
const bluish = ([r, g, b]) => b > 180 && r < 90 && g < 90;

// Space holds the story, so it stays on screen while the test looks at it.
async function pause(driver) {
  await driver.actions().sendKeys(Key.SPACE).perform();
  await waitForShown(driver, '[data-test="story-paused"]');
}

async function openComposer(driver) {
  await driver.get('kestrel://app/community');
  await (await waitForShown(driver, '[data-test="add-proof"]', { enabled: true })).click();
  await waitForShown(driver, '[data-test="story-composer"]');
}

async function chooseAnother(driver) {
  const again = await driver.findElements({ css: '[data-test="choose-another"]' });
  if (again.length) await again[0].click();
  await waitForShown(driver, '[data-test="choose-photo"]');
}

// Photos stay under review until the server's clock is moved past this.
const REVIEW_MS = 3600000;

before(async () => {
  server = await startDevServerWhenFree({ dataDir: makeTempDir('devserver') });
  await server.dev('stories', { review_delay_ms: REVIEW_MS });
  app = (await signedInStudent({ student: AUTHOR })).app;
  friend = await signInOnServer(server.url, FRIEND_EMAIL);
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe('Study Proof', () => {
  test('the community screen shows the ring, the battles entry and the leaderboard', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/community');
    await waitForShown(driver, '#community-screen [data-test="story-ring"]');
    await waitForShown(driver, '[data-test="start-battle"]');
    await waitFor(
      async () =>
        (await driver.findElements({ css: '[data-test="leaderboard"], [data-test="my-place"]' }))
          .length > 0,
      { what: "the leaderboard or the student's place" },
    );
    assert.match(await textOf(driver, '#community-screen'), /Be the first today\./);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'community');
  });

  test('the composer prepares photos in the page', async () => {
    const { driver } = app;
    await openComposer(driver);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'composer-empty');
    const cases = [
      { kind: 'text', error: 'Choose a photo.' },
      { kind: 'small', error: 'That photo is too small.' },
      { kind: 'corrupt', error: "This photo format isn't supported. Try a JPG or a screenshot." },
      { kind: 'png', width: 400, height: 300, topLeft: reddish, bottomRight: bluish },
      { kind: 'large', width: 1600, height: 1200 },
      // Orientation 6: the left (red) half of the stored image is the top once upright.
      { kind: 'rotated', width: 200, height: 300, topLeft: reddish, bottomRight: bluish },
    ];
    for (const c of cases) {
      await chooseAnother(driver);
      const got = await feed(driver, c.kind);
      if (c.error) {
        assert.equal(got.error, c.error, `${c.kind}: ${JSON.stringify(got)}`);
        continue;
      }
      assert.equal(got.error, undefined, `${c.kind}: ${JSON.stringify(got)}`);
      assert.ok(['image/webp', 'image/jpeg'].includes(got.type), `${c.kind}: ${got.type}`);
      assert.equal(got.width, c.width, `${c.kind} width`);
      assert.equal(got.height, c.height, `${c.kind} height`);
      assert.ok(got.bytes > 0);
      if (c.topLeft) assert.ok(c.topLeft(got.topLeft), `${c.kind} top left ${got.topLeft}`);
      if (c.bottomRight) {
        assert.ok(c.bottomRight(got.bottomRight), `${c.kind} bottom right ${got.bottomRight}`);
      }
    }
  });

  test('a refused or cut upload keeps the photo and the caption with the reason shown', async () => {
    const { driver } = app;
    const caption = await waitForShown(driver, '[data-test="composer-caption"]');
    await caption.clear();
    await caption.sendKeys('Organic chem, day 3');
    await server.dev('fault', {
      path: '/api/stories',
      status: 413,
      body: JSON.stringify({ message: 'That photo is too large. Try a smaller one.' }),
    });
    await (await waitForShown(driver, '[data-test="share-proof"]', { enabled: true })).click();
    await waitFor(
      async () =>
        (await textOf(driver, '[data-test="composer-error"]')) ===
        'That photo is too large. Try a smaller one.',
      { what: "the server's message" },
    );
    await server.dev('fault', { path: '/api/stories', drop: true });
    await (await waitForShown(driver, '[data-test="share-proof"]', { enabled: true })).click();
    await waitFor(
      async () =>
        (await textOf(driver, '[data-test="composer-error"]')) ===
        'Could not reach Kestrel. Check your connection.',
      { what: 'the connection message' },
    );
    // Nothing was lost: the same photo and caption are still there to send.
    await waitForShown(driver, '[data-test="composer-preview"] img');
    assert.equal(
      await driver.executeScript(
        'return document.querySelector(\'[data-test="composer-caption"]\').value;',
      ),
      'Organic chem, day 3',
    );
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'composer-photo');
  });

  test('a posted photo waits for review, then the other student sees and cheers it', async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="share-proof"]', { enabled: true })).click();
    await waitForGone(driver, '[data-test="story-composer"]', { timeout: 30000 });
    const stories = await stateWhen(driver, 'stories', (s) => s.hasPending, {
      what: 'the posted photo under review',
    });
    posted = stories.groups.find((g) => g.user.is_me).stories.at(-1);
    assert.equal(posted.status, 'pending');
    assert.equal(posted.caption, 'Organic chem, day 3');

    // The author's own bubble opens the viewer on it, still under review.
    await (await waitForShown(driver, '[data-test="my-bubble"]', { enabled: true })).click();
    await waitForShown(driver, '[data-test="story-pending"]');
    await pause(driver);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'viewer-pending');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForGone(driver, '[data-test="story-viewer"]');

    // Not yet for the others; past the review delay on the server's clock, it is.
    const before = await friend.call('GET', '/stories');
    assert.ok(!before.groups.some((g) => g.stories.some((s) => s.id === posted.id)));
    await server.dev('clock', { shift_ms: REVIEW_MS + 60000 });
    const feed = await friend.call('GET', '/stories');
    const theirs = feed.groups.find((g) => g.stories.some((s) => s.id === posted.id));
    assert.ok(theirs, JSON.stringify(feed));
    assert.ok(theirs.has_unseen);
    await friend.call('POST', '/stories/views', { ids: [posted.id] });
    await friend.call('POST', `/stories/${posted.id}/react`, { emoji: '🔥' });

    // The author sees one view and the cheer on their own story.
    await driver.executeScript(
      "window.__KESTREL_IPC__.invoke('core', { target: 'stories', op: 'fetch', args: {} });",
    );
    await stateWhen(
      driver,
      'stories',
      (s) => {
        const mine = s.groups.find((g) => g.user.is_me);
        const story = mine?.stories.find((x) => x.id === posted.id);
        return story && story.views === 1 && story.reactions?.['🔥'] === 1;
      },
      { what: 'the view and the cheer' },
    );
    await (await waitForShown(driver, '[data-test="my-bubble"]', { enabled: true })).click();
    await waitForShown(driver, '[data-test="story-viewer"]');
    await pause(driver);
    await waitForShown(driver, '[data-test="story-tally"]');
    assert.equal(await textOf(driver, '[data-test="story-views"]'), '1 view');
    assert.match(await textOf(driver, '[data-test="story-tally"]'), /🔥 1/);
    await waitForShown(driver, '[data-test="story-photo"]');
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'viewer-own');
    await (await waitForShown(driver, '[data-test="story-close"]')).click();
    await waitForGone(driver, '[data-test="story-viewer"]');
  });

  test("the author sees the friend's proof, cheers it twice (taking it back) and reports it", async () => {
    const { driver } = app;
    // The friend posts a photo of their own, straight through the server.
    const png = await driver.executeAsyncScript(`
      const done = arguments[0];
      const c = document.createElement('canvas'); c.width = 400; c.height = 300;
      const g = c.getContext('2d'); g.fillStyle = '#2f6fd6'; g.fillRect(0, 0, 400, 300);
      c.toBlob(async (b) => {
        const bytes = new Uint8Array(await b.arrayBuffer());
        let s = ''; for (const x of bytes) s += String.fromCharCode(x);
        done(btoa(s));
      }, 'image/png');`);
    const form = new FormData();
    form.append(
      'image',
      new Blob([Buffer.from(png, 'base64')], { type: 'image/png' }),
      'proof.png',
    );
    form.append('caption', 'Past questions, 1998');
    const res = await fetch(`${server.url}/api/stories`, {
      method: 'POST',
      headers: { authorization: `Bearer ${friend.token}` },
      body: form,
    });
    assert.equal(res.status, 200, await res.clone().text());
    const theirs = (await res.json()).story;
    await server.dev('clock', { shift_ms: REVIEW_MS + 60000 });

    await driver.executeScript(
      "window.__KESTREL_IPC__.invoke('core', { target: 'stories', op: 'fetch', args: {} });",
    );
    await (await waitForShown(driver, '[data-test="story-bubble"]', { enabled: true })).click();
    await waitForShown(driver, '[data-test="story-viewer"]');
    await pause(driver);
    await waitForShown(driver, '[data-test="story-photo"]');
    const fire = await waitForShown(driver, '[data-test="story-react"][aria-label="React: Fire"]');
    await fire.click();
    await waitFor(async () => (await fire.getAttribute('aria-pressed')) === 'true', {
      what: 'the cheer pressed',
    });
    assert.match(await textOf(driver, '[data-test="story-viewer"] .hint'), /Sent!/);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'viewer-other');
    await fire.click();
    await waitFor(async () => (await fire.getAttribute('aria-pressed')) === 'false', {
      what: 'the cheer taken back',
    });
    assert.match(await textOf(driver, '[data-test="story-viewer"] .hint'), /Cheer them on/);
    // The view goes out in one batch shortly after; the cheer taken back leaves none.
    await waitFor(
      async () => {
        const onServer = await friend.call('GET', '/stories');
        const own = onServer.groups
          .find((g) => g.user.is_me)
          .stories.find((s) => s.id === theirs.id);
        return own.views === 1 && Object.values(own.reactions ?? {}).every((n) => n === 0);
      },
      { what: "the author's view on the friend's proof, and no cheer left" },
    );

    await (await waitForShown(driver, '[data-test="story-more"]')).click();
    await (await waitForShown(driver, '[data-test="story-report"]')).click();
    await (await waitForShown(driver, '[data-test="reason-not_study"]', { enabled: true })).click();
    await waitForGone(driver, '[data-test="story-viewer"]');
    await waitFor(
      async () => (await driver.findElements({ css: '[data-test="story-bubble"]' })).length === 0,
      {
        what: "the friend's bubble to go",
      },
    );
  });

  test("a mock's results open the composer with the result card as the photo", async () => {
    const { driver } = app;
    // A mock with its first five answers right, submitted through the exam store.
    const started = await core(driver, 'exam', 'startMock');
    for (const q of started.questions.slice(0, 5)) {
      await core(driver, 'exam', 'answer', { questionId: q.id, optionIndex: q.correctIndex });
    }
    await core(driver, 'exam', 'submit');
    const { result } = await core(driver, 'exam', 'loadResult', { sessionId: started.id });
    assert.equal(result.correct, 5);

    await driver.get(`kestrel://app/exam/results/${encodeURIComponent(started.id)}`);
    await (await waitForShown(driver, '[data-test="study-proof"]', { enabled: true })).click();
    const preview = await waitForShown(driver, '[data-test="composer-preview"] img');
    assert.equal(await preview.getAttribute('data-type'), 'image/png');
    // The photo is the card itself: its size, its background and its brand square.
    const seen = await driver.executeAsyncScript(`
      const done = arguments[0];
      const img = document.querySelector('[data-test="composer-preview"] img');
      img.decode().then(() => {
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const px = (x, y) => [...g.getImageData(x, y, 1, 1).data].slice(0, 3);
        done({ size: [c.width, c.height], background: px(5, 1915), brand: px(138, 246) });
      }, (e) => done({ error: String(e) }));`);
    assert.deepEqual(seen.size, [1080, 1920], JSON.stringify(seen));
    assert.deepEqual(seen.background, [10, 15, 44]);
    assert.deepEqual(seen.brand, [0, 200, 83]);
    const caption = await driver.executeScript(
      'return document.querySelector(\'[data-test="composer-caption"]\').value;',
    );
    assert.match(caption, new RegExp(`^Mock done: ${result.score400}/400`));
    assert.match(
      await textOf(driver, '[data-test="story-composer"]'),
      /Use your own photo instead/,
    );
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'composer-result-card');
    await (await waitForShown(driver, '[data-test="composer-close"]')).click();
    await waitForGone(driver, '[data-test="story-composer"]');
  });
});
