import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugOwnVoice } from '../testing/store';
import { calls } from '.';
import { reportAndroidVoice } from './androidVoice';
import type { LocalCallState } from './voiceSlice';

const call = (state: string): LocalCallState => ({ callId: 'c', sessionId: 's', peer: { id: 'u2', username: 'bob' }, state });

let host: StandInHost;
const reports = () => host.named('android_voice').map(({ args }) => args.active);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  resetStore();
  host = installHost();
});
afterEach(() => {
  host.remove();
});

describe('the Android voice report', () => {
  let undo: (() => void)[];
  beforeEach(() => {
    undo = [plugOwnVoice()];
  });
  afterEach(() => {
    for (const step of undo.reverse()) step();
  });

  it('tells at once and at every change of the microphone or the call\'s state, active while either is', () => {
    patchSlice('host', { platform: 'android' });
    undo.push(reportAndroidVoice());
    patchSlice('voice', { micOn: true });
    patchSlice('voice', { currentCall: call('ringing') });
    patchSlice('voice', { micOn: false });
    patchSlice('voice', { currentCall: call('active') });
    patchSlice('voice', { deafened: true });
    patchSlice('voice', { currentCall: null });
    expect(reports()).toEqual([false, true, true, false, true, false]);
  });

  it('off Android tells nothing, and starts telling once the host names Android', () => {
    patchSlice('host', { platform: 'unknown' });
    undo.push(reportAndroidVoice());
    patchSlice('voice', { micOn: true });
    expect(reports()).toEqual([]);
    patchSlice('host', { platform: 'android' });
    expect(reports()).toEqual([true]);
  });

  it('a refused report is shown', async () => {
    host.answers.android_voice = () => { throw new Error('Доступно только на Android'); };
    patchSlice('host', { platform: 'android' });
    undo.push(reportAndroidVoice());
    await settle();
    expect(appStore.getState().notice.toast).toBe('Доступно только на Android');
  });
});

// The start-up's watches last as long as the page: this case keeps the subsystem plugged in, last in the file.
it('the calls subsystem starts the report at page start', async () => {
  patchSlice('host', { platform: 'android' });
  registerSubsystem(calls);
  await calls.startUp!();
  patchSlice('voice', { micOn: true });
  expect(reports()).toEqual([false, true]);
});
