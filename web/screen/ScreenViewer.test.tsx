import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { patchSlice, resetStore } from '../core/store';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { FULLSCREEN_EXIT_EVENT } from './fullscreen';
import { ScreenViewer, type ScreenViewerProps } from './ScreenViewer';

// The stage's size comes from a stand-in observer that the test feeds.
let resize: ((entries: { contentRect: { width: number; height: number } }[]) => void) | null;
let host: StandInHost;

beforeEach(() => {
  resetStore();
  resize = null;
  vi.stubGlobal('ResizeObserver', class {
    constructor(callback: typeof resize) { resize = callback; }
    observe() {}
    disconnect() { resize = null; }
  });
  host = installHost();
  document.body.style.overflow = 'auto';
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  host.remove();
});

const stream = (name: string) => ({ name }) as unknown as MediaStream;

function viewer(props: Partial<ScreenViewerProps> = {}) {
  const all: ScreenViewerProps = { stream: stream('a'), label: 'Экран: bob', mobile: false, ...props };
  return render(<ScreenViewer {...all} />);
}

const commands = () => host.calls.map(({ name, args }) => `${name}:${String(args.active)}`);
const root = () => document.querySelector('.screen-viewer')!;
const video = () => document.querySelector('video')!;

describe('the screen viewer', () => {
  it('shows the stream whole with its toolbar and hint; the stop button only with a stop action', () => {
    const onStop = vi.fn();
    const { rerender } = viewer({ onStop, videoProps: { className: 'remote-video controlling', tabIndex: 0 } });
    expect(video().className).toBe('stream-video remote-video controlling');
    expect(video().tabIndex).toBe(0);
    expect(video().muted).toBe(true);
    expect((video() as HTMLVideoElement & { srcObject: unknown }).srcObject).toEqual(stream('a'));
    expect(document.querySelector('.viewer-hint')!.textContent).toBe('Видео подстраивается под экран без обрезки');
    expect(screen.queryByTitle('Повернуть изображение')).toBeNull();
    fireEvent.click(screen.getByTitle('Прекратить просмотр'));
    expect(onStop).toHaveBeenCalledTimes(1);
    rerender(<ScreenViewer stream={stream('b')} label="Экран: eve" mobile={false} />);
    expect(screen.queryByTitle('Прекратить просмотр')).toBeNull();
    expect((video() as HTMLVideoElement & { srcObject: unknown }).srcObject).toEqual(stream('b'));
    expect(video().className).toBe('stream-video');
  });

  it.each([
    ['the close button', () => fireEvent.click(screen.getByTitle('Закрыть полноэкранный просмотр'))],
    ['the fullscreen button again', () => fireEvent.click(screen.getByTitle('Свернуть трансляцию'))],
    ['"Escape"', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the host\'s exit event', () => act(() => { window.dispatchEvent(new Event(FULLSCREEN_EXIT_EVENT)); })],
    ['removal', (unmount: () => void) => unmount()],
  ])('enters once and leaves once by %s, outside the shell without commands', (_name, leave) => {
    const { unmount } = viewer();
    fireEvent.click(screen.getByTitle('На весь экран'));
    expect(root().className).toBe('screen-viewer fullscreen-viewer');
    expect(document.body.style.overflow).toBe('hidden');
    expect(document.querySelector('.viewer-hint')?.textContent).toBe('Esc или ✕ — свернуть');
    leave(unmount);
    expect(document.body.style.overflow).toBe('auto');
    expect(host.calls).toEqual([]);
    expect(document.querySelector('.fullscreen-viewer')).toBeNull();
  });

  it('inside the shell tells the host once each way; other keys and "Escape" outside do nothing', () => {
    patchSlice('host', { shell: true });
    viewer();
    const escape = fireEvent.keyDown(window, { key: 'Escape' });
    expect(escape).toBe(true);
    fireEvent.click(screen.getByTitle('На весь экран'));
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(root().classList.contains('fullscreen-viewer')).toBe(true);
    expect(fireEvent.keyDown(window, { key: 'Escape' })).toBe(false);
    expect(commands()).toEqual(['desktop_screen_fullscreen:true', 'desktop_screen_fullscreen:false']);
  });

  it('a rejected host command leaves the page overlay and its exit in place', async () => {
    patchSlice('host', { shell: true });
    host.answers.desktop_screen_fullscreen = () => { throw new Error('Окно недоступно'); };
    viewer();
    fireEvent.click(screen.getByTitle('На весь экран'));
    await act(async () => undefined);
    expect(root().classList.contains('fullscreen-viewer')).toBe(true);
    fireEvent.click(screen.getByTitle('Закрыть полноэкранный просмотр'));
    expect(document.body.style.overflow).toBe('auto');
  });

  it('two fullscreen viewers hold one view: the last exit restores the body and the window', () => {
    patchSlice('host', { shell: true });
    render(<><ScreenViewer stream={stream('a')} label="panel" mobile={false} /><ScreenViewer stream={stream('b')} label="preview" mobile={false} /></>);
    const [first, second] = screen.getAllByTitle('На весь экран');
    fireEvent.click(first!);
    fireEvent.click(second!);
    expect(commands()).toEqual(['desktop_screen_fullscreen:true']);
    fireEvent.click(screen.getAllByTitle('Закрыть полноэкранный просмотр')[0]!);
    expect(document.body.style.overflow).toBe('hidden');
    fireEvent.click(screen.getByTitle('На весь экран'));
    expect(fireEvent.keyDown(window, { key: 'Escape' })).toBe(false);
    expect(document.querySelectorAll('.fullscreen-viewer')).toHaveLength(0);
    expect(document.body.style.overflow).toBe('auto');
    expect(commands()).toEqual(['desktop_screen_fullscreen:true', 'desktop_screen_fullscreen:false']);
  });

  it('switching to mobile while fullscreen leaves with the old command and enters with the new', () => {
    patchSlice('host', { shell: true });
    const { rerender } = viewer();
    fireEvent.click(screen.getByTitle('На весь экран'));
    rerender(<ScreenViewer stream={stream('a')} label="x" mobile />);
    expect(commands()).toEqual(['desktop_screen_fullscreen:true', 'desktop_screen_fullscreen:false', 'android_screen_fullscreen:true']);
    expect(document.querySelector('.viewer-hint')!.textContent).toBe('Назад или ✕ — свернуть');
  });

  it.each([
    [1, '300px', '400px', 90],
    [2, '100%', '100%', 180],
    [3, '300px', '400px', 270],
    [4, '100%', '100%', 0],
  ])('in mobile mode %i turns give %s by %s at %i degrees, kept through fullscreen', (turns, width, height, degrees) => {
    viewer({ mobile: true });
    act(() => resize?.([{ contentRect: { width: 400, height: 300 } }]));
    for (let turn = 0; turn < turns; turn += 1) fireEvent.click(screen.getByTitle('Повернуть изображение'));
    fireEvent.click(screen.getByTitle('На весь экран'));
    fireEvent.click(screen.getByTitle('Свернуть трансляцию'));
    expect(video().style).toMatchObject({
      position: 'absolute', left: '50%', top: '50%', width, height, maxWidth: 'none', maxHeight: 'none',
      transform: `translate(-50%, -50%) rotate(${degrees}deg)`,
    });
  });

  it('outside mobile mode the video carries no inline style', () => {
    viewer();
    expect(video().getAttribute('style')).toBeNull();
  });
});
