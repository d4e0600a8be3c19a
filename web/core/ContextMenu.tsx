import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { isSeparator, noteMenuOpener, type MenuItem } from './contextMenu';
import { MENU_DISMISS_EVENT, MENU_OPEN_EVENT, emitWindowEvent, onWindowEvent } from './windowEvents';

export interface ContextMenuProps {
  x: number;
  y: number;
  title: string;
  items: MenuItem[];
  close: () => void;
}

const EDGE = 8;
const NAVIGATION_KEYS = ['ArrowDown', 'ArrowUp', 'Home', 'End'];

/** Keeps a box of the given size inside the viewport, EDGE pixels from every side. */
export function clampMenuPosition(
  x: number, y: number, width: number, height: number, viewportWidth: number, viewportHeight: number,
): { left: number; top: number } {
  return {
    left: Math.max(EDGE, Math.min(x, viewportWidth - width - EDGE)),
    top: Math.max(EDGE, Math.min(y, viewportHeight - height - EDGE)),
  };
}

/** Index the focus moves to for a navigation key, or null for other keys and empty lists. */
export function nextMenuIndex(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'Home': return 0;
    case 'End': return count - 1;
    case 'ArrowDown': return current < 0 || current >= count - 1 ? 0 : current + 1;
    case 'ArrowUp': return current <= 0 ? count - 1 : current - 1;
    default: return null;
  }
}

export function ContextMenu({ x, y, title, items, close }: ContextMenuProps) {
  const [position, setPosition] = useState({ left: x, top: y });
  const menuRef = useRef<HTMLDivElement>(null);
  // The owner may hand a new close on every render; listeners always call the latest.
  const closeRef = useRef(close);
  useLayoutEffect(() => {
    closeRef.current = close;
  });

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (menu === null) return undefined;
    const previous = document.activeElement;
    noteMenuOpener(menu, previous);
    const box = menu.getBoundingClientRect();
    setPosition(clampMenuPosition(x, y, box.width, box.height, window.innerWidth, window.innerHeight));
    enabledButtons(menu)[0]?.focus();

    const onOpen = (opened: HTMLElement) => {
      if (opened !== menu) closeRef.current();
    };
    const onDismiss = () => closeRef.current();
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !menu.contains(event.target)) closeRef.current();
    };
    const stopOpen = onWindowEvent(MENU_OPEN_EVENT, onOpen);
    const stopDismiss = onWindowEvent(MENU_DISMISS_EVENT, onDismiss);
    emitWindowEvent(MENU_OPEN_EVENT, menu);
    document.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('resize', onDismiss);
    window.addEventListener('blur', onDismiss);

    return () => {
      stopOpen();
      stopDismiss();
      document.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('resize', onDismiss);
      window.removeEventListener('blur', onDismiss);
      const active = document.activeElement;
      const focusHere = active === null || active === document.body || menu.contains(active);
      if (previous instanceof HTMLElement && previous.isConnected && focusHere) {
        previous.focus({ preventScroll: true });
      }
    };
    // Measured, focused and wired once per mount: a menu for another place mounts anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      closeRef.current();
      return;
    }
    const menu = menuRef.current;
    if (menu === null || !NAVIGATION_KEYS.includes(event.key)) return;
    event.preventDefault();
    const buttons = enabledButtons(menu);
    const next = nextMenuIndex(event.key, buttons.indexOf(document.activeElement as HTMLButtonElement), buttons.length);
    if (next !== null) buttons[next]?.focus();
  };

  return createPortal(
    <div
      ref={menuRef}
      className="context-menu"
      role="menu"
      aria-label={title === '' ? 'Действия' : title}
      style={{ left: position.left, top: position.top }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {title !== '' && <div className="context-title">{title}</div>}
      {items.map((item, index) => {
        if (isSeparator(item)) return <div key={index} role="separator" />;
        const checkable = item.checked !== undefined;
        return (
          <button
            key={index}
            type="button"
            role={checkable ? 'menuitemcheckbox' : 'menuitem'}
            aria-checked={checkable ? item.checked : undefined}
            disabled={item.disabled === true}
            className={item.danger === true ? 'menu-danger' : undefined}
            onClick={() => {
              closeRef.current();
              item.action();
            }}
          >
            <span>{item.label}</span>
            {item.checked === true ? '✓' : item.icon}
          </button>
        );
      })}
    </div>,
    document.body,
  );
}

function enabledButtons(menu: HTMLElement): HTMLButtonElement[] {
  return Array.from(menu.querySelectorAll<HTMLButtonElement>('button:not(:disabled)'));
}
