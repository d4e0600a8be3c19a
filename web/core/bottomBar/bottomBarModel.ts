// Enabled state, title and label of the bar's buttons; the microphone and sound ones here.
import type { Room } from '../protocol';

export interface ControlLook {
  enabled: boolean;
  title: string;
  label: string;
}

export interface MicInputs {
  micOn: boolean;
  micBusy: boolean;
  deafened: boolean;
  voiceRoomId: string;
  voiceRoom: Pick<Room, 'kind'> | null;
}

/** Works only with no toggle running, sound on, and a joined room that is a voice room. */
export function micControl({ micOn, micBusy, deafened, voiceRoomId, voiceRoom }: MicInputs): ControlLook {
  return {
    enabled: !micBusy && !deafened && voiceRoomId !== '' && voiceRoom?.kind === 'voice',
    title: micOn ? 'Выключить микрофон' : 'Включить микрофон',
    label: micOn ? 'Микрофон включён' : 'Микрофон выключен',
  };
}

/** Always enabled, also without a voice room. */
export function soundControl(deafened: boolean): ControlLook {
  return {
    enabled: true,
    title: deafened ? 'Включить звук' : 'Выключить звук',
    label: deafened ? 'Звук выключен' : 'Звук включён',
  };
}
