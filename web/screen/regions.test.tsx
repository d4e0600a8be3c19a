import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MainArea } from '../core/frame/MainArea';
import { Overlays } from '../core/frame/Overlays';
import { Region } from '../core/frame/Region';
import type { Bootstrap } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { controlSubsystem, screenCode, screenSubsystem } from '.';
import { handleScreenEvent } from './screenEvents';
import { plugFileRecipient, standInSession, standInShare } from '../testing/store';

const record = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], communities: [],
  rooms: [{ id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' }, { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' }],
} as unknown as Bootstrap;

let share: { setScreenWatching: ReturnType<typeof vi.fn>; stopShare: ReturnType<typeof vi.fn> };
let undo: (() => void)[];

beforeEach(async () => {
  // The regions draw their components once the code is in.
  await screenCode.load();
  localStorage.clear();
  resetStore();
  vi.stubGlobal('ResizeObserver', class { observe() {} disconnect() {} });
  // The panel's video reads the link to a controlled peer, remote control's; the screen shown
  // first is the files' chosen recipient's.
  undo = [
    registerSubsystem(screenSubsystem), registerSubsystem({ name: 'control-slices', slices: controlSubsystem.slices }), plugFileRecipient(),
  ];
  const session = standInSession({ roomId: 'v1', sendData: vi.fn() });
  share = standInShare(session, { setScreenWatching: vi.fn(), stopShare: vi.fn() });
  patchSlice('account', { bootstrap: record });
  patchSlice('link', { session });
  patchSlice('room', {
    voiceRoomId: 'v1',
    roomPeers: [{ id: 'b', username: 'bob' }, { id: 'c', username: 'cid' }] as never,
  });
});

afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

const stream = (name: string) => ({ name }) as unknown as MediaStream;
const announce = (peerId: string, available = true) => act(() => handleScreenEvent({ type: 'screen.available', peerId, available }));
const arrive = (peerId: string, shown: MediaStream | null) => act(() => handleScreenEvent({ type: 'screen', peerId, stream: shown }));
const invitations = () => Array.from(document.querySelectorAll('.stream-invite span')).map((row) => row.textContent);
const panelLabel = () => document.querySelector('.screen-panel .viewer-toolbar span')?.textContent ?? null;

describe('the peers\' screens below the top bar', () => {
  it('an announced screen is offered until its stream arrives, then shown in the panel', () => {
    render(<Region name="mainTop" />);
    announce('b');
    expect(invitations()).toEqual(['bob показывает экран']);
    expect(panelLabel()).toBeNull();
    arrive('b', stream('b'));
    expect(invitations()).toEqual([]);
    expect(panelLabel()).toBe('Экран: bob');
    announce('b', false);
    arrive('b', null);
    expect([invitations(), panelLabel()]).toEqual([[], null]);
  });

  it('two screens: the selected one shows, the other has no invitation; its end falls back, its return comes back', () => {
    render(<Region name="mainTop" />);
    for (const peer of ['b', 'c']) { announce(peer); arrive(peer, stream(peer)); }
    expect(panelLabel()).toBe('Экран: bob');
    act(() => patchSlice('files', { selectedPeer: 'c' }));
    expect(panelLabel()).toBe('Экран: cid');
    expect(invitations()).toEqual([]);
    arrive('c', null);
    expect(panelLabel()).toBe('Экран: bob');
    arrive('c', stream('c'));
    expect(panelLabel()).toBe('Экран: cid');
  });

  it('hiding the shown screen switches to the other, offers it again, and watching it again asks for it', () => {
    render(<Region name="mainTop" />);
    for (const peer of ['b', 'c']) { announce(peer); arrive(peer, stream(peer)); }
    fireEvent.click(screen.getByTitle('Прекратить просмотр'));
    expect(share.setScreenWatching).toHaveBeenLastCalledWith('b', false);
    expect(panelLabel()).toBe('Экран: cid');
    expect(invitations()).toEqual(['bob показывает экран']);
    fireEvent.click(screen.getByTitle('Прекратить просмотр'));
    expect(panelLabel()).toBeNull();
    fireEvent.click(within(document.querySelector('.stream-invite')!).getByText('Смотреть трансляцию'));
    expect(share.setScreenWatching).toHaveBeenLastCalledWith('b', true);
    expect(panelLabel()).toBe('Экран: bob');
    expect(invitations()).toEqual(['cid показывает экран']);
  });

  it('the panel keeps one viewer while the shown peer changes, and its video is the remote one', () => {
    render(<Region name="mainTop" />);
    for (const peer of ['b', 'c']) { announce(peer); arrive(peer, stream(peer)); }
    fireEvent.click(screen.getByTitle('На весь экран'));
    act(() => {
      patchSlice('files', { selectedPeer: 'c' });
      patchSlice('control', { controllingLink: { peer: 'c', session: 's' } });
    });
    expect(document.querySelector('.screen-panel .fullscreen-viewer')).not.toBeNull();
    const video = document.querySelector('video')!;
    expect([video.className, video.tabIndex]).toEqual(['stream-video remote-video controlling', 0]);
    expect(fireEvent.contextMenu(video)).toBe(false);
  });

  it('on Android the panel video takes no remote input', () => {
    patchSlice('host', { platform: 'android' });
    render(<Region name="mainTop" />);
    arrive('b', stream('b'));
    const video = document.querySelector('video')!;
    expect([video.className, video.tabIndex, fireEvent.contextMenu(video)]).toEqual(['stream-video', -1, true]);
  });

  it('the main area makes room for the panel only while a screen is shown, not for every stream', () => {
    render(<MainArea />);
    const main = () => document.querySelector('main')!.className;
    arrive('b', stream('b'));
    expect(main()).toBe('content with-screen-panel');
    fireEvent.click(screen.getByTitle('Прекратить просмотр'));
    expect(appStore.getState().screen.screenStreams.size).toBe(1);
    expect(main()).toBe('content');
  });
});

