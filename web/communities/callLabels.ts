// Names this device gives group calls, one stored map per user. Reads and additions run one
// after another, so an addition made while a read is pending is never lost.
import { storeGet, storePut } from '../core/localStore';

export type CallLabels = Record<string, string>;

/** Key of the group-call labels (call id -> label text) that this device gave for one user. */
export function callLabelsKey(userId: string | number): string {
  return `call-labels:${String(userId)}`;
}

let queue: Promise<unknown> = Promise.resolve();

function queued<T>(job: () => Promise<T>): Promise<T> {
  const run = queue.then(job, job);
  queue = run.catch(() => undefined);
  return run;
}

function labelsOf(value: unknown): CallLabels {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const labels: CallLabels = {};
  for (const [id, text] of Object.entries(value)) if (typeof text === 'string') labels[id] = text;
  return labels;
}

/** The user's stored labels; nothing stored or a failed read gives none. */
export function readCallLabels(userId: string): Promise<CallLabels> {
  return queued(async () => labelsOf(await storeGet(callLabelsKey(userId)).catch(() => undefined)));
}

/** Adds one label to the stored map and answers the whole map; a failed write is dropped. */
export function addCallLabel(userId: string, callId: string, label: string): Promise<CallLabels> {
  return queued(async () => {
    const labels = { ...labelsOf(await storeGet(callLabelsKey(userId)).catch(() => undefined)), [callId]: label };
    await storePut(callLabelsKey(userId), labels).catch(() => undefined);
    return labels;
  });
}
