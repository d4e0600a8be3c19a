// The calls subsystem's code that loads with a session's first room or call, a chunk of its
// own: the peer mesh, peer-to-peer files and the call lifecycle. The mesh's screen share is the
// screen subsystem's code, loaded beside this.
import type { AudioSettings } from '../core/audioSettings';
import type { RealtimeSession } from '../core/session';
import { fileRoute } from './files/code';
import type { MediaKeep, MediaSession } from './media';
import { PeerMesh } from './mesh/peerMesh';
import type { ShareCode } from '../screen';

export * as call from './call/code';
export * as files from './files/code';

/** The session's mesh, with its transfers' route ahead of the others. */
export function createMesh(session: RealtimeSession, settings: AudioSettings, keep: MediaKeep, screen: ShareCode): MediaSession {
  return new PeerMesh(session, settings, screen, { keep, routes: [fileRoute(session)] });
}
