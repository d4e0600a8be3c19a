// @ts-check
// The chat's stand-in on a test page: one shown room whose image messages are ChatImage
// pictures, with a paste target, a drop zone and a file input that route files as the chat
// view, the content area and the App's file button do.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { entries, registerSubsystem } from '../../web/core/registry';
import { appStore, patchSlice } from '../../web/core/store';
import { ChatImage, messages, sendChatImage } from '../../web/messages';
import '../../web/core/styles/index.css';

registerSubsystem(messages);
/** @type {(files: FileList | undefined) => void} */
const route = (files) => entries().files?.routeFiles?.(Array.from(files ?? []));

/** @type {HTMLElement} */ (document.querySelector('#paste')).addEventListener('paste', (event) => {
  const files = event.clipboardData?.files;
  if (!files || files.length === 0) return;
  event.preventDefault();
  route(files);
});
const dropZone = /** @type {HTMLElement} */ (document.querySelector('#drop'));
dropZone.addEventListener('dragover', (event) => event.preventDefault());
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  route(event.dataTransfer?.files);
});
/** @type {HTMLInputElement} */ (document.querySelector('#pick')).addEventListener('change', (event) => {
  const input = /** @type {HTMLInputElement} */ (event.target);
  route(/** @type {FileList} */ (input.files));
  input.value = '';
});

const root = createRoot(/** @type {HTMLElement} */ (document.querySelector('#chat')));
function render() {
  const { chat, account } = appStore.getState();
  root.render(chat.shownMessages.filter((message) => message.image_id).map((message) => createElement(
    'div', { key: message.id, 'data-message': message.id },
    createElement(ChatImage, { id: /** @type {string} */ (message.image_id), base: location.origin, token: account.sessionToken, created: message.created_at }),
  )));
}
appStore.subscribe(render);

window.chatImages = {
  /** Signs the page in as `user` with `token`, showing room `roomId`. */
  /**
   * @param {import('../../web/core/protocol').User} user
   * @param {string} token
   * @param {string} roomId
   */
  show(user, token, roomId) {
    patchSlice('account', {
      sessionToken: token,
      bootstrap: { user, iceServers: [], contacts: [], rooms: [], communities: [], calls: [] },
    });
    patchSlice('chat', { shownTextRoomId: roomId, shownMessages: [] });
  },
  /** Shows these messages as the room's list. */
  list(messageList) { patchSlice('chat', { shownMessages: messageList }); },
  toast: () => appStore.getState().notice.toast,
  send: (token, scope, file) => sendChatImage(location.origin, token, scope, file),
};
