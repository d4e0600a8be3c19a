// @ts-check
// The sheet of conversations, calls, screen sharing, navigation and panels in real Chromium, on
// the fixture page's real panels over fixture state: the narrow layout, the state classes that
// stand in for :has(), precedence, stacking and the cut lines.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openPage, show, startFramePage } from './frame-page.mjs';
import { callLayout } from './call-layout.mjs';

let site;
let browser;
before(async () => {
  site = await startFramePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const bob = { id: 'u2', username: 'bob', device: 'web' };
const voiceState = { voiceRoomId: 'v1', textRoom: { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' }, navigationOpen: true, slices: { room: { roomPeers: [bob] } } };
const contact = (id, username, presence) => ({ id, username, status: 'accepted', requested_by: 'u1', presence });
const friendsState = {
  homeView: true, navigationOpen: true, networkStatus: 'online',
  slices: { account: { contacts: [
    contact('u2', 'bob', 'online'), contact('u4', 'Александра-Длинное-Имя-Для-Проверки-Обрезки', 'away'), contact('u3', 'eve', 'offline'),
  ] } },
};
/** The community settings of «лес», open on one section. */
const settingsOn = (tab, extra = {}) => ({ ...extra, slices: { workspaceNav: { settingsRequest: { id: 'c1', tab } } } });
const directState = (extra = {}) => ({
  homeView: true, directContact: { id: 'u2', username: 'bob' }, currentCall: { state: 'active', peer: { id: 'u2', username: 'bob' } },
  slices: { room: { roomPeers: [bob] }, control: { controllingLink: { peer: 'u2', session: 'grant' } } }, ...extra,
});

/** The page with the given panel screens; on "fullscreen" the screen panel's viewer is made
 * fullscreen, on "image" the chat picture is opened; on "community" it waits for the settings,
 * opening those of «лес» on their overview where the state opens none. */
async function open(width, state, extra, height = 760) {
  const opened = await openPage(browser, width, height);
  await show(opened.page, site.page('frame', state, extra));
  if (extra.includes('fullscreen')) {
    // By keyboard: the own preview floats over the panel's toolbar.
    await opened.page.focus('.screen-panel .viewer-toolbar button[title="На весь экран"]');
    await opened.page.keyboard.press('Enter');
    await opened.page.waitForSelector('.fullscreen-viewer');
  }
  if (extra.includes('community')) {
    // Opened here when the state opens none, after the fullscreen viewer: a dialog makes the
    // page behind it inert.
    if (state.slices?.workspaceNav === undefined) {
      await opened.page.evaluate(() => window.dispatchEvent(new CustomEvent('quorvane-server-menu', { detail: { id: 'c1', tab: 'overview' } })));
    }
    await opened.page.waitForSelector('.server-settings-mask');
  }
  if (extra.includes('image')) {
    await opened.page.focus('.chat-image');
    await opened.page.keyboard.press('Enter');
    await opened.page.waitForSelector('.chat-image-viewer');
  }
  return opened;
}

/** Computed values of the first element matching each selector. */
function styles(page, wanted) {
  return page.evaluate((wanted) => Object.fromEntries(Object.entries(wanted).map(([name, [selector, property]]) => {
    const element = document.querySelector(selector);
    return [name, element === null ? null : getComputedStyle(element).getPropertyValue(property)];
  })), wanted);
}

function box(page, selector) {
  return page.evaluate((selector) => {
    const { left, top, right, width, height } = /** @type {Element} */ (document.querySelector(selector)).getBoundingClientRect();
    return { left, top, right, width, height };
  }, selector);
}

/** What sits on top at the centre of an element, or at a point: the first matching selector. */
function topAt(page, at, selectors) {
  return page.evaluate(({ at, selectors }) => {
    let [x, y] = Array.isArray(at) ? at : [0, 0];
    if (!Array.isArray(at)) {
      const rect = /** @type {Element} */ (document.querySelector(at)).getBoundingClientRect();
      x = rect.left + rect.width / 2;
      y = rect.top + rect.height / 2;
    }
    const element = document.elementFromPoint(x, y);
    for (const selector of selectors) if (element?.closest(selector)) return selector;
    return element === null ? null : element.tagName.toLowerCase();
  }, { at, selectors });
}

describe('breakpoints of the panels', () => {
  it('the voice-connection bar, sidebar and main column at 701 and 700 px', async () => {
    const { page, close } = await open(701, voiceState, ['chat', 'voice', 'connection']);
    const measure = async () => ({
      bar: await box(page, '.active-connection'),
      ...(await styles(page, { sidebarTop: ['.sidebar', 'padding-top'], mainTop: ['main.content', 'padding-top'] })),
    });
    for (const [width, expected] of [
      [701, { bar: { left: 85, top: 10, width: 240 }, sidebarTop: '88px', mainTop: '0px' }],
      [700, { bar: { left: 65, top: 8, width: 625 }, sidebarTop: '85px', mainTop: '85px' }],
    ]) {
      await page.setViewportSize({ width, height: 760 });
      const { bar, ...rest } = await measure();
      assert.deepEqual({ bar: { left: bar.left, top: bar.top, width: bar.width }, ...rest }, expected, `at ${width} px`);
      if (width === 700) assert.equal(bar.right, 690);
    }
    await close();
  });

  it('the control labels hide at 1100 px and show at 1101 px', async () => {
    const { page, close } = await open(1101, voiceState, ['chat']);
    const labels = () => page.evaluate(() => [...document.querySelectorAll('.bottom-controls .control-button')]
      .map((button) => button.querySelector('span') ? getComputedStyle(/** @type {HTMLSpanElement} */ (button.querySelector('span'))).display !== 'none' : 'text'));
    assert.deepEqual(await labels(), [true, true, true]);
    await page.setViewportSize({ width: 1100, height: 760 });
    assert.deepEqual(await labels(), [false, false, false]);
    await close();
  });

  it('community settings: one sideways-scrolling row of tabs and the role selects on their own line at 700 px and below', async () => {
    const { page, close } = await open(701, settingsOn('members'), ['community']);
    await page.waitForSelector('.member-role-inputs');
    const measure = () => page.evaluate(() => {
      const nav = /** @type {Element} */ (document.querySelector('.server-settings-nav'));
      const tabs = [...nav.querySelectorAll('button')].map((tab) => tab.getBoundingClientRect().top);
      const name = /** @type {Element} */ (document.querySelector('.server-member-name')).getBoundingClientRect();
      const roles = /** @type {Element} */ (document.querySelector('.member-role-inputs')).getBoundingClientRect();
      const row = /** @type {Element} */ (document.querySelector('.server-member')).getBoundingClientRect();
      return {
        oneRow: new Set(tabs).size === 1,
        scrolls: getComputedStyle(nav).overflowX === 'auto' && nav.scrollWidth > nav.clientWidth,
        nameShown: getComputedStyle(/** @type {Element} */ (document.querySelector('.server-settings-name'))).display !== 'none',
        rolesOwnLine: roles.top >= name.bottom && Math.round(roles.width) === Math.round(row.width),
      };
    });
    // The real tabs just fit in the row at 700 px; at a phone's width they overflow and it scrolls.
    for (const [width, expected] of [
      [701, { oneRow: false, scrolls: false, nameShown: true, rolesOwnLine: false }],
      [700, { oneRow: true, scrolls: false, nameShown: false, rolesOwnLine: true }],
      [420, { oneRow: true, scrolls: true, nameShown: false, rolesOwnLine: true }],
    ]) {
      await page.setViewportSize({ width, height: 760 });
      assert.deepEqual(await measure(), expected, `at ${width} px`);
    }
    await close();
  });

  it('the audio grid has two columns above 700 px and one at 700 px', async () => {
    const { page, close } = await open(701, { settingsOpen: true }, ['settings']);
    // The audio section is loaded on demand.
    await page.waitForSelector('.settings-grid');
    const columns = () => page.evaluate(() => getComputedStyle(/** @type {Element} */ (document.querySelector('.settings-grid'))).gridTemplateColumns.split(' ').length);
    assert.equal(await columns(), 2);
    await page.setViewportSize({ width: 700, height: 760 });
    assert.equal(await columns(), 1);
    await close();
  });
});

describe('state classes in place of :has()', () => {
  it('a screen panel in the main column or a window under 900 px folds the call block; a peer tile is tinted', async () => {
    const call = (page) => styles(page, {
      heading: ['.direct-heading', 'display'], tile: ['.call-member.peer-member', 'flex-direction'], avatar: ['.call-avatar.peer', 'width'],
      selfTile: ['.call-member', 'background-color'], peerTile: ['.call-member.peer-member', 'background-color'],
    });
    const plain = await open(1150, directState(), ['direct'], 900);
    // The block's top padding is the space between the heading and the tiles.
    assert.equal(await plain.page.evaluate(() => {
      const box = (selector) => /** @type {Element} */ (document.querySelector(selector)).getBoundingClientRect();
      return box('.call-avatars').top - box('.direct-heading').bottom;
    }), 22);
    assert.deepEqual(await call(plain.page), {
      heading: 'flex', tile: 'column', avatar: '68px', selfTile: 'rgb(41, 45, 54)', peerTile: 'rgb(44, 48, 58)',
    });
    await plain.close();
    // In a shorter window the tiles fold into a strip below the heading.
    const short = await open(1150, directState(), ['direct']);
    assert.deepEqual(await call(short.page), {
      heading: 'flex', tile: 'row', avatar: '26px', selfTile: 'rgb(41, 45, 54)', peerTile: 'rgb(44, 48, 58)',
    });
    await short.close();
    // Beside the screen the heading goes and the tiles fold into a strip.
    const compact = await open(1150, directState({ screenPanelShown: true }), ['direct', 'screen']);
    assert.deepEqual(await call(compact.page), {
      heading: 'none', tile: 'row', avatar: '26px', selfTile: 'rgb(41, 45, 54)', peerTile: 'rgb(44, 48, 58)',
    });
    await compact.close();
  });

  it('the checked notification option is highlighted and the highlight follows the choice', async () => {
    const { page, close } = await open(1150, settingsOn('notifications'), ['community']);
    await page.waitForSelector('.notification-options');
    const looks = () => page.evaluate(() => [...document.querySelectorAll('.notification-options label')]
      .map((label) => `${getComputedStyle(label).borderTopColor} ${getComputedStyle(label).backgroundColor}`));
    const on = 'rgb(85, 216, 191) rgb(37, 57, 54)';
    const off = 'rgb(59, 64, 80) rgb(34, 37, 47)';
    assert.deepEqual(await looks(), [off, on, off]);
    await page.click('.notification-options label:nth-of-type(3)');
    assert.deepEqual(await looks(), [off, off, on]);
    await close();
  });
});

describe('precedence', () => {
  it('a hovered active remote-help button is #505563, the hang-up button #ee4553', async () => {
    // The help button is enabled while the contact's screen is shared.
    const { page, close } = await open(1150, directState({ sharingPeers: ['u2'] }), ['direct']);
    assert.equal((await styles(page, { help: ['.active-control', 'background-color'] })).help, 'rgb(49, 124, 104)');
    await page.hover('.call-controls .active-control');
    assert.equal((await styles(page, { help: ['.active-control', 'background-color'] })).help, 'rgb(80, 85, 99)');
    await page.hover('.call-controls .hangup');
    assert.equal((await styles(page, { hangup: ['.hangup', 'background-color'] })).hangup, 'rgb(238, 69, 83)');
    await close();
  });

  it('a hovered selected channel is #343747 with white text', async () => {
    const { page, close } = await open(1150, voiceState, ['voice']);
    const look = () => styles(page, { back: ['.channel.selected', 'background-color'], text: ['.channel.selected', 'color'] });
    assert.deepEqual(await look(), { back: 'rgb(65, 68, 83)', text: 'rgb(255, 255, 255)' });
    await page.hover('.channel.selected');
    assert.deepEqual(await look(), { back: 'rgb(52, 55, 71)', text: 'rgb(255, 255, 255)' });
    await close();
  });
});

describe('stacking', () => {
  const layers = ['.chat-image-viewer', '.server-settings-mask', '.active-connection', '.control-banner', '.fullscreen-viewer'];

  it('the control banner and the voice-connection bar stay above a fullscreen viewer', async () => {
    const { page, close } = await open(1150, { voiceRoomId: 'v1', screenPanelShown: true }, ['fullscreen', 'connection']);
    assert.equal(await topAt(page, '.control-banner span', layers), '.control-banner');
    assert.equal(await topAt(page, '.active-connection', layers), '.active-connection');
    assert.equal(await topAt(page, [700, 500], layers), '.fullscreen-viewer');
    await close();
  });

  it('community settings and the image viewer cover a fullscreen viewer', async () => {
    for (const [extra, expected] of /** @type {[string[], string][]} */ ([[['fullscreen', 'community'], '.server-settings-mask'], [['fullscreen', 'chat', 'image'], '.chat-image-viewer']])) {
      const { page, close } = await open(1150, { voiceRoomId: 'v1', textRoom: voiceState.textRoom, screenPanelShown: true }, [...extra, 'connection']);
      for (const point of [[700, 500], [200, 40]]) assert.equal(await topAt(page, point, layers), expected, `${extra} at ${point}`);
      await close();
    }
  });

  it('the update notice lies over the toast and the own preview', async () => {
    const { page, close } = await open(1150, { voiceRoomId: 'v1', toast: 'Уведомление с достаточно длинным текстом, чтобы выйти из-под карточки' }, ['update', 'share-banner']);
    const notice = await box(page, '.update-notice');
    const toast = await box(page, '.toast');
    const preview = await box(page, '.self-preview');
    const selectors = ['.update-notice', '.self-preview', '.toast'];
    assert.equal(await topAt(page, [preview.left + 20, toast.top + 20], selectors), '.update-notice');
    assert.ok(toast.left < notice.left, `the toast reaches past the notice: ${JSON.stringify({ toast, notice })}`);
    assert.equal(await topAt(page, [toast.left + 10, toast.top + 20], selectors), '.toast');
    await close();
  });

  it('the threshold fill does not take the pointer: the slider over it does', async () => {
    // The threshold is shown in voice-activity mode.
    const audio = {
      denoiser: 'basic', autoLevel: true, inputId: '', outputId: '', mode: 'vad', thresholdDb: -42,
      noiseSuppression: true, echoCancellation: true, pttKey: 'F8',
    };
    const { page, close } = await open(1150, { settingsOpen: true, slices: { audio: { settings: audio } } }, ['settings']);
    await page.locator('.threshold-control').scrollIntoViewIfNeeded();
    const hit = await page.evaluate(() => {
      const fill = /** @type {Element} */ (document.querySelector('.threshold-live')).getBoundingClientRect();
      return document.elementFromPoint(fill.left + fill.width / 2, fill.top + fill.height / 2)?.matches('.threshold-control input[type=range]');
    });
    assert.equal(hit, true);
    await close();
  });
});

describe('cut lines', () => {
  const cut = (page, selector, index = 0) => page.evaluate(({ selector, index }) => {
    const element = document.querySelectorAll(selector)[index];
    const style = getComputedStyle(element);
    return { width: element.getBoundingClientRect().width, ellipsis: style.textOverflow === 'ellipsis' && element.scrollWidth > element.clientWidth };
  }, { selector, index });

  it('a long contact name is cut at 175 px, at 160 px in the narrow layout', async () => {
    const { page, close } = await open(1150, friendsState, ['friends']);
    assert.deepEqual(await cut(page, '.contact-name', 1), { width: 175, ellipsis: true });
    await page.setViewportSize({ width: 700, height: 760 });
    assert.deepEqual(await cut(page, '.contact-name', 1), { width: 160, ellipsis: true });
    await close();
  });

  it('a long room name or latency line of the voice-connection bar is cut at 145 px', async () => {
    const longName = { ...voiceState, networkStatus: 'online', textRoom: { ...voiceState.textRoom, name: 'голосовая комната с очень длинным названием' } };
    const { page, close } = await open(1150, longName, ['connection']);
    // The room's name is the name element inside its line.
    for (const selector of ['.active-connection small .name', '.active-connection .connection-ping']) {
      assert.deepEqual(await cut(page, selector), { width: 145, ellipsis: true }, selector);
    }
    await close();
  });
});

/** The name the engine's accessibility tree gives each element matching `selector`. */
async function accessibleNames(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector });
  const names = [];
  for (const nodeId of nodeIds) {
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
    names.push(String(nodes[0]?.name?.value ?? ''));
  }
  await cdp.detach();
  return names;
}

describe('accessible names', () => {
  const calls = directState({ slices: { room: { roomPeers: [bob] } } });
  for (const width of [1150, 700]) {
    it(`at ${width} px every button of the call block, the bottom bar and the user search is named in words, not by its glyph`, async () => {
      const named = [];
      /** @type {[object, string[], string][]} */
      const places = [
        [calls, ['direct'], '.direct-call button'],
        [{ ...voiceState, slices: { ...voiceState.slices, audio: { settings: { mode: 'ptt' } } } }, ['chat'], '.bottom-controls button'],
        [friendsState, ['friends'], '.sidebar .find button'],
      ];
      for (const [state, extra, selector] of places) {
        const { page, close } = await open(width, state, extra);
        const names = await accessibleNames(page, selector);
        assert.ok(names.length > 0, selector);
        named.push(...names.map((name) => [selector, name]));
        await close();
      }
      assert.deepEqual(named.filter(([, name]) => !/\p{L}{3}/u.test(name)), [], JSON.stringify(named));
      for (const name of ['Запросить удалённое управление', 'Передать файл', 'Добавить участников', 'Найти пользователя']) {
        assert.ok(named.some(([, shown]) => shown === name), name);
      }
    });
  }
});

describe('push-to-talk button', () => {
  it('keeps talking while the held pointer leaves it and stops on release elsewhere', async () => {
    const state = { ...voiceState, navigationOpen: false, micOn: true, slices: { ...voiceState.slices, audio: { settings: { mode: 'ptt', pttKey: 'F8' } } } };
    const { page, close } = await open(1150, state, ['chat']);
    const button = page.locator('.ptt-button');
    const look = () => button.evaluate((element) => [element.classList.contains('active'), element.textContent]);
    assert.deepEqual(await look(), [false, 'Удерживать для разговора']);
    const { x, y, width, height } = await button.boundingBox();
    await page.mouse.move(x + width / 2, y + height / 2);
    await page.mouse.down();
    assert.deepEqual(await look(), [true, 'Говорите…']);
    await page.mouse.move(x + width / 2, y - 300, { steps: 5 });
    assert.deepEqual(await look(), [true, 'Говорите…']);
    await page.mouse.up();
    assert.deepEqual(await look(), [false, 'Удерживать для разговора']);
    await close();
  });
});

describe('dialogs', () => {
  const note = { fontSize: '12px', lineHeight: '19.2px', color: 'rgb(167, 180, 201)' };
  const paragraph = { fontSize: '13px', lineHeight: '21.45px', color: 'rgb(199, 201, 213)' };
  const look = (page, selector) => page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (element === null) return null;
    const { fontSize, lineHeight, color } = getComputedStyle(element);
    return { fontSize, lineHeight, color };
  }, selector);

  for (const [name, state, extra, plain] of /** @type {[string, object, string[], boolean][]} */ ([
    ['the share dialog', { voiceRoomId: 'v1', slices: { screen: { shareDialogOpen: true } } }, ['share-dialog'], true],
    ['the send-file dialog', { voiceRoomId: 'v1', slices: { room: { roomPeers: [bob] } } }, ['send-file'], true],
    ['the community dialog', { slices: { workspaceNav: { dialogMode: 'create' } } }, ['voice'], false],
  ])) {
    it(`a note keeps its own look in ${name}, beside the dialog's paragraphs`, async () => {
      const { page, close } = await open(1150, state, extra);
      await page.waitForSelector('.modal .setting-note');
      assert.deepEqual(await look(page, '.modal .setting-note'), note);
      if (plain) assert.deepEqual(await look(page, '.modal p:not(.setting-note)'), paragraph);
      await close();
    });
  }

  it('the send-file dialog takes no rule written for the share dialog and keeps its field look', async () => {
    const { page, close } = await open(1150, { voiceRoomId: 'v1', slices: { room: { roomPeers: [bob] } } }, ['send-file']);
    await page.waitForSelector('.modal select');
    const seen = await page.evaluate(() => {
      const dialog = /** @type {Element} */ (document.querySelector('.modal'));
      const inside = [dialog, ...dialog.querySelectorAll('*')];
      /** @type {string[]} */
      const selectors = [];
      const walk = (rules) => {
        for (const rule of rules) {
          if (rule.cssRules) walk(rule.cssRules);
          if (rule.selectorText) selectors.push(...rule.selectorText.split(',').map((part) => part.trim()).filter((part) => part.includes('.share-dialog')));
        }
      };
      for (const sheet of document.styleSheets) walk(sheet.cssRules);
      const label = /** @type {Element} */ (dialog.querySelector('label'));
      const select = /** @type {Element} */ (dialog.querySelector('select'));
      return {
        shareRules: selectors.length,
        hits: selectors.filter((selector) => inside.some((element) => element.matches(selector))),
        label: [getComputedStyle(label).display, getComputedStyle(label).flexDirection],
        select: [getComputedStyle(select).backgroundColor, select.getBoundingClientRect().width === label.getBoundingClientRect().width],
      };
    });
    const { shareRules, ...dialog } = seen;
    assert.ok(shareRules > 0, 'the sheet has rules for the share dialog');
    assert.deepEqual(dialog, { hits: [], label: ['flex', 'column'], select: ['rgb(32, 33, 39)', true] });
    await close();
  });
});

