// The screen's route on a session's peer mesh, made with the mesh: the share of the session,
// which the page reaches through the session's `SessionShare`.
import type { MeshLink } from '../core/channelRoute';
import { inShell } from '../core/host';
import { memberBudgetOf } from '../core/memberBudget';
import { isAndroidAgent } from '../core/platform';
import type { RealtimeSession } from '../core/session';
import { handleScreenEvent } from './screenEvents';
import { ScreenShare } from './screenShare';
import { shareOf } from './sessionShare';

export function shareRoute(session: RealtimeSession, mesh: MeshLink): ScreenShare['route'] {
  const held = shareOf(session);
  const share = new ScreenShare({
    get roomId() { return session.roomId; },
    get closed() { return session.closed; },
    setSharing: (sharing) => session.setSharing(sharing),
    tell: handleScreenEvent,
    sendData: (peerId, message) => mesh.sendData(peerId, message),
    budget: memberBudgetOf(session),
  }, mesh.peers, inShell && isAndroidAgent(), held.wishes);
  held.share = share;
  return share.route;
}
