// @ts-check
// Names that are not plain letters in real Chromium: the rail's initials and the avatars' initial
// cut by grapheme, and a name of 60 letters without a blank cut with an ellipsis and shown whole
// as its title wherever a typed name shows, at the wide and narrow layouts.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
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

const ASTRONAUT = '👩\u200D🚀 Космос';
const FLAG = '🇷🇺 Россия';
const LONG_CHANNEL = 'Ш'.repeat(60);
const LONG_TEXT_ROOM = 'Щ'.repeat(60);
const LONG_MEMBER = 'Ж'.repeat(60);
const LONG_COMMUNITY = 'Д'.repeat(60);
const LONG_PERSON = 'Л'.repeat(60);

const community = (id, name) => ({
  id, name, role: 'member', manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false,
});

/** Vera ("👩‍🚀 Космос") in the long voice channel of her first server, with three peers. */
const inLongRoom = (navigationOpen) => ({
  workspace: 'c1',
  voiceRoomId: 'v1',
  networkStatus: 'online',
  navigationOpen,
  slices: {
    account: {
      bootstrap: {
        user: { id: 'u1', username: ASTRONAUT },
        iceServers: [], contacts: [], calls: [],
        rooms: [
          { id: 't1', name: LONG_TEXT_ROOM, kind: 'text', community_id: 'c1' },
          { id: 'v1', name: LONG_CHANNEL, kind: 'voice', community_id: 'c1' },
          { id: 'v2', name: 'Голосовой', kind: 'voice', community_id: 'c1' },
        ],
        communities: [community('c1', ASTRONAUT), community('c2', '🇷🇺Россия'), community('c3', 'ßtraße'), community('c4', 'Q🇷🇺')],
      },
    },
    room: {
      roomPeers: [
        { id: 'u2', username: LONG_MEMBER, device: 'linux' },
        { id: 'u3', username: FLAG, device: 'web' },
        { id: 'u4', username: 'ßtraße', device: 'android' },
      ],
    },
    chat: { shownTextRoomId: 't1' },
  },
});

