import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fileInputRef } from '../frame/fileInput';
import type { Bootstrap, Room, RoomPeer } from '../protocol';
import { registerSubsystem } from '../registry';
import { appStore, patchSlice, resetStore } from '../store';
import { BottomControls } from './BottomControls';

const rooms: Room[] = [
  { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
];
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms, communities: [] };
const bob: RoomPeer = { id: 'u2', username: 'bob', device: 'web' };
const eve: RoomPeer = { id: 'u3', username: 'eve', device: 'desktop' };

beforeEach(() => {
  resetStore();
  patchSlice('account', { bootstrap: record });
});
afterEach(cleanup);

interface Shown {
  voiceRoomId?: string;
  shownTextRoomId?: string;
}

function show({ voiceRoomId = '', shownTextRoomId = '' }: Shown) {
  patchSlice('room', { voiceRoomId });
  patchSlice('chat', { shownTextRoomId });
  render(<BottomControls />);
}

describe('recipient list and file button', () => {
  const fileButton = () => screen.getByRole('button', { name: 'Передать файл' }) as HTMLButtonElement;

  it('with no peers: only "Выбрать друга", and the file button is disabled', () => {
    show({ voiceRoomId: 'v1' });
    const select = screen.getByTitle('Выберите получателя') as HTMLSelectElement;
    expect(Array.from(select.options).map((option) => [option.value, option.text])).toEqual([['', 'Выбрать друга']]);
    expect(fileButton().disabled).toBe(true);
    expect(fileButton().title).toBe('Выберите участника');
    expect(fileButton().querySelector('svg.lucide-file-up')?.getAttribute('width')).toBe('19');
  });

  it('one option per peer in order; a change sets the recipient', () => {
    patchSlice('room', { roomPeers: [bob, eve] });
    show({ voiceRoomId: 'v1' });
    const select = screen.getByTitle('Выберите получателя') as HTMLSelectElement;
    expect(Array.from(select.options).map((option) => [option.value, option.text]))
      .toEqual([['', 'Выбрать друга'], ['u2', 'bob'], ['u3', 'eve']]);
    fireEvent.change(select, { target: { value: 'u3' } });
    expect(appStore.getState().controls.selectedPeer).toBe('u3');
    expect(select.value).toBe('u3');
  });

  it.each<[string, RoomPeer[], string, boolean, string]>([
    ['a chosen peer', [bob], '', true, 'Отправить файл: bob'],
    ['a peer who left', [eve], '', true, 'Отправить файл: Участник'],
    ['a text room shown', [bob], 't1', false, 'Отправить файл: bob'],
  ])('%s', (_name, peers, shownTextRoomId, enabled, title) => {
    patchSlice('room', { roomPeers: peers });
    patchSlice('controls', { selectedPeer: 'u2' });
    show({ voiceRoomId: 'v1', shownTextRoomId });
    expect([!fileButton().disabled, fileButton().title]).toEqual([enabled, title]);
  });

  it('a click opens the hidden file input', () => {
    const input = document.createElement('input');
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    (fileInputRef as { current: HTMLInputElement | null }).current = input;
    patchSlice('controls', { selectedPeer: 'u2' });
    show({ voiceRoomId: 'v1' });
    fireEvent.click(fileButton());
    expect(click).toHaveBeenCalledTimes(1);
    (fileInputRef as { current: HTMLInputElement | null }).current = null;
  });
});

describe('places of other owners', () => {
  it('microphone and sound first, then the share and push-to-talk buttons; the give-up button last on the right', () => {
    const button = (text: string) => () => <button type="button">{text}</button>;
    const unplugOwners = [
      // Registered as the page registers them: the share's owner comes after the voice's.
      registerSubsystem({ name: 'share', after: ['voice'], regions: { barLeft: button('share') } }),
      registerSubsystem({
        name: 'voice',
        regions: {
          barLeft: () => <><button type="button">mic</button><button type="button">sound</button></>,
          barLeftEnd: button('talk'),
        },
      }),
      registerSubsystem({ name: 'control', regions: { barRight: button('give up') } }),
    ];
    show({ voiceRoomId: 'v1' });
    for (const unplug of unplugOwners) unplug();
    const texts = (side: string) => Array.from(document.querySelectorAll(`.${side}-controls > *`)).map((element) => element.textContent);
    expect(texts('left')).toEqual(['mic', 'sound', 'share', 'talk']);
    expect(texts('right')).toEqual(['Выбрать друга', 'Передать файл', 'give up']);
  });
});
