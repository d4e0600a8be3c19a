// The user's own presence, which the server has taken: the page records it and tells the owners.
import { runEventHandlers } from './registry';
import { patchSlice } from './store';

/** "dnd" also clears the toast; each owner closes what waits for the user's answer. */
export function setOwnPresence(presence: string): void {
  patchSlice('account', { presence });
  if (presence === 'dnd') patchSlice('notice', { toast: '' });
  runEventHandlers({ type: 'presence.changed', presence });
}
