// @ts-check
// A room deleted under its reader, on the development server: the joined voice room with its
// chat shown, a text channel read while the user stands in another community's voice room, a
// community's last text channel. The page moves within the room's community and says why, the
// draft goes with it (or waits for the community's next room), and keys typed through the move
// all reach the field.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { messageRow, startChatSite, toast } from './chat-page.mjs';
import { until } from './harness.mjs';

let site;

before(async () => { site = await startChatSite(); });
after(async () => { await site?.close(); });

const NO_CHANNEL = 'Выберите канал или создайте свой сервер';

const heading = (page, text) => page.locator('.chat h2', { hasText: text });
const channelRow = (page, name) => page.locator('.sidebar .channel', { hasText: name });
const field = (page) => page.locator('.compose input');
const stored = (roomId, body) => site.server.store.roomHistory(roomId, 50).filter((message) => message.body === body).length;

/** A room of the community as the owner's record lists it. */
async function roomOf(owner, communityId, kind) {
  const { json } = await site.rest('/api/bootstrap', owner.token);
  return json.rooms.find((room) => room.community_id === communityId && room.kind === kind);
}

const addChannel = async (owner, club, name) => (await site.rest(`/api/communities/${club.id}/channels`, owner.token, { name, kind: 'text' })).json.id;
const deleteChannel = (owner, roomId) => site.rest(`/api/channels/${roomId}/delete`, owner.token, {});

/** Joins the community's voice room from its sidebar and shows its chat. */
async function joinVoice(page, club) {
  await page.getByLabel(`Сервер ${club.name}`, { exact: true }).click();
  await channelRow(page, 'Голосовой').click();
  await page.locator('.active-connection').waitFor();
  await heading(page, 'Канал «Голосовой»').waitFor();
}

/** The room named is shown with the text in its field, and Enter posts the text there once. */
async function postsThere(page, name, roomId, text) {
  await heading(page, `Канал «${name}»`).waitFor();
  assert.equal(await field(page).inputValue(), text);
  await field(page).press('Enter');
  await messageRow(page, text).waitFor();
  assert.equal(stored(roomId, text), 1);
}

/** Types into the shown room's field through the keyboard, as a person does. */
async function typeDraft(page, text) {
  await field(page).click();
  await page.keyboard.type(text);
}

describe('the joined voice room deleted while its chat is shown, with a draft typed', () => {
  for (const otherText of [true, false]) {
    test(otherText
      ? 'the call ends with its word, and the page shows the community\'s text channel with the draft'
      : 'with no text channel left: the call ends with its word, the field is empty and disabled, and the draft waits for the community\'s next channel', async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      const club = await site.community(ann, [bob]);
      const voice = await roomOf(ann, club.id, 'voice');
      const page = await site.signIn(bob);
      if (!otherText) await deleteChannel(ann, club.text.id);
      await joinVoice(page, club);
      if (!otherText) await channelRow(page, club.text.name).waitFor({ state: 'detached' });
      await typeDraft(page, 'голосовой черновик');

      await deleteChannel(ann, voice.id);
      await toast(page).filter({ hasText: 'Голосовой канал удалён' }).waitFor();
      await page.locator('.active-connection').waitFor({ state: 'detached' });
      if (otherText) {
        await postsThere(page, club.text.name, club.text.id, 'голосовой черновик');
      } else {
        await heading(page, NO_CHANNEL).waitFor();
        assert.deepEqual([await field(page).inputValue(), await field(page).isDisabled(), await field(page).getAttribute('placeholder')],
          ['', true, 'Выберите канал, чтобы написать']);
        const next = await addChannel(ann, club, 'новый');
        await channelRow(page, 'новый').click();
        await postsThere(page, 'новый', next, 'голосовой черновик');
      }
      await page.context().close();
    });
  }
});

describe('a text channel deleted while its reader stands in another community\'s voice room', () => {
  for (const otherText of [true, false]) {
    test(`the draft never reaches the other community: ${otherText ? 'it moves to the channel\'s community\'s text channel' : 'the community had no other text channel, and it waits for its next one'}`, async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      const [home, away] = [await site.community(ann, [bob], 'Дом'), await site.community(ann, [bob], 'Гости')];
      const homeVoice = await roomOf(ann, home.id, 'voice');
      const removed = await addChannel(ann, away, 'удаляемый');
      if (!otherText) await deleteChannel(ann, away.text.id);
      const page = await site.signIn(bob);
      await joinVoice(page, home);
      await page.getByLabel(`Сервер ${away.name}`, { exact: true }).click();
      await channelRow(page, 'удаляемый').click();
      await heading(page, 'Канал «удаляемый»').waitFor();
      await typeDraft(page, 'черновик гостям');

      await deleteChannel(ann, removed);
      await toast(page).filter({ hasText: 'Канал удалён' }).waitFor();
      if (otherText) {
        await postsThere(page, away.text.name, away.text.id, 'черновик гостям');
      } else {
        await heading(page, NO_CHANNEL).waitFor();
        assert.equal(await field(page).isDisabled(), true);
        // The home community's voice chat holds nothing of it.
        await channelRow(page, 'удаляемый').waitFor({ state: 'detached' });
        await page.getByLabel(`Сервер ${home.name}`, { exact: true }).click();
        await channelRow(page, 'Голосовой').click();
        await heading(page, 'Канал «Голосовой»').waitFor();
        assert.equal(await field(page).inputValue(), '');
        const next = await addChannel(ann, away, 'новый');
        await page.getByLabel(`Сервер ${away.name}`, { exact: true }).click();
        await channelRow(page, 'новый').click();
        await postsThere(page, 'новый', next, 'черновик гостям');
      }
      assert.equal(stored(homeVoice.id, 'черновик гостям'), 0);
      await page.context().close();
    });
  }
});

describe('keys typed as the shown channel goes', () => {
  test('all reach the field, which keeps the focus through the move to the joined voice room\'s chat', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const removed = await addChannel(ann, club, 'удаляемый');
    const page = await site.signIn(bob);
    await joinVoice(page, club);
    await channelRow(page, 'удаляемый').click();
    await heading(page, 'Канал «удаляемый»').waitFor();
    await typeDraft(page, 'abc');
    // The page's reloads of its record wait until the keys are under way.
    /** @type {() => void} */
    let release = () => undefined;
    const released = new Promise((resolve) => { release = () => resolve(undefined); });
    await page.route('**/api/bootstrap', async (route) => {
      await released;
      await route.fallback();
    });
    const reloading = page.waitForRequest('**/api/bootstrap');
    await deleteChannel(ann, removed);
    await reloading;
    // Keys while the server has taken the channel away and the record is on its way, then
    // through its arrival and the move: a field that lost the focus on the way loses the rest.
    await page.keyboard.type('xyz');
    const typing = page.keyboard.type(' и дальше', { delay: 30 });
    release();
    await typing;
    await heading(page, 'Канал «Голосовой»').waitFor();
    await until(async () => await field(page).inputValue() === 'abcxyz и дальше', 'all the keys in the field');
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.compose input')), true);
    await page.context().close();
  });
});
