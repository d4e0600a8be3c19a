// @ts-check
// The page frame in real Chromium: breakpoints, the narrow navigation panel, stacking of toast,
// dialog masks and menu (a dialog's mask dims the toast with the rest of the page), and tall
// dialogs that stay usable.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openPage, show, startFramePage } from './frame-page.mjs';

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

/** What sits on top at a point: the nearest ancestor (or self) matching one of the selectors. */
function topAt(page, x, y, selectors) {
  return page.evaluate(({ x, y, selectors }) => {
    const element = document.elementFromPoint(x, y);
    for (const selector of selectors) if (element?.closest(selector)) return selector;
    return element === null ? null : element.tagName.toLowerCase();
  }, { x, y, selectors });
}

describe('breakpoints', () => {
  it('switch at 1281/1280 (the control labels beside the push-to-talk button) and 701/700 pixels', async () => {
    const { page, close } = await openPage(browser, 1281, 760);
    // The real bottom bar, in the push-to-talk mode so that its button shows.
    const ptt = { slices: { audio: { settings: { mode: 'ptt', pttKey: 'F8' } } } };
    await show(page, site.page('frame', { toast: 'Готово', ...ptt }, ['controls']));
    const measure = () => page.evaluate(() => {
      const style = (selector) => getComputedStyle(/** @type {Element} */ (document.querySelector(selector)));
      return {
        labels: [...document.querySelectorAll('.bottom-controls .control-button span')].map((span) => getComputedStyle(span).display !== 'none'),
        ptt: style('.ptt-button').display !== 'none',
        rail: /** @type {Element} */ (document.querySelector('.rail')).getBoundingClientRect().width,
        sidebar: style('.sidebar').display,
        menuButton: style('.mobile-navigation').display,
        headingIcon: style('.heading > svg').display,
        toastLeft: style('.toast').left,
        toastRight: style('.toast').right,
        contentPadding: style('.content').paddingBottom,
      };
    });
    // The microphone, sound and screen buttons' labels.
    const shown = [true, true, true];
    const hidden = [false, false, false];
    // Without a fixed left the toast's used left is computed: only the narrow layout pins it.
    const wide = { labels: shown, ptt: true, rail: 72, sidebar: 'flex', menuButton: 'none', headingIcon: 'block', toastRight: '22px', contentPadding: '0px' };
    const middle = { ...wide, labels: hidden };
    const narrow = { ...middle, rail: 56, sidebar: 'none', menuButton: 'block', headingIcon: 'none', toastLeft: '12px', toastRight: '12px', contentPadding: '73px' };
    for (const [width, expected] of /** @type {[number, Record<string, unknown>][]} */ ([[1281, wide], [1280, middle], [701, middle], [700, narrow]])) {
      await page.setViewportSize({ width, height: 760 });
      const actual = await measure();
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((key) => [key, actual[/** @type {keyof typeof actual} */ (key)]])), expected, `at ${width} px`);
    }
    await close();
  });

  // Every mode of the bar: with or without the push-to-talk and the give-up buttons, a peer to
  // send a file to (the recipient select), and the labels at their shortest and longest.
  for (const [mode, extra] of /** @type {[string, object][]} */ ([
    ['plain', {}],
    ['push-to-talk', { audio: { settings: { mode: 'ptt', pttKey: 'F8' } } }],
    ['give-up', { control: { controllingLink: { peer: 'u9', session: 'g' } } }],
    ['push-to-talk and give-up', { audio: { settings: { mode: 'ptt', pttKey: 'F8' } }, control: { controllingLink: { peer: 'u9', session: 'g' } } }],
  ])) {
    it(`keep the bottom bar in one row wherever its controls can fit, from 701 px in the plain mode, its labels wherever they fit too (${mode})`, async () => {
      const peer = { id: 'u9', username: 'Александра-Длинное-Имя', device: 'web' };
      const { page, close } = await openPage(browser, 3000, 760);
      const showState = async ([micOn, deafened, sharing]) => {
        await page.setViewportSize({ width: 3000, height: 760 });
        await show(page, site.page('frame', {
          voiceRoomId: 'v1', textRoom: { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' }, navigationOpen: false,
          slices: { room: { roomPeers: [peer] }, files: { selectedPeer: 'u9' }, voice: { micOn, deafened }, screen: { sharing }, ...extra },
        }, ['controls', 'voice']));
      };
      // The window width the bar's row needs: the rail, the sidebar, the bar's padding, its groups and their gaps.
      const need = () => page.evaluate(() => {
        const bar = /** @type {Element} */ (document.querySelector('.bottom-controls'));
        const style = getComputedStyle(bar);
        const groups = [...bar.children].map((group) => [...group.children]
          .reduce((sum, item, at) => sum + item.getBoundingClientRect().width + (at > 0 ? parseFloat(getComputedStyle(group).columnGap) : 0), 0));
        return bar.getBoundingClientRect().left + parseFloat(style.paddingLeft) + parseFloat(style.paddingRight)
          + groups.reduce((sum, width) => sum + width, 0) + parseFloat(style.columnGap) * (groups.length - 1);
      });
      // The labels at their shortest and at their longest: off, and on, deafened and sharing.
      const variants = /** @type {[boolean, boolean, boolean][]} */ ([[false, false, false], [true, true, true]]);
      const needs = [];
      for (const variant of variants) {
        await showState(variant);
        const labelled = await need();
        // At their least: the control buttons and the file button show their icons alone.
        const hide = await page.addStyleTag({ content: '.bottom-controls .control-button span, .bottom-controls .file-button span { display: none }' });
        needs.push({ labelled, bare: await need() });
        await hide.evaluate((element) => element.remove());
      }
      const labelled = Math.max(...needs.map((one) => one.labelled));
      const misplaced = [];
      for (const [at, variant] of variants.entries()) {
        await showState(variant);
        const widths = [...Array.from({ length: 80 }, (_, step) => 701 + step * 10), 1100, 1101, 1280, 1281, 1440, 1441];
        for (const width of widths) {
          await page.setViewportSize({ width, height: 760 });
          const seen = await page.evaluate(() => {
            const items = [...document.querySelectorAll('.bottom-controls .left-controls > *, .bottom-controls .right-controls > *')];
            const middles = items.map((item) => { const box = item.getBoundingClientRect(); return box.top + box.height / 2; });
            const labels = [...document.querySelectorAll('.bottom-controls .control-button span, .bottom-controls .file-button span')].map((span) => getComputedStyle(span).display !== 'none');
            return { rows: Math.max(...middles) - Math.min(...middles) < 2 ? 1 : 2, labels: labels.every(Boolean) };
          });
          const where = `${width} px with [${variant.join(', ')}]`;
          if ((width >= needs[at].bare || mode === 'plain') && seen.rows !== 1) misplaced.push(`${where}: the bar takes two rows, its controls need ${Math.ceil(needs[at].bare)} px`);
          if (width >= labelled + 40 && !seen.labels) misplaced.push(`${where}: the labels are hidden, the longest need ${Math.ceil(labelled)} px`);
        }
      }
      assert.deepEqual(misplaced, []);
      await close();
    });
  }

  it('show the navigation panel over the main column only in the narrow layout', async () => {
    const { page, close } = await openPage(browser, 700, 760);
    await show(page, site.page('frame', { navigationOpen: true }));
    const selectors = ['.rail', '.sidebar', '.navigation-backdrop', 'main.content'];
    const sidebarBox = () => page.evaluate(() => {
      const box = /** @type {Element} */ (document.querySelector('.sidebar')).getBoundingClientRect();
      return { left: box.left, width: box.width, height: box.height, position: getComputedStyle(/** @type {Element} */ (document.querySelector('.sidebar'))).position };
    });
    assert.deepEqual(await sidebarBox(), { left: 56, width: 270, height: 760, position: 'absolute' });
    assert.equal(await topAt(page, 500, 400, selectors), '.navigation-backdrop');
    assert.equal(await topAt(page, 150, 400, selectors), '.sidebar');
    assert.equal(await topAt(page, 28, 700, selectors), '.rail');

    await page.setViewportSize({ width: 701, height: 760 });
    assert.deepEqual(await sidebarBox(), { left: 72, width: 248, height: 760, position: 'static' });
    assert.equal(await topAt(page, 500, 400, selectors), 'main.content');

    await page.setViewportSize({ width: 700, height: 760 });
    await page.click('.navigation-backdrop');
    assert.equal(await page.evaluate(() => getComputedStyle(/** @type {Element} */ (document.querySelector('.sidebar'))).display), 'none');
    await page.click('.mobile-navigation');
    assert.equal(await topAt(page, 150, 400, selectors), '.sidebar');
    await close();
  });
});

