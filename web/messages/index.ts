// The messages subsystem: the channel chat, the direct conversation, pins and deletion, the
// chat pictures, the file routing, and the chat histories in the local store.
import './chat.css';
import './images/chatImages.css';
import './directPanel.css';
import { joinHandlers, type Subsystem } from '../core/registry';
import { ChannelChat } from './ChannelChat';
import { composeEvents, composeSlice } from './composeSlice';
import { DirectPanelRegion } from './DirectPanelRegion';
import { chatEvents, chatFrames } from './chatFrames';
import { routeFiles } from './routeFiles';
import { clearShown, messagesSlice, shownListEvents } from './shownList';

export {
  historyKeyOfScope, loadHistory, markDeleted, mergeHistory,
} from './localStore';
export { showMessages } from './shownList';
export { ChatImage, type ChatImageProps } from './images/ChatImage';
export { isChatPicture, sendChatImage } from './images/prepare';
export { routePicture } from './images/routePicture';

export const messages: Subsystem = {
  name: 'messages',
  slices: [composeSlice, messagesSlice],
  // The direct conversation shows the call, the share and the remote control with the contact,
  // and the push-to-talk button in that mode.
  reads: ['voice', 'screen', 'control', 'audio'],
  frames: chatFrames,
  events: joinHandlers(chatEvents, shownListEvents, composeEvents),
  regions: { channelView: ChannelChat, directView: DirectPanelRegion },
  entries: {
    files: { routeFiles },
  },
  // A new session's rooms bring their histories anew.
  attachSession: clearShown,
};
