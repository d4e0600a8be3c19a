import { beforeEach, describe, expect, it } from 'vitest';
import { loadShareSettings, SHARE_KEY } from './shareSettings';

beforeEach(() => localStorage.clear());

describe('loadShareSettings', () => {
  it.each([
    ['nothing stored', null, { height: 720, fps: 15 }],
    ['a full valid choice', '{"height":"source","fps":60}', { height: 'source', fps: 60 }],
    ['an unknown rate falls back alone', '{"height":1080,"fps":25}', { height: 1080, fps: 15 }],
    ['the text "720" is not the number', '{"height":"720","fps":30}', { height: 720, fps: 30 }],
    ['an unknown height falls back alone', '{"height":360,"fps":10}', { height: 720, fps: 10 }],
    ['unparsable text', '{height', { height: 720, fps: 15 }],
    ['a stored null', 'null', { height: 720, fps: 15 }],
    ['a stored number', '480', { height: 720, fps: 15 }],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(SHARE_KEY, stored);
    expect(loadShareSettings()).toEqual(expected);
  });

  it('hands out a fresh record each time', () => {
    const first = loadShareSettings();
    first.fps = 60;
    expect(loadShareSettings().fps).toBe(15);
  });
});
