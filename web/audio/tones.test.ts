import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Call = [string, number, number];

class RecordingParam {
  calls: Call[] = [];
  value = 0;
  setValueAtTime(value: number, time: number) { this.calls.push(['set', value, time]); }
  linearRampToValueAtTime(value: number, time: number) { this.calls.push(['ramp', value, time]); }
}

class RecordingNode {
  connected: unknown[] = [];
  disconnected = 0;
  connect(target: unknown) { this.connected.push(target); }
  disconnect() { this.disconnected += 1; }
}

class RecordingGain extends RecordingNode {
  gain = new RecordingParam();
}

class RecordingOscillator extends RecordingNode {
  frequency = new RecordingParam();
  onended: (() => void) | null = null;
  startAt = -1;
  stopAt = -1;
  stops = 0;
  start(time: number) { this.startAt = time; }
  stop(time?: number) {
    if (time !== undefined) {
      this.stopAt = time;
      return;
    }
    this.stops += 1;
    if (this.stops > 1) throw new Error('InvalidStateError');
  }
  /** The platform ending the oscillator at its stop time. */
  end() { this.onended?.(); }
}

class RecordingContext {
  static made: RecordingContext[] = [];
  static refuseResume = false;
  state = 'suspended';
  currentTime = 10;
  destination = { name: 'destination' };
  gains: RecordingGain[] = [];
  oscillators: RecordingOscillator[] = [];
  resumes = 0;
  constructor(...args: unknown[]) {
    expect(args).toEqual([{ latencyHint: 'interactive', sampleRate: 48_000 }]);
    RecordingContext.made.push(this);
  }
  resume() {
    this.resumes += 1;
    if (RecordingContext.refuseResume) return Promise.reject(new Error('not allowed'));
    this.state = 'running';
    return Promise.resolve();
  }
  createGain() { const node = new RecordingGain(); this.gains.push(node); return node; }
  createOscillator() { const node = new RecordingOscillator(); this.oscillators.push(node); return node; }
}

function onlyContext(): RecordingContext {
  const [context, ...others] = RecordingContext.made;
  if (!context || others.length > 0) throw new Error(`${RecordingContext.made.length} contexts`);
  return context;
}

async function freshTones() {
  vi.resetModules();
  return import('./tones');
}

beforeEach(() => {
  RecordingContext.made = [];
  RecordingContext.refuseResume = false;
  vi.useFakeTimers();
  vi.stubGlobal('AudioContext', RecordingContext);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const envelope = (s: number, length: number): Call[] => [
  ['set', 0, s], ['ramp', 0.08, s + 0.015], ['set', 0.08, s + length - 0.02], ['ramp', 0, s + length],
];

describe('call tones', () => {
  it.each<[string, boolean, [number, number][], number[], number]>([
    ['ring', true, [[0, 0.3], [0.45, 0.3]], [660, 880], 2_400],
    ['ringback', false, [[0, 1]], [440, 480], 3_000],
  ])('the %s schedules its bursts on one context, then every period', async (_name, incoming, bursts, frequencies, period) => {
    const { playTone, primeTones } = await freshTones();
    primeTones();
    const stop = playTone(incoming);
    const context = onlyContext();
    expect(context.gains.map((gain) => gain.gain.calls))
      .toEqual(bursts.map(([offset, length]) => envelope(10 + offset, length)));
    expect(context.gains.every((gain) => gain.connected[0] === context.destination)).toBe(true);
    expect(context.oscillators.map((o) => [o.frequency.value, o.startAt, o.stopAt]))
      .toEqual(bursts.flatMap(([offset, length]) =>
        frequencies.map((f) => [f, 10 + offset, 10 + offset + length])));
    context.currentTime = 20;
    vi.advanceTimersByTime(period);
    expect(context.gains).toHaveLength(bursts.length * 2);
    const last = bursts[bursts.length - 1] ?? [0, 0];
    expect(context.oscillators.at(-1)?.startAt).toBe(20 + last[0]);
    stop();
  });

  it('a stop between the ring bursts silences the second and schedules nothing more; twice is harmless', async () => {
    const { playTone } = await freshTones();
    const stop = playTone(true);
    const context = onlyContext();
    const [first, second, third, fourth] = context.oscillators;
    const [firstEnvelope, secondEnvelope] = context.gains;
    if (!first || !second || !third || !fourth || !firstEnvelope || !secondEnvelope) throw new Error('ring not scheduled');
    first.end();
    second.end();
    expect(firstEnvelope.disconnected).toBe(1);
    expect(secondEnvelope.disconnected).toBe(0);
    stop();
    expect([first.stops, second.stops, third.stops, fourth.stops]).toEqual([0, 0, 1, 1]);
    third.end();
    fourth.end();
    expect(secondEnvelope.disconnected).toBe(1);
    expect(context.oscillators.every((o) => o.disconnected === 1)).toBe(true);
    expect(() => stop()).not.toThrow();
    vi.advanceTimersByTime(10_000);
    expect(context.oscillators).toHaveLength(4);
  });

  it('a tone before any user action still schedules; periods due while suspended do not pile up', async () => {
    RecordingContext.refuseResume = true;
    const { playTone } = await freshTones();
    const stop = playTone(false);
    const context = onlyContext();
    expect(context.oscillators).toHaveLength(2);
    vi.advanceTimersByTime(9_000);
    expect(context.oscillators).toHaveLength(2);
    RecordingContext.refuseResume = false;
    await context.resume();
    vi.advanceTimersByTime(3_000);
    expect(context.oscillators).toHaveLength(4);
    stop();
  });
});
