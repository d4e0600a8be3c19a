// How a group call is named in the picker and in the call list.
import type { CallInfo } from '../core/protocol';
import type { CallLabels } from './callLabels';

export const UNNAMED_CALL = 'Групповой звонок';

/** The stored label, else the other participants' names ("Звонок: " first in the picker). */
export function callShownName(call: CallInfo, labels: CallLabels, ownId: string, inPicker: boolean): string {
  const label = labels[call.id];
  if (typeof label === 'string' && label !== '') return label;
  const others = call.participants.filter((person) => person.id !== ownId).map((person) => person.username);
  if (others.length === 0) return UNNAMED_CALL;
  return inPicker ? `Звонок: ${others.join(', ')}` : others.join(', ');
}

/** Calls shown as workspaces: every call but a direct one. */
export function groupCalls(calls: readonly CallInfo[]): CallInfo[] {
  return calls.filter((call) => call.kind !== 'direct');
}
