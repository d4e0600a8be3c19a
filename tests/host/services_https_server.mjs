// @ts-check
// A static HTTPS server on 127.0.0.1 for the updater tests: serves the files below --root and
// prints its port on the first line of standard output.
import { createServer } from 'node:https';
import { readFileSync, statSync, createReadStream } from 'node:fs';
import { resolve, sep } from 'node:path';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: { root: { type: 'string' }, cert: { type: 'string' }, key: { type: 'string' } },
});
// The updater tests give every option.
const root = resolve(/** @type {string} */ (values.root));

const server = createServer({ cert: readFileSync(/** @type {string} */ (values.cert)), key: readFileSync(/** @type {string} */ (values.key)) }, (req, res) => {
  const path = resolve(root, '.' + decodeURIComponent(new URL(/** @type {string} */ (req.url), 'https://x').pathname));
  if (!path.startsWith(root + sep)) {
    res.writeHead(403).end();
    return;
  }
  let size;
  try {
    const info = statSync(path);
    if (!info.isFile()) throw new Error('not a file');
    size = info.size;
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size });
  createReadStream(path).pipe(res);
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${/** @type {import('node:net').AddressInfo} */ (server.address()).port}\n`);
});
process.stdin.on('end', () => server.close(() => process.exit(0)));
process.stdin.resume();
