// @ts-check
// Preparing a 12 MP JPEG for the chat (checks, decoding, scaling, encoding) against decoding
// that file alone, in Debian's Chromium, same run. Run: node bench/chat-images.bench.mjs [rounds]
import { launchBrowser } from '../tests/browser/harness.mjs';
import { measureExpression, preparationScript, report } from './chat-images-measure.mjs';

const rounds = Number(process.argv[2] ?? 15);
const script = await preparationScript();
const browser = await launchBrowser();
try {
  const tab = await (await browser.newContext()).newPage();
  report("Debian's Chromium", 1.3, await tab.evaluate(measureExpression(script, rounds)));
} finally {
  await browser.close();
}
