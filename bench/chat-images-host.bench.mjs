// @ts-check
// The chat-picture benchmark of chat-images.bench.mjs inside the built host (Chromium 102).
// Run: node bench/chat-images-host.bench.mjs [rounds]; it starts its own X display.
import { ensureDisplay, requireHost } from './display.mjs';

const exe = requireHost('Chat pictures in the host');
ensureDisplay(import.meta.url, '1280x800x24');
const h = await import('../tests/host/harness.mjs');
const { measureExpression, preparationScript, report } = await import('./chat-images-measure.mjs');
const rounds = Number(process.argv[2] ?? 15);
const script = await preparationScript();
const user = h.makeUser();
const host = await h.launch(user, [], { exe });
try {
  const page = await h.readyPage(host);
  report('the host', 1.8, await page.evaluate(measureExpression(script, rounds)));
  page.close();
} finally {
  await host.stop();
  user.remove();
}
