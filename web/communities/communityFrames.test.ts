import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVITY_TEXT_LIMIT } from '../core/activity';
import type { Bootstrap, ChatMessage, Contact } from '../core/protocol';
import { registerSubsystem, runFrameHandlers } from '../core/registry';
import type { OwnedFrame } from '../core/session';
import { appStore, patchSlice, resetStore } from '../core/store';
import { eventually } from '../testing/eventually';
import { routeFetch, type FetchRouter } from '../testing/fetchRouter';
import { fakeSession } from '../testing/session';
import { plugMockEntries } from '../testing/store';
import { communities } from './index';

const fresh: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], ownPresence: 'away',
  contacts: [{ id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2' }], rooms: [], communities: [], calls: [],
};

const message: ChatMessage = {
  id: 'm', room_id: 'r1', user_id: 'u2', username: 'bob', body: 'привет', created_at: '2026-01-01T00:00:00Z',
};

function signedIn(textRoomId = '') {
  patchSlice('link', { session: fakeSession({ base: 'http://s', token: 't', me: fresh.user, textRoomId }) });
}

const state = () => appStore.getState();
const frame = (value: OwnedFrame) => runFrameHandlers(value, state().link.session!);

let router: FetchRouter;
let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  localStorage.clear();
  router = routeFetch({ '/api/bootstrap': { body: fresh } });
  undo = [plugMockEntries().unplug, registerSubsystem(communities)];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

describe('the frames of people', () => {
  it('contact.presence changes only that contact', () => {
    signedIn();
    const contacts: Contact[] = [
      { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2', presence: 'online', extra: 1 },
      { id: 'u3', username: 'eve', status: 'accepted', requested_by: 'me', presence: 'online' },
    ];
    patchSlice('account', { contacts });
    frame({ type: 'contact.presence', userId: 'u2', presence: 'away', last_seen: 't' });
    expect(state().account.contacts).toEqual([
      { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2', presence: 'away', last_seen: 't', extra: 1 },
      { id: 'u3', username: 'eve', status: 'accepted', requested_by: 'me', presence: 'online' },
    ]);
  });

  it('contacts.changed reloads the workspace', async () => {
    signedIn();
    frame({ type: 'contacts.changed' });
    await eventually(() => expect(state().account.bootstrap).toEqual(fresh));
    expect(router.requests.filter((request) => request.path === '/api/bootstrap')).toHaveLength(1);
    expect(state().account.presence).toBe('away');
    expect(state().account.contacts).toEqual(fresh.contacts);
  });
});

describe('community.notification', () => {
  it.each([
    ['outside do-not-disturb: entry and toast', 'online', 'r9', {}, 1, 'bob в #general: привет'],
    ['in do-not-disturb: entry only', 'dnd', 'r9', {}, 1, ''],
    ['for the displayed room: nothing', 'online', 'r1', {}, 0, ''],
    ['for the subscribed room under the home view: entry and toast', 'online', 'r1', { homeView: true }, 1, 'bob в #general: привет'],
    ['for the subscribed room under a direct conversation', 'online', 'r1',
      { homeView: true, directContact: fresh.user }, 1, 'bob в #general: привет'],
    ['for the subscribed room under the settings page', 'online', 'r1', { settingsOpen: true }, 1, 'bob в #general: привет'],
  ])('%s', (_name, presence, displayed, ui, entryCount, toast) => {
    patchSlice('account', { presence });
    patchSlice('ui', ui);
    signedIn(displayed);
    frame({ type: 'community.notification', communityId: 'k', roomId: 'r1', roomName: 'general', message });
    expect(state().activity.entries).toHaveLength(entryCount);
    if (entryCount) expect(state().activity.entries[0]!.text).toBe('bob в #general: привет');
    expect(state().notice.toast).toBe(toast);
  });

  it('a sender\'s name far beyond the server\'s limits leaves a short entry', () => {
    // As a broken or hostile server may send.
    const long = 'я'.repeat(199_999) + '😀';
    signedIn('r9');
    frame({ type: 'community.notification', communityId: 'k', roomId: 'r1', roomName: 'general', message: { ...message, username: long } });
    expect(state().activity.entries[0]?.text).toBe(long.slice(0, ACTIVITY_TEXT_LIMIT));
    expect(JSON.stringify(state().activity.entries).length).toBeLessThan(4 * ACTIVITY_TEXT_LIMIT);
  });
});
