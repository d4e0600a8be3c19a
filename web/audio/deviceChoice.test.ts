import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings, type AudioSettings, type DeviceMark } from './audioSettings';
import { absentText, findDevice, lostText, markOf } from './deviceChoice';
import { device, installDevices, RoutedElement, type DeviceSystem, type ListedDevice } from '../testing/mediaDevices';
import type { FakeTrack } from '../testing/media';
import { installFakeAudio } from '../testing/webAudio';
import { plugAudioSettings } from '../testing/store';

// The host's engine: an unlabelled alias, two sources of one label, two outputs.
const LISTED = [
  device('audioinput', 'default', '', 'gd'),
  device('audioinput', 'in-1', 'Null Input', 'g1'), device('audioinput', 'in-2', 'Null Input', 'g2'),
  device('audiooutput', 'default', '', 'default'),
  device('audiooutput', 'out-1', 'Колонки', 'g3'), device('audiooutput', 'out-2', 'Наушники', 'g4'),
];
// The same devices in the next document: every id and group is new.
const NEXT = LISTED.map((entry) => (entry.deviceId === 'default' ? entry : { ...entry, deviceId: `${entry.deviceId}'`, groupId: `${entry.groupId}'` }));

describe('findDevice', () => {
  const second: DeviceMark = { label: 'Null Input', nth: 1 };
  it.each<[string, ListedDevice[], string, DeviceMark | undefined, string | null]>([
    ['the id listed', LISTED, 'in-2', second, 'in-2'],
    ['a new id: the one of that label at its place', NEXT, 'in-2', second, "in-2'"],
    ['a new id: the first of the label', NEXT, 'in-1', { label: 'Null Input', nth: 0 }, "in-1'"],
    ['fewer of the label than its place: the last of them', NEXT.filter((entry) => entry.deviceId !== "in-2'"), 'in-2', second, "in-1'"],
    ['a unique label', NEXT, 'out-2', { label: 'Наушники', nth: 0 }, "out-2'"],
    ['a label of the other kind', NEXT, 'in-2', { label: 'Наушники', nth: 0 }, null],
    ['no device of the label', NEXT, 'out-2', { label: 'USB', nth: 0 }, null],
    ['no mark (a choice stored before marks)', NEXT, 'in-2', undefined, null],
    ['an empty label never matches the unlabelled alias', NEXT, 'in-2', { label: '', nth: 0 }, null],
    ['the hidden list', [device('audioinput', '', ''), device('audiooutput', '', '')], 'in-2', second, null],
  ])('%s', (_name, devices, id, mark, found) => {
    const kind = id.startsWith('in') ? 'audioinput' : 'audiooutput';
    expect(findDevice(devices as unknown as MediaDeviceInfo[], kind, id, mark)?.deviceId ?? null).toBe(found);
  });

  it.each<[string, string, DeviceMark | undefined]>([
    ['the second of a label', 'in-2', { label: 'Null Input', nth: 1 }],
    ['a unique label', 'out-1', { label: 'Колонки', nth: 0 }],
    ['the alias', 'default', undefined],
    ['an id not listed', 'gone', undefined],
  ])('markOf %s', (_name, id, mark) => {
    const kind = id.startsWith('out') ? 'audiooutput' : 'audioinput';
    expect(markOf(LISTED as unknown as MediaDeviceInfo[], kind, id)).toEqual(mark);
  });
});

// A fresh module graph each test: the ids found again are kept for the page's document.
async function modules() {
  vi.resetModules();
  const registry = await import('../core/registry');
  plugAudioSettings(registry);
  const store = await import('../core/store');
  return {
    store,
    engine: await import('./microphoneEngine'),
    output: await import('./outputDevice'),
    inForce: () => store.appStore.getState().audio.settings,
    put: (settings: AudioSettings) => {
      store.patchSlice('audio', { settings });
      localStorage.setItem('quorvane.audio', JSON.stringify(settings));
    },
  };
}

// Chosen in an earlier document: the second source and the second output.
const chosen: AudioSettings = {
  ...defaultAudioSettings(), denoiser: 'off', noiseSuppression: false,
  inputId: 'in-2', inputMark: { label: 'Null Input', nth: 1 }, outputId: 'out-2', outputMark: { label: 'Наушники', nth: 0 },
};
const storedIds = () => {
  const { inputId, outputId, inputMark, outputMark } = JSON.parse(localStorage.getItem('quorvane.audio')!) as AudioSettings;
  return { inputId, outputId, inputMark, outputMark };
};

beforeEach(() => {
  localStorage.clear();
  installFakeAudio();
});
afterEach(() => { vi.unstubAllGlobals(); });

