// The bar's recipient list and file button, where the calls subsystem places them, and the bar
// with the page's owners of its places.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomControls } from '../../core/bottomBar/BottomControls';
import { fileInputRef } from '../../core/frame/fileInput';
import { leaveVoice, selectChannel } from '../../core/navigation';
import type { Bootstrap, Room, RoomPeer } from '../../core/protocol';
import { registerSubsystem } from '../../core/registry';
import { appStore, patchSlice, resetForSignOut, resetStore } from '../../core/store';
import { controlSubsystem, screenSubsystem } from '../../screen';
import { plugAudioSettings } from '../../testing/store';
import { calls } from '..';

const rooms: Room[] = [
  { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  { id: 'v2', name: 'второй', kind: 'voice', community_id: 'c1' },
  { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
];
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms, communities: [] };
const bob: RoomPeer = { id: 'u2', username: 'bob', device: 'web' };
const eve: RoomPeer = { id: 'u3', username: 'eve', device: 'desktop' };
const chosen = () => appStore.getState().files.selectedPeer;

let undo: (() => void)[];
beforeEach(() => {
  // The bar's push-to-talk button reads the audio settings' mode.
  undo = [registerSubsystem(calls), plugAudioSettings()];
  resetStore();
  patchSlice('account', { bootstrap: record });
});
afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
});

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
    expect(chosen()).toBe('u3');
    expect(select.value).toBe('u3');
  });

  it.each<[string, RoomPeer[], string, boolean, string]>([
    ['a chosen peer', [bob], '', true, 'Отправить файл: bob'],
    ['a peer who left', [eve], '', true, 'Отправить файл: Участник'],
    ['a text room shown', [bob], 't1', false, 'Отправить файл: bob'],
  ])('%s', (_name, peers, shownTextRoomId, enabled, title) => {
    patchSlice('room', { roomPeers: peers });
    patchSlice('files', { selectedPeer: 'u2' });
    show({ voiceRoomId: 'v1', shownTextRoomId });
    expect([!fileButton().disabled, fileButton().title]).toEqual([enabled, title]);
  });

  it('a click opens the hidden file input', () => {
    const input = document.createElement('input');
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    (fileInputRef as { current: HTMLInputElement | null }).current = input;
    patchSlice('files', { selectedPeer: 'u2' });
    show({ voiceRoomId: 'v1' });
    fireEvent.click(fileButton());
    expect(click).toHaveBeenCalledTimes(1);
    (fileInputRef as { current: HTMLInputElement | null }).current = null;
  });
});

describe('the chosen recipient', () => {
  it.each<[string, string, () => void]>([
    ['another voice room is joined: the peers before are gone', '', () => selectChannel(rooms[1]!)],
    ['a text channel is shown', 'u2', () => selectChannel(rooms[2]!)],
    ['the voice room is left', 'u2', () => leaveVoice('c1')],
    ['the user signs out', '', () => resetForSignOut()],
  ])('when %s: "%s"', (_case, kept, change) => {
    patchSlice('room', { voiceRoomId: 'v1', roomPeers: [bob] });
    patchSlice('files', { selectedPeer: 'u2' });
    change();
    expect(chosen()).toBe(kept);
  });
});

describe('the bar with the page\'s owners', () => {
  it('microphone and sound, share, push-to-talk; then the recipient, the file button and the give-up button', () => {
    undo.push(registerSubsystem(controlSubsystem), registerSubsystem(screenSubsystem));
    patchSlice('audio', (slice) => ({ settings: { ...slice.settings, mode: 'ptt' } }));
    patchSlice('control', { controllingLink: { peer: 'u2', session: 's' } });
    act(() => show({ voiceRoomId: 'v1' }));
    const texts = (side: string) => Array.from(document.querySelectorAll(`.${side}-controls > *`)).map((element) => element.textContent);
    expect(texts('left')).toEqual(['Микрофон выключен', 'Звук включён', 'Показать экран', 'Удерживать для разговора']);
    expect(texts('right')).toEqual(['Выбрать друга', 'Передать файл', 'Отдать управление']);
  });
});
