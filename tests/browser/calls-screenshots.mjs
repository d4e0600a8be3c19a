// @ts-check
// Writes the screenshots of the call dialogs into docs/: the incoming-call modal from the real
// client on the development server, and the add-participants and voice-switch dialogs on their
// test page.
//   node tests/browser/calls-screenshots.mjs
import { join } from 'node:path';
import { repoRoot, requestJson, signInPage, startClientSite } from './harness.mjs';
import { openPage, show, startFramePage } from './frame-page.mjs';

const PASSWORD = 'correct-horse-1';
const shot = (name) => join(repoRoot, 'docs', name);

async function post(server, path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

async function signIn(browser, server, name) {
  const context = await browser.newContext({ viewport: { width: 1150, height: 760 } });
  const page = await context.newPage();
  await signInPage(page, server.url, name, PASSWORD);
  await page.getByTitle('Друзья и звонки').click();
  return page;
}

const { server, browser, close } = await startClientSite();
try {
  const people = {};
  for (const name of ['Мирослава', 'Тимофей']) {
    const { token } = await post(server, '/api/auth/register', null, { username: name, password: PASSWORD });
    const { json: me } = await requestJson(server.url, '/api/bootstrap', token);
    people[name] = { token, id: me.user.id };
  }
  await post(server, '/api/contacts/request', people['Мирослава'].token, { userId: people['Тимофей'].id });
  await post(server, '/api/contacts/accept', people['Тимофей'].token, { userId: people['Мирослава'].id });
  const caller = await signIn(browser, server, 'Мирослава');
  const callee = await signIn(browser, server, 'Тимофей');
  await caller.locator('.sidebar .contact-row').getByLabel('Открыть чат с Тимофей').click({ button: 'right' });
  await caller.getByRole('menuitem', { name: 'Позвонить' }).click();
  await callee.locator('.incoming-call').waitFor();
  await callee.evaluate(() => document.fonts.ready);
  await callee.screenshot({ path: shot('calls-incoming.png') });
  await callee.getByRole('button', { name: 'Отклонить' }).click();

  const site = await startFramePage(join(repoRoot, 'web', 'testing', 'pages', 'callDialogs.tsx'));
  try {
    const { page, close } = await openPage(browser, 1150, 760);
    const state = {
      peer: { id: 'u1', username: 'Тимофей' },
      contacts: [
        { id: 'u1', username: 'Тимофей', status: 'accepted' },
        { id: 'u2', username: 'Агния', status: 'accepted' },
        { id: 'u3', username: 'Ярослав', status: 'accepted' },
        { id: 'u4', username: 'Злата', status: 'accepted' },
        { id: 'u5', username: 'Всеволод', status: 'pending' },
      ],
      ticked: ['u3', 'u2'],
    };
    await show(page, `${site.url}/index.html?${new URLSearchParams({ state: JSON.stringify(state) })}`);
    await page.screenshot({ path: shot('calls-add-participants.png') });
    await show(page, `${site.url}/index.html?dialog=switch`);
    await page.screenshot({ path: shot('calls-voice-switch.png') });
    await close();
  } finally {
    await site.close();
  }
} finally {
  await close();
}
