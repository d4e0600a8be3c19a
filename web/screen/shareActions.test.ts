import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleSessionEvent } from '../core/dispatch';
import { registerSubsystem, sessionAttachers } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { fakeSession } from '../testing/session';
import { plugFileRecipient, plugMockEntries, standInSession, standInShare } from '../testing/store';
import { controlSubsystem, screenSubsystem } from '.';
import { handleScreenEvent } from './screenEvents';
import { handleShareToggle, hideScreen, startScreenShare, watchScreen } from './shareActions';

// Only the parts of a session and of its share the page's share calls; startShare's answer is
// the test's to give.
function sharingSession(roomId = 'v1') {
  const track = { id: 'screen-track' } as MediaStreamTrack;
  let answer!: { resolve: () => void; reject: (failure: unknown) => void };
  const session = standInSession({ roomId, sendData: vi.fn() });
  const share = standInShare(session, {
    track: null as MediaStreamTrack | null,
    startShare: vi.fn(() => new Promise<void>((resolve, reject) => { answer = { resolve, reject }; })),
    stopShare: vi.fn(), setScreenWatching: vi.fn(),
  });
  const succeed = async () => {
    share.track = track;
    answer.resolve();
    await Promise.resolve();
  };
  return { session, share, track, succeed, answer: () => answer };
}

const screen = () => appStore.getState().screen;
const toast = () => appStore.getState().notice.toast;
let undo: (() => void)[];
let revokeControl: ReturnType<typeof vi.fn>;

beforeEach(() => {
  localStorage.clear();
  resetStore();
  vi.stubGlobal('MediaStream', class { constructor(readonly tracks: MediaStreamTrack[]) {} });
  const mocks = plugMockEntries();
  revokeControl = mocks.entries.control.revokeControl as ReturnType<typeof vi.fn>;
  // Hiding a screen reads the link to a controlled peer, remote control's; watching one chooses
  // its peer as the files' recipient.
  undo = [
    mocks.unplug, registerSubsystem(screenSubsystem), registerSubsystem({ name: 'control-slices', slices: controlSubsystem.slices }),
    plugFileRecipient(),
  ];
});

