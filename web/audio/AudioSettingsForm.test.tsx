import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings, type AudioSettings } from './audioSettings';
import { AudioSettingsForm } from './AudioSettingsForm';
import { METER_INTERVAL_MS, TEST_RUNNING_TEXT } from './MicDiagnostics';
import { MicrophoneEngine } from './microphoneEngine';
import { NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
import { FakeStream } from '../testing/media';
import { FakeAudioElement, FakeContext, installFakeAudio } from '../testing/webAudio';
import { installHost } from '../testing/hostBridge';
import { installDevices } from '../testing/mediaDevices';
import { plugAudioSettings } from '../testing/store';
import { appStore, patchSlice, resetStore } from '../core/store';

const NO_CHOICE_NOTE = 'Выбор выхода здесь недоступен — используйте системный выбор аудиоустройства.';
const device = (kind: MediaDeviceKind, deviceId: string, label: string, groupId = '') => ({ kind, deviceId, label, groupId });

let media: { getUserMedia: ReturnType<typeof vi.fn>; enumerateDevices: ReturnType<typeof vi.fn>; listeners: Map<string, () => void> };
let host: ReturnType<typeof installHost> | null;

beforeEach(() => {
  const { getUserMedia } = installFakeAudio();
  const listeners = new Map<string, () => void>();
  media = {
    getUserMedia,
    enumerateDevices: vi.fn(async () => [
      device('audioinput', 'in-a', 'Гарнитура'), device('audioinput', 'in-b', ''),
      device('audiooutput', 'out-a', ''), device('audiooutput', 'out-b', 'Колонки'), device('videoinput', 'cam', 'Камера'),
    ]),
    listeners,
  };
  vi.stubGlobal('navigator', {
    mediaDevices: {
      getUserMedia, enumerateDevices: media.enumerateDevices,
      addEventListener: (type: string, listener: () => void) => listeners.set(type, listener),
      removeEventListener: (type: string) => listeners.delete(type),
    },
  });
  host = null;
});

afterEach(() => {
  cleanup();
  host?.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (HTMLMediaElement.prototype as { setSinkId?: unknown }).setSinkId;
});

async function renderForm(props: Partial<{ settings: AudioSettings; mobile: boolean; liveLevel: () => number | null; apply: (s: AudioSettings) => Promise<void> }> = {}) {
  const apply = props.apply ?? vi.fn(async () => undefined);
  const view = render(
    <AudioSettingsForm settings={props.settings ?? defaultAudioSettings()} apply={apply} mobile={props.mobile ?? false}
      liveLevel={props.liveLevel ?? (() => null)} />,
  );
  await act(async () => undefined);
  return { ...view, apply };
}

const options = (name: string) => within(screen.getByLabelText(name)).getAllByRole('option').map((option) => option.textContent);

const threshold = () => document.querySelector<HTMLElement>('.threshold-live')!.style.width;
const meter = () => screen.getByRole('meter', { name: 'Уровень микрофона' });

describe('AudioSettingsForm', () => {
  it('names unlabelled devices by their place among their kind', async () => {
    Object.defineProperty(HTMLMediaElement.prototype, 'setSinkId', { value: async () => undefined, configurable: true });
    await renderForm();
    expect(options('Микрофон')).toEqual(['По умолчанию', 'Гарнитура', 'Микрофон 2']);
    expect(options('Устройство вывода')).toEqual(['По умолчанию системы', 'Выход 1', 'Колонки']);
    expect((screen.getByLabelText('Устройство вывода') as HTMLButtonElement).disabled).toBe(false);
    expect(document.body.textContent).not.toContain(NO_CHOICE_NOTE);
  });

  // What the engines list, as [label, value] per option; the first option is the default's own.
  type Options = [string, string][];
  it.each<[string, ReturnType<typeof device>[], Options, Options]>([
    ['before the microphone is allowed: the hidden entries are the default already listed',
      [device('audioinput', '', ''), device('audiooutput', '', '')], [], []],
    ['the host\'s engine: an unlabelled alias in a group of its own',
      [device('audioinput', 'default', '', 'gd'), device('audioinput', 'm1', 'Null Input', 'g1'), device('audioinput', 'm2', 'Null Input', 'g2'),
        device('audiooutput', 'default', '', 'default'), device('audiooutput', 'o1', 'Выход', 'g3'), device('audiooutput', 'o2', '', 'g4')],
      [['Null Input', 'm1'], ['Null Input', 'm2']], [['Выход', 'o1'], ['Выход 2', 'o2']]],
    ['Debian\'s engine: an alias labelled "Default"',
      [device('audioinput', 'default', 'Default', 'gd'), device('audioinput', 'm1', 'Null Input', 'g1'),
        device('audiooutput', 'default', 'Default', 'default'), device('audiooutput', 'o1', 'Null Output', 'g3')],
      [['Null Input', 'm1']], [['Null Output', 'o1']]],
    ['aliases that share label and group with the device they stand for',
      [device('audioinput', 'default', 'Null Output Monitor', 'g1'), device('audioinput', 'communications', 'Null Output Monitor', 'g1'),
        device('audioinput', 'm1', 'Null Output Monitor', 'g1'),
        device('audiooutput', 'default', 'Null Output', 'g2'), device('audiooutput', 'o1', 'Null Output', 'g2'),
        device('audiooutput', 'o2', 'Null Output', 'g3')],
      [['Null Output Monitor', 'm1']], [['Null Output', 'o1'], ['Null Output', 'o2']]],
  ])('every real device once, no alias: %s', async (_name, list, inputs, outputs) => {
    Object.defineProperty(HTMLMediaElement.prototype, 'setSinkId', { value: async () => undefined, configurable: true });
    media.enumerateDevices.mockResolvedValue(list);
    await renderForm();
    const listed = (name: string) => within(screen.getByLabelText(name)).getAllByRole<HTMLOptionElement>('option')
      .map((option) => [option.textContent, option.value]);
    expect(listed('Микрофон')).toEqual([['По умолчанию', ''], ...inputs]);
    expect(listed('Устройство вывода')).toEqual([['По умолчанию системы', ''], ...outputs]);
  });

  it('a stored device that an alias stands for stays selected, and picking it stores its own id', async () => {
    Object.defineProperty(HTMLMediaElement.prototype, 'setSinkId', { value: async () => undefined, configurable: true });
    media.enumerateDevices.mockResolvedValue([
      device('audioinput', 'default', 'USB', 'g1'), device('audioinput', 'usb', 'USB', 'g1'), device('audioinput', 'jack', 'Jack', 'g2'),
      device('audiooutput', 'default', 'Колонки', 'g3'), device('audiooutput', 'speakers', 'Колонки', 'g3'),
    ]);
    const { apply } = await renderForm({ settings: { ...defaultAudioSettings(), inputId: 'usb', outputId: 'speakers' } });
    const input = screen.getByLabelText('Микрофон') as HTMLSelectElement;
    expect([input.value, input.selectedOptions[0]?.textContent]).toEqual(['usb', 'USB']);
    expect((screen.getByLabelText('Устройство вывода') as HTMLSelectElement).value).toBe('speakers');
    fireEvent.change(input, { target: { value: 'jack' } });
    fireEvent.change(input, { target: { value: 'usb' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenCalledWith(expect.objectContaining({ inputId: 'usb', outputId: 'speakers' }));
  });

  it('a new device list arrives on "devicechange"', async () => {
    await renderForm();
    media.enumerateDevices.mockResolvedValue([device('audioinput', 'usb', 'USB')]);
    await act(async () => media.listeners.get('devicechange')!());
    expect(options('Микрофон')).toEqual(['По умолчанию', 'USB']);
  });

  it('without output choice the list is disabled, the note says so, and the tone fails to route', async () => {
    await renderForm({ settings: { ...defaultAudioSettings(), outputId: 'out-b' } });
    expect((screen.getByLabelText('Устройство вывода') as HTMLButtonElement).disabled).toBe(true);
    expect(document.body.textContent).toContain(`Обработка зависит от системного WebView. ${NO_CHOICE_NOTE}`);
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: () => 'blob:tone', revokeObjectURL: revoke });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Тестовый звук' })));
    expect(screen.getByRole('status').textContent).toBe(`${NO_OUTPUT_CHOICE_TEXT}`);
    expect(revoke).toHaveBeenCalledWith('blob:tone');
  });

  it.each([
    [-80, '0%'], [-65, '0%'], [-42, '46%'], [-15, '100%'], [-3, '100%'],
  ])('the live bar over the threshold slider at %i dB is %s wide', async (level, width) => {
    vi.useFakeTimers();
    await renderForm({ settings: { ...defaultAudioSettings(), mode: 'vad' }, liveLevel: () => level });
    act(() => { vi.advanceTimersByTime(METER_INTERVAL_MS); });
    expect(parseFloat(threshold())).toBeCloseTo(parseFloat(width), 6);
  });

  it.each([
    [null, -90, '0%', 'ниже порога'], [-45, -45, '50%', 'ниже порога'], [-42, -42, '53.33', 'выше порога'],
    [0, 0, '100%', 'выше порога'], [-120, -90, '0%', 'ниже порога'],
  ])('a live level of %s shows %i dB, a %s bar and "%s"', async (live, shown, width, side) => {
    vi.useFakeTimers();
    await renderForm({ liveLevel: () => live });
    act(() => { vi.advanceTimersByTime(METER_INTERVAL_MS); });
    expect(meter().getAttribute('aria-valuenow')).toBe(String(shown));
    expect(parseFloat(meter().querySelector('span')!.style.width)).toBeCloseTo(parseFloat(width), 1);
    expect(document.body.textContent).toContain(`${shown} дБ · ${side}`);
  });

  it('apply hands over the working copy and keeps showing success while editing goes on', async () => {
    const { apply } = await renderForm();
    fireEvent.change(screen.getByLabelText('Активация микрофона'), { target: { value: 'ptt' } });
    fireEvent.change(screen.getByPlaceholderText('F8 или Control+Shift+V'), { target: { value: 'F9' } });
    fireEvent.change(screen.getByLabelText('Шумоподавление'), { target: { value: 'rnnoise' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenCalledWith({ ...defaultAudioSettings(), mode: 'ptt', pttKey: 'F9', denoiser: 'rnnoise', noiseSuppression: false });
    expect(screen.getByRole('status').textContent).toBe('Настройки применены');
    fireEvent.click(screen.getByLabelText('Подавление эха'));
    expect(screen.getByRole('status').textContent).toBe('Настройки применены');
  });

  it('a failed apply shows the failure by name', async () => {
    await renderForm({ apply: async () => { throw new Error('Укажите клавишу Push-to-Talk'); } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(screen.getByRole('status').textContent).toBe('Укажите клавишу Push-to-Talk');
  });

  it('on Android lists the host outputs first, asks the host before the microphone, and has no key field', async () => {
    host = installHost({ android_audio_devices: () => ({ devices: [{ id: 'android:speaker', label: 'Динамик' }] }) });
    await renderForm({ settings: { ...defaultAudioSettings(), mode: 'ptt' }, mobile: true });
    expect(options('Устройство вывода')).toEqual(['По умолчанию системы', 'Динамик', 'Выход 1', 'Колонки']);
    expect(screen.queryByPlaceholderText('F8 или Control+Shift+V')).toBeNull();
    expect(host.calls).toEqual([{ name: 'android_audio_devices', args: { requestPermission: false } }]);
    const order: string[] = [];
    media.getUserMedia.mockImplementation(async () => { order.push(`microphone after ${host!.calls.at(-1)!.name}`); return new FakeStream(); });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Разрешить микрофон и обновить устройства' })));
    expect(order).toEqual(['microphone after android_prepare']);
    expect(host.calls.at(-1)).toEqual({ name: 'android_audio_devices', args: { requestPermission: true } });
  });

  it('a refused refresh shows its failure and keeps the lists taken before it', async () => {
    host = installHost({ android_audio_devices: () => { throw 'Нет разрешения'; } });
    await renderForm({ mobile: true });
    expect(screen.getByRole('status').textContent).toBe('Нет разрешения');
    expect(options('Микрофон')).toEqual(['По умолчанию', 'Гарнитура', 'Микрофон 2']);
  });
});

describe('a choice made in an earlier document', () => {
  // The engine lists the same devices under new ids in every document.
  const NEXT = [
    device('audioinput', 'default', '', 'gd'), device('audioinput', "m1'", 'Null Input', "g1'"), device('audioinput', "m2'", 'Null Input', "g2'"),
    device('audiooutput', "o1'", 'Колонки', "g3'"), device('audiooutput', "o2'", 'Наушники', "g4'"),
  ];
  // Ids no list of this document holds (the rows above list m2 and o2 in this one).
  const earlier: AudioSettings = {
    ...defaultAudioSettings(), inputId: 'was-m2', inputMark: { label: 'Null Input', nth: 1 }, outputId: 'was-o2', outputMark: { label: 'Наушники', nth: 0 },
  };
  const shown = (name: string) => {
    const select = screen.getByLabelText(name) as HTMLSelectElement;
    return [select.value, select.selectedOptions[0]?.textContent];
  };
  let unplug: () => void;
  beforeEach(() => {
    Object.defineProperty(HTMLMediaElement.prototype, 'setSinkId', { value: async () => undefined, configurable: true });
    unplug = plugAudioSettings();
    resetStore();
    patchSlice('audio', { settings: earlier });
  });
  afterEach(() => unplug());

  it('shows and applies the devices of its labels and places under their new ids, which the record in force takes', async () => {
    installDevices(NEXT);
    const { apply } = await renderForm({ settings: earlier });
    expect([shown('Микрофон'), shown('Устройство вывода')]).toEqual([["m2'", 'Null Input'], ["o2'", 'Наушники']]);
    expect(appStore.getState().audio.settings).toEqual({ ...earlier, inputId: "m2'", outputId: "o2'" });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenCalledWith({ ...earlier, inputId: "m2'", outputId: "o2'" });
  });

  it.each([
    ['not there', NEXT.filter((entry) => entry.label === 'Колонки'), false, ['Null Input (не подключено)', 'Наушники (не подключено)']],
    ['before the microphone is allowed', NEXT, true, ['Null Input', 'Наушники']],
  ])('%s: stays chosen under its label, and applying keeps it', async (_name, list, hidden, texts) => {
    installDevices(list, { hidden });
    const { apply } = await renderForm({ settings: earlier });
    expect([shown('Микрофон'), shown('Устройство вывода')]).toEqual([['was-m2', texts[0]], ['was-o2', texts[1]]]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenCalledWith(earlier);
    expect(appStore.getState().audio.settings).toBe(earlier);
  });

  it('a device picked is marked by its label and place; the default carries no mark', async () => {
    installDevices(NEXT);
    const { apply } = await renderForm();
    fireEvent.change(screen.getByLabelText('Микрофон'), { target: { value: "m2'" } });
    fireEvent.change(screen.getByLabelText('Устройство вывода'), { target: { value: "o1'" } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenLastCalledWith(expect.objectContaining({
      inputId: "m2'", inputMark: { label: 'Null Input', nth: 1 }, outputId: "o1'", outputMark: { label: 'Колонки', nth: 0 },
    }));
    fireEvent.change(screen.getByLabelText('Микрофон'), { target: { value: '' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Применить' })));
    expect(apply).toHaveBeenLastCalledWith(expect.objectContaining({ inputId: '', inputMark: undefined }));
  });
});

describe('MicDiagnostics', () => {
  function fakeEngine() {
    return { context: new FakeContext(), stream: new FakeStream(), close: vi.fn() };
  }

  it('a start overtaken by closing the page closes its engine and keeps nothing', async () => {
    let finish: (engine: unknown) => void = () => undefined;
    const create = vi.spyOn(MicrophoneEngine, 'create').mockReturnValue(new Promise((resolve) => { finish = resolve as typeof finish; }));
    const { unmount } = await renderForm({ settings: { ...defaultAudioSettings(), mode: 'vad', inputId: 'in-b' } });
    fireEvent.click(screen.getByRole('button', { name: 'Проверить микрофон' }));
    expect((screen.getByRole('button', { name: 'Проверить микрофон' }) as HTMLButtonElement).disabled).toBe(true);
    expect(create).toHaveBeenCalledWith(expect.objectContaining({ mode: 'open', inputId: 'in-b' }));
    unmount();
    const engine = fakeEngine();
    await act(async () => finish(engine));
    expect(engine.close).toHaveBeenCalledTimes(1);
  });

  it('a test meters its own analyser, monitors at the test volume and releases everything on stop', async () => {
    vi.useFakeTimers();
    const engine = fakeEngine();
    vi.spyOn(MicrophoneEngine, 'create').mockResolvedValue(engine as unknown as MicrophoneEngine);
    await renderForm({ liveLevel: () => -70 });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверить микрофон' })));
    expect(screen.getByRole('status').textContent).toBe(TEST_RUNNING_TEXT);
    const analyser = engine.context.byKind('analyser')[0] as unknown as { samples: Float32Array; links: Set<{ gain: { value: number } }> };
    expect([...analyser.links][0]!.gain.value).toBe(0);
    analyser.samples.fill(0.1);
    act(() => { vi.advanceTimersByTime(METER_INTERVAL_MS); });
    expect(meter().getAttribute('aria-valuenow')).toBe('-20');

    const player = FakeAudioElement.made.at(-1)!;
    expect([player.srcObject, (player as unknown as { volume: number }).volume]).toEqual([engine.stream, 0.5]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Слышать себя' })));
    expect(player.paused).toBe(false);
    fireEvent.change(screen.getByLabelText('Громкость теста'), { target: { value: '80' } });
    expect((player as unknown as { volume: number }).volume).toBe(0.8);

    fireEvent.click(screen.getByRole('button', { name: 'Остановить проверку' }));
    expect([player.paused, player.srcObject, engine.stream.tracks[0]!.stopped, engine.close.mock.calls.length]).toEqual([true, null, 1, 1]);
    // The meter's branch leaves the page's context, which outlives the engine.
    expect(engine.context.nodes.filter((node) => node.links.size > 0)).toEqual([]);
    expect((screen.getByRole('button', { name: 'Слышать себя' }) as HTMLButtonElement).disabled).toBe(true);
    act(() => { vi.advanceTimersByTime(METER_INTERVAL_MS); });
    expect(meter().getAttribute('aria-valuenow')).toBe('-70');
  });

  it('on Android the host prepares its audio before the test opens the microphone', async () => {
    host = installHost();
    const engine = fakeEngine();
    vi.spyOn(MicrophoneEngine, 'create').mockImplementation(async () => {
      expect(host!.named('android_prepare')).toHaveLength(1);
      return engine as unknown as MicrophoneEngine;
    });
    await renderForm({ mobile: true, settings: { ...defaultAudioSettings(), outputId: 'android:speaker' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверить микрофон' })));
    expect(screen.getByRole('status').textContent).toBe(TEST_RUNNING_TEXT);
    expect(engine.close).not.toHaveBeenCalled();
  });

  it('a test whose monitor cannot be routed closes its engine and shows why', async () => {
    const engine = fakeEngine();
    vi.spyOn(MicrophoneEngine, 'create').mockResolvedValue(engine as unknown as MicrophoneEngine);
    await renderForm({ settings: { ...defaultAudioSettings(), outputId: 'out-b' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверить микрофон' })));
    expect(engine.close).toHaveBeenCalledTimes(1);
    expect(engine.context.nodes.filter((node) => node.links.size > 0)).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe(`${NO_OUTPUT_CHOICE_TEXT}`);
    expect((screen.getByRole('button', { name: 'Проверить микрофон' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