describe('the own share', () => {
  beforeEach(() => {
    patchSlice('screen', { sharing: true });
    patchSlice('screen', { ownPreview: stream('own') });
  });

  it.each([
    ['in the joined voice room', {}, false],
    ['while a start runs', { screen: { shareStarting: true } }, true],
    ['without a voice room', { room: { voiceRoomId: '' } }, true],
    ['in a room no longer known', { room: { voiceRoomId: 'gone' } }, true],
    ['in a text room', { room: { voiceRoomId: 't1' } }, true],
  ])('the banner\'s stop %s: disabled %s', (_name, change, disabled) => {
    for (const [key, part] of Object.entries(change)) patchSlice(key as 'room', part as never);
    render(<Region name="mainTop" />);
    const banner = document.querySelector('.share-banner')!;
    expect(banner.textContent).toContain('Вы показываете экран участникам канала.');
    const stop = within(banner as HTMLElement).getByTitle('Остановить показ') as HTMLButtonElement;
    expect(stop.disabled).toBe(disabled);
  });

  it('the preview folds and unfolds, and its stop ends the share even without a room', () => {
    patchSlice('room', { voiceRoomId: '' });
    render(<Overlays />);
    const preview = document.querySelector('.self-preview') as HTMLElement;
    expect(within(preview).getByText('● Вы показываете экран')).toBeTruthy();
    expect(panelOf(preview)).toBe('Ваш экран · предпросмотр');
    fireEvent.click(within(preview).getByText('Скрыть'));
    expect(panelOf(preview)).toBeNull();
    fireEvent.click(within(preview).getByText('Показать предпросмотр'));
    expect(panelOf(preview)).toBe('Ваш экран · предпросмотр');
    fireEvent.click(within(preview).getByText('Остановить'));
    expect(share.stopShare).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.self-preview')).toBeNull();
  });
});

describe('the own preview\'s place', () => {
  beforeEach(() => patchSlice('screen', { sharing: true, ownPreview: stream('own') }));

  it('the banner holds the preview\'s picture while it shows, and its line once folded', () => {
    render(<><Region name="mainTop" /><Overlays /></>);
    const banner = () => document.querySelector('.share-banner')!.className;
    expect(banner()).toBe('share-banner with-preview');
    fireEvent.click(screen.getByText('Скрыть'));
    expect(banner()).toBe('share-banner');
    expect(document.querySelector('.self-preview .preview-toggle')?.textContent).toBe('Показать предпросмотр');
  });

  it('while a peer controls this computer the preview stands below the control banner', () => {
    render(<Overlays />);
    const preview = () => document.querySelector('.self-preview')!.className;
    expect(preview()).toBe('self-preview');
    act(() => patchSlice('control', { grantedControl: { peer: 'b', session: 's1' } as never }));
    expect(preview()).toBe('self-preview below-control-banner');
  });
});

function panelOf(element: HTMLElement): string | null {
  return element.querySelector('.viewer-toolbar span')?.textContent ?? null;
}