afterEach(() => {
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

function withSession(fake = sharingSession()) {
  patchSlice('link', { session: fake.session });
  patchSlice('room', { voiceRoomId: fake.session.roomId });
  return fake;
}

describe('starting a share from the dialog', () => {
  it('stores the choice, shows the preview of the session\'s track and closes the dialog', async () => {
    const fake = withSession();
    patchSlice('screen', { shareDialogOpen: true, previewHidden: true, shareChoice: { height: 1080, fps: 30 } });
    const start = startScreenShare();
    expect(screen().shareStarting).toBe(true);
    await fake.succeed();
    await start;
    expect(fake.share.startShare).toHaveBeenCalledWith({ height: 1080, fps: 30 });
    expect(localStorage.getItem('quorvane.share')).toBe('{"height":1080,"fps":30}');
    expect(appStore.getState().screen.sharing).toBe(true);
    expect((screen().ownPreview as unknown as { tracks: MediaStreamTrack[] }).tracks).toEqual([fake.track]);
    expect(screen()).toMatchObject({ previewHidden: false, shareDialogOpen: false, shareStarting: false });
  });

  it('two quick clicks start one capture, and toggles meanwhile do nothing', async () => {
    const fake = withSession();
    patchSlice('screen', { shareDialogOpen: true });
    const first = startScreenShare();
    const second = startScreenShare();
    await handleShareToggle();
    expect(fake.share.startShare).toHaveBeenCalledTimes(1);
    expect(fake.share.stopShare).not.toHaveBeenCalled();
    await fake.succeed();
    await Promise.all([first, second]);
    expect(fake.share.startShare).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no session', null, 'Демонстрация экрана: Сначала подключитесь к звонку'],
    ['no voice room', '', 'Демонстрация экрана: Сначала подключитесь к звонку'],
  ])('%s fails before the session is asked', async (_name, roomId, text) => {
    const fake = sharingSession(roomId ?? '');
    if (roomId !== null) withSession(fake);
    patchSlice('screen', { shareDialogOpen: true });
    await startScreenShare();
    expect(fake.share.startShare).not.toHaveBeenCalled();
    expect(toast()).toBe(text);
    expect(screen()).toMatchObject({ shareDialogOpen: true, shareStarting: false });
  });

  it('a refused capture is a notice with its name; the dialog stays open and nothing is stored', async () => {
    const fake = withSession();
    patchSlice('screen', { shareDialogOpen: true, shareChoice: { height: 480, fps: 60 } });
    const start = startScreenShare();
    fake.answer().reject(new DOMException('Permission denied', 'NotAllowedError'));
    await start;
    expect(toast()).toBe('Демонстрация экрана: NotAllowedError: Permission denied');
    expect(localStorage.getItem('quorvane.share')).toBeNull();
    expect(screen()).toMatchObject({ shareDialogOpen: true, shareStarting: false, shareChoice: { height: 480, fps: 60 } });
    expect(appStore.getState().screen.sharing).toBe(false);
  });

  it('a session without media (no peer mesh) starts no share: the notice says so and the dialog stays', async () => {
    patchSlice('link', { session: fakeSession({ roomId: 'v1' }) });
    patchSlice('room', { voiceRoomId: 'v1' });
    patchSlice('screen', { shareDialogOpen: true });
    await startScreenShare();
    expect(toast()).toBe('Демонстрация экрана: Захват экрана недоступен');
    expect(screen()).toMatchObject({ shareDialogOpen: true, shareStarting: false });
    expect(appStore.getState().screen.sharing).toBe(false);
  });

  it.each([
    ['the session was replaced meanwhile', () => patchSlice('link', { session: sharingSession().session })],
    ['the session holds no screen track', () => undefined],
  ])('%s: no notice, nothing stored, the dialog stays', async (_name, meanwhile) => {
    const fake = withSession();
    patchSlice('screen', { shareDialogOpen: true });
    const start = startScreenShare();
    meanwhile();
    fake.answer().resolve();
    await start;
    expect([toast(), localStorage.getItem('quorvane.share'), screen().shareDialogOpen]).toEqual(['', null, true]);
    expect(appStore.getState().screen.sharing).toBe(false);
  });

  it('a choice that cannot be stored still leaves the running share shown', async () => {
    const fake = withSession();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new DOMException('full', 'QuotaExceededError'); });
    const start = startScreenShare();
    await fake.succeed();
    await start;
    expect(toast()).toBe('');
    expect(appStore.getState().screen.sharing).toBe(true);
    vi.mocked(Storage.prototype.setItem).mockRestore();
  });
});

describe('the share toggle and the end of a share', () => {
  it('opens the dialog while not sharing', async () => {
    await handleShareToggle();
    expect(screen().shareDialogOpen).toBe(true);
  });

  it('while sharing, revokes control silently, stops the session\'s share and clears the flag', async () => {
    const fake = withSession();
    patchSlice('screen', { sharing: true });
    await handleShareToggle();
    expect(revokeControl).toHaveBeenCalledWith(false);
    expect(fake.share.stopShare).toHaveBeenCalledTimes(1);
    expect(appStore.getState().screen.sharing).toBe(false);
    expect(screen().shareDialogOpen).toBe(false);
  });

  it('share.ended drops the preview and the flag and ends a granted control silently', () => {
    patchSlice('screen', { sharing: true });
    patchSlice('screen', { ownPreview: {} as MediaStream });
    handleScreenEvent({ type: 'share.ended' });
    expect(screen().ownPreview).toBeNull();
    expect(appStore.getState().screen.sharing).toBe(false);
    expect(revokeControl).toHaveBeenCalledWith(false);
  });
});

