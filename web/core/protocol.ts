// The realtime WebSocket's frames in both directions, and the checks that admit server frames
// and REST records at the boundary. A check reads only the fields this client uses and hands
// the value on as it is, so fields the client does not know survive.

/** Whether a value parsed from JSON has the shape `T`; it never copies or changes the value. */
export type Guard<T> = (value: unknown) => value is T;

// Marks, for the types only, a field that may be absent.
declare const mayBeAbsent: unique symbol;
type Optional<T> = Guard<T | undefined> & { readonly [mayBeAbsent]: true };

type Shape = Record<string, Guard<unknown>>;
type Checked<G> = G extends Guard<infer T> ? T : never;
type Flat<T> = { [K in keyof T]: T[K] };
type Fields<S extends Shape> = Flat<
  { [K in keyof S as S[K] extends Optional<unknown> ? never : K]: Checked<S[K]> }
  & { [K in keyof S as S[K] extends Optional<unknown> ? K : never]?: Checked<S[K]> }
>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);
const text: Guard<string> = (value): value is string => typeof value === 'string';
const number: Guard<number> = (value): value is number => typeof value === 'number';
const flag: Guard<boolean> = (value): value is boolean => typeof value === 'boolean';
const none: Guard<null> = (value): value is null => value === null;
// A payload that another part checks itself (the peer mesh reads the signals).
// eslint-disable-next-line @typescript-eslint/no-unused-vars -- a predicate names its argument
const opaque: Guard<unknown> = (_value): _value is unknown => true;

// A field sent as null counts as absent, as the client reads every optional field.
const optional = <T>(guard: Guard<T>): Optional<T> =>
  ((value: unknown) => value === undefined || value === null || guard(value)) as Optional<T>;

const either = <A, B>(first: Guard<A>, second: Guard<B>): Guard<A | B> =>
  (value): value is A | B => first(value) || second(value);

const list = <T>(guard: Guard<T>): Guard<T[]> =>
  (value): value is T[] => Array.isArray(value) && value.every((item) => guard(item));

function shape<S extends Shape>(fields: S): Guard<Fields<S>> {
  const entries = Object.entries(fields);
  return (value): value is Fields<S> => isObject(value) && entries.every(([key, guard]) => guard(value[key]));
}

// ---- REST records ---------------------------------------------------------------------------
// Records are kept whole: the index signatures let fields this client does not read survive
// caching and round trips.
export interface User {
  id: string;
  username: string;
  avatar_version?: string;
  [field: string]: unknown;
}

export interface Contact extends User {
  status: string;
  requested_by: string;
  presence?: string;
  last_seen?: string;
}

export interface Room {
  id: string;
  name: string;
  kind: string;
  community_id?: string;
  call_id?: string;
  [field: string]: unknown;
}

export interface Community {
  id: string;
  name: string;
  role: string;
  role_name?: string;
  manage_channels: boolean;
  invite_members: boolean;
  kick_members: boolean;
  rename_server: boolean;
  manage_messages: boolean;
  notification_mode?: string;
  muted?: boolean;
  [field: string]: unknown;
}

export interface CallInfo {
  id: string;
  kind: string;
  owner_id: string;
  participants: User[];
  [field: string]: unknown;
}

export interface ActiveCall {
  callId: string;
  sessionId: string;
  state: string;
  [field: string]: unknown;
}

export interface ChatMessage {
  id: string;
  room_id?: string;
  user_id: string;
  username: string;
  body: string;
  created_at: string;
  image_id?: string;
  call_id?: string;
  /** The id its sender's page gave a text, where the server keeps it. */
  client_id?: string;
  [field: string]: unknown;
}

export interface Pin {
  id: string;
  username: string;
  pinned_by: string;
  pinned_by_name: string;
  expires_at: string;
  body: string;
  image_id?: string;
  created_at: string;
  [field: string]: unknown;
}

export interface Member {
  id: string;
  username: string;
  avatar_version?: string;
  role: string;
  role_name?: string;
  role_color?: string;
  /** The additional role's id; null or absent without one. */
  role_id?: string | null;
  [field: string]: unknown;
}

export interface Role {
  id?: string;
  name: string;
  color: string;
  manage_channels: boolean;
  invite_members: boolean;
  kick_members: boolean;
  rename_server: boolean;
  manage_messages: boolean;
  [field: string]: unknown;
}

export interface Bootstrap {
  user: User;
  iceServers: RTCIceServer[];
  ownPresence?: string;
  contacts: Contact[];
  rooms: Room[];
  communities: Community[];
  calls: CallInfo[];
  /** null means no active call; an absent field leaves the client's own call state alone. */
  activeCall?: ActiveCall | null;
  [field: string]: unknown;
}

export interface RoomPeer {
  id: string;
  username: string;
  avatar_version?: string;
  device?: string;
  [field: string]: unknown;
}

// The record guards live with the frames; this keeps the older import path working.

/** The workspace a room belongs to: its community, or "call:" and its call. */
export function roomWorkspace(room: Room): string {
  return room.call_id ? `call:${room.call_id}` : room.community_id ?? '';
}


