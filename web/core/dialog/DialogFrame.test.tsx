// The dialog frame and its stack: inert marks that follow the page and spare its own, dialogs
// over dialogs, Escape and Tab of the top one, the focus given back.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DialogFrame, DialogTitle } from './DialogFrame';
import { overDialogs } from './pageInert';

beforeEach(() => {
  // The test page lays nothing out: every element but the hidden ones counts as rendered.
  vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(function (this: HTMLElement) {
    return (this.hidden ? [] : [{}]) as unknown as DOMRectList;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const inert = (element: Element | null) => element?.closest('[inert]') !== null;

/** A page with a live strip (its stop stays usable) and a dialog that opens over it. */
function Page({ cancelable = true }: { cancelable?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <main>
      <button type="button" onClick={() => setOpen(true)}>Открыть</button>
      <section>
        <div {...overDialogs}><button type="button">СТОП</button></div>
        <span>рядом</span>
      </section>
      {open && (
        <DialogFrame className="modal" onCancel={cancelable ? () => setOpen(false) : undefined}>
          <DialogTitle>Первый</DialogTitle>
          <button type="button">Раз</button>
          <button type="button" onClick={() => setOpen(false)}>Два</button>
        </DialogFrame>
      )}
    </main>
  );
}

describe('the dialog frame', () => {
  it('is a modal dialog named by its heading at the end of the body, the page inert but its live strip', async () => {
    const earlier = document.createElement('aside');
    earlier.setAttribute('inert', '');
    document.body.append(earlier);
    render(<Page />);
    const opener = screen.getByText('Открыть');
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Первый' });
    expect([dialog.getAttribute('aria-modal'), dialog.parentElement?.className, dialog.parentElement?.parentElement]).toEqual(['true', 'modal-mask', document.body]);
    expect(document.activeElement).toBe(screen.getByText('Раз'));
    expect([inert(opener), inert(screen.getByText('рядом')), inert(screen.getByText('СТОП')), inert(dialog)]).toEqual([true, true, false, false]);
    // What the page draws while the dialog is open is inert too.
    const later = document.createElement('p');
    await act(async () => {
      document.body.append(later);
      await Promise.resolve();
    });
    expect(inert(later)).toBe(true);
    fireEvent.click(screen.getByText('Два'));
    expect(document.activeElement).toBe(opener);
    expect([inert(opener), inert(later), earlier.hasAttribute('inert')]).toEqual([false, false, true]);
    earlier.remove();
    later.remove();
  });

  it.each([
    ['Tab on the last control', 'Два', false, 'Раз'],
    ['Shift+Tab on the first', 'Раз', true, 'Два'],
    ['Tab outside the dialog', 'Открыть', false, 'Раз'],
    ['Shift+Tab outside the dialog', 'Открыть', true, 'Два'],
  ])('%s goes round inside it', (_name, from, shiftKey, to) => {
    render(<Page />);
    fireEvent.click(screen.getByText('Открыть'));
    // jsdom lets the focus reach an inert element: the page's own Tab comes from there.
    const start = screen.getByText(from);
    start.focus();
    const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true });
    start.dispatchEvent(event);
    expect([event.defaultPrevented, document.activeElement?.textContent]).toEqual([true, to]);
  });

  it('Tab between its controls and from the live strip is left to the browser', () => {
    render(<Page />);
    fireEvent.click(screen.getByText('Открыть'));
    for (const from of ['Раз', 'СТОП']) {
      screen.getByText(from).focus();
      const event = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
      screen.getByText(from).dispatchEvent(event);
      expect(event.defaultPrevented).toBe(false);
    }
  });

  it('without a cancel Escape does nothing, and no other key handler of the page sees it', () => {
    const seen = vi.fn();
    document.addEventListener('keydown', seen);
    render(<Page cancelable={false} />);
    fireEvent.click(screen.getByText('Открыть'));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    document.removeEventListener('keydown', seen);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(seen).not.toHaveBeenCalled();
  });
});

/** A dialog over another: the second opens from the first, or arrives by itself. */
function Stacked() {
  const [first, setFirst] = useState(true);
  const [second, setSecond] = useState(false);
  return (
    <>
      <button type="button">Страница</button>
      {first && (
        <DialogFrame mask="settings-mask" className="settings" label="Настройки" focusBox onCancel={() => setFirst(false)}>
          <button type="button" onClick={() => setSecond(true)}>Позвать</button>
        </DialogFrame>
      )}
      {second && (
        <DialogFrame className="modal" onCancel={() => setSecond(false)}>
          <DialogTitle>Звонок</DialogTitle>
          <button type="button">Ответить</button>
        </DialogFrame>
      )}
    </>
  );
}

describe('dialogs over dialogs', () => {
  it('the later lies above the earlier, takes Escape alone and gives the focus back to it', () => {
    render(<Stacked />);
    const settings = screen.getByRole('dialog', { name: 'Настройки' });
    expect(document.activeElement).toBe(settings);
    settings.parentElement!.style.zIndex = '2000';
    const call = screen.getByText('Позвать');
    call.focus();
    fireEvent.click(call);
    const top = screen.getByRole('dialog', { name: 'Звонок' });
    expect([top.parentElement!.style.zIndex, inert(settings), inert(top)]).toEqual(['2001', true, false]);
    expect(document.activeElement).toBe(screen.getByText('Ответить'));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Звонок' })).toBeNull();
    expect([inert(settings), document.activeElement]).toEqual([false, call]);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(inert(screen.getByText('Страница'))).toBe(false);
  });
});