describe('the peers\' screens', () => {
  const stream = (name: string) => ({ name }) as unknown as MediaStream;

  it('announcements and streams keep their first place; an end removes them', () => {
    const [b, c] = [stream('b'), stream('c')];
    for (const event of [
      { type: 'screen.available', peerId: 'b', available: true },
      { type: 'screen.available', peerId: 'c', available: true },
      { type: 'screen.available', peerId: 'b', available: true },
      { type: 'screen', peerId: 'b', stream: b },
      { type: 'screen', peerId: 'c', stream: c },
      { type: 'screen', peerId: 'b', stream: c },
    ] as const) handleScreenEvent(event);
    expect(Array.from(screen().screenAvailable.keys())).toEqual(['b', 'c']);
    expect(Array.from(appStore.getState().screen.screenStreams)).toEqual([['b', c], ['c', c]]);
    handleScreenEvent({ type: 'screen.available', peerId: 'b', available: false });
    handleScreenEvent({ type: 'screen', peerId: 'c', stream: null });
    expect(Array.from(screen().screenAvailable.keys())).toEqual(['c']);
    expect(Array.from(appStore.getState().screen.screenStreams.keys())).toEqual(['b']);
  });

  it('watching again clears the hidden mark, selects the peer and asks for the screen', () => {
    const fake = withSession();
    patchSlice('screen', { hiddenScreens: new Map([['b', true]]) });
    watchScreen('b');
    expect(appStore.getState().screen.hiddenScreens.get('b')).toBe(false);
    expect(appStore.getState().files.selectedPeer).toBe('b');
    expect(fake.share.setScreenWatching).toHaveBeenCalledWith('b', true);
  });

  it.each([
    ['a peer this client controls is told and let go', 'b', [['b', { kind: 'control.revoked' }]], null],
    ['another peer\'s control stays', 'c', [], { peer: 'c', session: 's' }],
  ])('hiding: %s', (_name, controlled, sent, link) => {
    const fake = withSession();
    patchSlice('control', { controllingLink: { peer: controlled, session: 's' } });
    hideScreen('b');
    expect(appStore.getState().screen.hiddenScreens.get('b')).toBe(true);
    expect(fake.share.setScreenWatching).toHaveBeenCalledWith('b', false);
    expect(fake.session.sendData.mock.calls).toEqual(sent);
    expect(appStore.getState().control.controllingLink).toEqual(link);
  });

  it('hiding a controlled peer whose channel is closed still lets it go', () => {
    const fake = withSession();
    fake.session.sendData.mockImplementation(() => { throw new Error('P2P-канал ещё не подключён'); });
    patchSlice('control', { controllingLink: { peer: 'b', session: 's' } });
    hideScreen('b');
    expect(appStore.getState().control.controllingLink).toBeNull();
  });

  it.each<[string, () => void]>([
    ['a new session', () => { for (const attach of sessionAttachers()) attach(sharingSession().session); }],
    ['a gone voice room', () => handleSessionEvent({ type: 'voice.cleared' })],
  ])('%s empties the received screens and keeps the hidden marks', (_name, end) => {
    patchSlice('screen', { screenStreams: new Map([['b', stream('b')]]), hiddenScreens: new Map([['c', true]]) });
    end();
    expect(appStore.getState().screen.screenStreams).toEqual(new Map());
    expect(appStore.getState().screen.hiddenScreens).toEqual(new Map([['c', true]]));
  });

  it('a new session is told every hidden screen before it joins; the same session is not told again', () => {
    patchSlice('screen', { hiddenScreens: new Map([['b', true], ['c', false], ['d', true]]) });
    const fake = sharingSession();
    for (const attach of sessionAttachers()) attach(fake.session);
    withSession(fake);
    patchSlice('room', { roomPeers: [] });
    expect(fake.share.setScreenWatching.mock.calls).toEqual([['b', false], ['d', false]]);
  });
});
