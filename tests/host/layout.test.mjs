// @ts-check
// The layout in the real host, Chromium 102, at its sizes from its default (1,150 × 760) down to
// its least (850 × 560): the walk over the host's views (control-walk.mjs, every control Tab
// reaches held in view and uncovered, no sideways overflow, no squashed picture), one table of
// views built once each; and by the elements' rectangles and what stands at their centres: with
// a voice room of six joined, three channel rows and the joined room stay in view down to a short
// window (850 × 600), every member in its box above the user panel, the lists' scrollbar drawn
// dark; the bottom bar keeps one row where its buttons fit; and in a direct call beside a watched
// screen (watching, sharing too, controlled too) the picture keeps 40 % of the main column, the
// call's buttons, the screen's and the field stay whole and on top with two lines of messages,
// the walk holds there too, and a viewer's pointer moves the host's 3 pixels for one at most. The
// share dialog says that the host shows the whole main screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';
import { AUTO_SCREEN } from '../browser/first-run-scenes.mjs';
import { readCallLayout } from '../browser/call-layout.mjs';
import { findingLines, walkExpression } from '../browser/control-walk.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
const SIZES = [[1150, 760], [850, 760]];
/** The walk's sizes: the window's own, down to its least. */
const WALK_SIZES = [[1150, 760], [850, 760], [1150, 600], [850, 560]];

let started;
let page;
let windowId;
let wait;
let token;
/** @type {WebSocket[]} */
const sockets = [];

