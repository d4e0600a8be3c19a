// The bottom bar's give-up button, shown while this client controls a peer's screen.
import { PhoneOff } from 'lucide-react';
import { type AppState, useAppState } from '../../core/store';
import { giveUpControl } from './controlActions';

/** Whether the bottom bar shows the give-up button: while this client controls a peer. */
export function giveUpShown(state: AppState): boolean {
  return state.control.controllingLink !== null;
}

export function GiveUpButton() {
  const controlling = useAppState(giveUpShown);
  if (!controlling) return null;
  return (
    <button type="button" className="stop" onClick={giveUpControl}>
      <PhoneOff size={17} />
      Отдать управление
    </button>
  );
}
