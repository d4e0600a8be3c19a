// @ts-check
// Writes the screenshots of the community navigation into docs/, taken from the real client
// against the development server:
//   node tests/browser/communities-screenshots.mjs
import { join } from 'node:path';
import { repoRoot, requestOk, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';

const { server, browser, close } = await startClientSite();

async function api(path, token, body) {
  return requestOk(server.url, path, token, body);
}

async function register(username) {
  const { token } = await api('/api/auth/register', null, { username, password: PASSWORD });
  const { user } = await api('/api/bootstrap', token);
  return { username, token, id: user.id };
}

async function signIn(who) {
  const page = await (await browser.newContext({ viewport: { width: 1150, height: 720 } })).newPage();
  await signInPage(page, server.url, who.username, PASSWORD);
  return page;
}

const shot = (page, name) => page.screenshot({ path: join(repoRoot, 'docs', `${name}.png`) });

try {
  const [anna, boris, vera] = [await register('Анна'), await register('Борис'), await register('Вера')];
  for (const friend of [boris, vera]) {
    await api('/api/contacts/request', anna.token, { userId: friend.id });
    await api('/api/contacts/accept', friend.token, { userId: anna.id });
  }
  const { id } = await api('/api/communities', anna.token, { name: 'Студия' });
  const { code } = await api(`/api/communities/${id}/invite`, anna.token, {});
  for (const member of [boris, vera]) await api('/api/communities/join', member.token, { code });
  await api(`/api/communities/${id}/role`, anna.token, { userId: boris.id, role: 'admin' });
  await api(`/api/communities/${id}/role-save`, anna.token, {
    name: 'Модератор', color: '#d8a655', manage_channels: false, invite_members: true, kick_members: true,
    rename_server: false, manage_messages: true,
  });
  const { roles } = await api(`/api/communities/${id}/roles`, anna.token);
  await api(`/api/communities/${id}/role-assign`, anna.token, { userId: vera.id, roleId: roles[0].id });
  await api(`/api/communities/${id}/channels`, anna.token, { name: 'Музыка', kind: 'voice' });

  /** @type {[import('playwright-core').Page, import('playwright-core').Page, import('playwright-core').Page]} */
  const pages = [await signIn(anna), await signIn(boris), await signIn(vera)];
  for (const page of pages) {
    await page.getByRole('button', { name: 'Сервер Студия' }).click();
    await page.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  }
  const [page] = pages;
  await page.locator('.sidebar button.participant').nth(1).waitFor();
  await shot(page, 'communities-voice-room');

  await page.getByRole('button', { name: 'Групповой звонок', exact: true }).click();
  await page.locator('.workspace-modal').getByLabel('Борис').check();
  await shot(page, 'communities-navigation-dialog');
  await page.locator('.workspace-modal').getByRole('button', { name: 'Закрыть' }).click();

  await page.getByRole('button', { name: 'Меню сервера Студия' }).click();
  await page.getByRole('menuitem', { name: 'Роли' }).click();
  await page.locator('.role-list button', { hasText: 'Модератор' }).click();
  await shot(page, 'communities-roles');
  await page.getByRole('button', { name: 'Участники' }).click();
  await page.locator('.server-member').nth(2).waitFor();
  await shot(page, 'communities-members');
} finally {
  await close();
}
