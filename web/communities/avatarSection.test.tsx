import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Bootstrap } from '../core/protocol';
import { patchSlice, resetStore } from '../core/store';
import { reloadWorkspace } from '../core/workspace';
import type { AvatarSettingsProps } from './AvatarSettings';
import { OwnAvatarSettings } from './avatarSection';

const seen = vi.hoisted(() => ({ props: [] as unknown[] }));
vi.mock('./AvatarSettings', () => ({
  AvatarSettings: (props: unknown) => {
    seen.props.push(props);
    return null;
  },
}));

const record: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [], communities: [],
};

beforeEach(() => {
  resetStore();
  seen.props = [];
});
afterEach(cleanup);

it('the avatar section gets the signed-in user, the token and the reload', () => {
  patchSlice('account', { bootstrap: record, sessionToken: 'tok' });
  render(<OwnAvatarSettings />);
  const avatar = seen.props.at(-1) as AvatarSettingsProps;
  expect(avatar.user).toBe(record.user);
  expect(avatar.token).toBe('tok');
  expect(avatar.refresh).toBe(reloadWorkspace);
});

it('without a record there is no avatar section', () => {
  render(<OwnAvatarSettings />);
  expect(seen.props).toEqual([]);
});
