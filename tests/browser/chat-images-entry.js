// @ts-check
// The chat pictures' test page: the real page frame with the real channel chat of one shown
// room, so a picture pasted into the message field, dropped on the main area or picked with the
// frame's file input goes through the product's own handlers.
import '../../web/testing/sheet';
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { PageFrame } from '../../web/core/frame/PageFrame';
import { registerSubsystem } from '../../web/core/registry';
import { appStore, patchSlice } from '../../web/core/store';
import { messages, sendChatImage } from '../../web/messages';

registerSubsystem(messages);
createRoot(/** @type {HTMLElement} */ (document.querySelector('#root'))).render(createElement(PageFrame));

window.chatImages = {
  /**
   * Signs the page in as `user` with `token`, showing the text room `roomId` ('' for none).
   * @param {import('../../web/core/protocol').User} user
   * @param {string} token
   * @param {string} roomId
   */
  show(user, token, roomId) {
    const rooms = roomId === '' ? [] : [{ id: roomId, name: 'Клуб', kind: 'text' }];
    patchSlice('account', {
      sessionToken: token,
      bootstrap: { user, iceServers: [], contacts: [], rooms, communities: [], calls: [] },
    });
    patchSlice('chat', { shownTextRoomId: roomId });
    patchSlice('messages', { shownMessages: [] });
  },
  /** Shows these messages as the room's list. */
  list(messageList) { patchSlice('messages', { shownMessages: messageList }); },
  toast: () => appStore.getState().notice.toast,
  send: (token, scope, file) => sendChatImage(location.origin, token, scope, file),
};
