// @ts-check
// The page frame's test page: bundled at test time with Vite into a temporary folder (never part
// of the production bundle), served under the host's content security policy.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { productVersion } from '../../tools/version.mjs';
import { launchBrowser, repoRoot, serveStatic } from './harness.mjs';

export { parseSheet } from './sheet-walk.mjs';

/** The server origin the test page is built for. */
const SERVER_ORIGIN = 'http://127.0.0.1:8080';

/**
 * The policy the host serves for its pages (the shell adds script hashes; this page has no
 * inline script), read from the host's own `content_security_policy` and joined as
 * `policy_text` joins it, so the page never runs under a copy that has drifted.
 */
export function readHostPolicy(serverOrigin = SERVER_ORIGIN) {
  const source = readFileSync(join(repoRoot, 'context', 'host_settings.cpp'), 'utf8');
  const header = readFileSync(join(repoRoot, 'context', 'host_settings.h'), 'utf8');
  const constants = Object.fromEntries([...header.matchAll(/inline constexpr std::string_view (k\w+) = "([^"]*)";/g)]
    .map((match) => [match[1], match[2]]));
  const body = source.match(/content_security_policy\(std::string_view server_origin\) \{([\s\S]*?)\n\}/)?.[1];
  if (!body) throw new Error('content_security_policy not found in context/host_settings.cpp');
  /** @type {(token: string) => string} */
  const value = (token) => {
    const quoted = /** @type {[string, string] | null} */ (token.match(/^"([^"]*)"$/));
    if (quoted) return quoted[1];
    if (token === 'origin') return serverOrigin;
    const named = /** @type {[string, string] | null} */ (token.match(/^std::string\(settings::(k\w+)\)$/));
    if (named && named[1] in constants) return constants[named[1]];
    throw new Error(`unknown policy source ${token}`);
  };
  const directives = [...body.matchAll(/\{"([a-z-]+)",\s*\{([^}]*)\}\}/g)].map(([, name, sources]) =>
    [name, .../** @type {string} */ (sources).split(',').map((token) => value(token.trim()))].join(' '));
  if (directives.length === 0) throw new Error('no directive read from content_security_policy');
  return `${directives.join('; ')};`;
}

export const hostPolicy = readHostPolicy();

const stylesDir = join(repoRoot, 'web', 'core', 'styles');

/**
 * The sheet files below `dir`, the build's and the packages' aside.
 * @param {string} dir
 * @returns {string[]}
 */
const sheetsBelow = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
  if (entry.isDirectory()) return ['node_modules', 'dist', 'public'].includes(entry.name) ? [] : sheetsBelow(join(dir, entry.name));
  return entry.name.endsWith('.css') ? [join(dir, entry.name)] : [];
}).sort();

/** Every file of the sheet: the core's in the order index.css imports them, then each subsystem's. */
export const styleFiles = [
  ...[...readFileSync(join(stylesDir, 'index.css'), 'utf8').matchAll(/@import "\.\/([^"]+)";/g)]
    .map((match) => join(stylesDir, /** @type {string} */ (match[1]))),
  ...sheetsBelow(join(repoRoot, 'web')).filter((file) => dirname(file) !== stylesDir),
];

/**
 * Builds the font (when stale) and the test page (the frame's, or another test page's entry);
 * returns its server and a cleanup.
 */
export async function startFramePage(entry = join(repoRoot, 'web', 'testing', 'pages', 'frame.tsx')) {
  execFileSync('npm', ['run', '--silent', 'prebuild'], { cwd: join(repoRoot, 'web'), stdio: 'inherit' });
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-frame-'));
  await writeFile(join(dir, 'entry.js'), `import ${JSON.stringify(entry)};\n`);
  await writeFile(join(dir, 'index.html'), `<!doctype html>
<html lang="ru">
  <head>
    <meta http-equiv="Content-Security-Policy" content="${hostPolicy}">
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width,initial-scale=1.0">
    <title>Quorvane</title>
    <script type="module" crossorigin src="/entry.js"></script>
  </head>
  <body><div id="root"></div></body>
</html>
`);
  await build({
    configFile: false,
    root: dir,
    logLevel: 'warn',
    plugins: [react()],
    publicDir: join(repoRoot, 'web', 'public'),
    define: {
      __QUORVANE_SERVER_ORIGIN__: JSON.stringify('http://127.0.0.1:8080'),
      __QUORVANE_VERSION__: JSON.stringify(productVersion()),
    },
    build: { outDir: join(dir, 'dist'), target: 'chrome102', cssTarget: 'chrome102', emptyOutDir: true },
  });
  const server = await serveStatic(join(dir, 'dist'));
  return {
    url: server.url,
    /**
     * URL of the frame (or sign-in) view with fixture state and test regions.
     * @param {string} view
     * @param {object} [state]
     * @param {string[]} [extra]
     */
    page(view, state = {}, extra = []) {
      const query = new URLSearchParams({ view, state: JSON.stringify(state), extra: extra.join(',') });
      return `${server.url}/index.html?${query}`;
    },
    async close() {
      await server.close();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Opens a page that records policy violations before any of its scripts run. */
export async function openPage(browser, width, height) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  return { page, errors, close: () => context.close() };
}

/** Loads a view and waits until the frame has rendered and the fonts have settled. */
export async function show(page, url) {
  await page.goto(url);
  await page.waitForSelector('.app, .login-background');
  await page.evaluate(() => document.fonts.ready);
}

/**
 * Writes docs/<prefix>-<view>-<width>.png at 1150 and 700 px from the test page at `entry`, for
 * each [view, selector that shows it drawn]; `settle(page)` waits for whatever else the picture
 * needs. A page error fails the run. Answers the written paths.
 * @param {{ entry?: string, prefix: string, views: [string, string][],
 *   settle?: (page: import('playwright-core').Page) => Promise<unknown> }} shots
 */
export async function writeViewShots({ entry, prefix, views, settle = async () => undefined }) {
  const site = await startFramePage(entry);
  const written = [];
  try {
    const browser = await launchBrowser();
    try {
      for (const [view, ready] of views) {
        for (const width of [1150, 700]) {
          const { page, errors, close } = await openPage(browser, width, 760);
          await page.goto(`${site.url}/index.html?view=${view}`);
          await page.waitForSelector(ready);
          await page.evaluate(() => document.fonts.ready);
          await settle(page);
          if (errors.length > 0) throw new Error(`${view} at ${width} px: ${errors.join('; ')}`);
          const path = join('docs', `${prefix}-${view}-${width}.png`);
          await page.screenshot({ path: join(repoRoot, path) });
          written.push(path);
          await close();
        }
      }
    } finally {
      await browser.close();
    }
  } finally {
    await site.close();
  }
  return written;
}
