// Sending the channel draft over the realtime session. The message shows once the server
// echoes it; a draft whose frame did not go out stays in the field.
import type { FormEvent } from 'react';
import { notify } from '../core/activity';
import { appStore, patchSlice } from '../core/store';

export const NO_LINK = 'Нет связи';

export function sendChannelMessage(event: FormEvent<HTMLFormElement>): void {
  event.preventDefault();
  const state = appStore.getState();
  const text = state.compose.draft.trim();
  if (text === '') {
    patchSlice('compose', { draft: '' });
    return;
  }
  if (state.link.session?.sendChat(text) !== true) {
    notify(NO_LINK);
    return;
  }
  patchSlice('compose', { draft: '' });
}
