// The audio section of the settings page: edits a working copy of the record in force and hands
// it to apply; nothing changes in a call until then.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import type { AudioSettings, DeviceMark } from './audioSettings';
import { errorText } from '../core/api';
import { invokeHost } from '../core/host';
import {
  allowMicrophone, fieldsOf, findDevice, listDevices, listedDevices, listHidden, markOf, rememberFound, withListedIds, type ChoiceKind,
} from './deviceChoice';
import { onDeviceChange } from './deviceChanges';
import { MicDiagnostics } from './MicDiagnostics';

export const APPLIED_TEXT = 'Настройки применены';

export interface AudioSettingsFormProps {
  settings: AudioSettings;
  /** Rejects with a text on failure. */
  apply: (settings: AudioSettings) => Promise<void>;
  mobile: boolean;
  /** The microphone level in dBFS, or null without a session. */
  liveLevel: () => number | null;
}

interface HostOutput {
  id: string;
  label: string;
}

function hostOutputs(answer: unknown): HostOutput[] {
  const devices = (answer as { devices?: unknown } | null)?.devices;
  return Array.isArray(devices) ? (devices as HostOutput[]) : [];
}

/** The live level under the threshold slider, in percent of its -65..-15 dB track. */
export const thresholdWidth = (level: number): number => Math.max(0, Math.min(100, ((level + 65) / 50) * 100));

function deviceOptions(devices: MediaDeviceInfo[], kind: ChoiceKind, unnamed: string): ReactNode[] {
  return listedDevices(devices, kind).map((device, index) => (
    <option key={`${kind}${index}`} value={device.deviceId}>{device.label || `${unnamed} ${index + 1}`}</option>
  ));
}

/**
 * The choice whose device is not in the list stays chosen: under its label, noted as missing
 * once the list is readable (before the microphone is allowed the engine hides every device).
 */
function keptChoice(devices: MediaDeviceInfo[], kind: ChoiceKind, id: string, mark: DeviceMark | undefined, unnamed: string): ReactNode {
  if (id === '' || findDevice(devices, kind, id, undefined)) return null;
  const label = mark?.label ?? unnamed;
  return <option value={id}>{listHidden(devices, kind) ? label : `${label} (не подключено)`}</option>;
}

interface DeviceLists {
  setDevices: (devices: MediaDeviceInfo[]) => void;
  setOutputs: (outputs: HostOutput[]) => void;
  setStatus: (text: string) => void;
}

/** Asking for permission opens the microphone once, so that the device labels become readable. */
async function refreshAudioDevices(askPermission: boolean, mobile: boolean, lists: DeviceLists): Promise<void> {
  try {
    if (askPermission) {
      if (mobile) await invokeHost('android_prepare');
      await allowMicrophone();
    }
    lists.setDevices(await listDevices());
    if (mobile) lists.setOutputs(hostOutputs(await invokeHost('android_audio_devices', { requestPermission: askPermission })));
  } catch (failure) {
    lists.setStatus(errorText(failure));
  }
}

