// The page frame's test page: bundled at test time with Vite into a temporary folder (never part
// of the production bundle), served under the host's content security policy.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { productVersion } from '../../tools/version.mjs';
import { repoRoot, serveStatic } from './harness.mjs';

/** The host's policy for its pages (the shell adds script hashes; this page has no inline script). */
export const hostPolicy = [
  "default-src 'self' customprotocol: asset:",
  "script-src 'self' 'wasm-unsafe-eval'",
  "worker-src 'self' blob:",
  "font-src 'self'",
  "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8080 ws://127.0.0.1:8080 https: wss:",
  "img-src 'self' https://127.0.0.1:8443 asset: http://asset.localhost blob: data:",
  "media-src 'self' blob:",
  "style-src 'self' 'unsafe-inline'",
].join('; ') + ';';

export const styleFiles = ['fonts', 'base', 'frame', 'controls', 'login', 'breakpoints', 'motion']
  .map((name) => join(repoRoot, 'web', 'core', 'styles', `${name}.css`));

/** Builds the font (when stale) and the test page; returns its server and a cleanup. */
export async function startFramePage() {
  execFileSync('npm', ['run', '--silent', 'prebuild'], { cwd: join(repoRoot, 'web'), stdio: 'inherit' });
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-frame-'));
  const entry = join(repoRoot, 'web', 'core', 'frame', 'frameTestPage.tsx');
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
    /** URL of the frame (or sign-in) view with fixture state and test regions. */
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
 * Splits a style sheet's text into its rules: at-rules with their inner rules, style rules and
 * keyframes with their declarations. Throws on anything else (a nested rule, an unclosed block).
 */
export function parseSheet(text) {
  const source = text.replace(/\/\*[\s\S]*?\*\//g, '');
  let at = 0;
  const readUntil = (stops) => {
    let depth = 0;
    let quote = null;
    const start = at;
    for (; at < source.length; at += 1) {
      const ch = source[at];
      if (quote !== null) { if (ch === quote) quote = null; continue; }
      if (ch === '"' || ch === "'") quote = ch;
      else if (ch === '(') depth += 1;
      else if (ch === ')') depth -= 1;
      else if (depth === 0 && stops.includes(ch)) break;
    }
    return source.slice(start, at).trim();
  };
  const declarations = (block) => {
    const list = [];
    for (const part of block.split(/;(?![^(]*\))/)) {
      const text = part.trim();
      if (text === '') continue;
      if (text.includes('{') || text.includes('}')) throw new Error(`nested block in: ${text}`);
      const colon = text.indexOf(':');
      if (colon < 0) throw new Error(`not a declaration: ${text}`);
      list.push({ property: text.slice(0, colon).trim(), value: text.slice(colon + 1).trim() });
    }
    return list;
  };
  const rules = (closing) => {
    const list = [];
    for (;;) {
      while (at < source.length && /\s/.test(source[at])) at += 1;
      if (at >= source.length) { if (closing) throw new Error('unclosed block'); return list; }
      if (source[at] === '}') { if (!closing) throw new Error('stray }'); at += 1; return list; }
      const prelude = readUntil(['{', ';']);
      if (source[at] === ';') { at += 1; list.push({ kind: 'statement', prelude }); continue; }
      at += 1;
      if (/^@(media|supports)\b/.test(prelude)) {
        list.push({ kind: 'group', prelude, rules: rules(true) });
      } else if (/^@keyframes\b/.test(prelude)) {
        list.push({ kind: 'keyframes', prelude, rules: rules(true).map((rule) => ({ ...rule, kind: 'keyframe' })) });
      } else {
        const body = readUntil(['}']);
        if (source[at] !== '}') throw new Error(`unclosed rule ${prelude}`);
        at += 1;
        list.push({ kind: prelude.startsWith('@font-face') ? 'font-face' : 'style', prelude, declarations: declarations(body) });
      }
    }
  };
  return rules(false);
}
