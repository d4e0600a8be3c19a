// Whether the microphone and sound buttons of the rail and the bottom bar work, and what they say.
import type { ControlLook } from '../core/bottomBar/bottomBarModel';
import type { Room } from '../core/protocol';

export interface AudioButtonState {
  voiceRoomId: string;
  micBusy: boolean;
  deafened: boolean;
  currentCall: { state: string } | null;
}

/** The rail's microphone button works only in a voice room, with no toggle, deafening or ringing call. */
export function micButtonEnabled(state: AudioButtonState): boolean {
  return state.voiceRoomId !== '' && !state.micBusy && !state.deafened && state.currentCall?.state !== 'ringing';
}

export function soundButtonEnabled(state: AudioButtonState): boolean {
  return state.voiceRoomId !== '';
}

export interface MicInputs {
  micOn: boolean;
  micBusy: boolean;
  deafened: boolean;
  voiceRoomId: string;
  voiceRoom: Pick<Room, 'kind'> | null;
}

/** The bar's: works only with no toggle running, sound on, and a joined room that is a voice room. */
export function micControl({ micOn, micBusy, deafened, voiceRoomId, voiceRoom }: MicInputs): ControlLook {
  return {
    enabled: !micBusy && !deafened && voiceRoomId !== '' && voiceRoom?.kind === 'voice',
    title: micOn ? 'Выключить микрофон' : 'Включить микрофон',
    label: micOn ? 'Микрофон включён' : 'Микрофон выключен',
  };
}

/** The bar's: always enabled, also without a voice room. */
export function soundControl(deafened: boolean): ControlLook {
  return {
    enabled: true,
    title: deafened ? 'Включить звук' : 'Выключить звук',
    label: deafened ? 'Звук выключен' : 'Звук включён',
  };
}
