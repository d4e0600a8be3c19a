// The microphone and sound buttons of the rail and the bottom bar, and the bar's push-to-talk button.
import type { PointerEvent } from 'react';
import { Headphones, Mic, MicOff, Volume2, VolumeX } from 'lucide-react';
import { type AppState, useAppState } from '../core/store';
import { micButtonEnabled, micControl, soundButtonEnabled, soundControl } from './audioButtonLooks';
import { handleDeafenToggle, handleMicToggle } from './call/microphone';
import { setPushToTalk } from './voiceSlice';

const toggleMicrophone = () => void handleMicToggle();
const toggleDeafen = () => handleDeafenToggle();

/** In the rail, before the settings button. */
export function RailAudioButtons() {
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const voice = useAppState((state) => state.voice);
  const { micOn, deafened } = voice;
  const buttons = { voiceRoomId, micBusy: voice.micBusy, deafened, currentCall: voice.currentCall };

  return (
    <>
      <button
        type="button"
        className={micOn ? 'rail-audio' : 'rail-audio is-muted'}
        aria-label={micOn ? 'Выключить микрофон' : 'Включить микрофон'}
        aria-pressed={micOn}
        disabled={!micButtonEnabled(buttons)}
        onClick={toggleMicrophone}
      >
        {micOn ? <Mic size={20} /> : <MicOff size={20} />}
      </button>
      <button
        type="button"
        className={deafened ? 'rail-audio is-muted' : 'rail-audio'}
        aria-label={deafened ? 'Включить звук' : 'Выключить звук'}
        aria-pressed={deafened}
        disabled={!soundButtonEnabled(buttons)}
        onClick={toggleDeafen}
      >
        {deafened ? <VolumeX size={20} /> : <Headphones size={20} />}
      </button>
    </>
  );
}

/** First in the bottom bar. */
export function BarAudioButtons() {
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const micOn = useAppState((state) => state.voice.micOn);
  const micBusy = useAppState((state) => state.voice.micBusy);
  const deafened = useAppState((state) => state.voice.deafened);

  const voiceRoom = rooms?.find((room) => room.id === voiceRoomId) ?? null;
  const mic = micControl({ micOn, micBusy, deafened, voiceRoomId, voiceRoom });
  const sound = soundControl(deafened);

  return (
    <>
      <button
        type="button"
        className={micOn ? 'control-button active' : 'control-button'}
        disabled={!mic.enabled}
        title={mic.title}
        onClick={toggleMicrophone}
      >
        {micOn ? <Mic size={18} /> : <MicOff size={18} />}
        <span>{mic.label}</span>
      </button>
      <button
        type="button"
        className={deafened ? 'control-button muted-control' : 'control-button'}
        title={sound.title}
        onClick={toggleDeafen}
      >
        {deafened ? <VolumeX size={18} /> : <Volume2 size={18} />}
        <span>{sound.label}</span>
      </button>
    </>
  );
}

const press = (event: PointerEvent<HTMLButtonElement>) => {
  // Captured, the button keeps the pointer when it leaves, so only a release ends the press.
  event.currentTarget.setPointerCapture(event.pointerId);
  setPushToTalk(true);
};
const release = () => setPushToTalk(false);

/** Whether the bottom bar shows the push-to-talk button: in the push-to-talk mode. */
export function pushToTalkShown(state: AppState): boolean {
  return state.audio.settings.mode === 'ptt';
}

/** In the bottom bar after the screen's button, in the push-to-talk mode only. */
export function PushToTalkButton() {
  const shown = useAppState(pushToTalkShown);
  const micOn = useAppState((state) => state.voice.micOn);
  const pttPressed = useAppState((state) => state.voice.pttPressed);
  if (!shown) return null;
  return (
    <button
      type="button"
      className={pttPressed ? 'control-button ptt-button active' : 'control-button ptt-button'}
      disabled={!micOn}
      onPointerDown={press}
      onPointerUp={release}
      onPointerCancel={release}
      onLostPointerCapture={release}
    >
      {pttPressed ? 'Говорите…' : 'Удерживать для разговора'}
    </button>
  );
}