describe('the message field under the banners', () => {
  // Every combination of the control banner, the share banner, an invitation and a watched screen.
  const parts = ['control-banner', 'share-banner', 'invitation', 'screen-panel'];
  const combinations = Array.from({ length: 1 << parts.length }, (_, bits) => parts.filter((_, at) => (bits & (1 << at)) !== 0));
  for (const [view, state, extra, field] of /** @type {[string, object, string[], string][]} */ ([
    ['the direct conversation in a call', directState({ voiceRoomId: 'call1' }), ['direct', 'connection'], '.direct-panel .compose input'],
    ['the voice room\'s chat', voiceState, ['chat', 'voice', 'connection'], '.chat ~ .compose input'],
  ])) {
    it(`stays whole in the window in ${view} at 1,150 × 760 and 700 × 760`, async () => {
      const { page, close } = await openPage(browser, 1150, 760);
      const misplaced = [];
      for (const shown of combinations) {
        const screen = shown.includes('screen-panel') ? { screenPanelShown: true } : {};
        await show(page, site.page('frame', { ...state, ...screen, navigationOpen: false }, [...extra, ...shown]));
        for (const width of [1150, 700]) {
          await page.setViewportSize({ width, height: 760 });
          const place = await page.evaluate((selector) => {
            const element = /** @type {Element} */ (document.querySelector(selector));
            const rect = element.getBoundingClientRect();
            const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
            const whole = rect.top >= 0 && rect.left >= 0 && rect.bottom <= innerHeight && rect.right <= innerWidth && rect.height > 0;
            return { whole, onTop: top === element, top: Math.round(rect.top), bottom: Math.round(rect.bottom) };
          }, field);
          if (!place.whole || !place.onTop) misplaced.push(`${width} px with [${shown.join(', ')}]: ${JSON.stringify(place)}`);
        }
        await page.setViewportSize({ width: 1150, height: 760 });
      }
      assert.deepEqual(misplaced, []);
      await close();
    });
  }
});

