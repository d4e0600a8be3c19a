import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { REMOTE_HELP, REMOTE_HELP_WINDOWS, RemoteHelpRow } from './RemoteHelpRow';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it.each([
  ['Windows', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) QtWebEngine/6.4.2 Chrome/102.0.5005.177', REMOTE_HELP_WINDOWS,
    'Принимать управление своим ПК может Windows-клиент. Сеанс — по подтверждению до 5 минут; основной монитор, без окон UAC.'],
  ['Linux', 'Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177', REMOTE_HELP,
    'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.'],
])('the remote-help row on %s names who may take control', (_system, agent, constant, text) => {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
  const { container } = render(<RemoteHelpRow />);
  expect(container.querySelector('.setting-row b')!.textContent).toBe('Удалённая помощь');
  expect([container.querySelector('.setting-row p')!.textContent, constant]).toEqual([text, text]);
  expect(container.querySelector('.setting-row svg.lucide-shield')?.getAttribute('width')).toBe('20');
});
