// @ts-check
// A call's running attempt as every domain ends it: for all its parties, or for one party who
// leaves the call. Whoever an attempt concerns hears its end as `call.state`.

/** @import { Hub } from './hub.js' */
/** @import { CallAttempt, Store } from './store.js' */

/**
 * @param {Hub} hub
 * @param {CallAttempt} attempt
 * @param {string} state
 * @param {Iterable<string>} to
 */
export function tell(hub, attempt, state, to) {
  for (const id of to) hub.push(id, { type: 'call.state', callId: attempt.callId, sessionId: attempt.sessionId, state });
}

/**
 * @param {Store} store
 * @param {CallAttempt} attempt
 */
export function drop(store, attempt) {
  if (attempt.timer) clearTimeout(attempt.timer);
  if (store.callAttempts.get(attempt.callId) === attempt) store.callAttempts.delete(attempt.callId);
}

/**
 * Ends the attempt as `state` for every party.
 * @param {Store} store
 * @param {Hub} hub
 * @param {CallAttempt} attempt
 * @param {string} state
 */
export function finish(store, hub, attempt, state) {
  drop(store, attempt);
  tell(hub, attempt, state, attempt.parties);
}

/**
 * Ends the call's running attempt, if any, as "ended" for every party.
 * @param {Store} store
 * @param {Hub} hub
 * @param {string} callId
 */
export function endAttempt(store, hub, callId) {
  const attempt = store.callAttempts.get(callId);
  if (attempt) finish(store, hub, attempt, 'ended');
}

/**
 * Takes the user out of the call's running attempt with "ended". What is left ends for everyone
 * when it is no call any more: fewer than two parties, or a ringing attempt without its caller.
 * @param {Store} store
 * @param {Hub} hub
 * @param {string} callId
 * @param {string} userId
 */
export function leaveAttempt(store, hub, callId, userId) {
  const attempt = store.callAttempts.get(callId);
  if (!attempt?.parties.includes(userId)) return;
  if (attempt.parties.length <= 2 || (attempt.state === 'ringing' && attempt.callerId === userId)) {
    endAttempt(store, hub, callId);
    return;
  }
  attempt.parties = attempt.parties.filter((id) => id !== userId);
  attempt.invited.delete(userId);
  attempt.rung.delete(userId);
  tell(hub, attempt, 'ended', [userId]);
}
