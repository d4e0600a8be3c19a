// Where the App meets subsystems that are not part of the client core: the call lifecycle,
// screen sharing and remote control, file routing, the microphone controls and the desktop
// integration. Each of those parts fills its entries here; until it does, the App runs without
// that feature (no call is ever current, nothing is shared or granted, no file is offered).
import type { AppPort } from './appPort';
import type { Bootstrap, User } from './records';
import type { RealtimeSession } from './session';
import type { SessionEvent, SessionEventOf, SessionEventType } from './sessionEvents';

/** The call this client places, answers or takes part in. */
export interface LocalCallState {
  callId: string;
  sessionId: string;
  state: string;
}

export interface CallSeams {
  /** Whether the user has queued call ends that still have to reach the server. */
  hasPendingEnds(userId: string): boolean;
  /** Delivers the queued call ends with the session's address and token. */
  flushPendingEnds(session: RealtimeSession): Promise<void>;
  /** Adopts or drops the account's active call from a fresh record. */
  reconcileActiveCall(bootstrap: Bootstrap, session: RealtimeSession, expectedSessionId: string | null): Promise<void>;
  /** Queues the current call's end, ends it locally and delivers the end. */
  hangUp(port: AppPort): Promise<void>;
  handleMicToggle(port: AppPort): void;
  handleDeafenToggle(port: AppPort): void;
  /** Shows the direct conversation with the user. */
  openDirect(port: AppPort, user: User): void;
}

export interface ControlSeams {
  /** Ends the remote control this client granted; `notify` false keeps it silent. */
  revokeControl(port: AppPort, notify?: boolean): Promise<void>;
}

export interface FileSeams {
  routeFiles(port: AppPort, files: File[]): void;
}

export interface DesktopSeams {
  /** The start-up step of the start-at-login switch. */
  reapplyAutostart(port: AppPort): Promise<void>;
}

export type SessionEventCase<K extends SessionEventType> = (event: SessionEventOf<K>, port: AppPort) => void;

/** Session-event cases owned by the call, file and screen parts. */
export type SubsystemEventCases = { [K in SessionEventType]?: SessionEventCase<K> };

export interface AppSeams {
  calls: CallSeams;
  control: ControlSeams;
  files: FileSeams;
  desktop: DesktopSeams;
  sessionEvents: SubsystemEventCases;
}

export const appSeams: AppSeams = {
  calls: {
    hasPendingEnds: () => false,
    flushPendingEnds: async () => undefined,
    reconcileActiveCall: async () => undefined,
    hangUp: async () => undefined,
    handleMicToggle: () => undefined,
    handleDeafenToggle: () => undefined,
    openDirect: () => undefined,
  },
  control: { revokeControl: async () => undefined },
  files: { routeFiles: () => undefined },
  desktop: { reapplyAutostart: async () => undefined },
  sessionEvents: {},
};

/** Runs the case a subsystem registered for an event, if any. */
export function runSubsystemCase(seams: AppSeams, event: SessionEvent, port: AppPort): boolean {
  const handler = seams.sessionEvents[event.type] as ((event: SessionEvent, port: AppPort) => void) | undefined;
  if (!handler) return false;
  handler(event, port);
  return true;
}
