// The three call combinations: stored record, comparison, window matching, capture and save rules.

export interface Hotkeys {
  mic: string;
  deafen: string;
  hangup: string;
}

export type HotkeyField = keyof Hotkeys;
export const HOTKEY_FIELDS: readonly HotkeyField[] = ['mic', 'deafen', 'hangup'];
export const HOTKEYS_KEY = 'quorvane.hotkeys';

export const defaultHotkeys: Hotkeys = { mic: 'Control+Shift+M', deafen: 'Control+Shift+D', hangup: 'Control+Shift+H' };

export const hotkeyLabels: Record<HotkeyField, string> = {
  mic: 'Включить / выключить микрофон',
  deafen: 'Включить / выключить звук',
  hangup: 'Завершить звонок',
};

export const HOTKEYS_NOT_DISTINCT = 'Сочетания должны отличаться друг от друга и Push-to-Talk';
export const HOTKEY_FORM = 'Используйте клавишу F1–F12 или сочетание с Ctrl, Alt, Shift';
export const HOTKEYS_SAVED = 'Сочетания сохранены';

/**
 * The stored record over the defaults; a stored field that is not a text keeps its default, and
 * one of the focus keys (a "Shift+Tab" kept before they moved the focus) is unassigned.
 */
export function loadHotkeys(): Hotkeys {
  let stored: unknown;
  try {
    stored = JSON.parse(localStorage.getItem(HOTKEYS_KEY) ?? '{}');
  } catch {
    return { ...defaultHotkeys };
  }
  const record = stored !== null && typeof stored === 'object' ? (stored as Record<string, unknown>) : {};
  const result = { ...defaultHotkeys };
  for (const field of HOTKEY_FIELDS) {
    const value = record[field];
    if (typeof value === 'string') result[field] = focusKeyText(value) ? '' : value;
  }
  return result;
}

/** Keeps the record the bindings are built from; raises when storage refuses it. */
export function storeHotkeys(record: Hotkeys): void {
  localStorage.setItem(HOTKEYS_KEY, JSON.stringify(record));
}

/**
 * The parts of an accelerator. A "+" right after a separator at the end is the plus key, as
 * the host reads it, so "Control+Shift++" is Control, Shift and "+".
 */
export function acceleratorParts(text: string): string[] {
  if (text.endsWith('++')) return [...text.slice(0, -2).split('+'), '+'];
  return text.split('+');
}

export function normalizeAccelerator(text: string): string {
  return acceleratorParts(text.toLowerCase().replace(/ctrl/g, 'control')).sort().join('+');
}

export function matchesAccelerator(event: KeyboardEvent, text: string): boolean {
  const parts = acceleratorParts(text.toLowerCase());
  return event.ctrlKey === parts.includes('control')
    && event.shiftKey === parts.includes('shift')
    && event.altKey === parts.includes('alt')
    && event.metaKey === parts.includes('super')
    && parts[parts.length - 1] === event.key.toLowerCase();
}

const MODIFIER_KEYS = ['Control', 'Shift', 'Alt', 'Meta'];

type KeyState = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

/** Tab and Shift+Tab move the focus: only Tab with Control, Alt or Super is a combination. */
export function movesFocus(event: KeyState): boolean {
  return event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/** An accelerator of Tab, alone or with Shift alone: never a combination. */
function focusKeyText(text: string): boolean {
  const parts = acceleratorParts(text.toLowerCase());
  return parts[parts.length - 1] === 'tab' && parts.every((part) => part === 'tab' || part === 'shift');
}

/** The field's new value for a key pressed in it, or null while only a modifier is down. */
export function capturedAccelerator(event: KeyState): string | null {
  if (MODIFIER_KEYS.includes(event.key)) return null;
  if (event.key === 'Escape') return '';
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Control');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (event.metaKey) parts.push('Super');
  parts.push(event.key.length === 1 ? event.key.toUpperCase() : event.key);
  return parts.join('+');
}

/** The save's refusal text, or null when the record may be stored. */
export function hotkeySaveError(record: Hotkeys, pttKey: string): string | null {
  const values = HOTKEY_FIELDS.map((field) => record[field]).filter((value) => value !== '');
  const normalized = values.map(normalizeAccelerator);
  if (new Set(normalized).size !== normalized.length || normalized.includes(normalizeAccelerator(pttKey))) {
    return HOTKEYS_NOT_DISTINCT;
  }
  if (values.some((value) => focusKeyText(value) || (!value.includes('+') && !/^F[0-9]+$/.test(value)))) return HOTKEY_FORM;
  return null;
}
