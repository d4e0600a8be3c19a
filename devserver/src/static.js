// @ts-check
// The built web client; unknown paths get index.html so that a reload works.
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

/** @import { ServerResponse } from 'node:http' */

/** @type {Record<string, string>} */
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.ttf': 'font/ttf', '.woff2': 'font/woff2', '.wasm': 'application/wasm',
  '.json': 'application/json', '.png': 'image/png', '.onnx': 'application/octet-stream',
};

/**
 * @param {string} dist the folder of the built client
 * @returns {(res: ServerResponse, path: string) => Promise<void>}
 */
export function staticFiles(dist) {
  const distRoot = resolve(dist);
  return async (res, path) => {
    let file = resolve(distRoot, `.${path}`);
    if (file !== distRoot && !file.startsWith(distRoot + sep)) file = join(distRoot, 'index.html');
    try {
      if (!(await stat(file)).isFile()) file = join(distRoot, 'index.html');
    } catch {
      file = join(distRoot, 'index.html');
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
      res.end('web/dist is not built');
    }
  };
}
