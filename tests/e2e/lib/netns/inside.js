// Runs inside a private network namespace that has only loopback: starts
// WebKitWebDriver there and makes it reachable from outside through a Unix
// socket (the file system is shared, the network is not).
//   node inside.js SOCKET DRIVER_BIN VERBOSE(0|1)
import { spawn } from 'node:child_process';
import net from 'node:net';
import { freePort } from '../process.js';

const [socketPath, driverBin, verbose] = process.argv.slice(2);
const port = await freePort();
const driver = spawn(driverBin, [`--port=${port}`, '--host=local'], {
  stdio: ['ignore', verbose === '1' ? 'inherit' : 'ignore', 'inherit'],
});

const relay = net.createServer((outside) => {
  const inside = net.connect(port, '127.0.0.1');
  outside.pipe(inside).pipe(outside);
  const drop = () => {
    outside.destroy();
    inside.destroy();
  };
  outside.on('error', drop);
  inside.on('error', drop);
});
relay.listen(socketPath);

let ending = false;
function end(code) {
  if (ending) return;
  ending = true;
  relay.close();
  if (driver.exitCode !== null || driver.signalCode !== null) process.exit(code);
  driver.once('exit', () => process.exit(code));
  driver.kill('SIGTERM');
  setTimeout(() => driver.kill('SIGKILL'), 3000).unref();
}

driver.on('exit', (code) => end(code ?? 1));
process.on('SIGTERM', () => end(0));
process.on('SIGINT', () => end(0));
// The test holds our stdin: when it goes away, so do we.
process.stdin.on('end', () => end(0));
process.stdin.resume();
