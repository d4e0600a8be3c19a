import type { User } from '../core/protocol';
import { appStore, patchSlice } from '../core/store';

/** Shows the direct conversation with a person: the text room is left, home is shown. */
export function openDirect(person: User): void {
  appStore.getState().link.session?.unsubscribeText();
  patchSlice('chat', { shownTextRoomId: '' });
  patchSlice('ui', { directContact: person, homeView: true, settingsOpen: false, navigationOpen: false });
}
