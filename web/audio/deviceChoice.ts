// A chosen microphone or output found again when the engine lists it under another id: Qt
// WebEngine 6.4 (Chromium 102) allows no persistent device ids, so every document, after a start
// or a reload, gets new ones (group ids too). The choice keeps the device's label and its place
// among the devices of that label; a device found so is used, and its new id stored.
import { appStore, patchSlice } from '../core/store';
import type { AudioSettings, DeviceMark } from './audioSettings';
import { onDeviceChange } from './deviceChanges';
import { storeAudioSettings } from './storedSettings';

export type ChoiceKind = 'audioinput' | 'audiooutput';

// The engines' stand-ins for the system's default and communication devices.
const ALIAS_IDS = new Set(['default', 'communications']);

/**
 * The real devices of `kind`: an entry without an id (the engine hides the devices until the
 * microphone is allowed) is the default, and an alias is dropped whatever its label.
 */
export function listedDevices(devices: readonly MediaDeviceInfo[], kind: ChoiceKind): MediaDeviceInfo[] {
  return devices.filter((device) => device.kind === kind && device.deviceId !== '' && !ALIAS_IDS.has(device.deviceId));
}

/** Whether the engine hides the devices of `kind` (an entry without an id), as until the microphone is allowed. */
export function listHidden(devices: readonly MediaDeviceInfo[], kind: ChoiceKind): boolean {
  return devices.some((device) => device.kind === kind && device.deviceId === '');
}

/** Opens the microphone once and stops it at once: from then on the engine lists ids and labels. */
export async function allowMicrophone(): Promise<void> {
  const granted = await navigator.mediaDevices.getUserMedia({ audio: true });
  granted.getTracks().forEach((track) => track.stop());
}

/** The mark of the listed device `id` of `kind`, or undefined when it is not listed or has no label. */
export function markOf(devices: readonly MediaDeviceInfo[], kind: ChoiceKind, id: string): DeviceMark | undefined {
  const listed = listedDevices(devices, kind);
  const device = listed.find((entry) => entry.deviceId === id);
  if (!device || device.label === '') return undefined;
  return { label: device.label, nth: listed.filter((entry) => entry.label === device.label).indexOf(device) };
}

/**
 * The device `id` when it is listed; else the one of the mark's label at the mark's place among
 * them (the last of them when fewer are listed); else null.
 */
export function findDevice(devices: readonly MediaDeviceInfo[], kind: ChoiceKind, id: string, mark: DeviceMark | undefined): MediaDeviceInfo | null {
  const listed = listedDevices(devices, kind);
  const same = listed.find((device) => device.deviceId === id);
  if (same) return same;
  if (!mark || mark.label === '') return null;
  const labelled = listed.filter((device) => device.label === mark.label);
  return labelled[Math.min(mark.nth, labelled.length - 1)] ?? null;
}

/** The text of a chosen device that is not there; the choice stays for when it comes back. */
export function absentText(kind: ChoiceKind, mark: DeviceMark | undefined): string {
  const name = mark ? ` «${mark.label}»` : '';
  return kind === 'audioinput'
    ? `Выбранный микрофон${name} не найден. Подключите его или выберите другой в настройках звука.`
    : `Выбранное устройство вывода${name} не найдено. Подключите его или выберите другое в настройках звука.`;
}

/** The text of a chosen microphone that went away while it was captured; the capture ends. */
export function lostText(mark: DeviceMark | undefined): string {
  const name = mark ? ` «${mark.label}»` : '';
  return `Выбранный микрофон${name} отключён, микрофон выключен. Подключите его или выберите другой в настройках звука.`;
}

/** The platform's refusal of a device id it does not know. */
function unknownDevice(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'NotFoundError' || (name === 'OverconstrainedError' && (error as { constraint?: unknown }).constraint === 'deviceId');
}

/** Where the record keeps each kind's choice. */
const CHOICES = [
  { kind: 'audioinput', id: 'inputId', mark: 'inputMark' },
  { kind: 'audiooutput', id: 'outputId', mark: 'outputMark' },
] as const;
/** The record's fields of the choice of `kind`. */
export const fieldsOf = (kind: ChoiceKind) => CHOICES.find((choice) => choice.kind === kind)!;

/** The record with each chosen device's id as `devices` list it (unchanged where none is found). */
export function withListedIds(settings: AudioSettings, devices: readonly MediaDeviceInfo[]): AudioSettings {
  let next = settings;
  for (const { kind, id, mark } of CHOICES) {
    const found = settings[id] === '' ? null : chosenDevice(devices, kind, settings[id], settings[mark]);
    if (found && found.deviceId !== settings[id]) next = { ...next, [id]: found.deviceId };
  }
  return next;
}

/** Ids chosen in an earlier document, each with the id its device has in this one. */
const renamed = new Map<string, string>();

/** The id to ask the platform for: the one the device `id` was found under in this document, or `id`. */
function currentId(id: string): string {
  return renamed.get(id) ?? id;
}

/** Ids the engine listed in this document: one missing from a later list is gone, not renamed. */
const listedHere = new Set<string>();