export function AudioSettingsForm({ settings, apply, mobile, liveLevel }: AudioSettingsFormProps) {
  const [working, setWorking] = useState<AudioSettings>(() => ({ ...settings }));
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  const [outputs, setOutputs] = useState<HostOutput[]>([]);
  const [status, setStatus] = useState('');
  const [level, setLevel] = useState(-90);
  const [applying, setApplying] = useState(false);
  const outputChoice = mobile || 'setSinkId' in HTMLMediaElement.prototype;
  const change = (part: Partial<AudioSettings>) => setWorking((copy) => ({ ...copy, ...part }));

  const lists: DeviceLists = { setDevices, setOutputs, setStatus };
  const refresh = (askPermission: boolean) => void refreshAudioDevices(askPermission, mobile, lists);

  useEffect(() => {
    const sink: DeviceLists = { setDevices, setOutputs, setStatus };
    void refreshAudioDevices(false, mobile, sink);
    return onDeviceChange(() => void refreshAudioDevices(false, mobile, sink));
  }, [mobile]);

  // A choice listed under another id than the one it holds (the engine's new document) is that
  // device: shown, tested and applied under the listed id, which the record in force takes too.
  const current = useMemo(() => withListedIds(working, devices), [working, devices]);
  const [heldInput, heldOutput, listedInput, listedOutput] = [working.inputId, working.outputId, current.inputId, current.outputId];
  useEffect(() => {
    rememberFound('audioinput', heldInput, listedInput);
    rememberFound('audiooutput', heldOutput, listedOutput);
  }, [heldInput, heldOutput, listedInput, listedOutput]);

  const choose = (kind: ChoiceKind, id: string) => {
    const fields = fieldsOf(kind);
    change({ [fields.id]: id, [fields.mark]: markOf(devices, kind, id) });
  };

  const runApply = async () => {
    setApplying(true);
    try {
      await apply(current);
      setStatus(APPLIED_TEXT);
    } catch (failure) {
      setStatus(errorText(failure));
    } finally {
      setApplying(false);
    }
  };

  const denoiser = working.denoiser || (working.noiseSuppression ? 'basic' : 'off');
  return (
    <section className="audio-settings">
      <h3>Звук и голос</h3>
      <div className="settings-grid">
        <label>
          Микрофон
          <select value={current.inputId} onChange={(event) => choose('audioinput', event.target.value)}>
            <option value="">По умолчанию</option>
            {deviceOptions(devices, 'audioinput', 'Микрофон')}
            {keptChoice(devices, 'audioinput', current.inputId, current.inputMark, 'Выбранный микрофон')}
          </select>
        </label>
        <label>
          Устройство вывода
          <select value={current.outputId} disabled={!outputChoice} onChange={(event) => choose('audiooutput', event.target.value)}>
            <option value="">По умолчанию системы</option>
            {outputs.map((output) => <option key={output.id} value={output.id}>{output.label}</option>)}
            {deviceOptions(devices, 'audiooutput', 'Выход')}
            {!current.outputId.startsWith('android:') && keptChoice(devices, 'audiooutput', current.outputId, current.outputMark, 'Выбранное устройство')}
          </select>
        </label>
        <label>
          Активация микрофона
          <select value={working.mode} onChange={(event) => change({ mode: event.target.value })}>
            <option value="open">Постоянно, пока включён микрофон</option>
            <option value="vad">По голосу</option>
            <option value="ptt">Push-to-Talk</option>
          </select>
        </label>
        {working.mode === 'vad' && (
          <label>
            Порог голоса: {working.thresholdDb} дБ
            <span className="threshold-control">
              <span className="threshold-live" style={{ width: `${thresholdWidth(level)}%` }} />
              <input type="range" aria-label="Порог чувствительности" min={-65} max={-15} step={1} value={working.thresholdDb}
                onChange={(event) => change({ thresholdDb: Number(event.target.value) })} />
            </span>
            <small>Ближе к −65 — выше чувствительность. Задержка закрытия: 300 мс.</small>
          </label>
        )}
        {working.mode === 'ptt' && !mobile && (
          <label>
            Горячая клавиша
            <input value={working.pttKey} maxLength={60} placeholder="F8 или Control+Shift+V"
              onChange={(event) => change({ pttKey: event.target.value })} />
            <small>Глобальный захват зависит от системы; на Wayland используйте кнопку в приложении, если сочетание недоступно.</small>
          </label>
        )}
      </div>
      <label className="noise-mode">
        Шумоподавление
        <select aria-label="Шумоподавление" value={denoiser}
          onChange={(event) => change({ denoiser: event.target.value, noiseSuppression: event.target.value === 'basic' })}>
          <option value="off">Выключено</option>
          <option value="basic">Базовое WebRTC</option>
          <option value="rnnoise">RNNoise · тестовый</option>
          <option value="deepfilter">DeepFilterNet · тестовый</option>
        </select>
      </label>
      <p className="setting-note">
        RNNoise и DeepFilterNet обрабатывают звук на устройстве, без сервера. DeepFilterNet может заметно нагружать процессор. Выберите режим и нажмите «Применить». Для сравнения через тест микрофона остановите и запустите проверку после смены режима.
      </p>
      <label className="check-setting">
        <input type="checkbox" checked={working.echoCancellation} onChange={(event) => change({ echoCancellation: event.target.checked })} />
        Подавление эха
      </label>
      <label className="check-setting">
        <input type="checkbox" checked={working.autoLevel} onChange={(event) => change({ autoLevel: event.target.checked })} />
        Автоматически выравнивать громкость собеседников и ограничивать резкие пики
      </label>
      <p className="setting-note">
        Обработка зависит от системного WebView. {!outputChoice && 'Выбор выхода здесь недоступен — используйте системный выбор аудиоустройства.'}
      </p>
      <div className="settings-buttons">
        <button type="button" className="outline" onClick={() => refresh(true)}>Разрешить микрофон и обновить устройства</button>
        <button type="button" className="primary" disabled={applying} onClick={() => void runApply()}>Применить</button>
      </div>
      <MicDiagnostics settings={current} mobile={mobile} liveLevel={liveLevel} onLevel={setLevel} />
      {status !== '' && <p role="status" className="setting-note">{status}</p>}
    </section>
  );
}
