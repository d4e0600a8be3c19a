// The host seam for the remote-control benchmark: the page's own `invokeHost` with the time
// each `control_input` was answered noted. The benchmark's build hands it to the client's modules
// in place of ../web/core/host.
import { invokeHost as invokeRealHost } from '../web/core/host';

export * from '../web/core/host';

export const answeredInputs = { asked: [] as number[], times: [] as number[], refused: 0 };

export function invokeHost(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (name === 'control_input') answeredInputs.asked.push(performance.timeOrigin + performance.now());
  const answer = invokeRealHost(name, args);
  if (name === 'control_input') {
    answer.then(
      () => { answeredInputs.times.push(performance.timeOrigin + performance.now()); },
      () => { answeredInputs.refused += 1; },
    );
  }
  return answer;
}
