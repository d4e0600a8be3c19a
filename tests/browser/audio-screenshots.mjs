// @ts-check
// Writes the screenshots of the audio section (mode "vad", microphone test running) into docs/,
// taken from the real client with fake devices against the development server:
//   node tests/browser/audio-screenshots.mjs
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { wav } from './audio-page.mjs';
import { fillSignIn, repoRoot, startClientSite } from './harness.mjs';

// A steady voice-like level, so the meter and the live bar hold still for the picture.
const folder = await mkdtemp(join(tmpdir(), 'quorvane-voice-'));
const voice = join(folder, 'voice.wav');
const written = [];
let site;
try {
  await writeFile(voice, wav(10, (i) => 0.12 * Math.sin((2 * Math.PI * 220 * i) / 48000)));
  site = await startClientSite({ browserArgs: [`--use-file-for-fake-audio-capture=${voice}`] });
  const { server, browser } = site;
  for (const width of [1150, 700]) {
    const context = await browser.newContext({ viewport: { width, height: 1300 } });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.evaluate(() => localStorage.setItem('quorvane.audio', '{"mode":"vad","thresholdDb":-48}'));
    await page.reload();
    await fillSignIn(page, `sound${width}`, 'correct-horse-1', { register: true });
    await page.getByTitle('Настройки').first().click();
    await page.getByRole('button', { name: 'Разрешить микрофон и обновить устройства' }).click();
    await page.getByLabel('Устройство вывода').locator('option', { hasText: 'Fake Audio Output 1' }).waitFor({ state: 'attached' });
    await page.getByLabel('Устройство вывода').selectOption({ label: 'Fake Audio Output 1' });
    await page.getByRole('button', { name: 'Проверить микрофон' }).click();
    await page.getByRole('button', { name: 'Остановить проверку' }).waitFor();
    await page.waitForFunction(() => Number(document.querySelector('.mic-meter')?.getAttribute('aria-valuenow')) > -40);
    // The whole window, with the section scrolled up to its end, keeps the top bar in its place.
    await page.locator('.audio-settings').evaluate((section) => section.scrollIntoView({ block: 'end' }));
    const path = join('docs', `audio-settings-${width}.png`);
    await page.screenshot({ path: join(repoRoot, path), animations: 'disabled' });
    written.push(path);
    await context.close();
  }
  console.log(written.join(' '));
} finally {
  try {
    await site?.close();
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