const userFields = { id: text, username: text, avatar_version: optional(text) };
const user: Guard<User> = shape(userFields);
const contact: Guard<Contact> = shape({
  ...userFields, status: text, requested_by: text, presence: optional(text), last_seen: optional(text),
});
const room: Guard<Room> = shape({
  id: text, name: text, kind: text, community_id: optional(text), call_id: optional(text),
});
const community: Guard<Community> = shape({
  id: text, name: text, role: text, role_name: optional(text), manage_channels: flag, invite_members: flag,
  kick_members: flag, rename_server: flag, manage_messages: flag, notification_mode: optional(text),
  muted: optional(flag),
});
const callInfo: Guard<CallInfo> = shape({ id: text, kind: text, owner_id: text, participants: list(user) });
const activeCall: Guard<ActiveCall> = shape({ callId: text, sessionId: text, state: text });
const chatMessage: Guard<ChatMessage> = shape({
  id: text, room_id: optional(text), user_id: text, username: text, body: text, created_at: text,
  image_id: optional(text), call_id: optional(text),
});
/** Whether a REST answer's message is a chat message. */
export const isChatMessage = chatMessage;
const roomPeer: Guard<RoomPeer> = shape({ id: text, username: text, avatar_version: optional(text), device: optional(text) });
/** A peer that joined the voice room: only its id is used, the rest is passed on unread. */
const joinedPeer: Guard<Pick<RoomPeer, 'id'> & Partial<RoomPeer>> = shape({
  id: text, username: optional(text), avatar_version: optional(text), device: optional(text),
});
const iceServer: Guard<RTCIceServer> = shape({
  urls: either(text, list(text)), username: optional(text), credential: optional(text),
});

/** Whether an answer can serve as the workspace record. */
export const isBootstrap: Guard<Bootstrap> = shape({
  user, iceServers: list(iceServer), ownPresence: optional(text), contacts: list(contact), rooms: list(room),
  communities: list(community), calls: list(callInfo), activeCall: optional(either(activeCall, none)),
});

// ---- server to client -----------------------------------------------------------------------

// Each frame type with the fields the client reads; the frame types below come from this table.
// A field the server may leave out is optional here and simply absent in the event.
const serverFrames = {
  pong: { sent: number },
  'auth.ok': {},
  'room.joined': { roomId: text, peers: list(roomPeer) },
  'room.presence': { peers: list(roomPeer) },
  'room.peer_joined': { peer: joinedPeer },
  'room.peer_left': { peerId: text },
  'text.removed': {},
  'chat.history': { roomId: text, messages: list(chatMessage) },
  'call.ringing': { callId: text, sessionId: text, from: user },
  'call.connection': { callId: text, sessionId: text, userId: text, connected: flag },
  'call.moved': { callId: text, previousCallId: text, sessionId: text, participants: list(user) },
  'call.state': { callId: text, sessionId: text, state: text },
  'direct.message': { message: chatMessage },
  'community.notification': { communityId: text, roomId: text, roomName: text, message: chatMessage },
  'workspace.changed': {},
  'room.removed': { roomId: text },
  /** `clientId`: the answer to a text sent again under the id of a message since deleted. */
  'chat.changed': { scope: text, messageId: text, action: text, clientId: optional(text) },
  'chat.message': { message: chatMessage },
  'contact.presence': { userId: text, presence: optional(text), last_seen: optional(text) },
  'contacts.changed': {},
  'rtc.signal': { from: text, data: opaque },
  error: { message: text },
} satisfies Record<string, Shape>;

type ServerFrames = typeof serverFrames;

/** Every frame the server sends on the realtime socket. */
export type ServerFrame = { [K in keyof ServerFrames & string]: Flat<{ type: K } & Fields<ServerFrames[K]>> }[
  keyof ServerFrames & string
];
export type ServerFrameType = ServerFrame['type'];
export type ServerFrameOf<K extends ServerFrameType> = Extract<ServerFrame, { type: K }>;

// A map, so that a type such as "constructor" finds nothing.
const serverGuards = new Map<string, Guard<unknown>>(Object.entries(serverFrames).map(([type, fields]) => [type, shape(fields)]));

/**
 * The server frame in a text: null when the JSON is no frame of a known type with the fields
 * the client reads. Text that is not JSON throws, as JSON.parse does.
 */
export function decodeServerFrame(frameText: string): ServerFrame | null {
  const frame: unknown = JSON.parse(frameText);
  const guard = isObject(frame) && typeof frame.type === 'string' ? serverGuards.get(frame.type) : undefined;
  return guard?.(frame) === true ? (frame as ServerFrame) : null;
}

// ---- client to server -----------------------------------------------------------------------

/** The kind of device a session names when it authenticates. */
export type DeviceKind = 'android' | 'windows' | 'linux' | 'web';

/** Every frame the client sends on the realtime socket. */
export type ClientFrame =
  | { type: 'auth'; token: string; device: DeviceKind }
  | { type: 'ping'; sent: number }
  | { type: 'room.join'; roomId: string }
  | { type: 'room.leave' }
  | { type: 'text.subscribe'; roomId: string }
  | { type: 'text.unsubscribe' }
  /** Without `roomId` the message goes to the chat of the joined voice room. */
  | { type: 'chat.send'; body: string; roomId?: string; clientId?: string }
  | { type: 'rtc.signal'; to: string; data: unknown };
export type ClientFrameType = ClientFrame['type'];
