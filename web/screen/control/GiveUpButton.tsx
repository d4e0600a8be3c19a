// The bottom bar's give-up button, shown while this client controls a peer's screen.
import { PhoneOff } from 'lucide-react';
import { useAppState } from '../../core/store';
import { giveUpControl } from './controlActions';

export function GiveUpButton() {
  const controlling = useAppState((state) => state.control.controllingLink !== null);
  if (!controlling) return null;
  return (
    <button type="button" className="stop" onClick={giveUpControl}>
      <PhoneOff size={17} />
      Отдать управление
    </button>
  );
}
