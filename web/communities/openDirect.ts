import { primeTones } from '../audio';
import type { User } from '../core/protocol';
import { appStore, patchSlice } from '../core/store';

/** Shows the direct conversation with a person: the text room is left, home is shown. */
export function openDirect(person: User): void {
  appStore.getState().link.session?.unsubscribeText();
  patchSlice('chat', { shownTextRoomId: '' });
  // Opening a conversation is a gesture: the call tones may start from here on. A page
  // without Web Audio has no tones to prime.
  if (typeof AudioContext !== 'undefined') primeTones();
  patchSlice('ui', { directContact: person, homeView: true, settingsOpen: false, navigationOpen: false });
}
