// Sending the channel draft over the realtime session. The message shows once the server
// echoes it; a draft whose frame did not go out stays in the field, and one whose link was
// lost before the echo goes back into it.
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
  if (state.link.session?.sendChat(text, () => giveBack(text)) !== true) {
    notify(NO_LINK);
    return;
  }
  patchSlice('compose', { draft: '' });
}

/** Appends a lost message to what the field holds, so several come back in the order sent. */
function giveBack(text: string): void {
  const draft = appStore.getState().compose.draft;
  patchSlice('compose', { draft: draft === '' ? text : `${draft} ${text}` });
  notify(NO_LINK);
}
