import { presenceLabels, type PresenceMode } from './people/person';

export interface PresencePickerProps {
  mode: string;
  change: (mode: PresenceMode) => void;
  busy: boolean;
}

/** The own presence; it keeps showing `mode` until the caller changes it. */
export function PresencePicker({ mode, change, busy }: PresencePickerProps) {
  return (
    <label className="presence-picker">
      Мой статус
      <select
        aria-label="Мой статус"
        value={mode}
        disabled={busy}
        onChange={(event) => change(event.target.value as PresenceMode)}
      >
        {presenceLabels.map((row) => <option key={row.mode} value={row.mode}>{row.text}</option>)}
      </select>
    </label>
  );
}
