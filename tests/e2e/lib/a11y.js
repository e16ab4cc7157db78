// The accessibility check every looked-at screen passes: axe-core run inside the
// real page against WCAG 2.1 A and AA, failing on serious or critical findings
// (contrast, unnamed controls and progress bars, misused ARIA), once the screen has
// settled. The findings of each screen are kept beside its screenshots.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { artifactsDir } from './env.js';
import { settled } from './settle.js';

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const BLOCKING = new Set(['serious', 'critical']);

// Injected as the script itself rather than evaluated by the page, so the page's
// content policy (no eval) does not stand in the way.
async function ensureAxe(driver) {
  const present = await driver.executeScript('return typeof window.axe === "object";');
  if (present) return;
  await driver.executeScript(`${axeSource}\n;window.axe = window.axe || axe;`);
}

function summarise(violation) {
  const nodes = violation.nodes
    .slice(0, 5)
    .map((n) => `    ${n.target.join(' ')}: ${n.failureSummary?.split('\n').slice(1).join('; ')}`)
    .join('\n');
  return `  ${violation.id} (${violation.impact}): ${violation.help}\n${nodes}`;
}

export async function checkAccessibility(driver, screen) {
  await settled(driver);
  await ensureAxe(driver);
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.axe
       .run(document, { runOnly: { type: 'tag', values: arguments[0] }, resultTypes: ['violations'] })
       .then((r) => done({ violations: r.violations.map((v) => ({
          id: v.id, impact: v.impact, help: v.help,
          nodes: v.nodes.map((n) => ({ target: n.target, failureSummary: n.failureSummary })) })) }))
       .catch((e) => done({ error: String(e) }));`,
    TAGS,
  );
  assert.ok(!result.error, `axe could not run on ${screen}: ${result.error}`);
  fs.mkdirSync(artifactsDir, { recursive: true });
  const name = screen.replace(/[^A-Za-z0-9_.-]/g, '_');
  fs.writeFileSync(
    path.join(artifactsDir, `${name}.a11y.json`),
    JSON.stringify(result.violations, null, 2),
  );
  const blocking = result.violations.filter((v) => BLOCKING.has(v.impact));
  assert.equal(
    blocking.length,
    0,
    `accessibility findings on ${screen}:\n${blocking.map(summarise).join('\n')}`,
  );
}