describe('names drawn whole', () => {
  it('the rail and the avatars show whole graphemes, upper-cased without growing', async () => {
    const { page, errors, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame', inLongRoom(false), ['voice']));
    const shown = await page.evaluate(() => ({
      rail: [...document.querySelectorAll('.rail .server-icon[aria-label^="Сервер "]')].map((button) => button.textContent),
      self: document.querySelector('.participant.self .avatar')?.textContent,
      peers: [...document.querySelectorAll('button.participant .avatar')].map((avatar) => avatar.textContent),
    }));
    assert.deepEqual(shown, {
      rail: ['👩\u200D🚀 ', '🇷🇺Р', 'ßT', 'Q🇷🇺'],
      self: '👩\u200D🚀',
      peers: ['Ж', '🇷🇺', 'ß'],
    });
    assert.deepEqual(errors, []);
    await close();
  });

  for (const width of [1150, 700]) {
    it(`a 60-letter channel, member and heading are cut with an ellipsis at ${width} px`, async () => {
      const { page, errors, close } = await openPage(browser, width, 760);
      await show(page, site.page('frame', inLongRoom(true), ['voice']));
      const layout = await page.evaluate(() => {
        const box = (element) => element.getBoundingClientRect();
        const sidebar = /** @type {HTMLElement} */ (document.querySelector('.sidebar'));
        const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
        const cut = (span) => span && ({
          ellipsis: span.scrollWidth > span.clientWidth && getComputedStyle(span).textOverflow === 'ellipsis',
          title: span.title,
        });
        /** Where the element's children end as drawn: an element's box (which may clip), a text's extent. */
        const drawnRight = (element) => Math.max(...[...element.childNodes].map((node) => {
          if (node instanceof Element) return box(node).right;
          const range = document.createRange();
          range.selectNodeContents(node);
          return range.getBoundingClientRect().right;
        }));
        /** Whether the element is what the window shows at its centre. */
        const seen = (element) => {
          const { left, top, width, height } = box(element);
          return element.contains(document.elementFromPoint(left + width / 2, top + height / 2));
        };
        const joined = /** @type {HTMLElement} */ (document.querySelector('.channel.selected'));
        const dot = /** @type {HTMLElement} */ (joined.querySelector('.tiny-dot'));
        const member = /** @type {HTMLElement} */ (document.querySelector('button.participant'));
        // Each row as the user scrolls it into view: the members come first, the channel list scrolls.
        joined.scrollIntoView({ block: 'nearest' });
        member.scrollIntoView({ block: 'nearest' });
        const badge = /** @type {HTMLElement} */ (member.querySelector('.device-badge'));
        const heading = /** @type {HTMLElement} */ (document.querySelector('.heading'));
        const headingName = heading.querySelector(':scope > span:not(.bar-sep)');
        const actions = /** @type {HTMLElement} */ (document.querySelector('.topbar .actions'));
        return {
          sidebarScrollsSideways: sidebar.scrollWidth > sidebar.clientWidth,
          channelRowInSidebar: within(box(joined), box(sidebar)),
          dotInRow: within(box(dot), box(joined)),
          dotSeen: seen(dot),
          channelName: cut(/** @type {HTMLElement} */ (joined.querySelector('span'))),
          memberRowInSidebar: within(box(member), box(sidebar)),
          badgeInRow: within(box(badge), box(member)),
          badgeSeen: seen(badge),
          memberName: cut(/** @type {HTMLElement} */ (member.querySelector(':scope > span'))),
          headingName: cut(headingName),
          headingBeforeActions: box(heading).right <= box(actions).left,
          headingTextInWindow: drawnRight(heading) <= box(actions).left,
          actionsInWindow: box(actions).right <= window.innerWidth,
          pageScrollsSideways: document.documentElement.scrollWidth > window.innerWidth,
        };
      });
      assert.deepEqual(layout, {
        sidebarScrollsSideways: false,
        channelRowInSidebar: true,
        dotInRow: true,
        dotSeen: true,
        channelName: { ellipsis: true, title: 'Ш'.repeat(60) },
        memberRowInSidebar: true,
        badgeInRow: true,
        badgeSeen: true,
        memberName: { ellipsis: true, title: 'Ж'.repeat(60) },
        headingName: { ellipsis: true, title: 'Щ'.repeat(60) },
        headingBeforeActions: true,
        headingTextInWindow: true,
        actionsInWindow: true,
        pageScrollsSideways: false,
      });
      assert.deepEqual(errors, []);
      await close();
    });
  }
});

/** The community «ДДД…» with the voice room «ШШШ…» joined and the text channel «ЩЩЩ…» shown. */
const inLongCommunity = (navigationOpen) => {
  const scene = inLongRoom(navigationOpen);
  const bootstrap = scene.slices.account.bootstrap;
  bootstrap.communities = [community('c1', LONG_COMMUNITY), ...bootstrap.communities.slice(1)];
  bootstrap.user = { id: 'u1', username: LONG_PERSON };
  return scene;
};

/** The home view: a friend and a group call, each named with 60 letters. */
const longHome = (navigationOpen) => {
  const contacts = [{ id: 'u2', username: LONG_PERSON, status: 'accepted', requested_by: 'u1', presence: 'online' }];
  return {
    homeView: true,
    workspace: '',
    networkStatus: 'online',
    navigationOpen,
    slices: {
      people: { searchText: 'ЖЖЖ', searchResults: [{ id: 'u4', username: LONG_MEMBER }] },
      account: {
        contacts,
        bootstrap: {
          user: { id: 'u1', username: 'vera' },
          iceServers: [], rooms: [], communities: [], contacts,
          calls: [{ id: 'k1', kind: 'group', owner_id: 'u1', participants: [{ id: 'u1', username: 'vera' }, { id: 'u3', username: LONG_MEMBER }] }],
        },
      },
    },
  };
};

describe('one way to show a name', () => {
  /** Each place a typed name shows in one line, by the element that holds it, with the name it shows. */
  const places = {
    community: [
      ['the sidebar title', '.server-title', LONG_COMMUNITY],
      ['the server menu trigger', '.server-menu-trigger', LONG_COMMUNITY],
      ['the joined channel', '.channel.selected', LONG_CHANNEL],
      ['a member', 'button.participant', LONG_MEMBER],
      ['the own member row', '.participant.self', LONG_PERSON],
      ['the profile', '.profile-text', LONG_PERSON],
      ['the top bar', '.heading', LONG_TEXT_ROOM],
      ['the connection bar', '.active-connection', LONG_CHANNEL],
    ],
    home: [
      ['a contact', '.sidebar .contact-row:has(.dm-contact)', LONG_PERSON],
      ['a search result', '.sidebar .contact-row:not(:has(.dm-contact))', LONG_MEMBER],
      ['a group call', '.workspace-call-list > button', LONG_MEMBER],
      ['a friend', '.friend-card', LONG_PERSON],
    ],
    direct: [
      ['the conversation heading', '.direct-heading', LONG_PERSON],
    ],
  };
  for (const width of [1150, 700]) {
    it(`cuts a 60-letter name with an ellipsis inside its place and titles it whole at ${width} px`, async () => {
      const misplaced = [];
      for (const [scene, state, extra] of /** @type {const} */ ([
        ['community', inLongCommunity(true), ['voice', 'chat', 'connection']],
        ['home', longHome(true), ['voice', 'friends']],
        ['direct', { ...longHome(false), directContact: longHome(false).slices.account.contacts[0] }, ['direct']],
      ])) {
        const { page, errors, close } = await openPage(browser, width, 760);
        await show(page, site.page('frame', state, [...extra]));
        const seen = await page.evaluate((rows) => rows.map(([where, selector, name]) => {
          const place = document.querySelector(selector);
          if (!place) return `${where}: not shown`;
          // The innermost element that holds the whole name.
          let holder = place;
          for (let inner = [...holder.children].find((child) => child.textContent?.includes(name)); inner;
            inner = [...holder.children].find((child) => child.textContent?.includes(name))) holder = inner;
          const box = holder.getBoundingClientRect();
          const outer = (holder === place ? place.parentElement : place)?.getBoundingClientRect();
          const problems = [];
          // Cut with an ellipsis where its place is narrower than it (every place but the conversation's heading at 1,150 px).
          if (getComputedStyle(holder).textOverflow !== 'ellipsis' || getComputedStyle(holder).overflowX !== 'hidden') problems.push('no ellipsis');
          if (holder.getAttribute('title') !== name) problems.push(`title ${JSON.stringify(holder.getAttribute('title'))}`);
          if (!outer || box.right > outer.right + 0.5 || box.left < outer.left - 0.5) problems.push(`runs past its place (${Math.round(box.right - (outer?.right ?? 0))} px)`);
          if (box.right > window.innerWidth + 0.5) problems.push('runs past the window');
          return problems.length === 0 ? null : `${where}: ${problems.join(', ')}`;
        }).filter(Boolean), places[scene]);
        misplaced.push(...seen);
        // A headline names it whole instead, wrapped inside its column.
        const headlines = { community: ['.chat-top h2', '.chat', `Канал «${LONG_TEXT_ROOM}»`], direct: ['.direct-intro h2', '.direct-history', LONG_PERSON] };
        if (scene in headlines) {
          const [selector, column, text] = headlines[/** @type {keyof typeof headlines} */ (scene)];
          const intro = await page.evaluate(([selector, column]) => {
            const heading = /** @type {HTMLElement} */ (document.querySelector(selector));
            const outer = /** @type {HTMLElement} */ (document.querySelector(column)).getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(heading);
            const drawn = range.getBoundingClientRect();
            return { text: heading.textContent, inside: drawn.left >= outer.left - 0.5 && drawn.right <= outer.right + 0.5 };
          }, [selector, column]);
          if (intro.text !== text || !intro.inside) misplaced.push(`${selector}: ${JSON.stringify(intro)}`);
        }
        if (await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth)) misplaced.push(`${scene}: the page scrolls sideways`);
        assert.deepEqual(errors, []);
        await close();
      }
      assert.deepEqual(misplaced, []);
    });
  }
});

