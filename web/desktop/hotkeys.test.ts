import { afterEach, describe, expect, it } from 'vitest';
import {
  HOTKEYS_KEY, HOTKEYS_NOT_DISTINCT, HOTKEY_FORM, capturedAccelerator, defaultHotkeys, hotkeySaveError, loadHotkeys,
  matchesAccelerator, movesFocus, normalizeAccelerator,
} from './hotkeys';

afterEach(() => localStorage.clear());

describe('loadHotkeys', () => {
  it.each([
    ['nothing stored', null, defaultHotkeys],
    ['an empty field kept', '{"mic":""}', { ...defaultHotkeys, mic: '' }],
    ['a stored field wins', '{"hangup":"F9"}', { ...defaultHotkeys, hangup: 'F9' }],
    ['bad JSON', '{mic', defaultHotkeys],
    ['a number and a null keep their defaults', '{"mic":5,"deafen":null,"hangup":"F9"}', { ...defaultHotkeys, hangup: 'F9' }],
    ['a list', '["F9"]', defaultHotkeys],
    ['a text', '"F9"', defaultHotkeys],
    ['a focus key is unassigned', '{"mic":"Shift+Tab","deafen":"Tab","hangup":"Control+Tab"}', { mic: '', deafen: '', hangup: 'Control+Tab' }],
  ])('%s', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem(HOTKEYS_KEY, stored);
    expect(loadHotkeys()).toEqual(expected);
  });
});

describe('normalizeAccelerator', () => {
  it.each([
    ['Ctrl+Shift+M', 'Control+Shift+M'],
    ['shift+control+m', 'Control+Shift+M'],
    ['Control+Shift++', 'shift+control++'],
  ])('%s equals %s', (a, b) => {
    expect(normalizeAccelerator(a)).toBe(normalizeAccelerator(b));
  });

  it.each([
    ['Control+Shift++', 'Control+Shift+='],
    ['Control+M', 'Control+Shift+M'],
  ])('%s differs from %s', (a, b) => {
    expect(normalizeAccelerator(a)).not.toBe(normalizeAccelerator(b));
  });
});

describe('matchesAccelerator', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);
  it.each([
    ['Control+Shift+M', { key: 'M', ctrlKey: true, shiftKey: true }, true],
    ['control+shift+m', { key: 'M', ctrlKey: true, shiftKey: true }, true],
    ['Control+Shift+M', { key: 'M', ctrlKey: true, shiftKey: true, altKey: true }, false],
    ['Control+Shift+M', { key: 'M', ctrlKey: true }, false],
    ['Ctrl+Shift+M', { key: 'M', ctrlKey: true, shiftKey: true }, false],
    ['Super+F5', { key: 'F5', metaKey: true }, true],
    ['Control+Shift++', { key: '+', ctrlKey: true, shiftKey: true }, true],
    ['Control+Shift+M', { key: 'Ь', ctrlKey: true, shiftKey: true }, false],
  ])('%s against %o: %s', (accelerator, init, matches) => {
    expect(matchesAccelerator(key(init), accelerator)).toBe(matches);
  });
});

describe('capture', () => {
  const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  it.each([
    [{ ...none, key: 'Control', ctrlKey: true }, null],
    [{ ...none, key: 'Meta', metaKey: true }, null],
    [{ ...none, key: 'Escape', ctrlKey: true }, ''],
    [{ ...none, key: 'm', ctrlKey: true, shiftKey: true, altKey: true, metaKey: true }, 'Control+Alt+Shift+Super+M'],
    [{ ...none, key: '!', shiftKey: true }, 'Shift+!'],
    [{ ...none, key: 'F5' }, 'F5'],
    [{ ...none, key: 'Tab' }, 'Tab'],
    [{ ...none, key: 'ArrowUp', altKey: true }, 'Alt+ArrowUp'],
  ])('%o gives %s', (event, value) => {
    expect(capturedAccelerator(event)).toBe(value);
  });

  it.each([
    [{ ...none, key: 'Tab' }, true],
    [{ ...none, key: 'Tab', shiftKey: true }, true],
    [{ ...none, key: 'Tab', ctrlKey: true }, false],
    [{ ...none, key: 'Tab', altKey: true, shiftKey: true }, false],
    [{ ...none, key: 'Tab', metaKey: true }, false],
    [{ ...none, key: 'F5', shiftKey: true }, false],
  ])('%o moves the focus: %s', (event, moves) => {
    expect(movesFocus(event)).toBe(moves);
  });
});

describe('save rules', () => {
  const record = (mic: string, deafen = 'Control+Shift+D', hangup = 'Control+Shift+H') => ({ mic, deafen, hangup });
  it.each([
    [record('Control+Shift+D'), 'F8', HOTKEYS_NOT_DISTINCT],
    [record('shift+control+d'), 'F8', HOTKEYS_NOT_DISTINCT],
    [record('Ctrl+Shift+D'), 'F8', HOTKEYS_NOT_DISTINCT],
    [record('F8'), 'F8', HOTKEYS_NOT_DISTINCT],
    [record('F8'), 'f8', HOTKEYS_NOT_DISTINCT],
    [record('M'), 'F8', HOTKEY_FORM],
    [record('Tab'), 'F8', HOTKEY_FORM],
    [record('Shift+Tab'), 'F8', HOTKEY_FORM],
    [record('Control+Tab'), 'F8', null],
    [record('f5'), 'F8', HOTKEY_FORM],
    [record('F13'), 'F8', null],
    [record('', '', ''), 'F8', null],
    [record('Alt+x'), 'F8', null],
  ])('%o with push-to-talk %s: %s', (hotkeys, pttKey, refusal) => {
    expect(hotkeySaveError(hotkeys, pttKey)).toBe(refusal);
  });
});
