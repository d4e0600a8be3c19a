import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { registerSubsystem } from '../registry';
import { appStore, patchSlice, resetStore } from '../store';
import { SettingsPage } from './SettingsPage';

let undo: (() => void)[] = [];
beforeEach(() => {
  resetStore();
  patchSlice('ui', { settingsOpen: true });
});
afterEach(() => {
  cleanup();
  for (const step of undo) step();
  undo = [];
});

/** Each child of the page by its section name, its row's bold title, or its text. */
const children = () => Array.from(document.querySelector('.settings-page')!.children).map((element) =>
  element.getAttribute('data-section') ?? (element.matches('.setting-row') ? element.querySelector('b')!.textContent : element.textContent));

const section = (name: string) => function Section() { return <div data-section={name} />; };

describe('settings page', () => {
  it('holds the heading, the owners\' sections, its privacy row, the owners\' rows below it and the back button', () => {
    undo.push(
      registerSubsystem({ name: 'people', regions: { settingsTop: section('avatar') } }),
      registerSubsystem({ name: 'help', regions: { settingsBottom: section('help') } }),
      registerSubsystem({ name: 'sound', regions: { settingsTop: section('audio') } }),
    );
    render(<SettingsPage />);
    expect(children()).toEqual(['Настройки Quorvane', 'avatar', 'audio', 'Приватность', 'help', 'Назад к чату']);
    expect(Array.from(document.querySelectorAll('.setting-row p')).map((p) => p.textContent)).toEqual([
      'При прямом соединении собеседник может увидеть ваш публичный IP. Для режима «только через TURN» нужна следующая версия.',
    ]);
    expect(document.querySelector('.setting-row svg.lucide-lock')?.getAttribute('width')).toBe('20');
    fireEvent.click(screen.getByRole('button', { name: 'Назад к чату' }));
    expect(appStore.getState().ui.settingsOpen).toBe(false);
  });

  it('without registered sections the page shows only its own row', () => {
    render(<SettingsPage />);
    expect(children()).toEqual(['Настройки Quorvane', 'Приватность', 'Назад к чату']);
  });
});
