import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from '../audioSettings';
import { fileInputRef } from '../frame/fileInput';
import type { Bootstrap, Room, RoomPeer } from '../protocol';
import { registerSubsystem } from '../registry';
import { appStore, patchSlice, resetStore } from '../store';
import { type MockEntries, plugMockEntries, standInSession } from '../../testing/store';
import { BottomControls } from './BottomControls';

const rooms: Room[] = [
  { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
];
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms, communities: [] };
const bob: RoomPeer = { id: 'u2', username: 'bob', device: 'web' };
const eve: RoomPeer = { id: 'u3', username: 'eve', device: 'desktop' };

let entries: MockEntries;
let unplug: () => void;
beforeAll(() => {
  // jsdom has no pointer capture; the button's own capture is what the browser test covers.
  HTMLElement.prototype.setPointerCapture = vi.fn();
});
beforeEach(() => {
  resetStore();
  patchSlice('account', { bootstrap: record });
  ({ entries, unplug } = plugMockEntries());
});
afterEach(() => {
  cleanup();
  unplug();
});

interface Shown {
  voiceRoomId?: string;
  shownTextRoomId?: string;
  micOn?: boolean;
  micBusy?: boolean;
  deafened?: boolean;
}

function show({ voiceRoomId = '', shownTextRoomId = '', micOn = false, micBusy = false, deafened = false }: Shown) {
  patchSlice('voice', { voiceRoomId, micOn, micBusy, deafened });
  patchSlice('chat', { shownTextRoomId });
  render(<BottomControls />);
  const left = Array.from(document.querySelectorAll<HTMLButtonElement>('.left-controls > button'));
  return left.map((button) => ({
    enabled: !button.disabled,
    title: button.title,
    label: button.querySelector('span')?.textContent,
    icon: button.querySelector('svg')?.getAttribute('class')!.split(' ').find((name) => name !== 'lucide' && name.startsWith('lucide-')),
    className: button.className,
  }));
}

describe('microphone button', () => {
  it.each<[string, Shown, boolean, string, string, string]>([
    ['no voice room', {}, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ['joined voice room', { voiceRoomId: 'v1' }, true, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ['microphone on', { voiceRoomId: 'v1', micOn: true }, true, 'Выключить микрофон', 'Микрофон включён', 'lucide-mic'],
    ['a toggle runs', { voiceRoomId: 'v1', micBusy: true }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ['deafened', { voiceRoomId: 'v1', deafened: true }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ['joined room is a text room', { voiceRoomId: 't1' }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ['a text room shown while joined', { voiceRoomId: 'v1', shownTextRoomId: 't1' }, true, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
  ])('%s', (_name, state, enabled, title, label, icon) => {
    const [mic] = show(state);
    expect(mic).toMatchObject({ enabled, title, label, icon });
    expect(mic!.className).toBe(state.micOn ? 'control-button active' : 'control-button');
  });

  it('a click runs the microphone toggle', () => {
    show({ voiceRoomId: 'v1' });
    fireEvent.click(screen.getByTitle('Включить микрофон'));
    expect(entries.calls.toggleMicrophone).toHaveBeenCalledTimes(1);
  });
});

describe('sound button', () => {
  it.each<[string, Shown, string, string, string, string]>([
    ['no voice room', {}, 'Выключить звук', 'Звук включён', 'lucide-volume-2', 'control-button'],
    ['deafened', { deafened: true }, 'Включить звук', 'Звук выключен', 'lucide-volume-x', 'control-button muted-control'],
    ['deafened in a room', { voiceRoomId: 'v1', deafened: true }, 'Включить звук', 'Звук выключен', 'lucide-volume-x', 'control-button muted-control'],
  ])('%s: always enabled', (_name, state, title, label, icon, className) => {
    const [, sound] = show(state);
    expect(sound).toEqual({ enabled: true, title, label, icon, className });
    fireEvent.click(screen.getByTitle(title));
    expect(entries.calls.toggleDeafen).toHaveBeenCalledTimes(1);
  });
});

describe('push-to-talk button', () => {
  const pushToTalk = vi.fn();
  beforeEach(() => {
    pushToTalk.mockClear();
    patchSlice('settings', { audio: { ...defaultAudioSettings(), mode: 'ptt' } });
    patchSlice('link', { session: standInSession({ pushToTalk }) });
  });

  it.each(['open', 'vad'])('is absent in the mode %s', (mode) => {
    patchSlice('settings', { audio: { ...defaultAudioSettings(), mode } });
    show({ voiceRoomId: 'v1', micOn: true });
    expect(document.querySelector('.ptt-button')).toBeNull();
  });

  it('is enabled only while the microphone is on; its text is not in a span', () => {
    show({ voiceRoomId: 'v1' });
    const button = document.querySelector<HTMLButtonElement>('.ptt-button')!;
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Удерживать для разговора');
    expect(button.querySelector('span')).toBeNull();
  });

  it.each([
    ['pointer up', (button: HTMLElement) => fireEvent.pointerUp(button, { pointerId: 1 })],
    ['pointer cancel', (button: HTMLElement) => fireEvent.pointerCancel(button, { pointerId: 1 })],
    ['lost capture', (button: HTMLElement) => fireEvent.lostPointerCapture(button, { pointerId: 1 })],
  ])('a press captures the pointer and talks; %s releases', (_name, end) => {
    show({ voiceRoomId: 'v1', micOn: true });
    const button = document.querySelector<HTMLButtonElement>('.ptt-button')!;
    act(() => { fireEvent.pointerDown(button, { pointerId: 1 }); });
    expect(button.setPointerCapture).toHaveBeenCalledWith(1);
    expect(appStore.getState().controls.pttPressed).toBe(true);
    expect(button.className).toBe('control-button ptt-button active');
    expect(button.textContent).toBe('Говорите…');
    act(() => { fireEvent.pointerLeave(button, { pointerId: 1 }); fireEvent.pointerOut(button, { pointerId: 1 }); });
    expect(appStore.getState().controls.pttPressed).toBe(true);
    act(() => { end(button); });
    expect(appStore.getState().controls.pttPressed).toBe(false);
    expect(button.textContent).toBe('Удерживать для разговора');
    expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
  });
});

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
    patchSlice('voice', { roomPeers: [bob, eve] });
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
    patchSlice('voice', { roomPeers: peers });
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
  it('the share button comes after the sound button, the give-up button last on the right', () => {
    const unplugOwners = registerSubsystem({
      name: 'bar-owners',
      regions: { shareButton: () => <button type="button">share</button>, giveUpButton: () => <button type="button">give up</button> },
    });
    show({ voiceRoomId: 'v1' });
    unplugOwners();
    const texts = (side: string) => Array.from(document.querySelectorAll(`.${side}-controls > *`)).map((element) => element.textContent);
    expect(texts('left')).toEqual(['Микрофон выключен', 'Звук включён', 'share']);
    expect(texts('right')).toEqual(['Выбрать друга', 'Передать файл', 'give up']);
  });
});
