// The floors check's own rules, on small trees written for each case: a tree
// that keeps the floors passes, and each forbidden include is named with its
// file and line. Run: node --test check.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkSqlOwnership, checkTree, findCycle } from './check.mjs';

const checker = join(dirname(fileURLToPath(import.meta.url)), 'check.mjs');

// A small table: two areas above the floors, one allowed edge between them,
// one test-only edge, the host's two parts, one test driver and one shared
// server reader.
const RULES = {
  areaEdges: { 'core/bank': ['core/account'], 'core/account': [], 'core/words': [] },
  testEdges: { 'core/words': ['core/account'] },
  hostEdges: { 'host/app': ['host/common'], 'host/common': [], 'host/headless': ['host/common'] },
  testDrivers: ['host/headless'],
  serverReads: { library: ['core/runtime/reader.h'], tests: ['core/testing/fuzz.h'] },
};

// A tree that uses every allowed edge once (so no table entry is unused).
const CLEAN = {
  'core/runtime/clock.h': '#pragma once\n#include <chrono>\n#include "core/runtime/reader.h"\n',
  'core/runtime/reader.h': '#pragma once\n',
  'core/store/database.h': '#include "core/runtime/clock.h"\n',
  'core/net/outbox.h': '#include "core/store/database.h"\n#include "core/runtime/clock.h"\n',
  'core/account/user_store.h': '#include "core/net/outbox.h"\n',
  'core/bank/question_store.cpp': '#include "core/account/user_store.h"\n#include "build_settings.h"\n',
  'core/words/words_store.cpp': '#include "core/store/database.h"\n#include "word_rules.h"\n',
  'core/words/word_rules.h': '#pragma once\n',
  'core/words/word_crash_test.cpp': '#include "core/account/user_store.h"\n#include "core/testing/fuzz.h"\n',
  'core/testing/fuzz.h': '#include "core/words/word_rules.h"\n',
  'core/app/root.cpp': '#include "core/bank/question_store.h"\n#include "core/words/word_rules.h"\n',
  'host/common/commands.h': '#include "core/app/root.h"\n',
  'host/app/main.cpp': '#include "host/common/commands.h"\n',
  'host/headless/main.cpp': '#include "host/common/commands.h"\n#include "core/testing/fuzz.h"\n',
  'server/common/http_json.cpp': '#include "core/runtime/reader.h"\n#include "account/accounts.h"\n',
  'server/account/accounts.h': '#pragma once\n',
  'server/fuzz_test.cpp': '#include "core/testing/fuzz.h"\n',
};