describe('a name in a dialog', () => {
  let dialogs;
  before(async () => { dialogs = await startFramePage(join(repoRoot, 'web', 'testing', 'pages', 'dialogs.tsx')); });
  after(async () => { await dialogs?.close(); });

  for (const width of [1150, 700]) {
    it(`wraps a 60-letter caller's name whole inside the incoming call's dialog at ${width} px`, async () => {
      const { page, errors, close } = await openPage(browser, width, 760);
      await page.goto(`${dialogs.url}/index.html`);
      await page.waitForSelector('.app .chat-message');
      await page.evaluate(() => window.dialogs.ready);
      const offer = { callId: 'c9', sessionId: 's9', from: { id: 'u3', username: LONG_PERSON } };
      await page.evaluate((offer) => window.dialogs.patch('calls', { incomingCall: offer }), offer);
      await page.waitForSelector('.incoming-call h3');
      const seen = await page.evaluate(() => {
        const heading = /** @type {HTMLElement} */ (document.querySelector('.incoming-call h3'));
        const dialog = /** @type {HTMLElement} */ (document.querySelector('.incoming-call')).getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(heading);
        const drawn = range.getBoundingClientRect();
        return { text: heading.textContent, inside: drawn.left >= dialog.left && drawn.right <= dialog.right };
      });
      assert.deepEqual(seen, { text: `${LONG_PERSON} звонит вам`, inside: true });
      assert.deepEqual(errors, []);
      await close();
    });
  }
});
