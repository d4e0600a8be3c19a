import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultServerEndpoint } from '../core/api';
import { fileInputRef } from '../core/frame/fileInput';
import type { Bootstrap, Contact, RoomPeer, User } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { plugAudioSettings, plugMockEntries, plugOwnVoice, standInSession, type MockEntries } from '../testing/store';
import type { DirectPanelProps } from './DirectPanel';
import { DirectPanelRegion } from './DirectPanelRegion';
import { controlSubsystem, screenSubsystem } from '../screen';

// The panel records what the region hands it.
const props: DirectPanelProps[] = vi.hoisted(() => []);
vi.mock('./DirectPanel', () => ({
  DirectPanel: (given: DirectPanelProps) => { props.push(given); return null; },
}));

const bob: User = { id: 'u2', username: 'bob' };
const bobContact: Contact = { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'me', presence: 'online' };
const peer: RoomPeer = { id: 'u2', username: 'bob', device: 'web' };
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [], communities: [] };

let entries: MockEntries;
let unplug: () => void;

// The share and the received screens are the screen subsystem's, the link to a controlled peer remote control's,
// the microphone, the sound and the current call the calls subsystem's.
registerSubsystem({ name: 'screen-slices', slices: [...screenSubsystem.slices!, ...controlSubsystem.slices!] });
// The voice gate's mode is the audio settings'.
plugAudioSettings();

let unplugVoice: () => void;
beforeEach(() => {
  ({ entries, unplug } = plugMockEntries());
  // Over the recording entries: push-to-talk and the peers' volumes are the own voice's.
  unplugVoice = plugOwnVoice();
  resetStore();
  patchSlice('account', { bootstrap: record, sessionToken: 'tok', contacts: [bobContact] });
  patchSlice('ui', { homeView: true, directContact: bob });
  props.length = 0;
});
afterEach(() => {
  cleanup();
  unplugVoice();
  unplug();
});

const latest = () => props[props.length - 1]!;

const panelSession = () => standInSession({ peerVolume: vi.fn(() => 0.4), setPeerVolume: vi.fn(), sendData: vi.fn(), pushToTalk: vi.fn() });

describe('direct-conversation region', () => {
  it.each<[string, () => void]>([
    ['no chosen contact', () => patchSlice('ui', { directContact: null })],
    ['no record', () => patchSlice('account', { bootstrap: null })],
  ])('renders no panel with %s', (_name, change) => {
    change();
    const { container } = render(<DirectPanelRegion />);
    expect(container.innerHTML).toBe('');
    expect(props).toEqual([]);
  });

  it('hands over the record, the conversation and the call state', () => {
    const call = { callId: 'c', sessionId: 's', peer: { id: 'u2', username: 'bob' }, state: 'active' };
    patchSlice('voice', { currentCall: call, micOn: true, deafened: true });
    patchSlice('room', { roomPeers: [peer] });
    patchSlice('voice', { pttPressed: true });
    patchSlice('screen', { sharing: true });
    patchSlice('link', { status: 'sharing' });
    render(<DirectPanelRegion />);
    expect(latest()).toMatchObject({
      base: defaultServerEndpoint, token: 'tok', me: record.user, user: bob, contact: bobContact, session: call,
      mic: true, deafened: true, sharing: true, ptt: true, connected: true, mode: 'open',
      networkStatus: 'Экран транслируется', participants: [peer],
    });
  });

  it('a contact not in the list is absent', () => {
    patchSlice('account', { contacts: [] });
    render(<DirectPanelRegion />);
    expect(latest().contact).toBeUndefined();
    expect(latest().connected).toBe(false);
  });

  it.each([
    { micBusy: false, operationBusy: false, busy: false },
    { micBusy: true, operationBusy: false, busy: true },
    { micBusy: false, operationBusy: true, busy: true },
  ])('busy: microphone $micBusy, operation $operationBusy -> $busy', ({ micBusy, operationBusy, busy }) => {
    patchSlice('voice', { micBusy });
    patchSlice('signIn', { operationBusy });
    render(<DirectPanelRegion />);
    expect(latest().busy).toBe(busy);
  });

  it.each([
    { streams: [], link: null, canHelp: false, controlling: false },
    { streams: ['u3'], link: { peer: 'u3', session: 'g' }, canHelp: false, controlling: false },
    { streams: ['u2'], link: { peer: 'u2', session: 'g' }, canHelp: true, controlling: true },
  ])('screens of $streams and control of $link.peer: canHelp $canHelp, controlling $controlling', ({ streams, link, canHelp, controlling }) => {
    patchSlice('screen', { screenStreams: new Map(streams.map((id) => [id, {} as MediaStream])) });
    patchSlice('control', { controllingLink: link });
    render(<DirectPanelRegion />);
    expect([latest().canHelp, latest().controlling]).toEqual([canHelp, controlling]);
  });

  it('peer volume is 1 without a session, else the session\'s; a change raises volumeRevision and renders again', () => {
    render(<DirectPanelRegion />);
    expect(latest().peerVolume('u2')).toBe(1);
    act(() => latest().setPeerVolume('u2', 0.5));
    expect(appStore.getState().voice.volumeRevision).toBe(1);

    const session = panelSession();
    act(() => patchSlice('link', { session }));
    expect(latest().peerVolume('u2')).toBe(0.4);
    const renders = props.length;
    act(() => latest().setPeerVolume('u2', 0.7));
    expect(session.setPeerVolume).toHaveBeenCalledWith('u2', 0.7);
    expect(appStore.getState().voice.volumeRevision).toBe(2);
    expect(props.length).toBe(renders + 1);
  });

  it('the callbacks reach their owners', () => {
    const session = panelSession();
    patchSlice('link', { session });
    const input = document.createElement('input');
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    (fileInputRef as { current: HTMLInputElement | null }).current = input;
    render(<DirectPanelRegion />);
    const panel = latest();
    const files = [new File(['x'], 'a.txt')];
    act(() => {
      panel.onCall(); panel.onEnd(); panel.onMic(); panel.onDeafen(); panel.onShare(); panel.onAdd();
      panel.onFiles(files); panel.onFile(); panel.onPTT(true); panel.onError('сбой');
    });
    expect(entries.calls.startDirectCall).toHaveBeenCalledWith(bob);
    expect(entries.calls.hangUp).toHaveBeenCalledTimes(1);
    expect(entries.calls.toggleMicrophone).toHaveBeenCalledTimes(1);
    expect(entries.calls.toggleDeafen).toHaveBeenCalledTimes(1);
    expect(entries.screen.handleShareToggle).toHaveBeenCalledTimes(1);
    expect(entries.calls.openAddParticipants).toHaveBeenCalledTimes(1);
    expect(entries.files.routeFiles).toHaveBeenCalledWith(files);
    expect(entries.files.selectPeer).toHaveBeenCalledWith('u2');
    expect(click).toHaveBeenCalledTimes(1);
    expect(appStore.getState().voice.pttPressed).toBe(true);
    expect(session.pushToTalk).toHaveBeenCalledWith(true);
    expect(appStore.getState().notice.toast).toBe('сбой');
    (fileInputRef as { current: HTMLInputElement | null }).current = null;
  });
});

describe('remote help', () => {
  it('is remote control\'s entry, for the shown contact', () => {
    render(<DirectPanelRegion />);
    act(() => latest().onHelp());
    expect(entries.control.remoteHelp).toHaveBeenCalledWith('u2');
  });
});
