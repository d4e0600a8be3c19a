// @ts-check
// The layout a new user meets at the window's default size (1150 × 760) and at 700 px, in the
// real client: the share banner's stop button is not under the own preview (nor the preview's
// own buttons under the connection bar) at any width from 420 to 1,600 px, the sidebar's user
// panel stays in view in a voice room with no participant under it and its three top buttons
// not one per line, a voice room of six shows every member in its box (scrolled to it, three
// channel rows kept above), and watching a screen during a direct call while sharing one's own
// leaves the call's buttons, the screen's, the message field and a few lines of messages in view
// (the share dialog naming the browser's picker).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { callLayout } from './call-layout.mjs';
import { directCallWatching, openNavigation, placement, sayInDirect, startScenes, voiceRoomOfSix, voiceRoomSharing } from './first-run-scenes.mjs';

const VIEWPORTS = [{ width: 1150, height: 760 }, { width: 700, height: 760 }];

let scenes;
before(async () => { scenes = await startScenes(); });
after(async () => { await scenes?.close(); });

/**
 * The sidebar's participant rows: whether each is on top near its top, middle and bottom, each
 * first brought into view as the focus brings it.
 * @param {import('playwright-core').Page} page
 */
function memberRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('.sidebar .participant')].map((row) => {
    row.scrollIntoView({ block: 'nearest' });
    const box = row.getBoundingClientRect();
    const onTop = [box.top + 2, box.top + box.height / 2, box.bottom - 2].every((y) => {
      const top = document.elementFromPoint(box.left + box.width / 2, y);
      return top !== null && row.contains(top);
    });
    return { name: row.querySelector('span')?.textContent, onTop };
  }));
}

for (const viewport of VIEWPORTS) {
  describe(`at ${viewport.width} × ${viewport.height}`, () => {
    test('a voice room while sharing: the banner\'s button is uncovered, the user panel in view, the top buttons not one per line', async () => {
      const cast = await scenes.cast();
      try {
        const page = await voiceRoomSharing(cast, viewport);
        const stop = await placement(page, '.share-banner button');
        assert.ok(stop.inView && stop.onTop, `the banner's button ${JSON.stringify(stop)}`);
        for (const button of await page.locator('.self-preview > div:not(.screen-viewer) button').all()) {
          const box = await button.evaluate((element) => {
            const rect = element.getBoundingClientRect();
            const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
            return { onTop: top !== null && element.contains(top), text: element.textContent };
          });
          assert.ok(box.onTop, `the preview's button "${box.text}" is covered`);
        }

        await openNavigation(page, viewport);
        // Each participant, brought into view as the focus brings it, lies whole above the user panel.
        const participants = await memberRows(page);
        assert.equal(participants.length, 3);
        for (const row of participants) assert.ok(row.onTop, `the participant ${row.name} is covered`);
        const profile = await placement(page, '.sidebar .profile');
        assert.ok(profile.inView && profile.onTop, `the user panel ${JSON.stringify(profile)}`);
        const signOut = await placement(page, '.sidebar .profile button[title="Выйти"]');
        assert.ok(signOut.inView && signOut.onTop, `the sign-out button ${JSON.stringify(signOut)}`);
        const rows = await page.evaluate(() => new Set([...document.querySelectorAll('.workspace-buttons button')]
          .map((button) => Math.round(button.getBoundingClientRect().top))).size);
        assert.ok(rows < 3, `the three top buttons take ${rows} rows`);
      } finally {
        await cast.close();
      }
    });

    test('a voice room of six: every member whole and on top in its box, the user panel in view', async () => {
      const cast = await scenes.cast();
      try {
        const page = await voiceRoomOfSix(cast, viewport);
        await openNavigation(page, viewport);
        const rows = await memberRows(page);
        assert.equal(rows.length, 6);
        assert.deepEqual(rows.filter((row) => !row.onTop), []);
        const profile = await placement(page, '.sidebar .profile');
        assert.ok(profile.inView && profile.onTop, `the user panel ${JSON.stringify(profile)}`);
      } finally {
        await cast.close();
      }
    });

    test('watching a screen in a direct call, then sharing too: the picture\'s share of the column, the call\'s buttons, the screen\'s, the field and two lines of messages in view', async (t) => {
      const cast = await scenes.cast();
      try {
        const page = await directCallWatching(cast, viewport);
        await openNavigation(page, viewport, false);
        await sayInDirect(page);
        // Beside the call the picture keeps 40 % of the main column below its top bar; in the
        // narrow layout, under the connection bar, 35 % (30 % under the share banner).
        const goal = viewport.width > 700 ? { watching: 0.4, sharing: 0.4 } : { watching: 0.35, sharing: 0.3 };
        for (const sharing of [false, true]) {
          if (sharing) {
            await page.locator('.direct-call').getByTitle('Показать экран').click();
            // The browser's own picker follows the dialog.
            assert.equal(await page.locator('.share-dialog h3 + p').textContent(), 'После выбора параметров выберите экран или окно.');
            await page.getByRole('button', { name: 'Начать трансляцию' }).click();
            await page.locator('.share-banner').waitFor();
          }
          const seen = await callLayout(page);
          const drawn = Math.round(seen.picture?.height ?? 0);
          t.diagnostic(`${sharing ? 'sharing' : 'watching'}: the picture ${Math.round(seen.picture?.width ?? 0)} × ${drawn} of ${seen.content}`);
          assert.deepEqual(seen.covered, [], sharing ? 'while sharing' : 'before sharing');
          assert.ok(seen.lines >= 2, `the history shows ${seen.lines} lines`);
          assert.ok(drawn >= (sharing ? goal.sharing : goal.watching) * seen.content, `the picture ${drawn} px high of ${seen.content}`);
        }
      } finally {
        await cast.close();
      }
    });
  });
}

test('the share banner\'s button is clear of the own preview at every width from 420 to 1,600 px', async () => {
  const cast = await scenes.cast();
  try {
    const page = await voiceRoomSharing(cast, VIEWPORTS[0]);
    const widths = [...Array.from({ length: 119 }, (_, step) => 420 + step * 10), 701, 1001];
    const covered = [];
    for (const width of widths) {
      await page.setViewportSize({ width, height: 760 });
      const seen = await page.evaluate(() => {
        const button = /** @type {Element} */ (document.querySelector('.share-banner button')).getBoundingClientRect();
        const preview = /** @type {Element} */ (document.querySelector('.self-preview')).getBoundingClientRect();
        const across = Math.min(button.right, preview.right) - Math.max(button.left, preview.left);
        const down = Math.min(button.bottom, preview.bottom) - Math.max(button.top, preview.top);
        const top = document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2);
        return { overlap: across > 0 && down > 0, onTop: top?.closest('.share-banner button') !== null && top !== null };
      });
      if (seen.overlap || !seen.onTop) covered.push(`${width} px: ${JSON.stringify(seen)}`);
    }
    assert.deepEqual(covered, []);
  } finally {
    await cast.close();
  }
});
