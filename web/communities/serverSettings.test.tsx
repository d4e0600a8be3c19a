import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bootstrap, Community } from '../core/protocol';
import { patchSlice, resetStore } from '../core/store';
import { routeFetch, type FetchRouter, type Route } from '../testing/fetchRouter';
import { ServerSettings, type ServerSettingsProps } from './ServerSettings';
import { NEW_ROLE, type Member } from './settingsModel';

const club = (role: string, flags: Partial<Community> = {}): Community => ({
  id: 'k1', name: 'Клуб', role, manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false, ...flags,
});
const data: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], communities: [],
  rooms: [{ id: 'v1', name: 'Голосовой', kind: 'voice', community_id: 'k1' }], calls: [],
};
const member = (id: string, role: string, extra: Partial<Member> = {}): Member => ({ id, username: id, role, ...extra });
const MEMBERS = [member('boss', 'owner'), member('me', 'admin'), member('adm', 'admin'), member('pal', 'member')];

let routes: Record<string, Route>;
let router: FetchRouter;
const posts = () => router.requests.filter(({ method }) => method === 'POST').map(({ path, body }) => ({ path, body }));

beforeEach(() => {
  resetStore();
  patchSlice('account', { sessionToken: 't' });
  routes = {
    '/api/communities/k1/members': () => ({ body: { members: MEMBERS } }),
    '/api/communities/k1/roles': () => ({ body: { roles: 'not a list' } }),
  };
  router = routeFetch(routes, { body: {} });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function open(community: Community, extra: Partial<ServerSettingsProps> = {}) {
  const props = {
    data, community, refresh: vi.fn(async () => undefined), close: vi.fn(), onRemoved: vi.fn(), choose: vi.fn(), ...extra,
  };
  render(<ServerSettings {...props} />);
  return props;
}
const dialog = () => screen.getByRole('dialog');
const settle = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

describe('community settings', () => {
  it.each<[string, Community, boolean, boolean]>([
    ['the owner', club('owner'), true, true],
    ['an administrator without the rename flag', club('admin'), false, false],
    ['a member with the rename flag', club('member', { rename_server: true }), true, true],
  ])('%s: renaming by right', async (_who, community, enabled, noNote) => {
    open(community);
    await settle();
    const field = screen.getByRole('textbox', { name: 'Название сервера' }) as HTMLInputElement;
    const save = screen.getByRole('button', { name: 'Сохранить название' }) as HTMLButtonElement;
    expect(field.disabled).toBe(!enabled);
    expect(screen.queryByText('Изменить название может владелец или участник с соответствующим правом.') === null).toBe(noNote);
    expect(save.disabled).toBe(true);
    if (!enabled) return;
    fireEvent.change(field, { target: { value: '  Клуб ' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Клуб 2 ' } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await settle();
    expect(posts()).toEqual([{ path: '/api/communities/k1/rename', body: { name: 'Клуб 2' } }]);
  });

  it('a second click in the same moment is dropped', async () => {
    open(club('owner'));
    await settle();
    const save = screen.getByRole('button', { name: 'Сохранить название' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Название сервера' }), { target: { value: 'Новый' } });
    act(() => {
      fireEvent.click(save);
      fireEvent.click(save);
    });
    await settle();
    expect(posts()).toHaveLength(1);
    expect(screen.getByRole('status').textContent).toBe('Изменения сохранены');
  });

  it.each<[string, Community, string[]]>([
    ['an administrator with the kick right', club('admin'), ['pal']],
    ['the owner', club('owner'), ['me', 'adm', 'pal']],
    ['a member with the kick flag', club('member', { kick_members: true }), ['pal']],
    ['a member without it', club('member'), []],
  ])('%s: who may be kicked', async (_who, community, kickable) => {
    const owner = kickable.length === 3;
    routes['/api/communities/k1/members'] = () => ({
      body: { members: owner ? [member('me', 'owner'), member('boss', 'admin'), member('adm', 'admin'), member('pal', 'member')] : MEMBERS },
    });
    open(community, { initialTab: 'members' });
    await settle();
    const rows = Array.from(document.querySelectorAll('.server-member'));
    const shown = rows.filter((row) => within(row as HTMLElement).queryByRole('button', { name: 'Исключить' })).map((row) => row.querySelector('b')!.textContent);
    expect(shown).toEqual(owner ? ['boss', 'adm', 'pal'] : kickable);
    expect(document.querySelectorAll('.member-role-inputs')).toHaveLength(owner ? 3 : 0);
  });

  it('roles that are no list read as none, and a role label takes its colour as text colour only', async () => {
    routes['/api/communities/k1/members'] = () => ({ body: { members: [member('pal', 'member', { role_name: 'Гость', role_color: 'url(x)' })] } });
    open(club('member'), { initialTab: 'members' });
    await settle();
    const label = document.querySelector('.server-member-name small') as HTMLElement;
    expect(label.textContent).toBe('Гость');
    expect(label.getAttribute('style') ?? '').not.toContain('background');
    fireEvent.click(screen.getByRole('button', { name: /Роли/ }));
    expect(document.querySelectorAll('.role-list button')).toHaveLength(0);
  });

  it('the owner\'s delete needs the exact name', async () => {
    const props = open(club('owner'), { initialDanger: true });
    await settle();
    const confirmation = screen.getByRole('alertdialog', { name: 'Удалить сервер?' });
    const submit = within(confirmation).getByRole('button', { name: 'Подтвердить' }) as HTMLButtonElement;
    const field = within(confirmation).getByRole('textbox');
    for (const typed of ['клуб', 'Клуб ', ' Клуб']) {
      fireEvent.change(field, { target: { value: typed } });
      expect(submit.disabled).toBe(true);
    }
    fireEvent.change(field, { target: { value: 'Клуб' } });
    expect(submit.disabled).toBe(false);
    fireEvent.click(submit);
    await settle();
    expect(posts()).toEqual([{ path: '/api/communities/k1/delete', body: {} }]);
    expect(props.refresh).toHaveBeenCalled();
    expect(props.onRemoved).toHaveBeenCalled();
    expect(props.close).toHaveBeenCalled();
  });

  it('Escape closes the confirmation first, then the dialog, and nothing while an action runs', async () => {
    let release: () => void = () => undefined;
    routes['/api/communities/k1/leave'] = () => new Promise((resolve) => { release = () => resolve({ body: {} }); });
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    const props = open(club('member'), { initialDanger: true });
    await settle();
    expect(screen.getByRole('alertdialog', { name: 'Покинуть сервер?' })).toBeTruthy();
    expect(document.querySelector('.server-settings-nav')!.hasAttribute('inert')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Подтвердить' }));
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    expect(props.close).not.toHaveBeenCalled();
    await act(async () => { release(); await new Promise((resolve) => setTimeout(resolve, 0)); });
    expect(props.close).toHaveBeenCalledTimes(1);
    cleanup();
    const again = open(club('member'), { initialDanger: true });
    await settle();
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(again.close).not.toHaveBeenCalled();
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(again.close).toHaveBeenCalledTimes(1);
    expect(outside).not.toHaveBeenCalled();
    document.removeEventListener('keydown', outside);
  });

  it('Tab and Shift+Tab keep the focus inside the confirmation', async () => {
    // The test page lays nothing out: every element but the hidden ones counts as rendered.
    vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(function (this: HTMLElement) {
      return (this.hidden ? [] : [{}]) as unknown as DOMRectList;
    });
    open(club('member'), { initialDanger: true });
    await settle();
    const confirmation = screen.getByRole('alertdialog');
    const [cancel, submit] = within(confirmation).getAllByRole('button') as HTMLButtonElement[];
    expect(document.activeElement).toBe(submit);
    fireEvent.keyDown(submit!, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(submit);
  });

  it('an accepted channel empties its form even when the reload fails', async () => {
    const refresh = vi.fn(async () => { throw new Error('Сбой'); });
    open(club('admin'), { initialTab: 'channels', refresh });
    await settle();
    const field = screen.getByRole('textbox', { name: 'Название канала' }) as HTMLInputElement;
    fireEvent.click(screen.getByRole('button', { name: 'Изменить' }));
    expect(field.value).toBe('Голосовой');
    expect(screen.queryByRole('combobox', { name: 'Тип канала' })).toBeNull();
    fireEvent.change(field, { target: { value: ' Зал ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить канал' }));
    await settle();
    expect(posts()).toEqual([{ path: '/api/channels/v1/rename', body: { name: ' Зал ', kind: 'voice' } }]);
    expect(field.value).toBe('');
    expect(screen.getByRole('button', { name: 'Добавить канал' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Сбой');
  });

  const tab = (label: string) => fireEvent.click(within(document.querySelector('.server-settings-nav') as HTMLElement).getByRole('button', { name: label }));
  const away = () => { tab('Участники'); tab('Обзор'); tab('Роли'); };

  it.each<[string, string, () => void, () => void]>([
    ['an invitation code', 'Обзор', () => {
      fireEvent.click(screen.getByRole('button', { name: 'Создать приглашение' }));
    }, () => {
      expect((screen.getByRole('textbox', { name: 'Код приглашения' }) as HTMLInputElement).value).toBe('ABC123');
    }],
    ['the name being typed', 'Обзор', () => {
      fireEvent.change(screen.getByRole('textbox', { name: 'Название сервера' }), { target: { value: 'Клуб 2' } });
    }, () => {
      expect((screen.getByRole('textbox', { name: 'Название сервера' }) as HTMLInputElement).value).toBe('Клуб 2');
    }],
    ['an open role editor with its edits', 'Роли', () => {
      fireEvent.click(screen.getByRole('button', { name: /Модератор/ }));
      fireEvent.change(screen.getByRole('textbox', { name: 'Название роли' }), { target: { value: 'Страж' } });
    }, () => {
      expect((screen.getByRole('textbox', { name: 'Название роли' }) as HTMLInputElement).value).toBe('Страж');
      expect(screen.getByRole('heading', { name: 'Настройки роли' })).toBeTruthy();
    }],
    ['a channel rename in progress', 'Каналы', () => {
      fireEvent.click(screen.getByRole('button', { name: 'Изменить' }));
      fireEvent.change(screen.getByRole('textbox', { name: 'Название канала' }), { target: { value: 'Зал' } });
    }, () => {
      expect((screen.getByRole('textbox', { name: 'Название канала' }) as HTMLInputElement).value).toBe('Зал');
      expect(screen.getByRole('button', { name: 'Сохранить канал' })).toBeTruthy();
    }],
    ['unsaved notification choices', 'Уведомления', () => {
      fireEvent.click(screen.getByRole('radio', { name: /Ничего/ }));
      fireEvent.click(screen.getByRole('checkbox', { name: 'Заглушить сервер' }));
    }, () => {
      expect((screen.getByRole('radio', { name: /Ничего/ }) as HTMLInputElement).checked).toBe(true);
      expect((screen.getByRole('checkbox', { name: 'Заглушить сервер' }) as HTMLInputElement).checked).toBe(true);
    }],
  ])('%s survives two changes of section', async (_what, section, work, check) => {
    routes['/api/communities/k1/roles'] = () => ({ body: { roles: [{ ...NEW_ROLE, id: 'r1', name: 'Модератор' }] } });
    routes['/api/communities/k1/invite'] = () => ({ body: { code: 'ABC123' } });
    open(club('owner', { notification_mode: 'all' }));
    await settle();
    tab(section);
    work();
    await settle();
    away();
    tab(section);
    check();
  });

  it('without notification_mode the dialog opens on "mentions", marked with the class the sheet uses; a new choice moves it', async () => {
    open(club('member'), { initialTab: 'notifications' });
    await settle();
    const marked = () => Array.from(document.querySelectorAll('.notification-options label.checked')).map((label) => label.querySelector('b')!.textContent);
    expect(marked()).toEqual(['Только упоминания']);
    fireEvent.click(screen.getByRole('radio', { name: /Все сообщения/ }));
    expect(marked()).toEqual(['Все сообщения']);
  });

  it.each<[string, Community, string, boolean]>([
    ['an administrator', club('admin'), 'Посмотреть', false],
    ['the owner', club('owner'), 'Изменить', true],
  ])('%s: roles read with %j; creating a role only for the owner', async (_who, community, label, creates) => {
    routes['/api/communities/k1/roles'] = () => ({ body: { roles: [{ ...NEW_ROLE, id: 'r1', name: 'Модератор' }] } });
    open(community, { initialTab: 'roles' });
    await settle();
    expect(document.querySelector('.role-list small')!.textContent).toBe(label);
    expect(screen.queryByRole('button', { name: 'Создать роль' }) !== null).toBe(creates);
    fireEvent.click(screen.getByRole('button', { name: /Модератор/ }));
    expect((screen.getByRole('textbox', { name: 'Название роли' }) as HTMLInputElement).disabled).toBe(!creates);
    expect(screen.queryByRole('button', { name: 'Сохранить роль' }) !== null).toBe(creates);
  });

  it('ticking "Заглушить сервер" disables the options; the mode is sent all the same', async () => {
    open(club('member', { notification_mode: 'all' }), { initialTab: 'notifications' });
    await settle();
    const fieldset = document.querySelector('.notification-options') as HTMLFieldSetElement;
    expect(fieldset.disabled).toBe(false);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Заглушить сервер' }));
    expect(fieldset.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить уведомления' }));
    await settle();
    expect(posts()).toEqual([{ path: '/api/communities/k1/notifications', body: { mode: 'all', muted: true } }]);
  });

  it('"Без роли" sends no role as null', async () => {
    routes['/api/communities/k1/roles'] = () => ({ body: { roles: [{ ...NEW_ROLE, id: 'r1', name: 'Модератор' }] } });
    routes['/api/communities/k1/members'] = () => ({ body: { members: [member('me', 'owner'), member('pal', 'member', { role_id: 'r1' })] } });
    open(club('owner'), { initialTab: 'members' });
    await settle();
    fireEvent.change(screen.getByRole('combobox', { name: 'Дополнительная роль pal' }), { target: { value: '' } });
    await settle();
    expect(posts()).toEqual([{ path: '/api/communities/k1/role-assign', body: { userId: 'pal', roleId: null } }]);
  });

  it('a failed first load of the lists shows its whole text form and ends the loading', async () => {
    routes['/api/communities/k1/roles'] = () => ({ status: 403, body: { error: 'Нет доступа' } });
    open(club('member'), { initialTab: 'members' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Нет доступа');
    expect(screen.queryByText('Загрузка…')).toBeNull();
    expect(document.querySelectorAll('.server-member')).toHaveLength(0);
  });

  it('the success line clears after 3,000 ms', async () => {
    open(club('owner'));
    await settle();
    vi.useFakeTimers();
    try {
      fireEvent.change(screen.getByRole('textbox', { name: 'Название сервера' }), { target: { value: 'Новый' } });
      fireEvent.click(screen.getByRole('button', { name: 'Сохранить название' }));
      await act(async () => { await vi.advanceTimersByTimeAsync(0); });
      expect(screen.getByRole('status').textContent).toBe('Изменения сохранены');
      await act(async () => { await vi.advanceTimersByTimeAsync(2_999); });
      expect(screen.queryByRole('status')).not.toBeNull();
      await act(async () => { await vi.advanceTimersByTimeAsync(1); });
      expect(screen.queryByRole('status')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('deleting the channel being renamed empties the form', async () => {
    open(club('admin'), { initialTab: 'channels' });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Изменить' }));
    const field = screen.getByRole('textbox', { name: 'Название канала' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'Зал' } });
    fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Подтвердить' }));
    await settle();
    expect(posts()).toEqual([{ path: '/api/channels/v1/delete', body: {} }]);
    expect(field.value).toBe('');
    expect(screen.getByRole('button', { name: 'Добавить канал' })).toBeTruthy();
  });
});