/** The engine's list; its ids are kept as this document's. */
export async function listDevices(): Promise<MediaDeviceInfo[]> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  for (const { deviceId } of devices) if (deviceId !== '') listedHere.add(deviceId);
  return devices;
}

/**
 * The listed device that the choice `id` is now. Its mark is looked for only while its id is
 * one this document has not listed: a device that went away is not taken for another of its
 * label (the second of two microphones of one name for the first).
 */
function chosenDevice(devices: readonly MediaDeviceInfo[], kind: ChoiceKind, id: string, mark: DeviceMark | undefined): MediaDeviceInfo | null {
  const now = currentId(id);
  return findDevice(devices, kind, now, listedHere.has(now) ? undefined : mark);
}

/** The mark of the choice in force when `id` is its id, as chosen or as found in this document. */
export function chosenMark(kind: ChoiceKind, id: string): DeviceMark | undefined {
  const settings = appStore.getState().audio.settings;
  const fields = fieldsOf(kind);
  const chosen = settings[fields.id];
  return chosen === id || chosen === renamed.get(id) ? settings[fields.mark] : undefined;
}

/**
 * Keeps that the chosen device `id` is now `found`; the choice in force and the stored record
 * take the new id when they hold the old one. Storage that refuses keeps the old id, which is
 * found again in the next document.
 */
export function rememberFound(kind: ChoiceKind, id: string, found: string): void {
  const previous = currentId(id);
  if (found === id || found === previous) return;
  renamed.set(id, found);
  const settings = appStore.getState().audio.settings;
  const key = fieldsOf(kind).id;
  if (settings[key] !== id && settings[key] !== previous) return;
  const next: AudioSettings = { ...settings, [key]: found };
  try {
    storeAudioSettings(next);
  } catch {
    // kept in force for this document
  }
  patchSlice('audio', { settings: next });
}

/**
 * Calls `gone` once the listed device `id` of `kind` is listed no more (the sound server may
 * move what it played or recorded to another device); answers the end of the watch.
 */
export function watchGone(kind: ChoiceKind, id: string, gone: () => void): () => void {
  let watching = true;
  const stop = onDeviceChange(() => void listDevices().then((devices) => {
    if (!watching || listHidden(devices, kind) || listedDevices(devices, kind).some((device) => device.deviceId === id)) return;
    end();
    gone();
  }, () => undefined));
  const end = () => {
    watching = false;
    stop();
  };
  return end;
}

/** The one opening in flight for the labels: voices that arrive together open the microphone once. */
let allowing: Promise<void> | null = null;

/** The list, readable: the engine shows ids and labels only once the microphone was allowed. */
async function readableDevices(kind: ChoiceKind): Promise<MediaDeviceInfo[]> {
  const devices = await listDevices();
  if (!listHidden(devices, kind)) return devices;
  allowing ??= allowMicrophone().finally(() => { allowing = null; });
  try {
    await allowing;
  } catch {
    return devices;
  }
  return listDevices();
}

/**
 * The id the chosen device `id` of `kind` has now, found by its mark and remembered; rejects
 * with the absent device's text when no such device is listed, and with `refusal` when the
 * device is listed under the same id (the platform refused it for another reason).
 */
async function findChosen(kind: ChoiceKind, id: string, mark: DeviceMark | undefined, refusal: unknown): Promise<string> {
  const found = chosenDevice(await readableDevices(kind), kind, id, mark);
  if (!found) throw new Error(absentText(kind, mark));
  if (found.deviceId === currentId(id)) throw refusal;
  rememberFound(kind, id, found.deviceId);
  return found.deviceId;
}

/**
 * The id to route the chosen output `id` to: the listed device it is, by the id it has in this
 * document or else by its mark, remembered. The list is read first because Chromium 102 refuses
 * an unknown output id by a SecurityError until the microphone was allowed, and takes the id of
 * an output that went away without a word. Rejects with the absent device's text when it is not
 * listed; where the list stays hidden (the microphone refused) the platform decides on the id.
 */
export async function listedOutput(id: string, mark: DeviceMark | undefined): Promise<string> {
  const devices = await readableDevices('audiooutput');
  if (listHidden(devices, 'audiooutput')) return currentId(id);
  const found = chosenDevice(devices, 'audiooutput', id, mark);
  if (!found) throw new Error(absentText('audiooutput', mark));
  rememberFound('audiooutput', id, found.deviceId);
  return found.deviceId;
}

/**
 * Opens the chosen device `id` of `kind` by `open`: under the id it has in this document; when
 * the platform does not know that id, the device its mark (read then) finds. A device not there
 * rejects with a text that names it. The default (the empty id) is opened as it is.
 */
export async function openChosen<T>(
  kind: ChoiceKind, id: string, mark: () => DeviceMark | undefined, open: (id: string) => Promise<T>,
): Promise<T> {
  if (id === '') return open('');
  try {
    return await open(currentId(id));
  } catch (error) {
    if (!unknownDevice(error)) throw error;
    return open(await findChosen(kind, id, mark(), error));
  }
}
