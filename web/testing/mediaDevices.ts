// A stand-in for the platform's audio devices as Chromium 102 shows them to a page: a list that
// stays hidden (one entry of each kind, no id, no label) until a capture allowed the microphone,
// a capture that refuses an exact id the list does not hold, and elements whose output choice
// refuses such an id as well (before the microphone is allowed, any chosen id, as Chromium 102
// refuses it then). A test changes the devices and calls `changed()`, as the system would.
import { vi } from 'vitest';
import { FakeStream, FakeTrack } from './media';

export interface ListedDevice {
  kind: MediaDeviceKind;
  deviceId: string;
  label: string;
  groupId: string;
}

export const device = (kind: MediaDeviceKind, deviceId: string, label: string, groupId = ''): ListedDevice => ({ kind, deviceId, label, groupId });

const HIDDEN: ListedDevice[] = [device('audioinput', '', ''), device('audiooutput', '', '')];

/** The list the page sees; a test changes `devices` and `hidden` as the system would. */
export interface DeviceSystem {
  devices: ListedDevice[];
  hidden: boolean;
  /** The streams handed out, in order, with the device each was asked for ('' for any). */
  captures: { id: string; stream: FakeStream }[];
  /** Tells the page's "devicechange" listeners. */
  changed(): void;
}

const listed = (system: DeviceSystem, kind: MediaDeviceKind, id: string) =>
  system.devices.some((entry) => entry.kind === kind && entry.deviceId === id);

export function installDevices(devices: ListedDevice[], { hidden = false } = {}) {
  const listeners = new Set<() => void>();
  const system: DeviceSystem = { devices, hidden, captures: [], changed: () => listeners.forEach((listener) => listener()) };
  const getUserMedia = vi.fn(async (constraints: MediaStreamConstraints) => {
    const audio = constraints.audio as MediaTrackConstraints | true;
    const id = audio === true ? undefined : (audio.deviceId as { exact?: string } | undefined)?.exact;
    if (id !== undefined && !listed(system, 'audioinput', id)) {
      throw Object.assign(new Error(''), { name: 'OverconstrainedError', constraint: 'deviceId' });
    }
    system.hidden = false;
    const stream = new FakeStream([new FakeTrack('audio', { deviceId: id ?? 'default' })]);
    system.captures.push({ id: id ?? '', stream });
    return stream;
  });
  const enumerateDevices = vi.fn(async () => (system.hidden ? HIDDEN : system.devices).map((entry) => ({ ...entry })));
  vi.stubGlobal('navigator', {
    mediaDevices: {
      getUserMedia,
      enumerateDevices,
      addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
    },
  });
  return { system, getUserMedia, enumerateDevices };
}

/** An element that chooses its output as Chromium's does: the default, or a listed output. */
export class RoutedElement {
  sinkId = '';
  constructor(private readonly system: DeviceSystem) {}
  async setSinkId(id: string): Promise<void> {
    await Promise.resolve();
    if (id !== '' && this.system.hidden) throw new DOMException('No permission to use requested device', 'SecurityError');
    if (id !== '' && !listed(this.system, 'audiooutput', id)) throw new DOMException('Requested device not found', 'NotFoundError');
    this.sinkId = id;
  }
}
