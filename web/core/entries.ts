// What the core's own flows ask of subsystems that are not part of the core: connecting,
// reloading, signing out and the frame's buttons call these. Each owning subsystem fills its
// entries when it registers; an entry nobody filled does nothing, so the page runs without
// that feature (no call is ever current, nothing is granted, no file is offered, no share
// starts, no setting is switched).
import type { AudioSettings } from './audioSettings';
import type { Bootstrap, User } from './protocol';
import type { RealtimeSession } from './session';
import type { AppState } from './store';

export interface CallEntries {
  /** Whether the user has queued call ends that still have to reach the server. */
  hasPendingEnds(userId: string): boolean;
  /** Delivers the queued call ends with the session's address and token. */
  flushPendingEnds(session: RealtimeSession): Promise<void>;
  /** Adopts or drops the account's active call from a fresh record. */
  reconcileActiveCall(bootstrap: Bootstrap, session: RealtimeSession, expectedSessionId: string | null): Promise<void>;
  toggleMicrophone(): void;
  toggleDeafen(): void;
  /** Shows the direct conversation with the user. */
  openDirect(user: User): void;
  /** Places a direct call to the user: opens the conversation and rings them. */
  startDirectCall(user: User): Promise<void>;
  /** Closes the waiting incoming call and stops its ring; nothing goes to the caller. */
  dismissIncomingCall(): void;
  hangUp(): Promise<void>;
  /** Opens the dialog that adds participants to the current call. */
  openAddParticipants(): void;
}

export interface ScreenEntries {
  /** Stops the own share, or opens the share dialog when not sharing. */
  handleShareToggle(): Promise<void>;
  /** Whether the screen panel shows a peer's screen, so the main area makes room for it. */
  screenPanelShown(state: AppState): boolean;
}

export interface AudioEntries {
  /** Applies and stores edited audio settings; rejects with a text the section shows. */
  applyAudioSettings(settings: AudioSettings): Promise<void>;
}

export interface DesktopEntries {
  /** Switches start at login; a failure is reported and leaves the switch as it was. */
  toggleAutostart(): Promise<void>;
}

export interface ControlEntries {
  /** Ends the remote control this client granted; `notify` false keeps it silent. */
  revokeControl(notify: boolean): Promise<void>;
  /** Drops the waiting control request; nothing goes to the requester. */
  dismissControlRequest(): void;
  /** Records a request sent to the peer: only an asked peer's grant counts. */
  noteControlRequest(peer: string): void;
  /** Gives control of the contact back while this client has it, else asks the contact for it. */
  remoteHelp(contactId: string): void;
  /** Ends the control this client has of a peer, telling the peer when the channel allows. */
  giveUpControl(): void;
}

export interface FileEntries {
  routeFiles(files: File[]): void;
  /** Opens the send-file dialog for one file that is not a chat picture. */
  offerFile(file: File): void;
  /** Answers the waiting file offer, if any; false rejects it. */
  answerIncomingFile(accept: boolean): Promise<void>;
}

export interface MessageEntries {
  /** Shows the stored chat of the voice room just joined, if the session is still in it then. */
  showRoomHistory(roomId: string): void;
}

export interface Entries {
  calls: CallEntries;
  control: ControlEntries;
  files: FileEntries;
  messages: MessageEntries;
  screen: ScreenEntries;
  audio: AudioEntries;
  desktop: DesktopEntries;
}

export type EntryFills = { [K in keyof Entries]?: Partial<Entries[K]> };

export function emptyEntries(): Entries {
  return {
    calls: {
      hasPendingEnds: () => false,
      flushPendingEnds: async () => undefined,
      reconcileActiveCall: async () => undefined,
      toggleMicrophone: () => undefined,
      toggleDeafen: () => undefined,
      openDirect: () => undefined,
      startDirectCall: async () => undefined,
      dismissIncomingCall: () => undefined,
      hangUp: async () => undefined,
      openAddParticipants: () => undefined,
    },
    control: {
      revokeControl: async () => undefined, dismissControlRequest: () => undefined, noteControlRequest: () => undefined,
      remoteHelp: () => undefined, giveUpControl: () => undefined,
    },
    files: { routeFiles: () => undefined, offerFile: () => undefined, answerIncomingFile: async () => undefined },
    messages: { showRoomHistory: () => undefined },
    screen: { handleShareToggle: async () => undefined, screenPanelShown: () => false },
    audio: { applyAudioSettings: async () => undefined },
    desktop: { toggleAutostart: async () => undefined },
  };
}