describe('a chosen microphone in a new document', () => {
  it.each([
    ['the list readable', false, ["in-2'"]],
    ['the list hidden until the microphone is allowed: one capture for the labels first', true, ['', "in-2'"]],
  ])('%s: the device of its label and place is captured and its new id stored', async (_name, hidden, captured) => {
    const { system, getUserMedia } = installDevices(NEXT, { hidden });
    const { engine, inForce, put } = await modules();
    put(chosen);
    const made = await engine.MicrophoneEngine.create(chosen);
    expect(system.captures.map((capture) => capture.id)).toEqual(captured);
    expect(made.input).toBe(system.captures.at(-1)!.stream);
    // The capture for the labels is stopped at once.
    expect(system.captures.slice(0, -1).every((capture) => capture.stream.tracks[0]!.stopped === 1)).toBe(true);
    expect([inForce().inputId, storedIds().inputId]).toEqual(["in-2'", "in-2'"]);
    expect(inForce().inputMark).toEqual(chosen.inputMark);

    // The session's own copy still holds the old id: the next engine opens the device at once.
    getUserMedia.mockClear();
    await engine.MicrophoneEngine.create(chosen);
    expect(getUserMedia.mock.calls.map(([constraints]) => (constraints.audio as { deviceId?: unknown }).deviceId)).toEqual([{ exact: "in-2'" }]);
  });

  it('not there: fails naming it and the step, keeps the choice, and captures it when it is back', async () => {
    const { system } = installDevices(NEXT.filter((entry) => entry.label !== 'Null Input'));
    const { engine, inForce, put } = await modules();
    put(chosen);
    const text = 'Выбранный микрофон «Null Input» не найден. Подключите его или выберите другой в настройках звука.';
    expect(absentText('audioinput', chosen.inputMark)).toBe(text);
    await expect(engine.MicrophoneEngine.create(chosen)).rejects.toThrow(text);
    expect(system.captures).toEqual([]);
    expect([inForce().inputId, storedIds()]).toEqual(['in-2', { inputId: 'in-2', outputId: 'out-2', inputMark: chosen.inputMark, outputMark: chosen.outputMark }]);

    system.devices = NEXT;
    await engine.MicrophoneEngine.create(chosen);
    expect(system.captures.map((capture) => capture.id)).toEqual(["in-2'"]);
    expect(storedIds().inputId).toBe("in-2'");
  });

  it('the second of two of one label, gone after this document listed it, is not taken for the first', async () => {
    const { system } = installDevices(NEXT);
    const { engine, put } = await modules();
    put(chosen);
    await engine.MicrophoneEngine.create(chosen);
    system.devices = NEXT.filter((entry) => entry.deviceId !== "in-2'");
    await expect(engine.MicrophoneEngine.create(chosen)).rejects.toThrow(absentText('audioinput', chosen.inputMark));
    expect(system.captures.map((capture) => capture.id)).toEqual(["in-2'"]);
  });

  it.each<[string, (system: DeviceSystem, track: FakeTrack) => void]>([
    ['listed no more (the sound server records another in its place)', (system) => {
      system.devices = NEXT.filter((entry) => entry.deviceId !== "in-2'");
      system.changed();
    }],
    ['its capture ended', (_system, track) => track.fire('ended')],
  ])('a chosen microphone %s while captured: the owner is told once, naming it', async (_name, unplug) => {
    const { system, enumerateDevices } = installDevices(NEXT);
    const { engine, put } = await modules();
    put(chosen);
    const onLost = vi.fn();
    const made = await engine.MicrophoneEngine.create(chosen, { onLost });
    system.changed();
    unplug(system, system.captures[0]!.stream.tracks[0]!);
    await vi.waitFor(() => expect(onLost).toHaveBeenCalled());
    // The watch has ended: a later change is not even read.
    const reads = enumerateDevices.mock.calls.length;
    system.changed();
    expect(enumerateDevices).toHaveBeenCalledTimes(reads);
    made.close();
    expect(onLost.mock.calls.map(([failure]) => (failure as Error).message)).toEqual([lostText(chosen.inputMark)]);
    expect(lostText(chosen.inputMark)).toBe('Выбранный микрофон «Null Input» отключён, микрофон выключен. Подключите его или выберите другой в настройках звука.');
  });

  it('stored before marks, not listed under its id: fails without a name', async () => {
    installDevices(NEXT);
    const { engine } = await modules();
    await expect(engine.MicrophoneEngine.create({ ...chosen, inputMark: undefined }))
      .rejects.toThrow('Выбранный микрофон не найден. Подключите его или выберите другой в настройках звука.');
  });

  it('a refusal of another kind passes on as the platform gave it, without a look at the list', async () => {
    const { getUserMedia, enumerateDevices } = installDevices(NEXT);
    const refusal = new DOMException('Permission denied', 'NotAllowedError');
    getUserMedia.mockRejectedValueOnce(refusal);
    const { engine } = await modules();
    await expect(engine.MicrophoneEngine.create(chosen)).rejects.toBe(refusal);
    expect(enumerateDevices).not.toHaveBeenCalled();
  });
});

describe('a chosen output in a new document', () => {
  // Hidden: the voice arrives before any capture (the microphone never on, push-to-talk not yet
  // pressed), when the engine refuses every chosen id with a SecurityError.
  it.each([
    ['the list readable', false, []],
    ['the list hidden: one capture for the labels first', true, ['']],
  ])('%s: routes to the device of its label and stores its new id; one not there fails naming it and stays chosen', async (_name, hidden, captured) => {
    const { system } = installDevices(NEXT, { hidden });
    const { output, inForce, put } = await modules();
    put(chosen);
    const element = new RoutedElement(system);
    await output.setOutputDevice(element as unknown as HTMLMediaElement, 'out-2');
    expect(element.sinkId).toBe("out-2'");
    expect(system.captures.map((capture) => [capture.id, capture.stream.tracks[0]!.stopped])).toEqual(captured.map((id) => [id, 1]));
    expect([inForce().outputId, storedIds().outputId]).toEqual(["out-2'", "out-2'"]);
    // Elements routed by the session's older copy find it at once.
    const next = new RoutedElement(system);
    await output.setOutputDevice(next as unknown as HTMLMediaElement, 'out-2');
    expect(next.sinkId).toBe("out-2'");

    system.devices = NEXT.filter((entry) => entry.label !== 'Наушники');
    const text = 'Выбранное устройство вывода «Наушники» не найдено. Подключите его или выберите другое в настройках звука.';
    await expect(output.setOutputDevice(new RoutedElement(system) as unknown as HTMLMediaElement, "out-2'")).rejects.toThrow(text);
    expect([inForce().outputId, inForce().outputMark, storedIds().outputId]).toEqual(["out-2'", chosen.outputMark, "out-2'"]);
  });
});
