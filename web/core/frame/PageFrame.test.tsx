import type { ChangeEvent } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { productVersion } from '../../../tools/version.mjs';
import { FrameHarness, type FrameCall, type FrameFixtureState, type FrameRegions } from '../../testing/frame';
import { closeNavigation } from '../navigation';
import { registerSubsystem, type Overlay } from '../registry';
import { plugMockEntries } from '../../testing/store';
import { appFrameActions } from './frameActions';
import { communityColor, railInitials } from './frameModel';
import { installFileDropGuard } from './fileDropGuard';

afterEach(cleanup);

// An owner's overlay the page does not have: declared and filled here alone.
declare module '../registry' {
  interface Regions {
    testNotice: Overlay;
  }
}

function renderFrame(initial: Partial<FrameFixtureState> = {}, regions: FrameRegions = {}) {
  const calls: FrameCall[] = [];
  const view = render(<FrameHarness initial={initial} regions={regions} calls={calls} />);
  const app = view.container.querySelector('.app') as HTMLElement;
  return { ...view, app, calls };
}

const marker = (name: string) => <div data-region={name} />;
const shownRegions = (root: HTMLElement) =>
  Array.from(root.querySelectorAll('[data-region]')).map((element) => element.getAttribute('data-region'));

describe('rail', () => {
  it.each([
    ['лес', 'ЛЕ'],
    ['Q', 'Q'],
    ['🦊fox', '🦊F'],
    ['🇷🇺 Россия', '🇷🇺 '],
    ['ab', 'AB'],
    // Cut by grapheme: a joined emoji, a flag and a letter with its mark stay whole.
    ['👩\u200D🚀 Космос', '👩\u200D🚀 '],
    ['Q🇷🇺', 'Q🇷🇺'],
    ['👍🏽ok', '👍🏽O'],
    ['e\u0301cole', 'E\u0301C'],
    // A letter whose capital is two ("ß" to "SS") stays as it is.
    ['ßtraße', 'ßT'],
  ])('shows the first two characters of %j as %j', (name, initials) => {
    expect(railInitials(name)).toBe(initials);
  });

  it('colours the community buttons by position, the fifth again with the first colour', () => {
    const { app } = renderFrame();
    const buttons = Array.from(app.querySelectorAll<HTMLButtonElement>('.rail .server-icon[aria-label^="Сервер "]'));
    expect(buttons.map((button) => button.style.getPropertyValue('--server-color')))
      .toEqual(['#6875c7', '#398d7d', '#a46b55', '#7c5b9e', '#6875c7']);
    expect(buttons.map((button) => button.textContent)).toEqual(['ЛЕ', 'Q', 'ТР', '🦊F', 'ПЯ']);
    expect(buttons[0]!.getAttribute('aria-label')).toBe('Сервер лес');
    expect(buttons[0]!.title).toBe('лес');
    expect(communityColor(8)).toBe('#6875c7');
  });

  it.each([
    { homeView: false, workspace: 'c2', selected: ['Сервер Q'] },
    { homeView: true, workspace: 'c2', selected: ['home'] },
    { homeView: false, workspace: 'call:9', selected: [] },
  ])('marks the selected icon (home $homeView, workspace $workspace)', ({ homeView, workspace, selected }) => {
    const { app } = renderFrame({ homeView, workspace });
    const marked = Array.from(app.querySelectorAll('.rail .selected'))
      .map((element) => element.getAttribute('aria-label') ?? (element.classList.contains('home-icon') ? 'home' : '?'));
    expect(marked).toEqual(selected);
  });

  it('keeps a place for the microphone and sound buttons before the settings button', () => {
    const { app } = renderFrame({}, { railEnd: marker('audio') });
    const tail = Array.from(app.querySelector('.rail')!.children).slice(-3)
      .map((element) => element.getAttribute('data-region') ?? element.getAttribute('title') ?? element.className);
    expect(tail).toEqual(['rail-spacer', 'audio', 'Настройки']);
  });
});

