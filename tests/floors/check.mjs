#!/usr/bin/env node
// The floors of the C++ tree, checked on its include graph: the window host
// stands on the core, the core's areas on the database and the server link,
// and all of them on the runtime, which stands on nothing. The core is one
// static library with every header reachable, so the compiler would accept an
// include that breaks this; reading the includes instead costs no build time
// and lets each area keep growing inside its folder while the areas are
// still being reshaped. Between areas only the edges in AREA_EDGES are
// allowed: a new one fails here until it is added on purpose, and the table
// itself must stay free of cycles. An entry that no include uses any more
// fails too, so the table always shows the graph as it is.
//
// Each area also owns its tables: the tables an area's *_tables.cpp creates
// are named in SQL (after FROM, JOIN, INTO, UPDATE or TABLE) by that area's
// code alone. Another area asks the owner through its header, so a hidden
// dependency in SQL cannot run against the include graph. The few files let
// off are listed in RULES.sqlExceptions with the reason.
//
// Usage: node check.mjs <repository root> [--graph]. Exits 1 listing every
// forbidden include; --graph prints the edges between areas found today.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// Every core area stands on these; they stand only on what is listed here.
const FLOORS = {
  'core/runtime': [],
  'core/store': ['core/runtime'],
  'core/net': ['core/runtime', 'core/store'],
};

export const RULES = {
  // Edges between the core's areas above the floors, as the code has them.
  // Library code of an area may include only its own folder, the floors and
  // the areas listed for it.
  areaEdges: {
    'core/account': ['core/progress'],
    'core/bank': ['core/account'],
    'core/battles': ['core/bank'],
    'core/forecast': ['core/bank', 'core/session'],
    'core/library': ['core/account', 'core/bank'],
    'core/notebook': ['core/bank', 'core/progress', 'core/session'],
    'core/progress': [],
    'core/session': ['core/account', 'core/bank', 'core/progress'],
    'core/stories': [],
    'core/tutor': [],
    'core/update_gate': [],
    'core/words': ['core/progress'],
  },
  // What an area's own tests (*_test.cpp) reach beyond its library code.
  testEdges: {
    'core/notebook': ['core/account'],
    'core/words': ['core/account'],
  },
  // The host's parts: the window and the headless host share host/common,
  // which knows neither of them.
  hostEdges: {
    'host/app': ['host/common'],
    'host/common': [],
    'host/headless': ['host/common'],
    'host/tools': [],
  },
  // kestrel-core drives the process tests and benchmarks and is never
  // shipped: it registers their own operations from the test rigs.
  testDrivers: ['host/headless'],
  // The dev server shares only header-only readers with the app, so it never
  // links the core: the outside-JSON depth check, and in its tests the
  // mutation fuzz runner.
  serverReads: {
    library: ['core/runtime/outside_json.h'],
    tests: ['core/testing/mutation_fuzz.h'],
  },
  // Files that may name another area's tables in SQL, each with the reason.
  sqlExceptions: {
    // The store's salvage runs while the file is damaged, before and outside
    // any area's code, with fixed column lists it does not trust the file to
    // name; what it carries (the outbox, the active session) is checked
    // against each owner's schema by the damaged-database tests.
    'core/store/salvage.cpp': ['outbox', 'sessions'],
  },
};

const TREES = ['core', 'host', 'server'];
const SOURCE = /\.(h|hpp|cpp|cc)$/;
const INCLUDE = /^\s*#\s*include\s*["<]([^">]+)[">]/;

function* sourceFiles(root, dir) {
  const full = join(root, dir);
  if (!existsSync(full)) return;
  for (const name of readdirSync(full).sort()) {
    const path = posix.join(dir, name);
    if (statSync(join(root, path)).isDirectory()) {
      // The sample content and the page's packages hold no C++ of the tree.
      if (path === 'server/data' || name === 'node_modules') continue;
      yield* sourceFiles(root, path);
    } else if (SOURCE.test(name)) {
      yield path;
    }
  }
}

