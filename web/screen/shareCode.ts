// The session's side of a share (the captured track, the caps on its senders, the peers'
// screens), a chunk of its own: loaded with the peer mesh, which makes its route per session.
export { ScreenShare } from './screenShare';
export { shareRoute } from './shareRoute';
