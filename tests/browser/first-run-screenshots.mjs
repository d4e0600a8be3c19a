// @ts-check
// Writes the screenshots of the layout a new user meets into docs/, from the real client against
// the development server at 1150 × 760 and 700 × 760: a voice room while sharing (the share
// banner beside the own preview; at 700 px also with the navigation open, its user panel in
// view), a voice room of six (at 700 px with the navigation open), and a direct call whose
// screen is watched (the call's buttons and the message field in view), then with three
// messages while the watcher shares too:
//   node tests/browser/first-run-screenshots.mjs
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { directCallWatching, openNavigation, sayInDirect, startScenes, voiceRoomOfSix, voiceRoomSharing } from './first-run-scenes.mjs';

const scenes = await startScenes();
const written = [];
const shot = async (page, name) => {
  const path = join('docs', `${name}.png`);
  await page.screenshot({ path: join(repoRoot, path) });
  written.push(path);
};

try {
  for (const viewport of [{ width: 1150, height: 760 }, { width: 700, height: 760 }]) {
    let cast = await scenes.cast();
    const room = await voiceRoomSharing(cast, viewport);
    await openNavigation(room, viewport, false);
    await shot(room, `first-run-voice-sharing-${viewport.width}`);
    if (viewport.width <= 700) {
      await openNavigation(room, viewport);
      await shot(room, `first-run-voice-navigation-${viewport.width}`);
    }
    await cast.close();
    cast = await scenes.cast();
    const six = await voiceRoomOfSix(cast, viewport);
    await openNavigation(six, viewport);
    await shot(six, `first-run-voice-six-${viewport.width}`);
    await cast.close();
    cast = await scenes.cast();
    const call = await directCallWatching(cast, viewport);
    await openNavigation(call, viewport, false);
    await shot(call, `first-run-direct-watching-${viewport.width}`);
    await sayInDirect(call);
    await call.locator('.direct-call').getByTitle('Показать экран').click();
    await call.getByRole('button', { name: 'Начать трансляцию' }).click();
    await call.locator('.share-banner').waitFor();
    await shot(call, `first-run-direct-sharing-${viewport.width}`);
    await cast.close();
  }
} finally {
  await scenes.close();
}
console.log(written.join(' '));
