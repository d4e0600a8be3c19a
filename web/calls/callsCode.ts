// The calls subsystem's code that loads with a session's first room or call, a chunk of its
// own: the peer mesh, peer-to-peer files and the call lifecycle. The mesh's screen share is the
// screen subsystem's code, loaded beside this.
import type { AudioSettings } from '../core/audioSettings';
import type { RealtimeSession, SessionMedia } from '../core/session';
import { attachFiles } from './files/code';
import { PeerMesh } from './mesh/peerMesh';
import type { ScreenWishes, ShareCode } from '../screen';

export * as call from './call/code';
export * as files from './files/code';

/** The session's mesh, with its transfers plugged in before anything arrives. */
export function createMesh(session: RealtimeSession, settings: AudioSettings, screenWishes: ScreenWishes, screen: ShareCode): SessionMedia {
  attachFiles(session);
  return new PeerMesh(session, settings, screen, undefined, screenWishes);
}
