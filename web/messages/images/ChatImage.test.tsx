import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ChatImage, PICTURE_LIFE_MS, UNAVAILABLE_TEXT } from './ChatImage';
import { MAX_JPEG_SCANS } from './jpegScans';

// The clock stands at a fixed instant so creation times read as "so long ago"; timers are
// fake so an expiry days away fires on demand.
const NOW = Date.UTC(2026, 5, 1, 12);
const ago = (ms: number) => new Date(NOW - ms).toISOString();

let made: string[];
let revoked: string[];

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  made = [];
  revoked = [];
  let serial = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:picture-${++serial}`;
    made.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => { revoked.push(url); });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function serve(...answers: (number | Error)[]) {
  const fetch = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(async () => {
    const answer = answers.length > 1 ? answers.shift()! : answers[0]!;
    if (answer instanceof Error) throw answer;
    return new Response(new Uint8Array([0xff, 0xd8]), { status: answer });
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const settle = () => act(async () => { await vi.advanceTimersByTimeAsync(0); });

async function shown(props: Partial<Parameters<typeof ChatImage>[0]> = {}) {
  const view = render(<ChatImage id="img/1" base="http://s" token="tok" created={ago(1000)} {...props} />);
  await settle();
  return view;
}

describe('ChatImage', () => {
  it.each([
    ['exactly 3 days old', ago(PICTURE_LIFE_MS)],
    ['older', ago(PICTURE_LIFE_MS + 60_000)],
    ['an unreadable time', 'вчера'],
  ])('%s: unavailable, and nothing is requested', async (_name, created) => {
    const fetch = serve(200);
    render(<ChatImage id="img/1" base="http://s" token="tok" created={created} />);
    // From the first drawing on: no loading text for a picture that is already gone.
    expect(screen.getByText(UNAVAILABLE_TEXT).className).toBe('image-expired');
    await settle();
    expect(screen.getByText(UNAVAILABLE_TEXT).className).toBe('image-expired');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('fetches with the token, the encoded id and no cache, and shows the picture', async () => {
    const fetch = serve(200);
    await shown();
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe('http://s/api/chat-images/img%2F1');
    expect(init?.cache).toBe('no-store');
    expect(new Headers(init?.headers).get('Authorization')).toBe('Bearer tok');
    const button = screen.getByTitle('Открыть изображение на всё окно');
    expect(button.className).toBe('chat-image');
    expect(screen.getByAltText('Изображение в чате').getAttribute('src')).toBe('blob:picture-1');
  });

  it.each([
    ['404', 404],
    ['500', 500],
    ['403', 403],
    ['a network failure', new TypeError('Failed to fetch')],
  ])('%s: unavailable, reported nowhere and not retried', async (_name, answer) => {
    const fetch = serve(answer);
    await shown();
    expect(screen.getByText(UNAVAILABLE_TEXT)).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(60_000); });
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  // A progressive JPEG's markers: an APP1 segment holding start-of-scan bytes that do not
  // count, a frame header, scans with data, stuffing and a restart marker, and after the
  // end-of-image marker one more scan that does not count either.
  const progressive = (scans: number) => {
    const head = [0xff, 0xd8, 0xff, 0xe1, 0, 6, 0xff, 0xda, 0xff, 0xda, 0xff, 0xc2, 0, 11, 8, 0, 64, 0, 64, 1, 1, 0x11, 0];
    const scan = [0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0x12, 0xff, 0x00, 0xff, 0xd0, 0x34];
    const bytes = new Uint8Array(head.length + (scans + 1) * scan.length + 2);
    bytes.set(head);
    for (let at = head.length; at < head.length + scans * scan.length; at += scan.length) bytes.set(scan, at);
    bytes.set([0xff, 0xd9, ...scan], head.length + scans * scan.length);
    return bytes;
  };

  it.each([
    ['one scan', 1, true],
    ['as many scans as allowed', MAX_JPEG_SCANS, true],
    ['one scan more', MAX_JPEG_SCANS + 1, false],
    ['42,000 scans', 42_000, false],
  ])('a received JPEG of %s is shown only within the scan cap, undecoded beyond it', async (_name, scans, kept) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(progressive(scans), { status: 200 })));
    await shown();
    expect(screen.queryByAltText('Изображение в чате') !== null).toBe(kept);
    expect(screen.queryByText(UNAVAILABLE_TEXT) !== null).toBe(!kept);
    expect(made.length).toBe(kept ? 1 : 0);
  });

  it('turns unavailable when the 3 days end, closing an open viewer and releasing the picture', async () => {
    serve(200);
    await shown({ created: ago(PICTURE_LIFE_MS - 5000) });
    fireEvent.click(screen.getByTitle('Открыть изображение на всё окно'));
    expect(screen.getByRole('dialog', { name: 'Просмотр изображения' })).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(4999); });
    expect(revoked).toEqual([]);
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText(UNAVAILABLE_TEXT)).toBeTruthy();
    expect(revoked).toEqual(['blob:picture-1']);
  });

  it('an expiry beyond the longest timer is still reached, and not before', async () => {
    serve(200);
    const day = 86_400_000;
    await shown({ created: new Date(NOW + 30 * day).toISOString() });
    await act(async () => { await vi.advanceTimersByTimeAsync(33 * day - 1); });
    expect(screen.getByAltText('Изображение в чате')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(screen.getByText(UNAVAILABLE_TEXT)).toBeTruthy();
  });

  it('a picture answered after its expiry stays unavailable', async () => {
    let answer: (response: Response) => void = () => undefined;
    const fetch = vi.fn((_url: string, init?: RequestInit) => new Promise<Response>((resolve, reject) => {
      answer = resolve;
      init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    }));
    vi.stubGlobal('fetch', fetch);
    await shown({ created: ago(PICTURE_LIFE_MS - 1000) });
    await act(async () => { await vi.advanceTimersByTimeAsync(1000); });
    expect(fetch.mock.calls[0]![1]?.signal?.aborted).toBe(true);
    await act(async () => { answer(new Response('x')); await vi.advanceTimersByTimeAsync(0); });
    expect(screen.getByText(UNAVAILABLE_TEXT)).toBeTruthy();
    expect(made).toEqual([]);
  });

  it('going away cancels the request, clears the timer and releases the picture', async () => {
    const fetch = serve(200);
    const view = await shown();
    view.unmount();
    expect(fetch.mock.calls[0]![1]?.signal?.aborted).toBe(true);
    expect(revoked).toEqual(['blob:picture-1']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a new token starts a cleared run: a failed picture is tried again and shown', async () => {
    const fetch = serve(401, 200);
    const view = await shown();
    expect(screen.getByText(UNAVAILABLE_TEXT)).toBeTruthy();
    view.rerender(<ChatImage id="img/1" base="http://s" token="new" created={ago(1000)} />);
    await settle();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(new Headers(fetch.mock.calls[1]![1]?.headers).get('Authorization')).toBe('Bearer new');
    expect(screen.getByAltText('Изображение в чате').getAttribute('src')).toBe('blob:picture-1');
  });

  it('a change of picture releases the old one and drops its late answer', async () => {
    const fetch = serve(200);
    const view = await shown();
    view.rerender(<ChatImage id="img/2" base="http://s" token="tok" created={ago(1000)} />);
    expect(revoked).toEqual(['blob:picture-1']);
    await settle();
    expect(fetch.mock.calls[1]![0]).toBe('http://s/api/chat-images/img%2F2');
    expect(screen.getByAltText('Изображение в чате').getAttribute('src')).toBe('blob:picture-2');
  });
});

describe('the picture viewer', () => {
  // The test page lays nothing out: every element but the hidden ones counts as rendered.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(function (this: HTMLElement) {
      return (this.hidden ? [] : [{}]) as unknown as DOMRectList;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  async function openViewer(opener?: HTMLElement) {
    serve(200);
    await shown();
    const button = screen.getByTitle('Открыть изображение на всё окно');
    (opener ?? button).focus();
    fireEvent.click(button);
    const viewer = screen.getByRole('dialog', { name: 'Просмотр изображения' });
    return { button, viewer, close: screen.getByLabelText('Закрыть изображение') };
  }

  it('sits at the end of the body, modal, with the focus on its close button', async () => {
    const { viewer, close } = await openViewer();
    expect(viewer.parentElement).toBe(document.body);
    expect(document.body.lastElementChild).toBe(viewer);
    expect(viewer.getAttribute('aria-modal')).toBe('true');
    expect(viewer.className).toBe('chat-image-viewer');
    expect(document.activeElement).toBe(close);
  });

  it('Escape closes it alone: no later key handler of the page sees it; the focus goes back', async () => {
    const { button } = await openViewer();
    const others = vi.fn();
    window.addEventListener('keydown', others, true);
    document.addEventListener('keydown', others);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    window.removeEventListener('keydown', others, true);
    document.removeEventListener('keydown', others);
    expect(others).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it.each([
    ['Tab', false],
    ['Tab', true],
  ])('%s (Shift %s) keeps the focus on the close button', async (key, shiftKey) => {
    const { close } = await openViewer();
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
    outside.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(close);
    outside.remove();
  });

  it('every other key passes untouched', async () => {
    await openViewer();
    const seen = vi.fn();
    document.addEventListener('keydown', seen);
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    document.activeElement!.dispatchEvent(event);
    document.removeEventListener('keydown', seen);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(false);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it.each([
    ['the picture', true, () => screen.getByAltText('Изображение на всё окно приложения')],
    ['the header', false, () => screen.getByText('Изображение')],
    ['the mask', false, () => screen.getByRole('dialog')],
    ['the close button', false, () => screen.getByLabelText('Закрыть изображение')],
  ])('a click on %s: still open %s', async (_name, open, target) => {
    await openViewer();
    fireEvent.click(target());
    expect(screen.queryByRole('dialog') !== null).toBe(open);
  });

  it('after closing, keys reach the page again and a removed opener takes no focus', async () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    await openViewer(opener);
    opener.remove();
    fireEvent.click(screen.getByLabelText('Закрыть изображение'));
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    window.removeEventListener('keydown', seen);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(document.body);
  });
});
