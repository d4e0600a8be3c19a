// What the three combinations do, looked up in the state at the moment they act.
import { leaveVoice } from '../core/navigation';
import { entries } from '../core/registry';
import { appStore } from '../core/store';
import type { HotkeyActions } from './hotkeyBindings';

export function hotkeyActions(): HotkeyActions {
  return {
    mic() {
      const call = appStore.getState().voice.currentCall;
      // A call still ringing has no microphone to switch yet.
      if (call === null || call.state === 'active') entries().calls?.toggleMicrophone?.();
    },
    deafen() {
      entries().calls?.toggleDeafen?.();
    },
    hangup() {
      const { voice, account } = appStore.getState();
      if (voice.currentCall !== null) void entries().calls?.hangUp?.();
      else leaveVoice(account.workspace);
    },
  };
}