describe('view changes', () => {
  const state = (app: HTMLElement) => ({
    settings: app.querySelector('[data-region=settings]') !== null,
    home: app.querySelector('.home-icon')!.classList.contains('selected'),
    direct: app.querySelector('[data-region=direct]') !== null,
    navigation: app.classList.contains('navigation-open'),
  });
  const regions = { settingsView: marker('settings'), directView: marker('direct') };

  it('home button: home view, no direct contact, settings and overlay closed', () => {
    const { app } = renderFrame({ settingsOpen: true, navigationOpen: true, directContact: { id: 'u2', username: 'ivan' } }, regions);
    fireEvent.click(screen.getByTitle('Друзья и звонки'));
    expect(state(app)).toEqual({ settings: false, home: true, direct: false, navigation: false });
    expect(shownRegions(app)).toEqual([]);
  });

  it('community button selects another workspace only, and leaves home and settings', () => {
    const { app, calls } = renderFrame({ homeView: true, settingsOpen: true, workspace: 'c1' }, regions);
    fireEvent.click(screen.getByLabelText('Сервер лес'));
    expect(calls).toEqual([]);
    expect(state(app)).toEqual({ settings: false, home: false, direct: false, navigation: false });
    fireEvent.click(screen.getByLabelText('Сервер Q'));
    expect(calls).toEqual([['selectWorkspace', 'c2']]);
    expect(screen.getByLabelText('Сервер Q').classList.contains('selected')).toBe(true);
  });

  it('add button opens the overlay and asks the community navigation to create', () => {
    const events: Event[] = [];
    const listener = (event: Event) => events.push(event);
    window.addEventListener('quorvane-workspace-create', listener);
    const { app } = renderFrame({ homeView: true });
    fireEvent.click(screen.getByTitle('Серверы: создать или присоединиться'));
    window.removeEventListener('quorvane-workspace-create', listener);
    expect(events).toHaveLength(1);
    expect(events[0]).toBeInstanceOf(CustomEvent);
    expect((events[0] as CustomEvent).detail).toBeNull();
    expect(state(app)).toMatchObject({ home: false, navigation: true });
  });

  it('both settings buttons flip the settings page', () => {
    const { app } = renderFrame({}, regions);
    const [railSettings, topSettings] = screen.getAllByTitle('Настройки');
    fireEvent.click(railSettings!);
    expect(state(app).settings).toBe(true);
    fireEvent.click(topSettings!);
    expect(state(app).settings).toBe(false);
  });

  it('when the navigation folds with the focus inside it, the focus lands on the view', () => {
    const fold = <button type="button" onClick={closeNavigation}>общий</button>;
    renderFrame({ navigationOpen: true, homeView: true }, { sidebarHome: fold });
    screen.getByText('общий').focus();
    fireEvent.click(screen.getByText('общий'));
    expect(document.activeElement?.hasAttribute('data-view-heading')).toBe(true);
  });

  it('when the navigation folds with the focus outside it, the focus stays', () => {
    const { app } = renderFrame({ navigationOpen: true });
    const menu = screen.getByTitle('Каналы и друзья');
    menu.focus();
    fireEvent.click(menu);
    expect(app.classList.contains('navigation-open')).toBe(false);
    expect(document.activeElement).toBe(menu);
  });

  it('menu button flips the overlay; the backdrop closes it', () => {
    const { app } = renderFrame();
    const menu = screen.getByTitle('Каналы и друзья');
    expect(app.querySelector('.navigation-backdrop')).toBeNull();
    fireEvent.click(menu);
    expect(app.classList.contains('navigation-open')).toBe(true);
    fireEvent.click(menu);
    expect(app.classList.contains('navigation-open')).toBe(false);
    fireEvent.click(menu);
    fireEvent.click(screen.getByLabelText('Закрыть список каналов'));
    expect(app.classList.contains('navigation-open')).toBe(false);
  });

  it.each([
    [{ settingsOpen: true, homeView: true, directContact: { id: 'u2', username: 'ivan' } }, ['settings']],
    [{ settingsOpen: true, homeView: false }, ['settings']],
    [{ homeView: true, directContact: { id: 'u2', username: 'ivan' } }, ['direct']],
    [{ homeView: true }, ['friends']],
    [{ homeView: false, directContact: { id: 'u2', username: 'ivan' } }, ['chat', 'controls', 'transfer']],
  ] as [Partial<FrameFixtureState>, string[]][])('view precedence for %j', (initial, shown) => {
    const { app } = renderFrame(initial, {
      settingsView: marker('settings'), directView: marker('direct'), friendsView: marker('friends'),
      channelView: marker('chat'), channelBar: marker('controls'), channelFooter: marker('transfer'),
    });
    expect(shownRegions(app)).toEqual(shown);
    expect(app.querySelector('main input[type=file]')).not.toBeNull();
    // The sheet places the own preview by the view, without :has().
    expect(app.querySelector('main')!.className).toBe(shown[0] === 'direct' ? 'content with-direct-panel' : 'content');
  });
});

