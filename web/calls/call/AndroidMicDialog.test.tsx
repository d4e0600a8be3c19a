// The Android microphone dialog of the frame, at the call lifecycle's layer; drawn at the end of
// the body.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { registerSubsystem } from '../../core/registry';
import { appStore } from '../../core/store';
import { FrameHarness, type FrameCall } from '../../testing/frame';
import { calls } from '..';
import { callsSlice } from './callSlice';

let unplug: () => void;
beforeEach(() => {
  unplug = registerSubsystem({ name: 'android-mic', slices: [callsSlice], regions: { androidMicDialog: calls.regions!.androidMicDialog! } });
});
afterEach(() => {
  cleanup();
  unplug();
});

function renderDialog(open: boolean) {
  const frameCalls: FrameCall[] = [];
  render(<FrameHarness initial={{ androidMicDialog: open }} calls={frameCalls} />);
  return { calls: frameCalls };
}

describe('the Android microphone dialog', () => {
  it('is drawn only while the microphone has failed', () => {
    renderDialog(false);
    expect(document.querySelector('.modal-mask')).toBeNull();
  });

  it('closes at once, also when opening settings fails', () => {
    const { calls: frameCalls } = renderDialog(true);
    expect(screen.getByRole('dialog', { name: 'Доступ к микрофону' }).parentElement?.parentElement).toBe(document.body);
    fireEvent.click(screen.getByText('Открыть настройки Android'));
    expect(document.querySelector('.modal-mask')).toBeNull();
    expect(appStore.getState().calls.androidMicDialog).toBe(false);
    return Promise.resolve().then(() => expect(frameCalls).toEqual([['openAndroidSettings']]));
  });

  it('"Закрыть" closes it without asking the host', () => {
    const { calls: frameCalls } = renderDialog(true);
    fireEvent.click(screen.getByText('Закрыть'));
    expect(document.querySelector('.modal-mask')).toBeNull();
    expect(frameCalls).toEqual([]);
  });
});
