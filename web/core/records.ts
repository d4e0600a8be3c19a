// Server records as the server sends them. Records are kept whole: the index signatures let
// fields this client does not read survive caching and round trips.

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
  role_id?: string;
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
  device?: string;
  [field: string]: unknown;
}

// The record guards live with the frames; this keeps the older import path working.
export { isBootstrap } from './protocol';

/** Size of one binary chunk of a peer-to-peer file transfer. */
export const fileChunkSize = 16 * 1024;

/** The workspace a room belongs to: its community, or "call:" and its call. */
export function roomWorkspace(room: Room): string {
  return room.call_id ? `call:${room.call_id}` : room.community_id ?? '';
}
