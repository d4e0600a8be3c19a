// The Android microphone dialog in the frame, at the call lifecycle's layer.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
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
  const view = render(<FrameHarness initial={{ androidMicDialog: open }} calls={frameCalls} />);
  const app = view.container.querySelector('.app') as HTMLElement;
  return { app, calls: frameCalls };
}

describe('the Android microphone dialog', () => {
  it('is drawn only while the microphone has failed', () => {
    const { app } = renderDialog(false);
    expect(app.querySelector('.modal-mask')).toBeNull();
  });

  it('closes at once, also when opening settings fails', () => {
    const { app, calls: frameCalls } = renderDialog(true);
    expect(within(app).getByRole('heading', { level: 3 }).textContent).toBe('Доступ к микрофону');
    fireEvent.click(screen.getByText('Открыть настройки Android'));
    expect(app.querySelector('.modal-mask')).toBeNull();
    expect(appStore.getState().calls.androidMicDialog).toBe(false);
    return Promise.resolve().then(() => expect(frameCalls).toEqual([['openAndroidSettings']]));
  });

  it('"Закрыть" closes it without asking the host', () => {
    const { app, calls: frameCalls } = renderDialog(true);
    fireEvent.click(screen.getByText('Закрыть'));
    expect(app.querySelector('.modal-mask')).toBeNull();
    expect(frameCalls).toEqual([]);
  });
});
