// The two call tones, synthesised on the page's shared audio context: the ring of an incoming
// call and the ringback while the user's own call rings.
import { sharedAudioContext } from './sharedContext';

interface Burst { offset: number; length: number }
interface Tone { bursts: Burst[]; frequencies: [number, number]; periodMs: number }

const RING: Tone = {
  bursts: [{ offset: 0, length: 0.3 }, { offset: 0.45, length: 0.3 }],
  frequencies: [660, 880],
  periodMs: 2_400,
};
const RINGBACK: Tone = { bursts: [{ offset: 0, length: 1 }], frequencies: [440, 480], periodMs: 3_000 };
const PEAK = 0.08;

/** Makes the tone context ahead of need and asks it to run; a refusal is ignored. */
export function primeTones(): void {
  sharedAudioContext().resume().catch(() => undefined);
}

/** Starts the ring (true) or the ringback (false); the returned function ends it. */
export function playTone(incoming: boolean): () => void {
  primeTones();
  const context = sharedAudioContext();
  const tone = incoming ? RING : RINGBACK;
  const live = new Set<OscillatorNode>();
  let stopped = false;

  const schedulePeriod = () => {
    if (stopped) return;
    for (const burst of tone.bursts) {
      const start = context.currentTime + burst.offset;
      const end = start + burst.length;
      const envelope = context.createGain();
      envelope.gain.setValueAtTime(0, start);
      envelope.gain.linearRampToValueAtTime(PEAK, start + 0.015);
      envelope.gain.setValueAtTime(PEAK, end - 0.02);
      envelope.gain.linearRampToValueAtTime(0, end);
      envelope.connect(context.destination);
      let running = tone.frequencies.length;
      for (const frequency of tone.frequencies) {
        const oscillator = context.createOscillator();
        oscillator.frequency.value = frequency;
        oscillator.connect(envelope);
        live.add(oscillator);
        oscillator.onended = () => {
          live.delete(oscillator);
          oscillator.disconnect();
          running -= 1;
          if (running === 0) envelope.disconnect();
        };
        oscillator.start(start);
        oscillator.stop(end);
      }
    }
  };

  schedulePeriod();
  // While the context is suspended its clock stands still: periods due then would all sound
  // together on resume, so they are skipped.
  const timer = setInterval(() => {
    if (context.state !== 'suspended') schedulePeriod();
  }, tone.periodMs);

  return () => {
    stopped = true;
    clearInterval(timer);
    for (const oscillator of Array.from(live)) {
      try {
        oscillator.stop();
      } catch {
        // already stopped
      }
    }
  };
}
