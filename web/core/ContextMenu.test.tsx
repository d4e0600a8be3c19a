import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState, type MouseEvent } from 'react';
import { ContextMenu, clampMenuPosition, nextMenuIndex } from './ContextMenu';
import { installContextMenuBlocker, isEditableTarget, shouldHandleContextMenu, type MenuItem } from './contextMenu';
import { MENU_DISMISS_EVENT, MENU_OPEN_EVENT } from './windowEvents';

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function dom(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

/** A synthetic-like context-menu event aimed at `target` and handled on `owner`. */
function menuEvent(target: EventTarget | null, owner: Element, defaultPrevented = false) {
  return {
    target, currentTarget: owner, defaultPrevented,
    preventDefault: vi.fn(), stopPropagation: vi.fn(),
  };
}

describe('isEditableTarget', () => {
  it.each([
    ['<input id="t">', true],
    ['<textarea id="t"></textarea>', true],
    ['<div contenteditable=""><span id="t"></span></div>', true],
    ['<div contenteditable="true" id="t"></div>', true],
    ['<div contenteditable="plaintext-only" id="t"></div>', true],
    ['<div contenteditable="false"><span id="t"></span></div>', false],
    ['<label><span id="t"></span></label>', false],
  ])('%s is editable: %s', (html, editable) => {
    const host = dom(html);
    expect(isEditableTarget(host.querySelector('#t')!)).toBe(editable);
  });
});

describe('shouldHandleContextMenu', () => {
  const row = `<div id="row">
    <span id="text">Текст</span>
    <input id="field">
    <a href="#"><b id="link">ссылка</b></a>
    <video id="video"></video><audio id="audio"></audio>
    <div class="chat-image-viewer"><img id="viewer"></div>
    <button id="other">другая</button>
    <button class="dm-contact"><span id="contact">контакт</span></button>
    <button class="message-more" id="more">…</button>
  </div>
  <span id="outside"></span>`;

  it.each([
    ['text', true],
    ['field', false],
    ['link', false],
    ['video', false],
    ['audio', false],
    ['viewer', false],
    ['other', false],
    ['contact', true],
    ['more', true],
    ['outside', false],
  ])('a right-click on #%s opens the row menu: %s', (id, opens) => {
    const host = dom(row);
    const event = menuEvent(host.querySelector(`#${id}`), host.querySelector('#row')!);
    expect(shouldHandleContextMenu(event)).toBe(opens);
    expect(event.preventDefault).toHaveBeenCalledTimes(opens ? 1 : 0);
    expect(event.stopPropagation).toHaveBeenCalledTimes(opens ? 1 : 0);
  });

  it('declines an event whose default is already prevented, or that has no element target', () => {
    const host = dom(row);
    const owner = host.querySelector('#row')!;
    expect(shouldHandleContextMenu(menuEvent(host.querySelector('#text'), owner, true))).toBe(false);
    expect(shouldHandleContextMenu(menuEvent(document, owner))).toBe(false);
    expect(shouldHandleContextMenu(menuEvent(null, owner))).toBe(false);
  });

  it('accepts a right-click on the button that carries the handler itself', () => {
    const host = dom('<button id="icon"><span id="inner">AB</span></button>');
    const owner = host.querySelector('#icon')!;
    expect(shouldHandleContextMenu(menuEvent(host.querySelector('#inner'), owner))).toBe(true);
  });
});

describe('installContextMenuBlocker', () => {
  it.each([
    ['<div id="t"></div>', false, true, 1],
    ['<input id="t">', false, false, 1],
    ['<div id="t"></div>', true, true, 0],
  ])('%s (already prevented %s): default prevented %s, dismissals %i', (html, prevented, expectPrevented, dismissals) => {
    const host = dom(html);
    const remove = installContextMenuBlocker();
    const dismiss = vi.fn();
    window.addEventListener(MENU_DISMISS_EVENT, dismiss);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    if (prevented) event.preventDefault();
    host.querySelector('#t')!.dispatchEvent(event);
    window.removeEventListener(MENU_DISMISS_EVENT, dismiss);
    remove();
    expect(event.defaultPrevented).toBe(expectPrevented);
    expect(dismiss).toHaveBeenCalledTimes(dismissals);
  });

  it('stops acting once removed', () => {
    const remove = installContextMenuBlocker();
    remove();
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('placement', () => {
  it.each([
    // x, y, menu size, viewport, expected
    [100, 50, [250, 200], [1200, 800], { left: 100, top: 50 }],
    [10000, 10000, [250, 200], [1200, 800], { left: 942, top: 592 }],
    [-40, 3, [250, 200], [1200, 800], { left: 8, top: 8 }],
    [600, 100, [250, 900], [200, 700], { left: 8, top: 8 }],
  ] as const)('clamps (%i, %i)', (x, y, [width, height], [vw, vh], expected) => {
    expect(clampMenuPosition(x, y, width, height, vw, vh)).toEqual(expected);
  });

  it('moves the mounted menu inside the window before it is painted', () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(
      { width: 250, height: 120, x: 0, y: 0, top: 0, left: 0, right: 250, bottom: 120, toJSON: () => ({}) },
    );
    Object.assign(window, { innerWidth: 1200, innerHeight: 800 });
    render(<ContextMenu x={10000} y={760} title="" items={[]} close={() => {}} />);
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe('942px');
    expect(menu.style.top).toBe('672px');
  });
});

describe('nextMenuIndex', () => {
  it.each([
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 0],
    ['ArrowDown', -1, 3, 0],
    ['ArrowUp', 0, 3, 2],
    ['ArrowUp', 2, 3, 1],
    ['ArrowUp', -1, 3, 2],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['ArrowDown', -1, 0, null],
    ['Enter', 1, 3, null],
  ] as const)('%s from %i of %i goes to %s', (key, current, count, next) => {
    expect(nextMenuIndex(key, current, count)).toBe(next);
  });
});

const icon = <svg data-icon="" />;

function items(log: string[]): MenuItem[] {
  return [
    { label: 'Первый', icon, action: () => log.push('first') },
    { label: 'Выключен', icon, action: () => log.push('disabled'), disabled: true },
    { separator: true },
    { label: 'Отмечен', icon, action: () => log.push('checked'), checked: true },
    { label: 'Не отмечен', icon, action: () => log.push('unchecked'), checked: false },
    { label: 'Удалить', icon, action: () => log.push('danger'), danger: true, disabled: false },
  ];
}

/** An owner with a trigger button that opens and closes a menu like the App does. */
function Owner({ log, title = 'Канал' }: { log: string[]; title?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>открыть</button>
      {open && (
        <ContextMenu x={5} y={5} title={title} items={items(log)} close={() => { log.push('close'); setOpen(false); }} />
      )}
    </>
  );
}

function openOwner(log: string[], title?: string) {
  render(<Owner log={log} title={title} />);
  const trigger = screen.getByText('открыть');
  trigger.focus();
  fireEvent.click(trigger);
  return { trigger, menu: screen.getByRole('menu') };
}

describe('ContextMenu', () => {
  it('renders title, items, separators and checkbox items', () => {
    const { menu } = openOwner([]);
    expect(menu.parentElement).toBe(document.body);
    expect(menu.getAttribute('aria-label')).toBe('Канал');
    expect(menu.querySelector('.context-title')!.textContent).toBe('Канал');
    const buttons = Array.from(menu.querySelectorAll('button'));
    expect(buttons.map((b) => [b.getAttribute('role'), b.getAttribute('aria-checked'), b.disabled, b.className, b.textContent]))
      .toEqual([
        ['menuitem', null, false, '', 'Первый'],
        ['menuitem', null, true, '', 'Выключен'],
        ['menuitemcheckbox', 'true', false, '', 'Отмечен✓'],
        ['menuitemcheckbox', 'false', false, '', 'Не отмечен'],
        ['menuitem', null, false, 'menu-danger', 'Удалить'],
      ]);
    expect(buttons.map((b) => b.querySelector('svg') !== null)).toEqual([true, true, false, true, true]);
    expect(menu.querySelectorAll('[role=separator]')).toHaveLength(1);
  });

  it('has no heading and the label "Действия" without a title', () => {
    const { menu } = openOwner([], '');
    expect(menu.querySelector('.context-title')).toBeNull();
    expect(menu.getAttribute('aria-label')).toBe('Действия');
  });

  it('focuses the first enabled item and moves among enabled items with the keys', () => {
    const { menu } = openOwner([]);
    const label = () => document.activeElement?.textContent;
    expect(label()).toBe('Первый');
    const steps: [string, string][] = [
      ['ArrowUp', 'Удалить'], ['ArrowDown', 'Первый'], ['ArrowDown', 'Отмечен✓'], ['ArrowUp', 'Первый'],
      ['End', 'Удалить'], ['Home', 'Первый'],
    ];
    for (const [key, expected] of steps) {
      expect(fireEvent.keyDown(document.activeElement!, { key })).toBe(false);
      expect([key, label()]).toEqual([key, expected]);
    }
    expect(fireEvent.keyDown(menu, { key: 'a' })).toBe(true);
  });

  it('a menu with only disabled items focuses nothing and ignores the arrows', () => {
    render(<ContextMenu x={0} y={0} title="" close={() => {}}
      items={[{ label: 'нет', icon, action: () => {}, disabled: true }]} />);
    const before = document.activeElement;
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(before);
  });

  it.each(['Escape', 'Tab'])('%s closes the menu and gives the focus back', (key) => {
    const log: string[] = [];
    const { trigger } = openOwner(log);
    expect(fireEvent.keyDown(document.activeElement!, { key })).toBe(false);
    expect(log).toEqual(['close']);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('a click on an item closes first and then runs the action', () => {
    const log: string[] = [];
    openOwner(log);
    fireEvent.click(screen.getByText('Удалить'));
    expect(log).toEqual(['close', 'danger']);
  });

  it('an action that moved the focus keeps it there', () => {
    const elsewhere = dom('<input id="dialog">').querySelector<HTMLInputElement>('#dialog')!;
    function Opener() {
      const [open, setOpen] = useState(true);
      return open ? (
        <ContextMenu x={0} y={0} title="" close={() => setOpen(false)}
          items={[{ label: 'Диалог', icon, action: () => elsewhere.focus() }]} />
      ) : null;
    }
    render(<Opener />);
    fireEvent.click(screen.getByText('Диалог'));
    expect(document.activeElement).toBe(elsewhere);
  });

  it('closes on a pointer press outside, not inside', () => {
    const log: string[] = [];
    const { menu } = openOwner(log);
    fireEvent.pointerDown(menu.querySelector('button')!);
    expect(log).toEqual([]);
    fireEvent.pointerDown(document.body);
    expect(log).toEqual(['close']);
  });

  it.each(['resize', 'blur'])('closes on a window %s', (type) => {
    const log: string[] = [];
    openOwner(log);
    act(() => { window.dispatchEvent(new Event(type)); });
    expect(log).toEqual(['close']);
  });

  it('closes on a dismissal, and an older menu closes when another opens', () => {
    const first: string[] = [];
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(MENU_OPEN_EVENT, onOpen);
    openOwner(first);
    const second: string[] = [];
    render(<ContextMenu x={0} y={0} title="Второе" items={[]} close={() => second.push('close')} />);
    window.removeEventListener(MENU_OPEN_EVENT, onOpen);
    expect(first).toEqual(['close']);
    expect(second).toEqual([]);
    expect(opened).toHaveLength(2);
    expect(opened[1]).toBe(screen.getByRole('menu', { name: 'Второе' }));
    act(() => { window.dispatchEvent(new Event(MENU_DISMISS_EVENT)); });
    expect(second).toEqual(['close']);
  });

  it('swallows a right-click inside itself', () => {
    const log: string[] = [];
    const remove = installContextMenuBlocker();
    const dismissed = vi.fn();
    window.addEventListener(MENU_DISMISS_EVENT, dismissed);
    const { menu } = openOwner(log);
    const prevented = !fireEvent.contextMenu(menu.querySelector('button')!);
    window.removeEventListener(MENU_DISMISS_EVENT, dismissed);
    remove();
    expect(prevented).toBe(true);
    expect(dismissed).not.toHaveBeenCalled();
    expect(log).toEqual([]);
  });

  it('a handler and the blocker: an accepted right-click opens a menu without a dismissal', () => {
    const remove = installContextMenuBlocker();
    const dismissed = vi.fn();
    window.addEventListener(MENU_DISMISS_EVENT, dismissed);
    function Row() {
      const [at, setAt] = useState<{ x: number; y: number } | null>(null);
      const open = (event: MouseEvent<HTMLDivElement>) => {
        if (shouldHandleContextMenu(event)) setAt({ x: event.clientX, y: event.clientY });
      };
      return (
        <div data-testid="row" onContextMenu={open}>
          <span>строка</span>
          {at !== null && <ContextMenu x={at.x} y={at.y} title="" items={[]} close={() => setAt(null)} />}
        </div>
      );
    }
    render(<Row />);
    expect(fireEvent.contextMenu(screen.getByText('строка'), { clientX: 30, clientY: 40 })).toBe(false);
    window.removeEventListener(MENU_DISMISS_EVENT, dismissed);
    remove();
    expect(screen.getByRole('menu').style.left).toBe('30px');
    expect(dismissed).not.toHaveBeenCalled();
  });
});
