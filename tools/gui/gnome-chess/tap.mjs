// Stands between a GUI and an engine and logs every line each way with its
// time in milliseconds: "TIME > line" to the engine, "TIME < line" from it.
// Usage: node tap.mjs LOG ENGINE [ARG...]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import readline from 'node:readline';

const [log, engine, ...args] = process.argv.slice(2);
const fd = fs.openSync(log, 'a');
const write = (dir, line) => fs.writeSync(fd, `${Date.now()} ${dir} ${line}\n`);
const child = spawn(engine, args, { stdio: ['pipe', 'pipe', 'inherit'] });
child.stdin.on('error', () => {});
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  write('>', line);
  child.stdin.write(line + '\n');
}).on('close', () => child.stdin.end());
readline.createInterface({ input: child.stdout }).on('line', (line) => {
  write('<', line);
  process.stdout.write(line + '\n');
});
child.on('exit', (code, signal) => {
  write('!', `exit ${signal ?? code}`);
  process.exit(code ?? 1);
});
