// The peers' control messages as events on both sides, another voice room, the voice room the
// server took away, and the hidden window, which ends every link.
import { notify } from '../../core/activity';
import { runByType, type EventTable } from '../../core/eventTable';
import { memberBudgetOf } from '../../core/memberBudget';
import type { FrameHandlers, SessionEventHandlers } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { giveUpControl } from './controlActions';
import type { ControlEvent } from './controlSlice';
import { dismissControlRequest, handleControlInput, handleControlRequest, revokeControl } from './granting';

export const CONTROL_GRANTED = 'Друг разрешил управление (до 5 минут)';
export const CONTROL_DENIED_TEXT = 'Удалённое управление отклонено или недоступно на устройстве друга';

// Peers this client asked for control that have not answered since. Only their grant counts,
// and a newer grant of the peer already linked (a second press on its side), so no peer can
// make this client send it input unasked; only their denial is shown, once.
const askedPeers = new Set<string>();

export function noteControlRequest(peer: string): void {
  askedPeers.add(peer);
}

export function forgetControlRequests(): void {
  askedPeers.clear();
}

const state = () => appStore.getState();

const peerEvents: EventTable<ControlEvent> = {
  'control.request': ({ from }) => handleControlRequest(from),
  'control.granted': ({ from, session }) => {
    const { control, link } = state();
    const held = control.controllingLink;
    const asked = askedPeers.delete(from);
    if (!asked && held?.peer !== from) return;
    if (held && held.peer !== from) giveUpControl();
    if (held?.peer === from && held.session === session) return;
    patchSlice('control', { controllingLink: { peer: from, session } });
    // The linked peer's grant again, unasked, is told on one of its member's tokens.
    if (asked || (link.session !== null && memberBudgetOf(link.session).spend(from))) notify(CONTROL_GRANTED);
  },
  'control.denied': ({ from }) => {
    if (askedPeers.delete(from)) notify(CONTROL_DENIED_TEXT);
  },
  'control.revoked': ({ from }) => {
    // The ask stays: a peer's late echo of an ended link may cross a new request.
    const { control } = state();
    if (control.controllingLink?.peer === from) patchSlice('control', { controllingLink: null });
    if (control.grantedControl?.peer === from) void revokeControl(false);
  },
  'control.input': ({ from, session, event }) => handleControlInput(from, session, event),
};

/** One event of the control route. */
export function handleControlEvent(event: ControlEvent): void {
  runByType(peerEvents, event);
}

export const controlEvents: SessionEventHandlers = {
  /** "Do not disturb" closes the waiting request unanswered. */
  'presence.changed': ({ presence }) => {
    if (presence === 'dnd') dismissControlRequest();
  },
  /** Another voice room: the grant and the control of a peer of the room before end. */
  'voice.joining': () => {
    patchSlice('control', { controllingLink: null });
    void revokeControl(false);
  },
  /** Leaving the voice room ends the grant; the control of a peer is kept. */
  'voice.leaving': () => void revokeControl(false),
};

export const controlFrames: FrameHandlers = {
  /** The voice room is taken away: the control granted in it ends, silently. */
  'room.removed': () => void revokeControl(false),
};

/** The host hid the main window and dropped its grant: every link ends, the request goes unanswered. */
export function handleWindowHidden(): void {
  void revokeControl(false);
  dismissControlRequest();
  giveUpControl();
}
