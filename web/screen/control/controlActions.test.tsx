// Remote help (the conversation panel's entry) and giving control back from the core's bottom
// bar, with the remote-control subsystem plugged in.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomControls } from '../../core/bottomBar/BottomControls';
import { registerSubsystem } from '../../core/registry';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { controlSubsystem } from '.';
import { remoteHelp } from './controlActions';
import { standInSession } from '../../testing/store';

let undo: (() => void)[];

beforeAll(() => {
  // jsdom has no pointer capture; the bar's push-to-talk button asks for it.
  HTMLElement.prototype.setPointerCapture = vi.fn();
});
beforeEach(() => {
  resetStore();
  undo = [registerSubsystem(controlSubsystem)];
});
afterEach(() => {
  cleanup();
  for (const step of undo) step();
});

describe('remote help from the conversation panel', () => {
  it('asks the contact for control and confirms', () => {
    const session = standInSession({ sendData: vi.fn() });
    patchSlice('link', { session });
    act(() => remoteHelp('u2'));
    expect(session.sendData).toHaveBeenCalledWith('u2', { kind: 'control.request' });
    expect(appStore.getState().notice.toast).toBe('Запрос управления отправлен');
  });

  it('gives control back while this client controls the contact', () => {
    const session = standInSession({ sendData: vi.fn() });
    patchSlice('link', { session });
    patchSlice('control', { controllingLink: { peer: 'u2', session: 'g' } });
    act(() => remoteHelp('u2'));
    expect(session.sendData).toHaveBeenCalledWith('u2', { kind: 'control.revoked' });
    expect(appStore.getState().control.controllingLink).toBeNull();
    expect(appStore.getState().notice.toast).toBe('');
  });

  it.each([
    ['a request', null],
    ['giving control back', { peer: 'u2', session: 'g' }],
  ])('%s that cannot be sent shows the channel error and changes nothing', (_name, link) => {
    const sendData = vi.fn(() => { throw new Error(CHANNEL_NOT_OPEN); });
    patchSlice('link', { session: standInSession({ sendData }) });
    patchSlice('control', { controllingLink: link });
    act(() => remoteHelp('u2'));
    expect(appStore.getState().notice.toast).toBe('P2P-канал ещё не подключён');
    expect(appStore.getState().control.controllingLink).toEqual(link);
  });

  it('without a session the request fails the same way', () => {
    act(() => remoteHelp('u2'));
    expect(appStore.getState().notice.toast).toBe('P2P-канал ещё не подключён');
  });
});

describe('the bottom bar\'s give-up-control button', () => {
  it('is absent without control of a peer', () => {
    patchSlice('room', { voiceRoomId: 'v1' });
    render(<BottomControls />);
    expect(screen.queryByRole('button', { name: 'Отдать управление' })).toBeNull();
  });

  it.each([
    ['the send works', () => undefined],
    ['the send fails', () => { throw new Error('P2P-канал ещё не подключён'); }],
  ])('tells the peer and ends control when %s, with no report', (_name, send) => {
    const sendData = vi.fn(send);
    patchSlice('link', { session: standInSession({ sendData }) });
    patchSlice('control', { controllingLink: { peer: 'u2', session: 'grant' } });
    patchSlice('room', { voiceRoomId: 'v1' });
    render(<BottomControls />);
    const button = within(document.querySelector('.right-controls')!).getByRole('button', { name: 'Отдать управление' });
    expect(button.className).toBe('stop');
    expect(button.querySelector('svg.lucide-phone-off')?.getAttribute('width')).toBe('17');
    fireEvent.click(button);
    expect(sendData).toHaveBeenCalledWith('u2', { kind: 'control.revoked' });
    expect(appStore.getState().control.controllingLink).toBeNull();
    expect(appStore.getState().notice.toast).toBe('');
    expect(screen.queryByRole('button', { name: 'Отдать управление' })).toBeNull();
  });
});
