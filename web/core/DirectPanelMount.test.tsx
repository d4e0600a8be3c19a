import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultServerEndpoint } from './api';
import type { Entries } from './entries';
import { fileInputRef } from './frame/fileInput';
import type { RoomPeer } from './protocol';
import { appStore, patchSlice } from './store';
import { bob, bobContact, openBobsConversation, panelRecord, panelSession, type RecordedPanel } from '../testing/directPanel';
import { plugMockEntries } from '../testing/store';
import { DirectPanelMount } from './DirectPanelMount';

const peer: RoomPeer = { id: 'u2', username: 'bob', device: 'web' };

let entries: Entries;
let undo: (() => void)[];
let panel: RecordedPanel;

beforeEach(() => {
  panel = openBobsConversation();
  const plugged = plugMockEntries();
  entries = plugged.entries;
  undo = [plugged.unplug, panel.unplug];
});
afterEach(() => {
  cleanup();
  for (const step of undo) step();
});

const latest = () => panel.latest();
const fakeSession = panelSession;

describe('direct-conversation panel mount', () => {
  it('renders nothing without a registered panel', () => {
    undo.pop()!();
    const { container } = render(<DirectPanelMount />);
    expect(container.innerHTML).toBe('');
  });

  it('hands over the record, the conversation and the call state', () => {
    const call = { callId: 'c', sessionId: 's', peer: { id: 'u2', username: 'bob' }, state: 'active' };
    patchSlice('voice', { currentCall: call, micOn: true, deafened: true, roomPeers: [peer] });
    patchSlice('controls', { sharing: true, pttPressed: true });
    patchSlice('link', { status: 'sharing' });
    render(<DirectPanelMount />);
    expect(latest()).toMatchObject({
      base: defaultServerEndpoint, token: 'tok', me: panelRecord.user, user: bob, contact: bobContact, session: call,
      mic: true, deafened: true, sharing: true, ptt: true, connected: true, mode: 'open',
      networkStatus: 'Экран транслируется', participants: [peer],
    });
  });

  it('a contact not in the list is absent', () => {
    patchSlice('account', { contacts: [] });
    render(<DirectPanelMount />);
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
    render(<DirectPanelMount />);
    expect(latest().busy).toBe(busy);
  });

  it.each([
    { streams: [], link: null, canHelp: false, controlling: false },
    { streams: ['u3'], link: { peer: 'u3', session: 'g' }, canHelp: false, controlling: false },
    { streams: ['u2'], link: { peer: 'u2', session: 'g' }, canHelp: true, controlling: true },
  ])('screens of $streams and control of $link.peer: canHelp $canHelp, controlling $controlling', ({ streams, link, canHelp, controlling }) => {
    patchSlice('voice', { screenStreams: new Map(streams.map((id) => [id, {} as MediaStream])) });
    patchSlice('controls', { controllingLink: link });
    render(<DirectPanelMount />);
    expect([latest().canHelp, latest().controlling]).toEqual([canHelp, controlling]);
  });

  it('peer volume is 1 without a session, else the session\'s; a change raises volumeRevision and renders again', () => {
    render(<DirectPanelMount />);
    expect(latest().peerVolume('u2')).toBe(1);
    act(() => latest().setPeerVolume('u2', 0.5));
    expect(appStore.getState().controls.volumeRevision).toBe(1);

    const session = fakeSession();
    act(() => patchSlice('link', { session }));
    expect(latest().peerVolume('u2')).toBe(0.4);
    const renders = panel.props.length;
    act(() => latest().setPeerVolume('u2', 0.7));
    expect(session.setPeerVolume).toHaveBeenCalledWith('u2', 0.7);
    expect(appStore.getState().controls.volumeRevision).toBe(2);
    expect(panel.props.length).toBe(renders + 1);
  });

  it('the callbacks reach their owners', () => {
    const session = fakeSession();
    patchSlice('link', { session });
    const input = document.createElement('input');
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    (fileInputRef as { current: HTMLInputElement | null }).current = input;
    render(<DirectPanelMount />);
    const panel = latest();
    const files = [new File(['x'], 'a.txt')];
    act(() => {
      panel.onCall(); panel.onEnd(); panel.onMic(); panel.onDeafen(); panel.onShare(); panel.onAdd();
      panel.onFiles(files); panel.onFile(); panel.onPTT(true); panel.onError('Error: сбой'); panel.onHelp();
    });
    expect(entries.calls.startDirectCall).toHaveBeenCalledWith(bob);
    expect(entries.calls.hangUp).toHaveBeenCalledTimes(1);
    expect(entries.calls.toggleMicrophone).toHaveBeenCalledTimes(1);
    expect(entries.calls.toggleDeafen).toHaveBeenCalledTimes(1);
    expect(entries.screen.handleShareToggle).toHaveBeenCalledTimes(1);
    expect(entries.calls.openAddParticipants).toHaveBeenCalledTimes(1);
    expect(entries.files.routeFiles).toHaveBeenCalledWith(files);
    expect(appStore.getState().controls.selectedPeer).toBe('u2');
    expect(click).toHaveBeenCalledTimes(1);
    expect(appStore.getState().controls.pttPressed).toBe(true);
    expect(session.pushToTalk).toHaveBeenCalledWith(true);
    expect(appStore.getState().notice.toast).toBe('Error: сбой');
    expect(entries.control.remoteHelp).toHaveBeenCalledWith('u2');
    (fileInputRef as { current: HTMLInputElement | null }).current = null;
  });
});
