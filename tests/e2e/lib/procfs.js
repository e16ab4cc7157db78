// Processes as Linux shows them in /proc: children, memory, ending a program by id.
import fs from 'node:fs';
import { sleep } from './process.js';

export function childrenOf(pid) {
  const kids = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const list = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
    if (list) kids.push(...list.split(/\s+/).map(Number));
  }
  return kids;
}

// `pid` and everything below it.
export function descendants(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    all.push(next);
    try {
      queue.push(...childrenOf(next));
    } catch {
      // Gone meanwhile.
    }
  }
  return all;
}

// The child of `parentPid` that runs `binary`, or undefined.
export function childRunning(parentPid, binary) {
  const real = fs.realpathSync(binary);
  let kids;
  try {
    kids = childrenOf(parentPid);
  } catch {
    return undefined;
  }
  return kids.find((pid) => {
    try {
      return fs.realpathSync(`/proc/${pid}/exe`) === real;
    } catch {
      return false;
    }
  });
}

// The process below `ancestorPid` (at any depth) that runs `binary`, or undefined.
export function descendantRunning(ancestorPid, binary) {
  const real = fs.realpathSync(binary);
  return descendants(ancestorPid)
    .slice(1)
    .find((pid) => {
      try {
        return fs.realpathSync(`/proc/${pid}/exe`) === real;
      } catch {
        return false;
      }
    });
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}

// Asks a process we started to end, then forces it after `grace` ms.
export async function endProcess(pid, { grace = 3000 } = {}) {
  if (!pid || !isAlive(pid)) return;
  process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + grace;
  while (isAlive(pid) && Date.now() < deadline) await sleep(50);
  if (isAlive(pid)) process.kill(pid, 'SIGKILL');
}

// Resident and proportional set sizes (KiB) summed over `pids`.
export function memoryOf(pids) {
  let rss = 0;
  let pss = 0;
  const names = [];
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(rollup.match(/^Rss:\s+(\d+) kB/m)[1]);
      pss += Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]);
      names.push(fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
    } catch {
      // A helper that ended is not counted.
    }
  }
  return { rssKiB: rss, pssKiB: pss, processes: names };
}
