import { useEffect, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { onWindowEvent } from '../core/windowEvents';
import { HOTKEY_ERROR_EVENT } from './windowEvents';
import {
  HOTKEYS_SAVED, HOTKEY_FIELDS, capturedAccelerator, hotkeyLabels, hotkeySaveError, loadHotkeys, movesFocus, storeHotkeys,
  type HotkeyField, type Hotkeys,
} from './hotkeys';

export interface HotkeySettingsProps {
  mobile: boolean;
  pttKey: string;
  onSaved: () => void;
  /** Told when the focus comes into the fields and when it leaves them. */
  onCapture: (capturing: boolean) => void;
}

export const hotkeyRefusal = (detail: string) => `Глобальное сочетание недоступно: ${detail}. Оно будет работать только в окне приложения.`;

const isHotkeyField = (target: EventTarget | null) => target instanceof Element && target.matches('.hotkey-settings input');

/** The settings page's hotkey section: capture into a working copy, stored only by the save. */
export function HotkeySettings({ mobile, pttKey, onSaved, onCapture }: HotkeySettingsProps) {
  const [record, setRecord] = useState<Hotkeys>(loadHotkeys);
  const [status, setStatus] = useState('');

  useEffect(() => {
    return onWindowEvent(HOTKEY_ERROR_EVENT, (detail) => setStatus(hotkeyRefusal(detail)));
  }, []);
  // A field taken away with the focus in it tells no blur.
  useEffect(() => () => onCapture(false), [onCapture]);
  // Told once on the way into the fields and once on the way out of them.
  const crossing = (capturing: boolean) => (event: FocusEvent<HTMLInputElement>) => {
    if (!isHotkeyField(event.relatedTarget)) onCapture(capturing);
  };

  const capture = (field: HotkeyField) => (event: KeyboardEvent<HTMLInputElement>) => {
    // Tab and Shift+Tab leave the field as they leave any other.
    if (movesFocus(event)) return;
    event.preventDefault();
    const value = capturedAccelerator(event);
    if (value === null) return;
    setRecord((current) => ({ ...current, [field]: value }));
    setStatus('');
  };

  const save = () => {
    const refusal = hotkeySaveError(record, pttKey);
    if (refusal !== null) {
      setStatus(refusal);
      return;
    }
    try {
      storeHotkeys(record);
    } catch {
      // The bindings are built again from what storage holds.
    }
    onSaved();
    setStatus(HOTKEYS_SAVED);
  };

  return (
    <section className="hotkey-settings">
      <h3>Горячие клавиши</h3>
      <p>
        {mobile
          ? 'На Android используйте кнопки звонка. Сочетания доступны в настольном клиенте.'
          : 'Нажмите на поле и нажмите сочетание. Escape очищает. Глобальная работа зависит от ОС; в Wayland может быть недоступна.'}
      </p>
      {HOTKEY_FIELDS.map((field) => (
        <label key={field}>
          {hotkeyLabels[field]}
          <input
            readOnly
            aria-label={hotkeyLabels[field]}
            value={record[field]}
            placeholder="Не назначено"
            disabled={mobile}
            onKeyDown={capture(field)}
            onFocus={crossing(true)}
            onBlur={crossing(false)}
          />
        </label>
      ))}
      <p>Push-to-Talk настраивается в разделе «Звук и голос»: {pttKey}.</p>
      <button type="button" className="primary" disabled={mobile} onClick={save}>Сохранить сочетания</button>
      {status !== '' && <p role="status">{status}</p>}
    </section>
  );
}