// The file an include names inside the repository, or null for a system or
// generated header. Quoted includes look beside the file first, as the
// compiler does; the server names its headers from server/.
function resolve(root, from, target) {
  const inTree = (path) => {
    const rel = relative(root, normalize(join(root, path))).split(sep).join('/');
    return rel.startsWith('..') ? null : rel;
  };
  if (/^(core|host|server|ui)\//.test(target)) return inTree(target);
  const candidates = [posix.join(posix.dirname(from), target)];
  if (from.startsWith('server/')) candidates.push(posix.join('server', target));
  for (const candidate of candidates) {
    const rel = inTree(candidate);
    if (rel && existsSync(join(root, rel))) return rel;
  }
  return null;
}

// core/bank/x.h → core/bank; server/account/x.h → server; ui/... → ui.
export function areaOf(path) {
  const parts = path.split('/');
  if ((parts[0] === 'core' || parts[0] === 'host') && parts.length > 2) return `${parts[0]}/${parts[1]}`;
  return parts[0];
}

const isTest = (path) => /_test\.cpp$/.test(path);
const isTestingRig = (path) => path.startsWith('core/testing/');

// Why `from` may not include `to`, or null when it may.
function refusal(from, to, rules) {
  const a = areaOf(from);
  const b = areaOf(to);
  if (b === 'ui') return 'the page is reached only through the bridge';
  if (a.startsWith('core') && (b.startsWith('host') || b === 'server'))
    return 'the core knows nothing of the host or the dev server';
  if (a === 'server') {
    if (b === 'server') return null;
    const shared = [...rules.serverReads.library, ...(isTest(from) ? rules.serverReads.tests : [])];
    return shared.includes(to) ? null : 'the dev server shares only the header-only readers listed in serverReads';
  }
  if (a.startsWith('host') && b === 'server') return 'the host never reaches into the dev server';
  if (a === b) return null;
  // Tests stand outside the floors they test: any test may use the rigs.
  if (b === 'core/testing')
    return isTest(from) || isTestingRig(from) || rules.testDrivers.includes(a)
      ? null
      : 'test rigs are included only by tests, other rigs and the test drivers';
  if (a === 'core/runtime') return 'the runtime is a leaf: it includes nothing of the core outside itself';
  if (a.startsWith('host')) {
    if (b.startsWith('core')) return null;
    return (rules.hostEdges[a] ?? []).includes(b) ? null : `${a} may not include ${b} (hostEdges)`;
  }
  if (a === 'core/app' || a === 'core/testing') return null;
  if (a in FLOORS) return FLOORS[a].includes(b) ? null : `${a} is a floor: it stands only on ${FLOORS[a].join(', ')}`;
  if (b in FLOORS) return null;
  const allowed = [...(rules.areaEdges[a] ?? []), ...(isTest(from) ? (rules.testEdges[a] ?? []) : [])];
  return allowed.includes(b) ? null : `${a} → ${b} is not an edge between areas in the table`;
}

// A cycle among the allowed edges (floors, areas, host parts), as a path.
export function findCycle(rules) {
  const edges = new Map();
  const add = (from, tos) => edges.set(from, [...(edges.get(from) ?? []), ...tos]);
  for (const [from, tos] of Object.entries(FLOORS)) add(from, tos);
  for (const table of [rules.areaEdges, rules.testEdges, rules.hostEdges])
    for (const [from, tos] of Object.entries(table)) add(from, tos);
  const state = new Map();
  const walk = (node, path) => {
    if (state.get(node) === 'done') return null;
    if (state.get(node) === 'open') return [...path.slice(path.indexOf(node)), node];
    state.set(node, 'open');
    for (const next of edges.get(node) ?? []) {
      const cycle = walk(next, [...path, node]);
      if (cycle) return cycle;
    }
    state.set(node, 'done');
    return null;
  };
  for (const node of edges.keys()) {
    const cycle = walk(node, []);
    if (cycle) return cycle;
  }
  return null;
}

// A name may be quoted, as the C++ text escapes it (\"name\").
const SQL_NAME = /\b(FROM|JOIN|INTO|UPDATE|TABLE)\s+(?:IF\s+(?:NOT\s+)?EXISTS\s+)?(?:\\?["`])?([A-Za-z_][A-Za-z0-9_]*)/g;
const CREATE_TABLE = /\bCREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:\\?["`])?([A-Za-z_][A-Za-z0-9_]*)/g;

// The code of a line without its // comment (SQL keywords are upper case in
// the code, so prose in comments rarely matches, but never counts).
const codeOf = (line) => line.replace(/(^|[^:"])\/\/.*$/, '$1');

// {table: owning area} from every area's *_tables.cpp.
export function tableOwners(root) {
  const owners = new Map();
  for (const path of sourceFiles(root, 'core')) {
    if (!/_tables\.cpp$/.test(path) || isTest(path)) continue;
    for (const match of readFileSync(join(root, path), 'utf8').matchAll(CREATE_TABLE))
      owners.set(match[1], areaOf(path));
  }
  return owners;
}

// Every place a non-test core file names another area's table in SQL.
export function checkSqlOwnership(root, rules = RULES) {
  const owners = tableOwners(root);
  const problems = [];
  const used = new Set();
  const exceptions = rules.sqlExceptions ?? {};
  for (const from of sourceFiles(root, 'core')) {
    if (!from.endsWith('.cpp') || isTest(from) || isTestingRig(from)) continue;
    const area = areaOf(from);
    readFileSync(join(root, from), 'utf8')
      .split('\n')
      .forEach((line, index) => {
        for (const match of codeOf(line).matchAll(SQL_NAME)) {
          const owner = owners.get(match[2]);
          if (!owner || owner === area) continue;
          if ((exceptions[from] ?? []).includes(match[2])) {
            used.add(`${from}:${match[2]}`);
            continue;
          }
          problems.push(
            `${from}:${index + 1}: names ${owner}'s table ${match[2]} in SQL (${match[1]} ${match[2]}): ` +
              `only ${owner} reads and writes it; ask it through its header`,
          );
        }
      });
  }
  for (const [file, tables] of Object.entries(exceptions))
    for (const table of tables)
      if (!used.has(`${file}:${table}`))
        problems.push(`sqlExceptions: ${file} no longer names ${table}; remove it`);
  return problems;
}

export function checkTree(root, rules = RULES) {
  const problems = [];
  const graph = new Map();
  const used = new Set();
  for (const tree of TREES) {
    for (const from of sourceFiles(root, tree)) {
      const lines = readFileSync(join(root, from), 'utf8').split('\n');
      lines.forEach((line, index) => {
        const match = INCLUDE.exec(line);
        if (!match) return;
        const to = resolve(root, from, match[1]);
        if (!to) return;
        const why = refusal(from, to, rules);
        if (why) {
          problems.push(`${from}:${index + 1}: includes ${to}: ${why}`);
          return;
        }
        const a = areaOf(from);
        const b = areaOf(to);
        if (a === 'server') used.add(`server:${to}`);
        if (a === b) return;
        const kind = isTest(from) || isTestingRig(from) ? 'tests' : 'library';
        const key = `${a} → ${b}`;
        if (!graph.has(key)) graph.set(key, new Set());
        graph.get(key).add(kind);
        used.add(`${a}→${b}:${kind}`);
      });
    }
  }
  const stale = (table, kind, name) => {
    for (const [from, tos] of Object.entries(table))
      for (const to of tos)
        if (!used.has(`${from}→${to}:${kind}`))
          problems.push(`${name}: ${from} → ${to} is used by no ${kind === 'tests' ? 'test' : 'include'} any more; remove it`);
  };
  stale(rules.areaEdges, 'library', 'areaEdges');
  stale(rules.testEdges, 'tests', 'testEdges');
  stale(rules.hostEdges, 'library', 'hostEdges');
  for (const [kind, headers] of Object.entries(rules.serverReads))
    for (const header of headers)
      if (!used.has(`server:${header}`)) problems.push(`serverReads.${kind}: ${header} is included by no server file; remove it`);
  const cycle = findCycle(rules);
  if (cycle) problems.push(`the allowed edges form a cycle: ${cycle.join(' → ')}`);
  problems.push(...checkSqlOwnership(root, rules));
  return { problems, graph };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..');
  const { problems, graph } = checkTree(root);
  if (process.argv.includes('--graph'))
    for (const key of [...graph.keys()].sort()) console.log(`${key}  (${[...graph.get(key)].sort().join(', ')})`);
  if (problems.length) {
    console.error(`${problems.length} problem(s) with the floors or the tables' owners:\n${problems.map((p) => `  ${p}`).join('\n')}`);
    process.exit(1);
  }
}
