// @ts-check
// Writes the screenshots of the panel screens of the fixture page (the real panels over fixture
// state, with the real sheet) into docs/, at 1150 and 700 px:
//   node tests/browser/panel-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { openPage, show, startFramePage } from './frame-page.mjs';

const bob = { id: 'u2', username: 'bob', device: 'web' };
const eve = { id: 'u3', username: 'eve', device: 'desktop' };
const inVoiceRoom = {
  voiceRoomId: 'v1', micOn: true, networkStatus: 'online', textRoom: { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  slices: { room: { roomPeers: [bob, eve] }, files: { selectedPeer: 'u2' } },
};

const contact = (id, username, presence) => ({ id, username, status: 'accepted', requested_by: 'u1', presence });
const contacts = { account: { contacts: [contact('u2', 'bob', 'online'), contact('u3', 'eve', 'dnd')] } };

/** Screen name: fixture state and the panel screens it shows. */
/** @type {Record<string, [object, string[]]>} */
const screens = {
  'channel-chat': [{ workspace: 'c1', textRoom: { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' } }, ['chat', 'voice']],
  'voice-room': [{ ...inVoiceRoom, navigationOpen: true }, ['chat', 'voice', 'connection']],
  'direct-call': [{
    homeView: true, directContact: { id: 'u2', username: 'bob' }, currentCall: { state: 'active', peer: { id: 'u2', username: 'bob' } },
    voiceRoomId: 'call1', micOn: true,
    networkStatus: 'online', slices: { ...contacts, room: { roomPeers: [bob] } },
  }, ['direct', 'friends']],
  'friends-home': [{ homeView: true, navigationOpen: true, networkStatus: 'online', slices: contacts }, ['friends']],
  'community-settings': [{ slices: { workspaceNav: { settingsRequest: { id: 'c1', tab: 'members' } } } }, ['community', 'voice']],
  'screen-sharing': [{ ...inVoiceRoom, screenPanelShown: true }, ['screen', 'chat', 'voice', 'connection']],
};

const site = await startFramePage();
const browser = await launchBrowser();
const written = [];
try {
  for (const [name, [state, extra]] of Object.entries(screens)) {
    for (const width of [1150, 700]) {
      const { page, errors, close } = await openPage(browser, width, 760);
      await show(page, site.page('frame', state, extra));
      await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
      if (errors.length > 0) throw new Error(`${name} at ${width} px: ${errors.join('; ')}`);
      const path = join('docs', `fixture-${name}-${width}.png`);
      await page.screenshot({ path: join(repoRoot, path) });
      written.push(path);
      await close();
    }
  }
  console.log(written.join(' '));
} finally {
  await browser.close();
  await site.close();
}