function withTree(extra, body) {
  const root = mkdtempSync(join(tmpdir(), 'floors-'));
  try {
    for (const [path, text] of Object.entries({ ...CLEAN, ...extra })) {
      mkdirSync(join(root, dirname(path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    return body(root);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test('a tree that keeps the floors passes', () => {
  withTree({}, (root) => assert.deepEqual(checkTree(root, RULES).problems, []));
});

// Each forbidden include, added to the clean tree: the one problem reported
// names its file, its line and the rule it breaks.
const FORBIDDEN = [
  ['the runtime reaching an area', 'core/runtime/timers.cpp', '#include "core/bank/question_store.h"', /runtime is a leaf/],
  ['the runtime reaching a floor', 'core/runtime/timers.cpp', '#include "core/store/database.h"', /runtime is a leaf/],
  ['library code including a test rig', 'core/words/word_quiz.cpp', '#include "core/testing/fuzz.h"', /test rigs/],
  ['the window host including a test rig', 'host/app/window.cpp', '#include "core/testing/fuzz.h"', /test rigs/],
  ['the core including the host', 'core/app/core.cpp', '#include "host/common/commands.h"', /knows nothing of the host/],
  ['the core including the dev server', 'core/bank/codec.cpp', '#include "server/account/accounts.h"', /knows nothing of the host/],
  ['the core including the page', 'core/bank/codec.cpp', '#include "ui/src/bank/subjects.ts"', /bridge/],
  ['a new edge between areas', 'core/account/user_store.cpp', '#include "core/bank/question_store.h"', /core\/account → core\/bank/],
  ['a test-only edge in library code', 'core/words/word_quiz.cpp', '#include "core/account/user_store.h"', /core\/words → core\/account/],
  ['a relative path into another area', 'core/words/word_quiz.cpp', '#include "../bank/question_store.cpp"', /core\/words → core\/bank/],
  ['a floor standing on an area', 'core/store/schema.cpp', '#include "core/account/user_store.h"', /floor/],
  ['the database reaching the server link', 'core/store/schema.cpp', '#include "core/net/outbox.h"', /floor/],
  ['the server reading more of the core', 'server/bank/routes.cpp', '#include "core/bank/question_store.h"', /header-only readers/],
  ['a server file using a test-only reader', 'server/bank/routes.cpp', '#include "core/testing/fuzz.h"', /header-only readers/],
  ['the display-free host part reaching the window', 'host/common/links.cpp', '#include "host/app/main.cpp"', /host\/common may not include host\/app/],
  ['the host reaching the dev server', 'host/app/window.cpp', '#include "server/account/accounts.h"', /never reaches into the dev server/],
];

for (const [name, file, line, why] of FORBIDDEN) {
  test(`refused: ${name}`, () => {
    withTree({ [file]: `// why\n${line}\n` }, (root) => {
      const { problems } = checkTree(root, RULES);
      assert.equal(problems.length, 1, problems.join('\n'));
      assert.ok(problems[0].startsWith(`${file}:2: `), problems[0]);
      assert.match(problems[0], why);
    });
  });
}

test('an edge the table allows but nothing uses must be removed', () => {
  withTree({ 'core/bank/question_store.cpp': '#include "core/net/outbox.h"\n' }, (root) => {
    assert.deepEqual(checkTree(root, RULES).problems, [
      'areaEdges: core/bank → core/account is used by no include any more; remove it',
    ]);
  });
});

test('a table whose edges form a cycle is refused', () => {
  const cyclic = { ...RULES, areaEdges: { ...RULES.areaEdges, 'core/account': ['core/words'], 'core/words': ['core/bank'] } };
  assert.deepEqual(findCycle(cyclic), ['core/bank', 'core/account', 'core/words', 'core/bank']);
  assert.equal(findCycle(RULES), null);
});

test('the command line exits 1 and lists the forbidden include', () => {
  withTree({ 'core/runtime/timers.cpp': '#include "core/net/outbox.h"\n' }, (root) => {
    // The real table: this small tree also leaves most of its entries unused.
    const run = spawnSync(process.execPath, [checker, root], { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /core\/runtime\/timers\.cpp:1: includes core\/net\/outbox\.h: the runtime is a leaf/);
  });
});

// The tables' owners: each area's *_tables.cpp declares its tables; the SQL
// of any other area's code may not name them.
const TABLES = {
  'core/bank/bank_tables.cpp': 'R"sql(CREATE TABLE IF NOT EXISTS questions (id TEXT);\nCREATE TABLE stats (id TEXT);)sql"\n',
  'core/words/word_tables.cpp': '"CREATE TABLE IF NOT EXISTS word_drills (date TEXT)"\n',
  'core/bank/selection.cpp': '"SELECT id FROM questions q LEFT JOIN stats s ON s.id = q.id"\n',
  'core/words/words_store.cpp': '#include "core/store/database.h"\n#include "word_rules.h"\n"UPDATE word_drills SET status = ?"\n',
};

test('an area naming its own tables passes', () => {
  withTree(TABLES, (root) => assert.deepEqual(checkSqlOwnership(root, { sqlExceptions: {} }), []));
});

const FOREIGN = [
  ['read', '"SELECT date FROM word_drills WHERE status = ?"', 'FROM word_drills'],
  ['joined', '"SELECT 1 FROM x LEFT JOIN word_drills d ON d.date = x.d"', 'JOIN word_drills'],
  ['written', '"INSERT OR REPLACE INTO word_drills (date) VALUES (?)"', 'INTO word_drills'],
  ['updated', '"UPDATE word_drills SET synced = 1"', 'UPDATE word_drills'],
  ['altered', '"DROP TABLE IF EXISTS word_drills"', 'TABLE word_drills'],
  ['quoted', '"SELECT * FROM \\"word_drills\\""', 'FROM word_drills'],
];

for (const [name, sql, what] of FOREIGN) {
  test(`refused: another area's table ${name}`, () => {
    withTree({ ...TABLES, 'core/progress/progress_store.cpp': `// why\n${sql}\n` }, (root) => {
      const problems = checkSqlOwnership(root, { sqlExceptions: {} });
      assert.equal(problems.length, 1, problems.join('\n'));
      assert.ok(problems[0].startsWith('core/progress/progress_store.cpp:2: '), problems[0]);
      assert.match(problems[0], new RegExp(`names core/words's table word_drills in SQL \\(${what}\\)`));
    });
  });
}

test('tests, test rigs and comments may name any table', () => {
  const extra = {
    'core/progress/progress_store_test.cpp': '"INSERT INTO word_drills (date) VALUES (?)"\n',
    'core/testing/rig.cpp': '"SELECT * FROM stats"\n',
    'core/progress/progress_store.cpp': '// the figures once read FROM word_drills here\n"SELECT 1 FROM words_of_day"\n',
  };
  withTree({ ...TABLES, ...extra }, (root) => assert.deepEqual(checkSqlOwnership(root, { sqlExceptions: {} }), []));
});

test('a listed exception lets one file name one table, and must go once unused', () => {
  const extra = { 'core/store/salvage.cpp': '"SELECT * FROM word_drills NOT INDEXED"\n"SELECT * FROM stats"\n' };
  withTree({ ...TABLES, ...extra }, (root) => {
    const rules = { sqlExceptions: { 'core/store/salvage.cpp': ['word_drills', 'questions'] } };
    assert.deepEqual(checkSqlOwnership(root, rules), [
      "core/store/salvage.cpp:2: names core/bank's table stats in SQL (FROM stats): only core/bank reads and writes it; ask it through its header",
      'sqlExceptions: core/store/salvage.cpp no longer names questions; remove it',
    ]);
  });
});

test('the command line fails on the tables of another area', () => {
  withTree({ ...TABLES, 'core/bank/picks.cpp': '"SELECT 1 FROM word_drills"\n' }, (root) => {
    const run = spawnSync(process.execPath, [checker, root], { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /core\/bank\/picks\.cpp:1: names core\/words's table word_drills in SQL/);
  });
});