describe('the call beside a watched screen and the banners', () => {
  // A direct call with every combination of the control banner, the share banner and a watched
  // screen, in the voice and the push-to-talk modes, at the window's default size, the host's
  // least width and the narrow layout.
  const parts = ['control-banner', 'share-banner', 'screen-panel'];
  const combinations = Array.from({ length: 1 << parts.length }, (_, bits) => parts.filter((_, at) => (bits & (1 << at)) !== 0));
  const ptt = { audio: { settings: { mode: 'ptt', pttKey: 'F8' } } };
  it('keeps every call button whole and on top, the screen\'s own buttons, and three lines of the history, two beside the screen', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    const misplaced = [];
    for (const mode of ['voice', 'ptt']) {
      for (const shown of combinations) {
        const state = directState({ voiceRoomId: 'call1', micOn: true });
        const screen = shown.includes('screen-panel') ? { screenPanelShown: true } : {};
        const slices = mode === 'ptt' ? { ...state.slices, ...ptt } : state.slices;
        await show(page, site.page('frame', { ...state, ...screen, slices, navigationOpen: false }, ['direct', 'connection', ...shown]));
        // The history's lines are read once it has loaded: while it loads, it shows its intro only.
        await page.waitForSelector('.direct-history .chat-message');
        for (const width of [1150, 850, 700]) {
          await page.setViewportSize({ width, height: 760 });
          const seen = await callLayout(page);
          let covered = seen.covered;
          // In the narrow layout the own preview may lie over the call's tray: its "Скрыть" uncovers it.
          if (width === 700 && covered.length > 0 && covered.every((button) => button.call && button.preview)) {
            await page.getByRole('button', { name: 'Скрыть', exact: true }).click();
            covered = (await callLayout(page)).covered;
            await page.getByRole('button', { name: 'Показать предпросмотр' }).click();
          }
          const where = `${mode}, ${width} px with [${shown.join(', ')}]`;
          if (covered.length > 0) misplaced.push(`${where}: covered ${covered.map((button) => button.name).join(', ')}`);
          if (seen.lines < (shown.includes('screen-panel') ? 2 : 3)) misplaced.push(`${where}: the history shows ${seen.lines} lines`);
        }
        await page.setViewportSize({ width: 1150, height: 760 });
      }
    }
    assert.deepEqual(misplaced, []);
    await close();
  });
});
