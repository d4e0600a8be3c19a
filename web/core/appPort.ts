// The App's shared state as its actions see it: the refs read after every wait and the
// setters of the state the page draws from. The App builds one for its whole life; the
// actions (connect, dispatch, reload, notify) take it, so they run the same under test.
import type { ActivityEntry } from './activity';
import type { Bootstrap, ChatMessage, Contact, RoomPeer } from './records';
import type { AppSeams, LocalCallState } from './seams';
import type { RealtimeSession } from './session';
import type { LatencyReport, SessionEvent } from './sessionEvents';

export interface Ref<T> {
  current: T;
}

export type Update<T> = T | ((previous: T) => T);

export interface AppPort {
  sessionRef: Ref<RealtimeSession | null>;
  presenceRef: Ref<string>;
  deafenedRef: Ref<boolean>;
  connectGeneration: Ref<number>;
  currentCallRef: Ref<LocalCallState | null>;

  setPresence(mode: string): void;
  setDeafened(flag: boolean): void;
  setCurrentCall(call: LocalCallState | null): void;
  setNetworkStatus(text: string): void;
  setLatency(report: LatencyReport): void;
  setBootstrap(record: Bootstrap | null): void;
  setContactList(update: Update<Contact[]>): void;
  setRoomPeers(peers: RoomPeer[]): void;
  setShownMessages(messages: ChatMessage[]): void;
  setScreenStreams(streams: Map<string, MediaStream>): void;
  setVoiceRoomId(id: string): void;
  setMicOn(flag: boolean): void;
  setWorkspace(workspace: string): void;
  setActivity(update: Update<ActivityEntry[]>): void;
  setToast(text: string): void;
  setSessionToken(token: string): void;

  /** Shows a passing one-line message (toast, or the activity list in do-not-disturb). */
  notify(text: string): void;
  /** The callback every session this App creates reports to. */
  handleSessionEvent(event: SessionEvent): void;
  seams: AppSeams;
}
