// The microphone test inside the audio section: a private capture with its own level meter,
// an optional self-monitor, and a test tone on the chosen output.
import { useEffect, useRef, useState } from 'react';
import type { AudioSettings } from './audioSettings';
import { errorText } from '../core/api';
import { invokeHost } from '../core/host';
import { rms } from './level';
import { MicrophoneEngine } from './microphoneEngine';
import { setOutputDevice } from './outputDevice';
import { testToneWav } from './testTone';

export const METER_INTERVAL_MS = 80;
export const TEST_RUNNING_TEXT = 'Говорите: шкала показывает уровень микрофона. Тест не передаётся собеседникам.';

export interface MicDiagnosticsProps {
  settings: AudioSettings;
  mobile: boolean;
  liveLevel: () => number | null;
  onLevel: (level: number) => void;
}

interface MicTest {
  engine: MicrophoneEngine;
  meter: Meter;
  player: HTMLAudioElement;
}

/** The test engine's output → analyser → a silent gain → the context's output, so the analyser is fed. */
interface Meter {
  analyser: AnalyserNode;
  /** Takes the branch out of the page's context, which outlives the engine. */
  release(): void;
}

function meterOf(engine: MicrophoneEngine): Meter {
  const { context } = engine;
  const analyser = context.createAnalyser();
  const silent = context.createGain();
  silent.gain.value = 0;
  const source = context.createMediaStreamSource(engine.stream);
  source.connect(analyser).connect(silent).connect(context.destination);
  return {
    analyser,
    release: () => {
      for (const node of [source, analyser, silent]) node.disconnect();
    },
  };
}

function endEngine(engine: MicrophoneEngine, meter: Meter | null): void {
  meter?.release();
  engine.close();
}

function endTest(test: MicTest): void {
  test.player.pause();
  test.player.srcObject = null;
  test.engine.stream.getTracks().forEach((track) => track.stop());
  endEngine(test.engine, test.meter);
}

/** The width of a level bar from -90 dB (empty) to 0 dB (full), in percent. */
export const meterWidth = (level: number): number => Math.max(0, ((level + 90) / 90) * 100);

export function MicDiagnostics({ settings, mobile, liveLevel, onLevel }: MicDiagnosticsProps) {
  const testRef = useRef<MicTest | null>(null);
  // Raised by every start, stop and unmount: a start that finishes under another value is stale.
  const startCounter = useRef(0);
  const volumeRef = useRef(0.5);
  const [testing, setTesting] = useState(false);
  const [monitoring, setMonitoring] = useState(false);
  const [starting, setStarting] = useState(false);
  const [level, setLevel] = useState(-90);
  const [message, setMessage] = useState('');
  const [volume, setVolume] = useState(0.5);

  useEffect(() => {
    const timer = setInterval(() => {
      let value = liveLevel() ?? -90;
      const test = testRef.current;
      if (test) {
        const samples = new Float32Array(test.meter.analyser.fftSize);
        test.meter.analyser.getFloatTimeDomainData(samples);
        value = 20 * Math.log10(rms(samples) + 1e-8);
      }
      value = Math.min(0, Math.max(-90, value));
      setLevel(value);
      onLevel(value);
    }, METER_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [liveLevel, onLevel]);

  // Closing the page releases the test's microphone, and marks a running start stale.
  useEffect(() => () => {
    startCounter.current += 1;
    const test = testRef.current;
    testRef.current = null;
    if (test) endTest(test);
  }, []);

  const startMicTest = async () => {
    setStarting(true);
    const mine = ++startCounter.current;
    let engine: MicrophoneEngine | null = null;
    let meter: Meter | null = null;
    try {
      if (mobile) await invokeHost('android_prepare');
      engine = await MicrophoneEngine.create({ ...settings, mode: 'open' });
      meter = meterOf(engine);
      await engine.context.resume();
      const player = new Audio();
      player.srcObject = engine.stream;
      player.volume = volumeRef.current;
      await setOutputDevice(player, settings.outputId);
      if (startCounter.current !== mine) {
        endEngine(engine, meter);
        return;
      }
      testRef.current = { engine, meter, player };
      setTesting(true);
      setMessage(TEST_RUNNING_TEXT);
    } catch (failure) {
      if (engine) endEngine(engine, meter);
      setMessage(errorText(failure));
    } finally {
      setStarting(false);
    }
  };

  const stopMicTest = () => {
    startCounter.current += 1;
    const test = testRef.current;
    testRef.current = null;
    if (test) endTest(test);
    setTesting(false);
    setMonitoring(false);
  };

  const toggleSelfMonitor = async () => {
    const test = testRef.current;
    if (!test) return;
    try {
      if (monitoring) test.player.pause();
      else await test.player.play();
      setMonitoring(!monitoring);
    } catch (failure) {
      setMessage(errorText(failure));
    }
  };

  const playTestTone = async () => {
    const url = URL.createObjectURL(new Blob([testToneWav()], { type: 'audio/wav' }));
    const player = new Audio(url);
    player.volume = volumeRef.current;
    player.onended = () => URL.revokeObjectURL(url);
    try {
      await setOutputDevice(player, settings.outputId);
      await player.play();
    } catch (failure) {
      URL.revokeObjectURL(url);
      setMessage(errorText(failure));
    }
  };

  const changeVolume = (percent: number) => {
    volumeRef.current = percent / 100;
    setVolume(percent / 100);
    if (testRef.current) testRef.current.player.volume = percent / 100;
  };

  const shown = Math.round(level);
  return (
    <section className="mic-diagnostics">
      <h4>Проверка микрофона и звука</h4>
      <div className="mic-meter" role="meter" aria-label="Уровень микрофона" aria-valuemin={-90} aria-valuemax={0} aria-valuenow={shown}>
        <span style={{ width: `${meterWidth(level)}%` }} />
      </div>
      <p>{shown} дБ · {level >= settings.thresholdDb ? 'выше порога' : 'ниже порога'}</p>
      <div className="settings-buttons">
        <button type="button" className="outline" disabled={starting} onClick={testing ? stopMicTest : () => void startMicTest()}>
          {testing ? 'Остановить проверку' : 'Проверить микрофон'}
        </button>
        <button type="button" className="outline" disabled={!testing} onClick={() => void toggleSelfMonitor()}>
          {monitoring ? 'Выключить прослушивание' : 'Слышать себя'}
        </button>
        <button type="button" className="outline" onClick={() => void playTestTone()}>Тестовый звук</button>
      </div>
      <label>
        Громкость теста · {Math.round(volume * 100)}%
        <input type="range" aria-label="Громкость теста" min={0} max={100} value={volume * 100}
          onChange={(event) => changeVolume(Number(event.target.value))} />
      </label>
      <p className="setting-note">
        Для прослушивания себя используйте наушники. При выключенной проверке шкала работает от активного микрофона звонка. Тестовый звук проверяет выбранный выход.
      </p>
      {message !== '' && <p role="status">{message}</p>}
    </section>
  );
}