describe('a short window', () => {
  const community = (id, name) => ({
    id, name, role: 'member', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false,
  });
  const rooms = [
    { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
    { id: 't2', name: 'новости', kind: 'text', community_id: 'c1' },
    { id: 't3', name: 'флуд', kind: 'text', community_id: 'c1' },
    { id: 'v1', name: 'Голосовой', kind: 'voice', community_id: 'c1' },
    { id: 'v2', name: 'Игры', kind: 'voice', community_id: 'c1' },
  ];
  /** A voice room of six joined in the fourth of five channels, the connection bar over the sidebar. */
  const roomOfSix = {
    workspace: 'c1', voiceRoomId: 'v1', networkStatus: 'online', textRoom: rooms[0],
    slices: {
      account: { bootstrap: { user: { id: 'u1', username: 'vera' }, iceServers: [], contacts: [], calls: [], rooms, communities: [community('c1', 'Студия')] } },
      room: { roomPeers: Array.from({ length: 5 }, (_, at) => ({ id: `p${at}`, username: `гость${at + 1}`, device: 'web' })) },
      chat: { shownTextRoomId: 't1' },
    },
  };
  for (const height of [600, 560]) {
    it(`shows three channel rows, the joined room among them, a member and the user panel at 1,150 × ${height}`, async () => {
      const { page, close } = await openPage(browser, 1150, height);
      await show(page, site.page('frame', roomOfSix, ['voice', 'chat', 'connection', 'controls']));
      const seen = await page.evaluate(() => {
        /** Whole in the window and in every box that clips it, and on top at its top, middle and bottom. */
        const inView = (element) => {
          const box = element.getBoundingClientRect();
          let clip = { top: 0, bottom: window.innerHeight };
          for (let parent = element.parentElement; parent; parent = parent.parentElement) {
            if (getComputedStyle(parent).overflowY === 'visible') continue;
            const outer = parent.getBoundingClientRect();
            clip = { top: Math.max(clip.top, outer.top), bottom: Math.min(clip.bottom, outer.bottom) };
          }
          const x = box.left + box.width / 2;
          return box.height > 0 && box.top >= clip.top - 0.5 && box.bottom <= clip.bottom + 0.5
            && [box.top + 2, box.top + box.height / 2, box.bottom - 2].every((y) => element.contains(document.elementFromPoint(x, y)));
        };
        const rows = [...document.querySelectorAll('.sidebar .channel')].filter(inView);
        return {
          rows: rows.length,
          joined: rows.some((row) => row.classList.contains('selected')),
          members: [...document.querySelectorAll('.sidebar .participant')].filter(inView).length,
          profile: inView(/** @type {Element} */ (document.querySelector('.sidebar .profile'))),
          presence: inView(/** @type {Element} */ (document.querySelector('.sidebar .presence-picker'))),
        };
      });
      assert.ok(seen.rows >= 3 && seen.joined && seen.members >= 1 && seen.profile && seen.presence, JSON.stringify(seen));
      await close();
    });
  }

  it('leaves the lists where the user scrolled them when their box changes size', async () => {
    const { page, close } = await openPage(browser, 1150, 700);
    const more = Array.from({ length: 12 }, (_, at) => ({ id: `t${at + 4}`, name: `канал ${at + 4}`, kind: 'text', community_id: 'c1' }));
    const { bootstrap } = roomOfSix.slices.account;
    const manyRooms = { ...roomOfSix, slices: { ...roomOfSix.slices, account: { bootstrap: { ...bootstrap, rooms: [...rooms, ...more] } }, room: { roomPeers: roomOfSix.slices.room.roomPeers.slice(0, 1) } } };
    await show(page, site.page('frame', manyRooms, ['voice', 'chat', 'connection', 'controls']));
    const scrolled = () => page.evaluate(() => /** @type {Element} */ (document.querySelector('.sidebar-lists')).scrollTop);
    const end = await page.evaluate(() => {
      const lists = /** @type {Element} */ (document.querySelector('.sidebar-lists'));
      lists.scrollTop = lists.scrollHeight;
      return lists.scrollTop;
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    // A member joining or leaving, or the window's height, changes the lists' box.
    await page.setViewportSize({ width: 1150, height: 680 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.ok(Math.abs(await scrolled() - end) <= 10, `scrolled to ${end} px, then ${await scrolled()} px`);
    await close();
  });
});

describe('stacking', () => {
  const selectors = ['.context-menu', '.toast', '.modal', '.modal-mask', '.rail', '.sidebar'];

  it('puts the menu over a dialog mask, the mask over the toast', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame', {
      toast: 'Длинное уведомление, чтобы проверить, что лежит выше', menu: [600, 60],
    }, ['dialog']));
    const boxes = await page.evaluate(() => Object.fromEntries(['.toast', '.context-menu'].map((selector) => {
      const box = /** @type {Element} */ (document.querySelector(selector)).getBoundingClientRect();
      return [selector, { left: box.left, right: box.right, top: box.top, bottom: box.bottom }];
    })));
    const toast = boxes['.toast'];
    const menu = boxes['.context-menu'];
    assert.ok(toast.left < menu.right && menu.right < toast.right, 'the menu overlaps the toast');
    const toastY = (toast.top + toast.bottom) / 2;
    assert.equal(await topAt(page, menu.right - 5, toastY, selectors), '.context-menu');
    assert.equal(await topAt(page, toast.right - 10, toastY, selectors), '.modal-mask');
    assert.equal(await topAt(page, 40, 400, selectors), '.modal-mask');
    assert.equal(await topAt(page, 575, 380, selectors), '.modal');
    await close();
  });

  it('puts a dialog mask over the narrow rail, the navigation panel and the toast', async () => {
    const { page, close } = await openPage(browser, 700, 760);
    await show(page, site.page('frame', { navigationOpen: true, toast: 'Готово' }, ['dialog']));
    assert.equal(await topAt(page, 28, 700, selectors), '.modal-mask');
    assert.equal(await topAt(page, 150, 700, selectors), '.modal-mask');
    const toastY = await page.evaluate(() => /** @type {Element} */ (document.querySelector('.toast')).getBoundingClientRect().top + 5);
    assert.equal(await topAt(page, 30, toastY, selectors), '.modal-mask');
    await close();
  });
});

describe('context menu placement', () => {
  // Measured when it mounts and kept 8 px inside the window, also in a window narrower than the menu.
  for (const [width, height, at, expected] of /** @type {[number, number, number[], Record<string, number>][]} */ ([
    [1200, 760, [10000, 10000], { left: 942, right: 1192, bottom: 752 }],
    [1200, 760, [300, 200], { left: 300, right: 550, top: 200 }],
    [240, 760, [10000, 40], { left: 8, right: 232, top: 40 }],
  ])) {
    it(`opened at ${at} in a ${width} px window`, async () => {
      const { page, close } = await openPage(browser, width, height);
      await show(page, site.page('frame', { menu: at }));
      const box = await page.evaluate(() => {
        const { left, right, top, bottom } = /** @type {Element} */ (document.querySelector('.context-menu')).getBoundingClientRect();
        return { left, right, top, bottom };
      });
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((key) => [key, box[/** @type {keyof typeof box} */ (key)]])), expected);
      await close();
    });
  }
});

