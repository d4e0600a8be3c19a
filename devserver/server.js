// @ts-check
// Development server for the Quorvane client: REST under /api/, the realtime WebSocket at /ws,
// and the built web client. Everything is kept in memory; a new process starts empty.
import { createDevServer } from './src/app.js';

/** @import { DevServerOptions } from './src/app.js' */

/**
 * @param {string[]} argv
 * @returns {DevServerOptions}
 */
function parseArgs(argv) {
  /** @type {DevServerOptions} */
  const options = {};
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--port') options.port = Number(argv[++i]);
    else if (arg === '--dist') options.dist = argv[++i];
    else throw new Error(`unknown argument: ${arg}`);
  }
  if (options.port !== undefined && (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535)) {
    throw new Error('--port needs a port number');
  }
  return options;
}

/** @type {DevServerOptions} */
let options;
try {
  options = parseArgs(process.argv.slice(2));
} catch (failure) {
  console.error(`devserver: ${/** @type {Error} */ (failure).message}`);
  process.exit(2);
}
const server = createDevServer(options);
server.listen().then(() => {
  console.log(`devserver: listening on ${server.url}`);
}, (failure) => {
  console.error(`devserver: cannot listen: ${failure.message}`);
  process.exit(1);
});
const stop = () => { void server.close().then(() => process.exit(0)); };
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