before(async () => {
  started = await h.hostWithServer({ keyring: false, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  ({ page } = started);
  windowId = await h.mainWindowShown();
  wait = await h.reportingWait(started.host, page);
});

after(async () => {
  for (const socket of sockets) socket.close();
  await started?.stop();
});

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const click = (selector) => page.evaluate(`(document.querySelector(${js(selector)}).click(), true)`);

/** Sizes the host's window and waits until the page has that viewport. */
async function resize(width, height) {
  await h.xdotool('windowsize', windowId, width, height);
  await wait(() => page.evaluate(`innerWidth === ${width} && innerHeight === ${height}`), `a ${width} × ${height} viewport`);
  // What follows the size in a render of its own (a preview that folds, a banner that gives way)
  // may come some frames later on a busy machine: the boxes stand still for 150 ms first.
  const boxes = `JSON.stringify([...document.querySelectorAll('aside, main, section, header, footer, form, [class*="banner"], [class*="preview"]')]
    .map((element) => { const box = element.getBoundingClientRect(); return [box.x, box.y, box.width, box.height]; }))`;
  let last = '';
  await wait(async () => {
    const now = await page.evaluate(boxes);
    const still = now === last;
    last = now;
    if (!still) await new Promise((resolve) => setTimeout(resolve, 150));
    return still;
  }, `the layout at ${width} × ${height} standing still`);
}

/** Whether an element is whole in the window and on top at its centre (and, for `rows`, near its top and bottom). */
const reachable = `(element, rows = false) => {
  const box = element.getBoundingClientRect();
  const whole = box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.height > 0;
  const ys = rows ? [box.top + 2, box.top + box.height / 2, box.bottom - 2] : [box.top + box.height / 2];
  return whole && ys.every((y) => { const top = document.elementFromPoint(box.left + box.width / 2, y); return top !== null && element.contains(top); });
}`;

/** The bottom bar's controls that are not whole and on top, and how many rows it takes. */
const bar = () => page.evaluate(`(() => {
  const reachable = ${reachable};
  const items = [...document.querySelectorAll('.bottom-controls .left-controls > *, .bottom-controls .right-controls > *')];
  const middles = items.map((item) => { const box = item.getBoundingClientRect(); return box.top + box.height / 2; });
  return {
    covered: items.filter((item) => !reachable(item)).map((item) => item.textContent),
    rows: Math.max(...middles) - Math.min(...middles) < 2 ? 1 : 2,
  };
})()`);

/** A member of the community "Студия" in its voice room, as a bare realtime client. */
async function joinVoice(code, roomId, username) {
  const guest = await h.serverApi('/api/auth/register', null, { username, password: PASSWORD });
  await h.serverApi('/api/communities/join', guest.token, { code });
  const socket = new WebSocket(`ws://${origin.host}/ws`, { origin: origin.origin });
  sockets.push(socket);
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  socket.send(js({ type: 'auth', token: guest.token, device: 'web' }));
  socket.send(js({ type: 'room.join', roomId }));
}

/** Registers the host's user from the sign-in card, as typing does, and befriends a second account. */
async function registerWithFriend() {
  await h.fillInput(page, '.login-card input[autocomplete="username"]', 'hostlayout');
  await h.fillInput(page, '.login-card input[type="password"]', PASSWORD);
  await h.clickText(page, 'button', 'Создать аккаунт');
  await wait(() => shows('.app'), 'the main page');
  ({ token } = await h.serverApi('/api/auth/login', null, { username: 'hostlayout', password: PASSWORD }));
  const friend = await h.serverApi('/api/auth/register', null, { username: 'hostfriend', password: PASSWORD });
  await h.befriend(friend, { token });
  await click('.rail button[title="Друзья и звонки"]');
  await wait(() => shows('.friends-home .friend-card'), 'the friend in the home');
}

/** Types messages into the channel's field and waits for each in the list. */
async function sayInChannel(texts) {
  for (const text of texts) {
    await h.fillInput(page, 'main .compose input', text);
    await page.evaluate(`(document.querySelector('main .compose').requestSubmit(), true)`);
    await wait(() => page.evaluate(`[...document.querySelectorAll('.chat-message')].some((row) => row.textContent.includes(${js(text)}))`), `the message ${text}`);
  }
}

/** Communities of the host's user until the rail holds `count`. */
async function communitiesUpTo(count) {
  const have = () => page.evaluate(`document.querySelectorAll('.rail .server-icon:not(.home-icon):not(.add-server)').length`);
  for (let at = await have(); at < count; at += 1) await h.serverApi('/api/communities', token, { name: `Команда ${at + 1}` });
  await wait(async () => (await have()) === count, `${count} communities in the rail`);
}

/** The bottom bar's share button, then the share dialog's start, until the banner shows. */
async function shareFromBar() {
  await wait(() => h.clickText(page, '.bottom-controls button', 'Показать экран'), 'the bar\'s share button');
  await wait(() => shows('.share-dialog'), 'the share dialog');
}

/**
 * The host's views, in the order its user meets them: `build` makes each from the state before,
 * `also` holds what the view asks beyond the walk. The direct call's views are walked in the
 * last test, which builds them with a browser's peer.
 * @type {{ name: string, build: () => Promise<unknown>, also?: () => Promise<void> }[]}
 */
const HOST_VIEWS = [
  { name: 'sign-in', build: () => wait(() => shows('.login-card'), 'the sign-in card') },
  { name: 'registration', build: () => wait(() => h.clickText(page, 'button', 'Нет аккаунта? Зарегистрироваться'), 'the registration card') },
  { name: 'the friends home', build: registerWithFriend },
  {
    name: 'a voice room of six: three channel rows and the joined room in view, every member above the user panel, the lists\' scrollbar dark, the bottom bar in one row where it fits',
    build: async () => {
      const { id } = await h.serverApi('/api/communities', token, { name: 'Студия' });
      // Five channels, the joined one second.
      for (const [name, kind] of [['новости', 'text'], ['флуд', 'text'], ['Игры', 'voice']]) {
        await h.serverApi(`/api/communities/${id}/channels`, token, { name, kind });
      }
      const { code } = await h.serverApi(`/api/communities/${id}/invite`, token, {});
      const room = (await h.serverApi('/api/bootstrap', token)).rooms.find((one) => one.kind === 'voice' && one.community_id === id);
      const rail = '.rail button[aria-label="Сервер Студия"]';
      await wait(() => shows(rail), 'the community in the rail');
      await click(rail);
      await wait(() => h.clickText(page, '.sidebar .channel', 'Голосовой'), 'the voice channel');
      for (let at = 1; at <= 5; at += 1) await joinVoice(code, room.id, `гость${at}`);
      await wait(() => page.evaluate(`document.querySelectorAll('.sidebar .participant').length === 6`), 'six members');
    },
    also: voiceRoomOfSixHolds,
  },
  { name: 'the share dialog', build: shareFromBar },
  {
    name: 'the settings page while sharing',
    build: async () => {
      await h.clickText(page, '.share-dialog button', 'Начать трансляцию');
      await wait(() => shows('.self-preview video'), 'the own preview');
      await click('.topbar button[title="Настройки"]');
      await wait(() => shows('.settings-page'), 'the settings page');
    },
  },
  {
    name: 'the settings page with the host\'s rows',
    build: async () => {
      await h.clickText(page, '.self-preview button', 'Остановить');
      await wait(async () => !(await shows('.self-preview')), 'the share stopped');
    },
  },
  {
    name: 'a voice room\'s channel with messages',
    build: async () => {
      await click('.topbar button[title="Настройки"]');
      await wait(() => shows('main .compose input:not(:disabled)'), 'the voice room\'s chat');
      await sayInChannel(['Привет из окна программы.', 'Проверяем длинную историю.', 'Ещё строка.', 'И ещё одна.', 'Последняя.']);
    },
  },
  { name: 'the rail with four communities', build: () => communitiesUpTo(4) },
  { name: 'the rail with nine communities', build: () => communitiesUpTo(9) },
];

for (const view of HOST_VIEWS) {
  test(view.name, async (t) => {
    await view.build();
    const problems = [];
    for (const [width, height] of WALK_SIZES) {
      await resize(width, height);
      const walked = await page.evaluate(walkExpression());
      problems.push(...findingLines(`${width} × ${height}`, walked));
    }
    await resize(1150, 760);
    t.diagnostic(problems.length === 0 ? 'the walk holds' : problems.join('\n'));
    await view.also?.();
    assert.deepEqual(problems, []);
  });
}

/** What the voice room of six asks beyond the walk. */
async function voiceRoomOfSixHolds() {
  const sidebar = () => page.evaluate(`(() => {
    const reachable = ${reachable};
    const lists = document.querySelector('.sidebar-lists');
    const box = lists.getBoundingClientRect();
    const barWidth = lists.offsetWidth - lists.clientWidth;
    const rows = [...document.querySelectorAll('.sidebar .channel')].filter((row) => reachable(row, true));
    const members = [...document.querySelectorAll('.sidebar .participant')];
    // Each member as its box shows it when scrolled to, the sidebar itself left where it is.
    const membersBox = document.querySelector(".voice-members");
    const covered = members.filter((row) => {
      membersBox.scrollTop = row.offsetTop - membersBox.offsetTop;
      return !reachable(row, true);
    }).map((row) => row.textContent);
    membersBox.scrollTop = 0;
    return {
      channels: { rows: rows.length, joined: rows.some((row) => row.classList.contains('selected')) },
      covered,
      profile: reachable(document.querySelector('.sidebar .profile')),
      scrollbar: { x: box.right - barWidth, y: box.top + barWidth, width: barWidth, height: box.height - 3 * barWidth },
    };
  })()`);
  for (const [width, height] of [...SIZES, [850, 600]]) {
    await resize(width, height);
    const seen = await sidebar();
    assert.ok(seen.channels.rows >= 3 && seen.channels.joined, `the channels at ${width} × ${height}: ${JSON.stringify(seen.channels)}`);
    assert.deepEqual(seen.covered, [], `at ${width} px`);
    assert.ok(seen.profile, `the user panel at ${width} px`);
    // The channel lists give way to the members and scroll: the engine draws their bar dark.
    assert.ok(seen.scrollbar.width > 0, `the lists scroll at ${width} px`);
    const brightness = await h.drawnBrightness(page, seen.scrollbar);
    assert.ok(brightness < 128, `the lists' scrollbar is drawn light at ${width} px: ${brightness}`);
    assert.deepEqual(await bar(), { covered: [], rows: 1 }, `the bottom bar at ${width} px`);
  }

  // In the push-to-talk mode the bar's row with its button fits at 1,150 px, not at 850.
  await click('.topbar button[title="Настройки"]');
  await wait(() => page.evaluate(`(() => {
    const label = [...document.querySelectorAll('.settings-grid label')].find((one) => one.textContent.startsWith('Активация микрофона'));
    const select = label?.querySelector('select');
    if (!select) return false;
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'ptt');
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`), 'the activation select');
  await wait(() => h.clickText(page, 'button', 'Применить'), 'the audio settings applied');
  await click('.topbar button[title="Настройки"]');
  await wait(() => shows('.bottom-controls .ptt-button'), 'the push-to-talk button');
  await resize(1150, 760);
  assert.deepEqual(await bar(), { covered: [], rows: 1 }, 'the bottom bar with push-to-talk at 1,150 px');
  await resize(850, 760);
  assert.deepEqual((await bar()).covered, [], 'the bottom bar with push-to-talk at 850 px');
}

test('beside a watched screen in a direct call: the picture 40 % of the main column, the call\'s buttons whole and on top, two lines of messages, a viewer\'s pixel 3 of the host\'s at most', async (t) => {
  const browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns', AUTO_SCREEN]);
  try {
    const viewer = await h.serverApi('/api/auth/register', null, { username: 'browserpeer', password: PASSWORD });
    await h.befriend(viewer, { token });

    const tab = await (await browser.newContext({ viewport: { width: 1150, height: 760 } })).newPage();
    await signInPage(tab, origin.origin, 'browserpeer', PASSWORD);
    await tab.getByTitle('Друзья и звонки').click();
    await tab.locator('.sidebar .contact-row').getByLabel('Открыть чат с hostlayout').click({ button: 'right' });
    await tab.getByRole('menuitem', { name: 'Позвонить' }).click();
    await wait(() => shows('.incoming-call'), 'the offer in the host');
    await h.clickText(page, '.incoming-call button', 'Ответить');
    await click('.rail button[title="Друзья и звонки"]');
    await wait(() => shows('.sidebar .contact-row [aria-label="Открыть чат с browserpeer"]'), 'the contact in the host');
    await click('.sidebar .contact-row [aria-label="Открыть чат с browserpeer"]');
    await wait(() => page.evaluate(`(() => {
      const button = document.querySelector('.direct-call button[title="Показать экран"]');
      return button !== null && !button.disabled;
    })()`), 'the call in the host');
    // The field takes text once the conversation has opened.
    await wait(() => page.evaluate(`document.querySelector('.direct-panel .compose input')?.disabled === false`), 'the conversation open in the host');

    for (const text of ['Вижу тебя.', 'Покажу экран.', 'Смотри.']) {
      await h.fillInput(page, '.direct-panel .compose input', text);
      await page.evaluate(`(document.querySelector('.direct-panel .compose').requestSubmit(), true)`);
      await wait(() => page.evaluate(`[...document.querySelectorAll('.direct-history .chat-message')].some((row) => row.textContent.includes(${js(text)}))`), `the message ${text}`);
    }

    /** What stands wrong in the host's page at each size, beside the goal of the scene. */
    const misplaced = [];
    async function measure(scene, pictureGoal) {
      for (const [width, height] of SIZES) {
        await resize(width, height);
        // A busy machine may take a while to draw the watched picture again at the new size.
        await wait(() => page.evaluate(`(document.querySelector('.screen-panel video')?.videoWidth ?? 0) > 0`),
          `${scene} at ${width} px: the picture`);
        const seen = await page.evaluate(`(${readCallLayout.toString()})()`);
        const drawn = Math.round(seen.picture?.height ?? 0);
        t.diagnostic(`${scene} at ${width} px: the picture ${Math.round(seen.picture?.width ?? 0)} × ${drawn} of ${seen.content}, ${seen.lines} lines`);
        const where = `${scene} at ${width} px`;
        if (seen.covered.length > 0) misplaced.push(`${where}: covered ${seen.covered.map((button) => button.name).join(', ')}`);
        if (seen.lines < 2) misplaced.push(`${where}: ${seen.lines} lines of messages`);
        if (drawn < pictureGoal * seen.content) misplaced.push(`${where}: the picture ${drawn} px high of ${seen.content}`);
      }
      // The walk over every control of the scene, at every size of the window.
      for (const [width, height] of WALK_SIZES) {
        await resize(width, height);
        misplaced.push(...findingLines(`${scene} at ${width} × ${height}`, await page.evaluate(walkExpression())));
      }
    }

    // The peer shares its screen, and the host watches it.
    await tab.locator('.direct-call').getByTitle('Показать экран').click();
    await tab.getByRole('button', { name: 'Начать трансляцию' }).click();
    await wait(() => page.evaluate(`(document.querySelector('.screen-panel video')?.videoWidth ?? 0) > 0`), 'the peer\'s screen in the host');
    await measure('watching', 0.4);

    // The host shares its screen too: its dialog names no picker, since its engine shows the whole main screen.
    await click('.direct-call button[title="Показать экран"]');
    await wait(() => shows('.share-dialog'), 'the share dialog');
    assert.equal(await page.evaluate(`document.querySelector('.share-dialog h3 + p').textContent`), 'После запуска будет показан весь основной экран.');
    await h.clickText(page, '.share-dialog button', 'Начать трансляцию');
    await wait(() => shows('.share-banner'), 'the share banner in the host');
    await measure('watching and sharing', 0.4);

    // The peer asks for control and the host grants it: the control banner takes its line too.
    await tab.locator('.direct-call').getByTitle('Запросить удалённое управление').click();
    await wait(() => shows('.modal'), 'the request in the host');
    await h.clickText(page, '.modal button', 'Разрешить управление');
    await wait(() => shows('.control-banner'), 'the control banner in the host');
    // Under both banners the picture still keeps a quarter of the column.
    await measure('controlled', 0.25);

    // The peer, sharing and watching the host's screen, moves its pointer over the picture: the
    // host's pointer follows at most 3 of its pixels for each of the viewer's.
    await tab.locator('.direct-call').getByTitle('Прекратить управление').waitFor();
    let movedAt = 0;
    const moveTo = async (x, y) => {
      // The viewer drops a move that comes sooner than 35 ms after the last one it sent.
      await h.sleep(Math.max(0, movedAt + 50 - Date.now()));
      await tab.mouse.move(x, y);
      movedAt = Date.now();
    };
    for (const [width = 0, height = 0] of SIZES) {
      await tab.setViewportSize({ width, height });
      const { picture } = await tab.evaluate(readCallLayout);
      assert.ok(picture, `the host's screen in the viewer at ${width} px`);
      /** @type {[number, number]} */
      const from = [Math.round(picture.left + picture.width / 4), Math.round(picture.top + picture.height / 4)];
      /** @type {[number, number]} */
      const to = [from[0] + 40, from[1] + 40];
      // One move sends one input, so the host's pointer stands where the first change puts it.
      /** @param {[number, number]} point @returns {Promise<[number, number]>} */
      const hostAt = async ([x, y]) => {
        const before = js(await h.pointer());
        await moveTo(x, y);
        return wait(async () => {
          const at = await h.pointer();
          return js(at) !== before && at;
        }, `the host's pointer moved by the viewer's move to ${x}, ${y}`);
      };
      const [start, end] = [await hostAt(from), await hostAt(to)];
      const perPixel = [(end[0] - start[0]) / 40, (end[1] - start[1]) / 40];
      t.diagnostic(`the viewer at ${width} px: its picture ${Math.round(picture.width)} × ${Math.round(picture.height)}, ${perPixel.join(' × ')} host pixels per pixel`);
      // At 850 px the main column is 530 px wide beside the channel list: the picture takes it
      // whole (but the controlling border), which is the most a 1,600 px screen can have there.
      const column = await tab.evaluate(() => /** @type {Element} */ (document.querySelector('.content')).getBoundingClientRect().width);
      if (width === 850 ? Math.round(picture.width) < column - 4 : Math.max(...perPixel) > 3) {
        misplaced.push(`the viewer at ${width} px: its picture ${picture.width} wide of ${column}, ${perPixel.join(' × ')} host pixels per pixel`);
      }
    }
    assert.deepEqual(misplaced, []);
  } finally {
    await browser.close();
  }
});
