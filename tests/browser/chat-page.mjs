// @ts-check
// Accounts, communities and signed-in pages for the chat's browser tests and screenshots: the
// records are made over REST, the pages sign in and navigate as a person does.
import { fillSignIn, requestJson, signInPage, startClientSite } from './harness.mjs';

export const PASSWORD = 'correct-horse-1';

/** A built client, its server and a browser; `close()` stops all three. */
export async function startChatSite() {
  const { server, browser, close } = await startClientSite();
  let counter = 0;

  function rest(path, token, body) {
    return requestJson(server.url, path, token, body);
  }

  /** A fresh account: { name, token, id }. */
  async function account(prefix = 'chat') {
    counter += 1;
    const name = `${prefix}${process.pid % 1000}x${counter}`;
    const { json } = await rest('/api/auth/register', null, { username: name, password: PASSWORD });
    const { json: record } = await rest('/api/bootstrap', json.token);
    return { name, token: json.token, id: record.user.id };
  }

  async function befriend(a, b) {
    await rest('/api/contacts/request', a.token, { userId: b.id });
    await rest('/api/contacts/accept', b.token, { userId: a.id });
  }

  /** The owner's community with the members joined; answers its id, name and text room. */
  async function community(owner, members, name = `Клуб ${counter}`) {
    const { json: { id } } = await rest('/api/communities', owner.token, { name });
    const { json: { code } } = await rest(`/api/communities/${id}/invite`, owner.token, {});
    for (const member of members) await rest('/api/communities/join', member.token, { code });
    const { json: record } = await rest('/api/bootstrap', owner.token);
    const text = record.rooms.find((room) => room.community_id === id && room.kind === 'text');
    return { id, name, text };
  }

  /** A page in a context of its own, signed in as the account. */
  async function signIn(who, viewport = { width: 1150, height: 800 }) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await signInPage(page, server.url, who.name, PASSWORD);
    return page;
  }

  return { server, browser, rest, account, befriend, community, signIn, close };
}

/** A reload of the page: outside the desktop host the token is not kept, so it signs in again. */
export async function reloadAndSignIn(page, who) {
  await page.reload();
  await fillSignIn(page, who.name, PASSWORD);
}

/** Shows the community's text channel on the page. */
export async function openChannel(page, club) {
  await page.getByLabel(`Сервер ${club.name}`, { exact: true }).click();
  await page.locator('.channel', { hasText: club.text.name }).click();
  await page.locator('.chat h2', { hasText: `Канал «${club.text.name}»` }).waitFor();
}

/** Opens the direct conversation with the contact from the home view. */
export async function openDirect(page, name) {
  await page.getByTitle('Друзья и звонки').click();
  await page.getByLabel(`Открыть чат с ${name}`).click();
  await page.locator('.direct-panel').waitFor();
  await page.getByLabel('Личное сообщение').and(page.locator(':enabled')).waitFor();
}

/** Fills the field with the placeholder and sends it with Enter. */
export async function sendText(page, placeholder, text) {
  const field = page.getByPlaceholder(placeholder);
  await field.fill(text);
  await field.press('Enter');
}

export const toast = (page) => page.locator('.toast');

/** The message row whose body is exactly the text. */
export const messageRow = (page, body) => page.locator('.chat-message', {
  has: page.locator('.message-body', { hasText: new RegExp(`^${body.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) }),
});

export async function openMessageMenu(page, body) {
  await messageRow(page, body).getByTitle('Действия с сообщением').click();
  const menu = page.getByRole('menu');
  await menu.waitFor();
  return menu;
}