describe('frame structure', () => {
  it('places every region in the fixed order', () => {
    const names = ['selfPreview', 'shareDialog', 'activityDialog', 'updateNotice', 'incomingCall', 'androidMicDialog',
      'activeConnection', 'voiceSwitchDialog', 'addParticipantsDialog', 'removeFriendDialog', 'sendFileDialog', 'incomingFileDialog',
      'controlRequestDialog'] as const;
    const regions: FrameRegions = Object.fromEntries(names.map((name) => [name, marker(name)]));
    const { app } = renderFrame({
      toast: 'Привет', activityOpen: true, voiceRoomId: 'r1', contextMenu: { x: 1, y: 2, title: '', items: [] },
    }, regions);
    const children = Array.from(app.children).map((child) =>
      child.getAttribute('data-region') ?? `${child.tagName.toLowerCase()}.${child.className.split(' ')[0]}`);
    expect(children).toEqual(['aside.rail', 'aside.sidebar', 'main.content', ...names, 'div.toast']);
    expect(app.className).toBe('app with-connection-bar');
    // The menu is portalled into the body.
    expect(document.body.querySelector(':scope > .context-menu')).not.toBeNull();
  });

  it.each([
    [65, ['incomingCall', 'androidMicDialog', 'testNotice', 'activeConnection']],
    [1, ['testNotice', 'selfPreview', 'shareDialog']],
    [2000, ['controlRequestDialog', 'div.toast', 'testNotice']],
  ])('an overlay a new owner declares and fills stacks at its layer %i, the others unmoved', (layer, around) => {
    const unplug = registerSubsystem({ name: 'notices', regions: { testNotice: { layer, component: () => marker('testNotice') } } });
    const names = ['selfPreview', 'shareDialog', 'incomingCall', 'androidMicDialog', 'activeConnection', 'controlRequestDialog'] as const;
    const { app } = renderFrame({ toast: 'Привет' }, Object.fromEntries(names.map((name) => [name, marker(name)])));
    unplug();
    const children = Array.from(app.children).map((child) =>
      child.getAttribute('data-region') ?? `${child.tagName.toLowerCase()}.${child.className.split(' ')[0]}`);
    const overlays = children.slice(children.indexOf('main.content') + 1);
    const start = overlays.indexOf(around[0]!);
    expect(overlays.slice(start, start + around.length)).toEqual(around);
    expect(overlays.filter((name) => name !== 'testNotice')).toEqual(
      ['selfPreview', 'shareDialog', 'incomingCall', 'androidMicDialog', 'activeConnection', 'controlRequestDialog', 'div.toast']);
  });

  it.each([
    [{ homeView: true, workspace: 'c1' }, 'Друзья и звонки', []],
    [{ homeView: false, workspace: 'c3' }, 'Третий сервер с очень длинным названием для проверки', [['openServerMenu', 'contextmenu', 'c3']]],
    [{ homeView: false, workspace: 'call:7' }, 'Quorvane', [['openServerMenu', 'contextmenu', 'call:7']]],
    [{ homeView: false, workspace: '' }, 'Quorvane', []],
  ] as [Partial<FrameFixtureState>, string, FrameCall[]][])('sidebar title for %j', (initial, title, calls) => {
    const view = renderFrame(initial);
    const heading = view.app.querySelector('.server-title') as HTMLElement;
    expect(heading.textContent).toBe(title);
    fireEvent.contextMenu(heading);
    expect(view.calls).toEqual(calls);
  });

  it('a community button hands its context-menu gesture to the community menu', () => {
    const { calls } = renderFrame();
    fireEvent.contextMenu(screen.getByLabelText('Сервер Q'));
    expect(calls).toEqual([['openServerMenu', 'contextmenu', 'c2']]);
  });

  it.each([
    ['Нет связи', true, 'lucide-wifi-off', 'offline'],
    ['Подключение…', false, 'lucide-wifi', 'connecting'],
    ['В сети', false, 'lucide-wifi', 'online'],
    ['На другом устройстве', true, 'lucide-wifi-off', 'replaced'],
  ] as const)('connection %j', (networkStatus, offline, icon, status) => {
    const { app } = renderFrame({ networkStatus: status });
    expect(app.querySelector('.online-dot')!.classList.contains('offline')).toBe(offline);
    expect(app.querySelector('.connection')!.textContent).toBe(networkStatus);
    const badge = app.querySelector('.statusbadge')!;
    expect(badge.querySelector('svg')!.classList.contains(icon)).toBe(true);
    expect(badge.textContent).toBe(` ${networkStatus}`);
  });

  it.each([
    [{ homeView: true }, 'lucide-users', 'Друзья'],
    [{ textRoom: { id: 'r', name: 'общий', kind: 'text' } }, 'lucide-hash', 'общий'],
    [{ textRoom: { id: 'v', name: 'голос', kind: 'voice' } }, 'lucide-volume-2', 'голос'],
    [{}, 'lucide-volume-2', 'Выберите канал'],
  ] as [Partial<FrameFixtureState>, string, string][])('top bar heading for %j', (initial, icon, text) => {
    const { app } = renderFrame(initial);
    const heading = app.querySelector('.heading')!;
    expect(heading.querySelector(':scope > svg')!.classList.contains(icon)).toBe(true);
    expect(heading.textContent).toBe(` ${text} Quorvane · Test ${productVersion()}`);
    expect(heading.querySelector('.bar-sep')).not.toBeNull();
  });

  it('bottom strip: activity count, profile and sign-out', () => {
    const { app, calls } = renderFrame({ activity: [{}, {}, {}] }, { activityDialog: marker('activity') });
    const button = within(app).getByText('События · 3');
    fireEvent.click(button);
    expect(shownRegions(app)).toEqual(['activity']);
    expect(app.querySelector('.profile-text')!.textContent).toBe(`veraQuorvane · Test ${productVersion()}`);
    fireEvent.click(screen.getByTitle('Выйти'));
    expect(calls).toEqual([['logout']]);
  });

  it('an empty activity list counts 0', () => {
    renderFrame();
    expect(screen.getByText('События · 0').className).toBe('activity-button');
  });
});