describe('tall dialogs', () => {
  const lastButtonReachable = (page, scroller) => page.evaluate((scroller) => {
    const element = document.querySelector(scroller);
    element.scrollTop = element.scrollHeight;
    const button = /** @type {Element} */ (document.querySelector('[data-test=last]'));
    const box = button.getBoundingClientRect();
    return {
      scrolls: element.scrollHeight > element.clientHeight,
      hit: document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === button,
    };
  }, scroller);

  it('scroll inside the mask above 700 px, unlimited in height', async () => {
    const { page, close } = await openPage(browser, 1150, 500);
    await show(page, site.page('frame', {}, ['tall']));
    assert.equal(await page.evaluate(() => getComputedStyle(/** @type {Element} */ (document.querySelector('.modal'))).maxHeight), 'none');
    const top = await page.evaluate(() => /** @type {Element} */ (document.querySelector('.modal h3')).getBoundingClientRect().top);
    assert.ok(top >= 0, 'the heading is not cut off above the window');
    assert.deepEqual(await lastButtonReachable(page, '.modal-mask'), { scrolls: true, hit: true });
    await close();
  });

  it('scroll inside themselves at 700 px and below', async () => {
    const { page, close } = await openPage(browser, 700, 500);
    await show(page, site.page('frame', {}, ['tall']));
    assert.equal(await page.evaluate(() => /** @type {Element} */ (document.querySelector('.modal')).getBoundingClientRect().height), 450);
    assert.deepEqual(await lastButtonReachable(page, '.modal'), { scrolls: true, hit: true });
    await close();
  });
});

