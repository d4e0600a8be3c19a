// The calls subsystem's code that loads with a session's first room or call, a chunk of its
// own: the peer mesh, peer-to-peer files and the call lifecycle.
import type { AudioSettings } from '../audio';
import type { ChannelRouteMaker } from '../core/channelRoute';
import type { RealtimeSession } from '../core/session';
import type { MediaKeep, MediaSession } from './media';
import { PeerMesh } from './mesh/peerMesh';

export * as call from './call/code';
export * as files from './files/code';

/** The session's mesh, carrying the registered routes in registration order. */
export function createMesh(session: RealtimeSession, settings: AudioSettings, keep: MediaKeep, routes: readonly ChannelRouteMaker[]): MediaSession {
  return new PeerMesh(session, settings, { keep, routes });
}
