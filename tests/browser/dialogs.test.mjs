// @ts-check
// Every dialog of the page in real Chromium, each over the real frame with every subsystem
// registered: on opening it is a modal dialog named by its heading with the focus on its named
// control (else its first), Tab and Shift+Tab keep the focus inside, the page behind is inert,
// Escape runs the dialog's own cancel or nothing, and closing gives the focus back. Then dialogs
// over dialogs, and what a dialog's mask covers.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, repoRoot, until } from './harness.mjs';
import { openPage, startFramePage } from './frame-page.mjs';

let site;
let browser;
before(async () => {
  site = await startFramePage(join(repoRoot, 'web', 'testing', 'pages', 'dialogs.tsx'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

/** @typedef {import('playwright-core').Page} Page */

/** The dialogs' page, with both lazy parts in. */
async function dialogsPage(width = 1150) {
  const opened = await openPage(browser, width, 760);
  await opened.page.goto(`${site.url}/index.html`);
  await opened.page.waitForSelector('.app .chat-message');
  await opened.page.evaluate(() => window.dialogs.ready);
  await opened.page.evaluate(() => document.fonts.ready);
  return opened;
}

const SERVER_ICON = '.rail .server-icon[aria-label="Сервер лес"]';
const offer = { callId: 'c9', sessionId: 's9', from: { id: 'u3', username: 'eve' } };

/**
 * How a row opens its dialog: a store change made with the focus on `from`, or a press of Enter
 * on the page's own control `from` (then on `then`, a menu's item).
 * @typedef {{ from: string, change?: (page: Page) => Promise<unknown>, then?: string }} Opening
 */

/** A store change on the page. */
const patch = (key, part) => (/** @type {Page} */ page) => page.evaluate(([key, part]) => window.dialogs.patch(key, part), [key, part]);

/**
 * One row per dialog: how it opens, the box, its name, the control that takes the focus, and
 * what Escape does: true for its own cancel (the dialog closes), false where it has none (the
 * dialog stays; `close` then names the button that closes it).
 * @type {{ name: string, opening: Opening, box: string, title: string, focused: string,
 *   cancels: boolean, close?: string }[]}
 */
const rows = [
  {
    name: 'the incoming call', opening: { from: SERVER_ICON, change: patch('calls', { incomingCall: offer }) },
    box: '.modal.incoming-call', title: 'eve звонит вам', focused: 'Ответить', cancels: false, close: 'Отклонить',
  },
  {
    name: 'the send-file dialog',
    opening: {
      from: SERVER_ICON,
      change: (page) => page.evaluate(() => window.dialogs.patch('files', { fileToSend: new File(['отчёт'], 'отчёт.pdf'), fileRecipient: 'u2' })),
    },
    box: '.modal.send-file-dialog', title: 'Отправить файл', focused: 'Получатель файла', cancels: true,
  },
  {
    name: 'the incoming-file dialog',
    opening: { from: SERVER_ICON, change: patch('files', { incomingFile: { from: 'u2', id: 'f1', name: 'макет.fig', size: 1_048_576 } }) },
    box: '.modal:has(.file-info)', title: 'Входящий файл', focused: 'Отклонить', cancels: false, close: 'Отклонить',
  },
  {
    name: 'the voice-switch dialog',
    opening: { from: SERVER_ICON, change: patch('voice', { switchTarget: { id: 'v2', name: 'второй голос', kind: 'voice', community_id: 'c1' } }) },
    box: '.modal:has(> .primary)', title: 'Сменить голосовое подключение?', focused: 'Отмена', cancels: true,
  },
  {
    name: 'the add-participants dialog', opening: { from: SERVER_ICON, change: patch('calls', { addDialogOpen: true }) },
    box: '.modal:has(.check-row)', title: 'Добавить участников', focused: 'bob', cancels: true,
  },
  {
    name: 'the share dialog', opening: { from: SERVER_ICON, change: patch('screen', { shareDialogOpen: true }) },
    box: '.modal.share-dialog', title: 'Демонстрация экрана', focused: 'Качество трансляции', cancels: true,
  },
  {
    name: 'the control request', opening: { from: SERVER_ICON, change: patch('control', { controlRequest: 'u2' }) },
    box: '.modal:has(.warning)', title: 'Запрос удалённого управления', focused: 'Отклонить', cancels: false, close: 'Отклонить',
  },
  {
    name: 'the remove-friend dialog', opening: { from: SERVER_ICON, change: patch('people', { removeFriendTarget: 'u2' }) },
    box: '.modal:has(.danger)', title: 'Удалить из друзей?', focused: 'Отмена', cancels: true,
  },
  {
    name: 'the create-server dialog', opening: { from: '.workspace-buttons button:nth-child(1)' },
    box: '.modal.workspace-modal', title: 'Создать сервер', focused: 'Название сервера', cancels: true,
  },
  {
    name: 'the join dialog', opening: { from: '.workspace-buttons button:nth-child(2)' },
    box: '.modal.workspace-modal', title: 'Присоединиться к серверу', focused: 'Код приглашения', cancels: true,
  },
  {
    name: 'the group-call dialog', opening: { from: '.workspace-buttons button:nth-child(3)' },
    box: '.modal.workspace-modal', title: 'Групповой звонок', focused: 'Закрыть', cancels: true,
  },
  {
    name: 'the pins dialog', opening: { from: 'button[title="Закреплённые сообщения"]' },
    box: '.modal.chat-pins', title: 'Закреплённые сообщения', focused: 'Закрыть закреплённые', cancels: true,
  },
  {
    name: 'the delete confirmation',
    // The first message is vera's own.
    opening: { from: '.message-more', then: '.context-menu button:has-text("Удалить сообщение")' },
    box: '.modal:has(.delete-preview)', title: 'Удалить сообщение?', focused: 'Удалить', cancels: true,
  },
  {
    name: 'the picture viewer', opening: { from: '.chat-image' },
    box: '.chat-image-viewer', title: 'Просмотр изображения', focused: 'Закрыть изображение', cancels: true,
  },
  {
    name: 'the community settings', opening: { from: SERVER_ICON, change: patch('workspaceNav', { settingsRequest: { id: 'c1', tab: 'overview' } }) },
    box: '.server-settings', title: 'Настройки сервера лес', focused: 'the dialog', cancels: true,
  },
  {
    name: 'the activity list', opening: { from: '.activity-button' },
    box: '.modal:has(> h3 + p)', title: 'События', focused: 'Закрыть', cancels: true,
  },
  {
    name: 'the Android microphone dialog', opening: { from: SERVER_ICON, change: patch('calls', { androidMicDialog: true }) },
    box: '.modal:has(.modal-actions .primary)', title: 'Доступ к микрофону', focused: 'Закрыть', cancels: true,
  },
];

/**
 * Opens a row's dialog and waits for its box.
 * @param {Page} page
 * @param {Opening} opening
 * @param {string} box
 */
async function openDialog(page, { from, change, then }, box) {
  await page.focus(from);
  if (change) await change(page);
  else {
    await page.keyboard.press('Enter');
    if (then) {
      await page.waitForSelector(then);
      await page.keyboard.press('ArrowDown');
      await page.focus(then);
      await page.keyboard.press('Enter');
    }
  }
  await page.waitForSelector(box);
}

/**
 * What the dialog says of itself and where the focus is: the box's role, modal flag and name,
 * the focused element (named as a user reads it, "the dialog" for the box itself, "outside: "
 * and its name beyond it), how many controls Tab may reach in it, and whether the rail is inert.
 */
function facts(page, box) {
  return page.evaluate((selector) => {
    const dialog = /** @type {HTMLElement} */ (document.querySelector(selector));
    const nameOf = (/** @type {Element} */ element) => element.getAttribute('aria-label')
      ?? element.closest('label')?.textContent?.trim()
      ?? (element.textContent?.trim() || element.getAttribute('title'));
    const active = document.activeElement;
    let focused = 'nothing';
    if (active === dialog) focused = 'the dialog';
    else if (active && active !== document.body) focused = dialog.contains(active) ? nameOf(active) ?? '' : `outside: ${nameOf(active)}`;
    const labelledBy = dialog.getAttribute('aria-labelledby');
    return {
      role: dialog.getAttribute('role'),
      modal: dialog.getAttribute('aria-modal'),
      name: dialog.getAttribute('aria-label') ?? (labelledBy === null ? null : document.getElementById(labelledBy)?.textContent ?? null),
      focused,
      behindInert: document.querySelector('.rail')?.closest('[inert]') !== null,
    };
  }, box);
}

/** Whether the focus stays in the box over as many presses of Tab (or Shift+Tab) as it has controls, and one more. */
async function tabStaysInside(page, box, key) {
  const count = await page.evaluate((selector) => [.../** @type {Element} */ (document.querySelector(selector))
    .querySelectorAll('button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]')]
    .filter((element) => element.getClientRects().length > 0 && element.closest('[inert]') === null).length, box);
  const inside = [];
  for (let press = 0; press <= count; press += 1) {
    await page.keyboard.press(key);
    inside.push(await page.evaluate((selector) => document.querySelector(selector)?.contains(document.activeElement) ?? false, box));
  }
  return inside.every(Boolean);
}

const focusIsOn = (page, selector) => page.evaluate((selector) => document.activeElement === document.querySelector(selector), selector);

describe('every dialog', () => {
  for (const row of rows) {
    it(`${row.name}: focus on «${row.focused}», Tab inside, the page inert, Escape ${row.cancels ? 'cancels' : 'does nothing'}, the focus back`, async () => {
      const { page, errors, close } = await dialogsPage();
      await openDialog(page, row.opening, row.box);
      assert.deepEqual(await facts(page, row.box), {
        role: row.box === '.modal:has(.delete-preview)' ? 'alertdialog' : 'dialog', modal: 'true', name: row.title, focused: row.focused, behindInert: true,
      });
      assert.equal(await tabStaysInside(page, row.box, 'Tab'), true, 'Tab');
      assert.equal(await tabStaysInside(page, row.box, 'Shift+Tab'), true, 'Shift+Tab');
      await page.keyboard.press('Escape');
      if (row.cancels) await page.waitForSelector(row.box, { state: 'detached' });
      else {
        assert.equal(await page.locator(row.box).count(), 1, 'Escape leaves it open');
        await page.locator(row.box).getByRole('button', { name: row.close, exact: true }).click();
        await page.waitForSelector(row.box, { state: 'detached' });
      }
      assert.equal(await focusIsOn(page, row.opening.from), true, 'the focus is back where it was');
      assert.equal(await page.evaluate(() => document.querySelector('.rail')?.closest('[inert]') === null), true, 'the page is live again');
      assert.deepEqual(errors, []);
      await close();
    });
  }

  it('an incoming call over the server icon is answered with one Enter', async () => {
    const { page, close } = await dialogsPage();
    await page.focus(SERVER_ICON);
    await patch('calls', { incomingCall: offer })(page);
    await page.waitForSelector('.incoming-call');
    await page.keyboard.press('Enter');
    await until(() => page.evaluate(() => window.dialogs.requests.some(({ method, path }) => method === 'POST' && path === '/api/calls/c9/accept')), 'the answer');
    await close();
  });
});

describe('dialogs over dialogs', () => {
  it('an incoming call over the community settings lies on top and takes the keys; declined, the settings have them again', async () => {
    const { page, close } = await dialogsPage();
    await openDialog(page, { from: SERVER_ICON, change: patch('workspaceNav', { settingsRequest: { id: 'c1', tab: 'overview' } }) }, '.server-settings');
    await page.focus('.settings-close');
    await patch('calls', { incomingCall: offer })(page);
    await page.waitForSelector('.incoming-call');
    const answerHit = () => page.evaluate(() => {
      const button = /** @type {Element} */ ([...document.querySelectorAll('.incoming-call button')].find((b) => b.textContent === 'Ответить'));
      const { left, top, width, height } = button.getBoundingClientRect();
      return document.elementFromPoint(left + width / 2, top + height / 2) === button;
    });
    assert.equal(await answerHit(), true, 'the call is drawn above the settings');
    assert.deepEqual(await facts(page, '.incoming-call'), { role: 'dialog', modal: 'true', name: 'eve звонит вам', focused: 'Ответить', behindInert: true });
    assert.equal(await page.evaluate(() => document.querySelector('.server-settings')?.closest('[inert]') !== null), true, 'the settings lie behind');
    assert.equal(await tabStaysInside(page, '.incoming-call', 'Tab'), true);
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [!!document.querySelector('.incoming-call'), !!document.querySelector('.server-settings')]), [true, true]);
    await page.locator('.incoming-call').getByRole('button', { name: 'Отклонить' }).click();
    await page.waitForSelector('.incoming-call', { state: 'detached' });
    assert.equal(await focusIsOn(page, '.settings-close'), true, 'the focus is back in the settings');
    assert.equal(await page.evaluate(() => document.querySelector('.server-settings')?.closest('[inert]') === null), true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.server-settings', { state: 'detached' });
    assert.equal(await focusIsOn(page, SERVER_ICON), true);
    await close();
  });

  it('the picture viewer over the pins dialog: Escape closes the viewer alone, then the pins', async () => {
    const { page, close } = await dialogsPage();
    await openDialog(page, { from: 'button[title="Закреплённые сообщения"]' }, '.chat-pins .chat-image');
    await page.focus('.chat-pins .chat-image');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chat-image-viewer');
    assert.equal((await facts(page, '.chat-image-viewer')).focused, 'Закрыть изображение');
    assert.equal(await page.evaluate(() => document.querySelector('.chat-pins')?.closest('[inert]') !== null), true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.chat-image-viewer', { state: 'detached' });
    assert.equal(await focusIsOn(page, '.chat-pins .chat-image'), true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.chat-pins', { state: 'detached' });
    assert.equal(await focusIsOn(page, 'button[title="Закреплённые сообщения"]'), true);
    await close();
  });
});

describe('what a dialog\'s mask covers', () => {
  /** The page sharing its screen, controlled by bob, with the voice-switch dialog open over it. */
  async function overThePage(width) {
    const opened = await dialogsPage(width);
    await opened.page.evaluate(() => {
      window.dialogs.patch('screen', { sharing: true, ownPreview: new MediaStream() });
      window.dialogs.patch('control', { grantedControl: { peer: 'u2', session: 'grant' } });
    });
    await opened.page.waitForSelector('.self-preview');
    await opened.page.waitForSelector('.control-banner');
    await patch('voice', { switchTarget: { id: 'v2', name: 'второй голос', kind: 'voice', community_id: 'c1' } })(opened.page);
    await opened.page.waitForSelector('.modal-mask');
    return opened;
  }

  /** The nearest of the selectors around what lies at an element's centre. */
  const topAt = (page, selector, layers) => page.evaluate(({ selector, layers }) => {
    const { left, top, width, height } = /** @type {Element} */ (document.querySelector(selector)).getBoundingClientRect();
    const hit = document.elementFromPoint(left + width / 2, top + height / 2);
    return layers.find((layer) => hit?.closest(layer)) ?? hit?.tagName ?? null;
  }, { selector, layers });

  for (const width of [1150, 700]) {
    it(`at ${width} px the mask covers the voice card and the own preview; the control banner's СТОП stays above it and works`, async () => {
      const { page, close } = await overThePage(width);
      const layers = ['.modal', '.modal-mask', '.active-connection', '.self-preview', '.control-banner .stop'];
      assert.deepEqual({
        card: await topAt(page, '.active-connection', layers),
        cardButton: await topAt(page, '.active-connection button', layers),
        preview: await topAt(page, '.self-preview', layers),
        stop: await topAt(page, '.control-banner .stop', layers),
      }, { card: '.modal-mask', cardButton: '.modal-mask', preview: '.modal-mask', stop: '.control-banner .stop' });
      await page.click('.control-banner .stop');
      await page.waitForSelector('.control-banner', { state: 'detached' });
      assert.equal(await page.locator('.modal-mask').count(), 1, 'the dialog stays');
      await close();
    });
  }

  it('"Отмена" of the voice-switch dialog looks as the other dialogs\' "Отмена"', async () => {
    const look = (page, selector) => page.evaluate((selector) => {
      const button = /** @type {Element} */ ([...document.querySelectorAll(selector)].find((b) => b.textContent === 'Отмена'));
      const style = getComputedStyle(button);
      return ['backgroundColor', 'borderTopWidth', 'borderTopColor', 'borderRadius', 'paddingTop', 'paddingLeft', 'fontSize', 'fontWeight', 'color', 'height']
        .map((name) => `${name} ${style[/** @type {any} */ (name)]}`);
    }, selector);
    const { page, close } = await dialogsPage();
    await patch('people', { removeFriendTarget: 'u2' })(page);
    await page.waitForSelector('.modal-mask');
    const removal = await look(page, '.modal button');
    await patch('people', { removeFriendTarget: null })(page);
    await patch('voice', { switchTarget: { id: 'v2', name: 'второй голос', kind: 'voice', community_id: 'c1' } })(page);
    await page.waitForSelector('.modal-mask');
    assert.deepEqual(await look(page, '.modal button'), removal);
    // Apart, as the buttons of a dialog's row stand.
    const gap = await page.evaluate(() => {
      const [cancel, go] = /** @type {[Element, Element]} */ ([...document.querySelectorAll('.modal > button')]);
      return Math.round(go.getBoundingClientRect().left - cancel.getBoundingClientRect().right);
    });
    assert.equal(gap, 10);
    await close();
  });
});

describe('where the focus lands when its place is gone', () => {
  /** The focused element as a user reads it, "the body" for none, and whether it lies in the main area. */
  const focused = (page) => page.evaluate(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) return 'the body';
    const name = active.getAttribute('aria-label') ?? active.getAttribute('title') ?? active.textContent?.trim() ?? '';
    return `${active.closest('main') ? 'main' : 'outside'}: ${name}`;
  });
  const FIELD = 'input[placeholder^="Сообщение в #"]';

  /** Presses Tab until the call's hang-up button has the focus; answers the presses, or null past 8. */
  async function tabsToHangUp(page) {
    for (let presses = 0; presses <= 8; presses += 1) {
      if (await page.evaluate(() => document.activeElement?.classList.contains('hangup') === true)) return presses;
      await page.keyboard.press('Tab');
    }
    return null;
  }

  for (const width of [1150, 700]) {
    /** @type {[string, (page: Page) => Promise<unknown>, string][]} */
    const openers = [
      ['the channel\'s field', async () => undefined, FIELD],
      ['the settings page', (page) => patch('ui', { settingsOpen: true })(page), '.settings-page button.outline'],
    ];
    for (const [from, prepare, opener] of openers) {
      it(`at ${width} px a call answered by Enter from ${from} leaves the focus in the call block, its hang-up a few Tabs on; hung up by Enter, on the main area`, async () => {
        const { page, errors, close } = await dialogsPage(width);
        await page.evaluate(() => window.dialogs.withSession());
        await prepare(page);
        await page.focus(opener);
        await patch('calls', { incomingCall: offer })(page);
        await page.waitForSelector('.incoming-call');
        await page.keyboard.press('Enter');
        await page.waitForSelector('.incoming-call', { state: 'detached' });
        await page.waitForSelector('.direct-call');
        assert.match(await focused(page), /^main: /);
        const presses = await tabsToHangUp(page);
        assert.ok(presses !== null && presses <= 3, `the hang-up ${presses} Tabs on`);
        await page.keyboard.press('Enter');
        await page.waitForSelector('.direct-call', { state: 'detached' });
        assert.match(await focused(page), /^main: /);
        assert.deepEqual(errors, []);
        await close();
      });
    }

    it(`at ${width} px a call that arrives over a keyboard-opened menu and is cancelled by its caller gives the focus to the menu's trigger`, async () => {
      const { page, close } = await dialogsPage(width);
      await page.focus('.message-more');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.context-menu');
      assert.equal(await page.evaluate(() => document.activeElement?.closest('.context-menu') !== null), true);
      await patch('calls', { incomingCall: offer })(page);
      await page.waitForSelector('.incoming-call');
      await patch('calls', { incomingCall: null })(page);
      await page.waitForSelector('.incoming-call', { state: 'detached' });
      assert.equal(await focusIsOn(page, '.message-more'), true, await focused(page));
      await close();
    });

    it(`at ${width} px the voice-switch dialog opened from the sidebar and cancelled by Escape leaves the focus on the page`, async () => {
      const { page, close } = await dialogsPage(width);
      await page.evaluate(() => window.dialogs.withSession());
      await patch('ui', { navigationOpen: true })(page);
      const channel = page.locator('.sidebar .channel', { hasText: 'второй голос' });
      await channel.evaluate((row) => { row.id = 'switch-opener'; });
      await channel.focus();
      await page.keyboard.press('Enter');
      await page.waitForSelector('.modal:has(> .primary)');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.modal:has(> .primary)', { state: 'detached' });
      // Where the sidebar stays, back on the channel; where it folded away, on the main area's heading.
      assert.equal(await focusIsOn(page, width === 700 ? '.topbar .heading' : '#switch-opener'), true, await focused(page));
      await close();
    });

    it(`at ${width} px a file offer that came while nothing had the focus, accepted by Enter, leaves the focus on the main area`, async () => {
      const { page, close } = await dialogsPage(width);
      await page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement).blur());
      await patch('files', { incomingFile: { from: 'u2', id: 'f1', name: 'макет.fig', size: 1_048_576 } })(page);
      await page.waitForSelector('.modal:has(.file-info)');
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'outside: Принять');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.modal:has(.file-info)', { state: 'detached' });
      assert.match(await focused(page), /^main: /);
      await close();
    });

    it(`at ${width} px the share stopped from its banner by Enter leaves the focus on the main area`, async () => {
      const { page, close } = await dialogsPage(width);
      await patch('screen', { sharing: true })(page);
      await page.focus('.share-banner button');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.share-banner', { state: 'detached' });
      assert.match(await focused(page), /^main: /);
      await close();
    });
  }
});