describe('toast', () => {
  it('a click on the toast clears it', () => {
    const { app } = renderFrame({ toast: 'Файл отправлен' });
    const toast = screen.getByRole('status');
    expect(toast.textContent).toBe('Файл отправлен');
    expect(toast.querySelectorAll('svg')).toHaveLength(2);
    fireEvent.click(toast);
    expect(app.querySelector('.toast')).toBeNull();
  });
});

describe('files', () => {
  const file = new File(['x'], 'a.txt', { type: 'text/plain' });
  const transfer = (types: string[], files: File[]) => ({ dataTransfer: { types, files } });

  it('accepts a drag over the main area only when it carries files', () => {
    const { app } = renderFrame();
    const main = app.querySelector('main')!;
    expect(fireEvent.dragOver(main, transfer(['Files'], []))).toBe(false);
    expect(fireEvent.dragOver(main, transfer(['text/plain'], []))).toBe(true);
  });

  it('routes dropped files once, and nothing for a drop without files or one already taken', () => {
    const { app, calls } = renderFrame({}, { channelView: <div data-region="chat" onDrop={(event) => event.preventDefault()} /> });
    const main = app.querySelector('main')!;
    expect(fireEvent.drop(main, transfer(['Files'], [file]))).toBe(false);
    expect(calls).toEqual([['routeFiles', [file]]]);
    fireEvent.drop(main, transfer(['text/plain'], []));
    fireEvent.drop(app.querySelector('[data-region=chat]')!, transfer(['Files'], [file]));
    expect(calls).toHaveLength(1);
  });

  it('refuses files dropped outside the main area', () => {
    const { app, calls } = renderFrame();
    const sidebar = app.querySelector('.sidebar')!;
    expect(fireEvent.drop(sidebar, transfer(['Files'], [file]))).toBe(false);
    expect(fireEvent.dragOver(sidebar, transfer(['Files'], []))).toBe(false);
    expect(calls).toEqual([]);
  });

  it('hands the hidden input’s change to the App', () => {
    const { app, calls } = renderFrame({ settingsOpen: true });
    const input = app.querySelector<HTMLInputElement>('main > input[type=file]')!;
    expect(input.hidden).toBe(true);
    fireEvent.change(input);
    expect(calls.map(([name]) => name)).toEqual(['handleFileInput']);
  });
});

describe('the picked file', () => {
  it.each<[string, string]>([['a PNG', 'image/png'], ['a JPEG', 'image/jpeg'], ['a PDF', 'application/pdf']])(
    '%s is offered to the chosen peer, never sent as a chat picture; the picker is cleared',
    (_case, type) => {
      const { entries, unplug } = plugMockEntries();
      const input = document.createElement('input');
      input.type = 'file';
      const picked = new File(['x'], 'picked', { type });
      Object.defineProperty(input, 'files', { value: [picked] });
      appFrameActions.handleFileInput({ target: input } as unknown as ChangeEvent<HTMLInputElement>);
      unplug();
      expect([vi.mocked(entries.files.offerFile).mock.calls, vi.mocked(entries.files.routeFiles).mock.calls.length, input.value]).toEqual([[[picked]], 0, '']);
    },
  );
});

describe('file drop guard', () => {
  it('refuses files dropped on a page without the frame, such as the sign-in screen', () => {
    const remove = installFileDropGuard();
    try {
      const { container } = render(<form className="login-card"><input /></form>);
      const form = container.querySelector('form')!;
      const files = { types: ['Files'], files: [], dropEffect: 'copy' };
      expect(fireEvent.dragOver(form, { dataTransfer: files })).toBe(false);
      expect(files.dropEffect).toBe('none');
      expect(fireEvent.drop(form, { dataTransfer: files })).toBe(false);
    } finally {
      remove();
    }
  });
});