describe('edge cases of the sheet', () => {
  it('wraps a long toast word, cuts a long title, hides the status line and the build line', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame', { workspace: 'c3', toast: 'Ж'.repeat(300), networkStatus: 'online' }));
    const result = await page.evaluate(() => {
      const toast = /** @type {Element} */ (document.querySelector('.toast')).getBoundingClientRect();
      const title = /** @type {Element} */ (document.querySelector('.server-title'));
      const span = /** @type {HTMLSpanElement} */ (title.querySelector('span'));
      const style = (selector) => getComputedStyle(/** @type {Element} */ (document.querySelector(selector)));
      return {
        toastFits: toast.left >= 0 && toast.right <= window.innerWidth && toast.width <= window.innerWidth - 32,
        toastWraps: toast.height > 60,
        titleCut: span.scrollWidth > span.clientWidth && getComputedStyle(span).textOverflow === 'ellipsis',
        titleHeight: title.getBoundingClientRect().height,
        connection: style('.connection').display,
        buildLine: style('.heading small').display,
        safeArea: style('.sidebar-bottom').paddingBottom,
      };
    });
    assert.deepEqual(result, {
      toastFits: true, toastWraps: true, titleCut: true, titleHeight: result.titleHeight,
      connection: 'none', buildLine: 'none', safeArea: '0px',
    });
    assert.ok(result.titleHeight < 64, `one line: ${result.titleHeight}`);
    await close();
  });

  it('drops the rail icons’ transition under reduced motion only', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame'));
    const transition = () => page.evaluate(() => getComputedStyle(/** @type {Element} */ (document.querySelector('.server-icon'))).transitionDuration);
    assert.equal(await transition(), '0.15s, 0.15s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal(await transition(), '0s');
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).scrollBehavior), 'auto');
    await close();
  });
});
