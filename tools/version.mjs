// @ts-check
// The product version has one source: project(Quorvane VERSION ...) in the root CMakeLists.txt.
// CMake hands it to the web build as QUORVANE_VERSION; outside CMake it is read from that line.
import { readFileSync } from 'node:fs';

export function productVersion() {
  if (process.env.QUORVANE_VERSION) return process.env.QUORVANE_VERSION;
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /^project\(Quorvane VERSION (\d+\.\d+\.\d+)[ )]/m.exec(cmake);
  if (!found) throw new Error('CMakeLists.txt has no project(Quorvane VERSION x.y.z ...)');
  return found[1];
}