describe('the share dialog', () => {
  const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
  const options = (label: string) => Array.from(select(label).options).map((option) => [option.value, option.text]);

  it('offers exactly the share settings and starts from the stored choice', () => {
    localStorage.setItem('quorvane.share', '{"height":"source","fps":60}');
    resetStore();
    patchSlice('screen', { shareDialogOpen: true });
    render(<Overlays />);
    expect(document.querySelector('.modal.share-dialog h3')!.textContent).toBe('Демонстрация экрана');
    expect(options('Качество трансляции')).toEqual([
      ['480', '480p · экономия трафика'], ['720', '720p · сбалансированное'], ['1080', '1080p · высокая детализация'],
      ['source', 'Исходное разрешение · без уменьшения'],
    ]);
    expect(options('FPS трансляции')).toEqual([['10', '10 FPS'], ['15', '15 FPS'], ['30', '30 FPS'], ['60', '60 FPS']]);
    expect([select('Качество трансляции').value, select('FPS трансляции').value]).toEqual(['source', '60']);
    expect(screen.getByText('После выбора параметров выберите экран или окно.')).toBeTruthy();
  });

  it.each([
    ['Отмена', () => fireEvent.click(screen.getByText('Отмена'))],
    ['Escape', () => fireEvent.keyDown(document.querySelector('.modal')!, { key: 'Escape' })],
  ])('a change keeps the number or "source" in the choice; %s closes and keeps it; the mask does not close', (_name, cancel) => {
    patchSlice('screen', { shareDialogOpen: true });
    render(<Overlays />);
    fireEvent.change(select('Качество трансляции'), { target: { value: '1080' } });
    fireEvent.change(select('FPS трансляции'), { target: { value: '30' } });
    expect(appStore.getState().screen.shareChoice).toEqual({ height: 1080, fps: 30 });
    fireEvent.change(select('Качество трансляции'), { target: { value: 'source' } });
    expect(appStore.getState().screen.shareChoice).toEqual({ height: 'source', fps: 30 });
    fireEvent.click(document.querySelector('.modal-mask')!);
    expect(document.querySelector('.share-dialog')).not.toBeNull();
    cancel();
    expect(document.querySelector('.share-dialog')).toBeNull();
    expect(appStore.getState().screen.shareChoice).toEqual({ height: 'source', fps: 30 });
    expect(localStorage.getItem('quorvane.share')).toBeNull();
  });

  it('while a start runs Escape does nothing, as "Отмена" is disabled', () => {
    patchSlice('screen', { shareDialogOpen: true, shareStarting: true });
    render(<Overlays />);
    fireEvent.keyDown(document.querySelector('.modal')!, { key: 'Escape' });
    expect(appStore.getState().screen.shareDialogOpen).toBe(true);
  });

  it.each([
    ['a start runs', { screen: { shareStarting: true } }, 'Запускаем…', true, true],
    ['no voice room is joined', { room: { voiceRoomId: '' } }, 'Начать трансляцию', true, false],
    ['a room is joined', {}, 'Начать трансляцию', false, false],
  ])('while %s', (_name, change, startText, startDisabled, restDisabled) => {
    patchSlice('screen', { shareDialogOpen: true });
    for (const [key, part] of Object.entries(change)) patchSlice(key as 'room', part as never);
    render(<Overlays />);
    const start = screen.getByText(startText) as HTMLButtonElement;
    expect(start.disabled).toBe(startDisabled);
    expect([select('Качество трансляции').disabled, select('FPS трансляции').disabled, (screen.getByText('Отмена') as HTMLButtonElement).disabled])
      .toEqual([restDisabled, restDisabled, restDisabled]);
  });

  it.each([
    ['a plain browser: its picker follows', 'web', false, 'После выбора параметров выберите экран или окно.'],
    ['the desktop host: its engine shows the whole main screen', 'linux', true, 'После запуска будет показан весь основной экран.'],
    ['the desktop host before it names its system', 'unknown', true, 'После запуска будет показан весь основной экран.'],
    ['Android: the system asks', 'android', true, 'Android запросит разрешение показать экран или выбранное приложение.'],
  ])('in %s', (_where, platform, shell, note) => {
    patchSlice('host', { platform, shell });
    patchSlice('screen', { shareDialogOpen: true });
    render(<Overlays />);
    expect(document.querySelector('.share-dialog h3 + p')!.textContent).toBe(note);
  });
});
