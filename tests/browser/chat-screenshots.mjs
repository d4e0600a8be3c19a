// @ts-check
// Writes the screenshots of the chat into docs/, taken from the real client against the
// development server: the channel chat with its pins dialog, and a direct conversation.
//   node tests/browser/chat-screenshots.mjs
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { messageRow, openChannel, openDirect, openMessageMenu, startChatSite } from './chat-page.mjs';

const site = await startChatSite();
try {
  const [ann, bob] = [await site.account('anna'), await site.account('boris')];
  await site.befriend(ann, bob);
  const club = await site.community(ann, [bob], 'Команда');
  const [annPage, bobPage] = [await site.signIn(ann), await site.signIn(bob)];
  for (const page of [annPage, bobPage]) await openChannel(page, club);
  const placeholder = `Сообщение в #${club.text.name}`;
  /** @type {[import('playwright-core').Page, string][]} */
  const lines = [
    [bobPage, 'Всем привет! Созвон в 15:00, ссылка в голосовом канале.'],
    [annPage, 'Принято. Повестка: релиз, тесты, документация.'],
    [bobPage, 'Закрепите, пожалуйста, повестку, чтобы не потерялась.'],
  ];
  for (const [page, text] of lines) {
    const field = page.getByPlaceholder(placeholder);
    await field.fill(text);
    await field.press('Enter');
    await messageRow(annPage, text).waitFor();
  }
  const menu = await openMessageMenu(annPage, /** @type {[unknown, string]} */ (lines[1])[1]);
  await menu.getByRole('menuitem', { name: 'Закрепить сообщение' }).click();
  await annPage.getByText('Закреплённые · 1').waitFor();
  await annPage.getByTitle('Закреплённые сообщения').click();
  await annPage.getByRole('dialog', { name: 'Закреплённые сообщения' }).locator('article').waitFor();
  await annPage.screenshot({ path: join(repoRoot, 'docs', 'chat-channel-pins.png') });
  await annPage.keyboard.press('Escape');

  await openDirect(annPage, bob.name);
  await openDirect(bobPage, ann.name);
  for (const [page, text] of /** @type {[import('playwright-core').Page, string][]} */ ([[annPage, 'Боря, посмотришь мой черновик до вечера?'], [bobPage, 'Да, пришли файл — открою после созвона.']])) {
    const field = page.getByLabel('Личное сообщение');
    await field.fill(text);
    await field.press('Enter');
    await messageRow(annPage, text).waitFor();
  }
  await annPage.screenshot({ path: join(repoRoot, 'docs', 'chat-direct.png') });
} finally {
  await site.close();
}
